// The update check: its outcome table on a fixed build identity, and the
// dialog against a loopback HTTP server (no other address is ever asked).
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "foundation/widgets/messagebox.h"
#include "platform/desktopservices.h"
#include "services/checkforupdatesdialog.h"
#include "services/internetprobe.h"
#include "services/projectlinks.h"
#include "services/updatecheck.h"
#include "services/loopbackhttpserver.h"
#include "support/testtime.h"

namespace {

// Dates are whole seconds, so kBuilt + 1 is the smallest later release and kBuilt - 86400 is one
// day earlier.
constexpr qint64 kBuilt = 1700000000;  // the build's release time in these tests
const char kVersion[] = "1.2.03";

// Builds the service's reply with a "win64" entry in front of the one for this platform. That
// entry has a different version and file, so a check that took the first entry would give a
// visibly wrong result.
QByteArray Entry(const char* ver, qint64 date, const char* file = "https://dl.kestrelux.example/k.run")
{
    return QStringLiteral(R"({"win64":{"ver":"0.0.01","file":"https://x.example/w.exe","date":1},)"
                          R"("%1":{"ver":"%2","file":"%3","date":%4}})")
        .arg(kUpdatePlatformKey, ver, file)
        .arg(date)
        .toUtf8();
}

// The version decides first, and the date matters only when the versions are equal: 1.2.03 one
// second later is a critical patch, while 1.2.02 stays "up to date" however late it is. An entry
// that is missing or has no file gives no outcome, which is kept apart from a body that cannot be
// parsed.
TEST(UpdateCheck, OutcomeTable)
{
    const AppVersion current(kVersion);
    struct Case {
        const char* name;
        QByteArray body;
        UpdateOutcome::Kind kind;
        const char* text;
    } cases[] = {
        {"same version, same date", Entry("1.2.03", kBuilt), UpdateOutcome::UpToDate,
         "Your version is up to date. (1.2.03)"},
        {"same version, earlier date", Entry("1.2.03", kBuilt - 86400), UpdateOutcome::UpToDate, ""},
        {"same version, one second later", Entry("1.2.03", kBuilt + 1), UpdateOutcome::CriticalPatch,
         "A critical patch update for your version (1.2.03) is available\nWould you like to download it?"},
        {"one patch higher", Entry("1.2.04", kBuilt), UpdateOutcome::Newer,
         "A newer version (1.2.04) is available - would you like to download it?"},
        {"lower, however late", Entry("1.2.02", kBuilt + 999999), UpdateOutcome::UpToDate, ""},
        {"same numbers, Beta", Entry("1.2.03-Beta", kBuilt + 999999), UpdateOutcome::UpToDate, ""},
        {"only a Windows entry", R"({"win64":{"ver":"9.9.99","file":"https://x.example/w.exe","date":1}})",
         UpdateOutcome::NoOutcome, ""},
        {"no file", QStringLiteral(R"({"%1":{"ver":"9.9.99"}})").arg(kUpdatePlatformKey).toUtf8(),
         UpdateOutcome::NoOutcome, ""},
        {"an array", "[1,2,3]", UpdateOutcome::NoOutcome, ""},
        {"not JSON", "<html>hello</html>", UpdateOutcome::ParseError, ""},
        {"empty", "", UpdateOutcome::ParseError, ""},
        {"pointer", R"(<html><A HREF="https://u.example/d.json">here</A>)", UpdateOutcome::Pointer, ""},
        {"pointer without its end", R"(<A HREF="https://u.ex)", UpdateOutcome::ParseError, ""},
    };
    for (const Case& c : cases) {
        const UpdateOutcome out = DecideUpdate(c.body, current, kBuilt);
        EXPECT_EQ(out.kind, c.kind) << c.name;
        // An empty text in the table means that the wording is not checked for that row.
        if (*c.text) {
            EXPECT_EQ(out.text, QString::fromUtf8(c.text)) << c.name;
        }
        // Only these two outcomes offer a download, so only they must carry the installer's
        // address.
        if (c.kind == UpdateOutcome::Newer || c.kind == UpdateOutcome::CriticalPatch) {
            EXPECT_EQ(out.url, QUrl("https://dl.kestrelux.example/k.run")) << c.name;
        }
    }
    // Index 11 is the "pointer" row. It is picked by position, so a row added above it shifts the
    // index.
    EXPECT_EQ(DecideUpdate(cases[11].body, current, kBuilt).url, QUrl("https://u.example/d.json"));
}

TEST(UpdateCheck, DataUrlAndPointerRules)
{
    // The address is put together from the base, the product name, a fixed folder and the build
    // type as the file name.
    EXPECT_EQ(UpdateDataUrl(QUrl("https://updates.example/"), "Kestrelux", "Release"),
              QUrl("https://updates.example/Kestrelux/cv_private/Release.json"));
    EXPECT_EQ(GetUpdateDataUrl().scheme(), "https");
    const QUrl base("https://updates.example/Kestrelux/cv_private/Release.json");
    // A pointer must keep the scheme, host and port of the base address. Naming port 443 changes
    // nothing, because it is the default for https, while 8443 is another port and is refused.
    EXPECT_TRUE(IsAllowedUpdatePointer(QUrl("https://updates.example/other.json"), base));
    EXPECT_TRUE(IsAllowedUpdatePointer(QUrl("https://updates.example:443/other.json"), base));
    EXPECT_FALSE(IsAllowedUpdatePointer(QUrl("http://updates.example/other.json"), base));
    EXPECT_FALSE(IsAllowedUpdatePointer(QUrl("https://evil.example/other.json"), base));
    EXPECT_FALSE(IsAllowedUpdatePointer(QUrl("https://updates.example:8443/other.json"), base));
    EXPECT_FALSE(IsAllowedUpdatePointer(QUrl("file:///etc/passwd"), base));
}

// Runs the real dialog against the loopback server. Message boxes and opened addresses are
// recorded, so no test needs a user or starts a browser.
class UpdateDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.IsListening());
        previousBoxes = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title + ": " + call.text;
            return 0;
        });
        previousOpener = SetUrlOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }
    // Both handlers write to members of this fixture and must be gone before it is destroyed.
    void TearDown() override
    {
        SetMessageBoxResponder(previousBoxes);
        SetUrlOpener(previousOpener);
    }
    // A check of "/data.json" on the loopback server, run until it settles
    // or (automatic) the dialog finishes.
    std::unique_ptr<CheckForUpdatesDialog> Run(bool automatic)
    {
        auto dialog = std::make_unique<CheckForUpdatesDialog>();
        dialog->SetDataUrl(QUrl(server.Base() + "/data.json"));
        dialog->SetBuild(kVersion, kBuilt);
        dialog->SetAutomatic(automatic);
        // Attached before Begin so that no finish is missed, and kept in the fixture so that a
        // test can read the result code after Run has returned. Each call to Run replaces the spy
        // of the call before.
        finished = std::make_unique<QSignalSpy>(dialog.get(), &QDialog::finished);
        dialog->Begin();
        CheckForUpdatesDialog* d = dialog.get();
        // An automatic check may finish without settling into a state to show, so either end stops
        // the wait.
        EXPECT_TRUE(WaitUntil([&] { return d->Settled() || !finished->isEmpty(); }, 30000));
        return dialog;
    }
    void Serve(const QByteArray& body, int status = 200) { server.Set("/data.json", {status, body, false}); }
    QStringList Buttons(CheckForUpdatesDialog& d)
    {
        // The mnemonic marks are removed and the names sorted, because the order of buttons
        // depends on the platform's style.
        QStringList names;
        for (QAbstractButton* b : d.Buttons()->buttons())
            names << b->text().remove('&');
        names.sort();
        return names;
    }

    LoopbackHttpServer server;
    MessageBoxResponder previousBoxes;
    UrlOpener previousOpener;
    QStringList boxes;
    QList<QUrl> opened;
    std::unique_ptr<QSignalSpy> finished;
};

TEST_F(UpdateDialog, NewerVersionYesOpensTheInstaller)
{
    Serve(Entry("1.2.04", kBuilt));
    auto d = Run(false);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->Status()->text(), "A newer version (1.2.04) is available - would you like to download it?");
    EXPECT_EQ(Buttons(*d), (QStringList{"No", "Yes"}));
    d->Buttons()->button(QDialogButtonBox::Yes)->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://dl.kestrelux.example/k.run")});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Check version: The download will be handled by your browser."));
    // The installer is handed to the browser: the dialog itself asks for nothing beyond the update
    // data.
    EXPECT_EQ(server.Requests(), QStringList{"/data.json"});
}

TEST_F(UpdateDialog, NoClosesWithoutAnything)
{
    // Uses the same version one second later, so this also covers the wording of a critical patch
    // in the dialog.
    Serve(Entry("1.2.03", kBuilt + 1));
    auto d = Run(false);
    EXPECT_TRUE(d->Status()->text().startsWith("A critical patch update"));
    d->Buttons()->button(QDialogButtonBox::No)->click();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
}

// The offer appears as usual; the address is judged when Yes is pressed, and the user then gets a
// message in place of the download.
TEST_F(UpdateDialog, InstallerThatIsNotHttpsIsNotOpened)
{
    Serve(Entry("1.2.04", kBuilt, "http://dl.kestrelux.example/k.run"));
    auto d = Run(false);
    d->Buttons()->button(QDialogButtonBox::Yes)->click();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("not secure"));
}

TEST_F(UpdateDialog, PointersAreFollowedOnlyToTheServiceItselfAndOnlyTwice)
{
    const QByteArray data = Entry("1.2.03", kBuilt);
    // The request count includes the first one. The self-pointing page is asked for once, then
    // followed twice, which makes 3, and its third pointer is refused. The other host is refused
    // before any request goes to it, which leaves 1.
    struct Case {
        const char* name;
        QByteArray first;
        int requests;
        const char* status;  // start of the status text
    } cases[] = {
        {"one pointer", "<A HREF=\"" + (server.Base() + "/real.json").toUtf8() + "\">", 2,
         "Your version is up to date."},
        {"self-pointing page", "<A HREF=\"" + (server.Base() + "/data.json").toUtf8() + "\">", 3,
         "The update service pointed elsewhere too many times."},
        {"another host", "<A HREF=\"https://elsewhere.example/x.json\">", 1,
         "The update service pointed to an address of another host"},
    };
    // Set once for all rows, since only the answer of "/data.json" changes from row to row.
    server.Set("/real.json", {200, data, false});
    for (const Case& c : cases) {
        Serve(c.first);
        auto d = Run(false);
        EXPECT_EQ(d->RequestCount(), c.requests) << c.name;
        EXPECT_TRUE(d->Status()->text().startsWith(c.status)) << c.name << ": " << qPrintable(d->Status()->text());
        EXPECT_EQ(Buttons(*d), QStringList{"OK"}) << c.name;
    }
}

TEST_F(UpdateDialog, BadRepliesEndWithOneMessage)
{
    // Covers a failed request, a body far above the limit (10 MiB against 64 KiB) and a body that
    // cannot be parsed. The last one is expected to leave the progress text in place, so there the
    // single OK button shows that the check has ended.
    struct Case {
        const char* name;
        LoopbackHttpServer::Answer answer;
        const char* status;
    } cases[] = {
        {"404", {404, "missing", false}, "A network error occurred: "},
        {"10 MB", {200, QByteArray(10 * 1024 * 1024, 'x'), false}, "The update service sent more than 64 KiB"},
        {"not JSON", {200, "<html>", false}, "Checking for updates..."},
    };
    for (const Case& c : cases) {
        server.Set("/data.json", c.answer);
        auto d = Run(false);
        EXPECT_TRUE(d->Status()->text().startsWith(c.status)) << c.name << ": " << qPrintable(d->Status()->text());
        EXPECT_EQ(Buttons(*d), QStringList{"OK"}) << c.name;
        EXPECT_TRUE(d->InstallerUrl().isEmpty());
    }
}

// Sets the dialog up by hand instead of through Run, because the short transfer timeout has to be
// in place before Begin. The timeout is then reported with the same words as any other network
// error.
TEST_F(UpdateDialog, ServerThatNeverAnswers)
{
    server.Set("/data.json", {200, {}, true});
    auto d = std::make_unique<CheckForUpdatesDialog>();
    d->SetDataUrl(QUrl(server.Base() + "/data.json"));
    d->SetTransferTimeoutMs(200);
    d->Begin();
    ASSERT_TRUE(WaitUntil([&] { return d->Settled(); }, 30000));
    EXPECT_TRUE(d->Status()->text().startsWith("A network error occurred: "));
}

TEST_F(UpdateDialog, AutomaticCheckShowsOnlyAnOffer)
{
    // Up to date: accepted unseen.
    Serve(Entry("1.2.03", kBuilt));
    auto d = Run(true);
    // Run may return as soon as the dialog has settled, which can be before it has finished, so
    // the finish is waited for separately.
    ASSERT_TRUE(WaitUntil([&] { return !finished->isEmpty(); }, 30000));
    EXPECT_EQ(finished->takeFirst().at(0).toInt(), int(QDialog::Accepted));
    EXPECT_FALSE(d->isVisible());

    // A newer version: shown with Yes and No.
    Serve(Entry("1.3.00", kBuilt));
    // The new check runs while the old dialog still exists, and the assignment then destroys the
    // old one. The spy already belongs to the new dialog by then.
    d = Run(true);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(Buttons(*d), (QStringList{"No", "Yes"}));
    // Ends the offer so that it is not left open during the next check.
    d->reject();

    // A failed request: nothing shown.
    Serve("gone", 500);
    // Unlike a check started by the user, a failed automatic one must not even show its error
    // text.
    d = Run(true);
    ASSERT_TRUE(WaitUntil([&] { return !finished->isEmpty(); }, 30000));
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UpdateDialog, AutomaticCheckWithoutOutcomeClosesItself)
{
    server.Set("/data.json", {200, {}, true});
    auto d = std::make_unique<CheckForUpdatesDialog>();
    d->SetDataUrl(QUrl(server.Base() + "/data.json"));
    d->SetAutomatic(true);
    // Only this limit is shortened here, so it is what ends the check while the server keeps
    // silent.
    d->SetAutoCloseMs(200);
    QSignalSpy done(d.get(), &QDialog::finished);
    d->Begin();
    ASSERT_TRUE(WaitUntil([&] { return !done.isEmpty(); }, 30000));
    // Rejected sets this end apart from the up-to-date case, which finishes as accepted.
    EXPECT_EQ(done.takeFirst().at(0).toInt(), int(QDialog::Rejected));
    EXPECT_FALSE(d->isVisible());
}

TEST(InternetProbe, AnAnswerIsReachableSilenceIsNot)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    // The probe address is shared by the whole program, so it is saved here and put back at the
    // end for later tests.
    const QUrl before = ProjectLinks::ProbeUrl();
    server.Set("/", {200, "hello", false});
    ProjectLinks::SetProbeUrl(QUrl(server.Base() + "/"));
    EXPECT_TRUE(IsInternetReachable(TestBound(30000)));
    // A server that takes the request and never answers: the probe gives up
    // at its limit and counts that as unreachable.
    server.Set("/", {200, {}, true});
    EXPECT_FALSE(IsInternetReachable(200));
    ProjectLinks::SetProbeUrl(before);
    // Both probes reached the server, so the second one failed because of the silence and not
    // because it could not connect.
    EXPECT_EQ(server.Requests().size(), 2);
}

}  // namespace
