// Preferences export and import, the profile menu and new windows, with
// every question, file dialog and process start answered by the test.
#include "app/mainwindow.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/runapplication.h"
#include "devicecore/deviceprofile.h"
#include "document/document.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "foundation/clock.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "platform/folders.h"
#include "services/newinstance.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a comparison means
// something only when one side is known to hold bytes.
QByteArray PrefsBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first. A failed ASSERT_TRUE returns only from this helper: the test
// is marked failed but its body runs on.
void PrefsWrite(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Each test queues its answers in boxAnswers and dialogAnswers, triggers an action, then reads
// what was asked or started from boxes, requests and started.
class PrefsFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        QFile::remove(GetProfilesJsonPath());
        // Backup names come from the clock: this fixed time gives "20261214_100000", and a second
        // backup at the same moment gets the suffix ".1".
        Clock::SetFixedNow(QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0)));
        // Answers are used up in order and must match the button label with its ampersand, as in
        // "&No". With no answer left, or one that matches no button, the escape button is chosen.
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call;
            const QString answer = boxAnswers.isEmpty() ? QString() : boxAnswers.takeFirst();
            const int index = call.buttons.indexOf(answer);
            return index >= 0 ? index : call.escapeButton;
        });
        // An empty list stands for a cancelled dialog. The selected filter is left as the caller
        // set it.
        previousDialog = SetFileDialogResponder([this](const FileDialogRequest& request, int&) {
            requests << request;
            return dialogAnswers.isEmpty() ? QStringList() : QStringList{dialogAnswers.takeFirst()};
        });
        // The program comes first in each record, so tests compare the arguments from index 1 on.
        // Returning true reports a successful start.
        SetInstanceStarter([this](const QString& program, const QStringList& args) {
            started << (QStringList{program} + args);
            return true;
        });
        // Built only after the settings folder is emptied and the responders are set, so that the
        // window finds no old preferences and a question asked while it starts cannot block the
        // test.
        w = std::make_unique<MainWindow>();
        ASSERT_TRUE(w->ExportPreferencesFile(Path("start.kxprefs"))); // saves "prefs.ini" first
        // Tests count boxes from zero, whatever was asked while the window started.
        boxes.clear();
    }
    void TearDown() override
    {
        // The window goes first, while the responders and the starter, which capture this fixture,
        // are still in place.
        w.reset();
        SetInstanceStarter({});
        SetMessageBoxResponder(previousBox);
        SetFileDialogResponder(previousDialog);
        Clock::SetFixedNow(QDateTime());
    }
    QString Prefs() const { return GetSettingsFolder() + "/prefs.ini"; }
    QString Path(const QString& name) const { return dir.path() + "/" + name; }
    // Sorted by name, so two calls can be compared directly. A backup folder that does not exist
    // yet gives an empty list.
    QStringList Backups() const
    {
        return QDir(GetSettingsFolder() + "/backup/prefs").entryList({"*.kxprefs"}, QDir::Files, QDir::Name);
    }

    // Declared before the window, so it is constructed earlier and destroyed later.
    AppState state;
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> w;
    QList<MessageBoxCall> boxes;
    QStringList boxAnswers;
    QList<FileDialogRequest> requests;
    QStringList dialogAnswers;
    QList<QStringList> started;
    MessageBoxResponder previousBox;
    FileDialogResponder previousDialog;
};

TEST_F(PrefsFiles, DamagedImportsLeaveThePreferencesAlone)
{
    const QByteArray before = PrefsBytes(Prefs());
    ASSERT_FALSE(before.isEmpty());
    PrefsWrite(Path("text.kxprefs"), "not json at all");
    PrefsWrite(Path("array.kxprefs"), "[]");
    {
        // The inner block closes the file before the import opens it.
        QFile big(Path("big.kxprefs"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(65LL * 1024 * 1024)); // sparse: nothing is written
    }
    PrefsWrite(Path("bundle.kxzip"), "PK");
    const QStringList backupsBefore = Backups();
    // "missing.kxprefs" is deliberately never written. Every name must give exactly one box that
    // names the file, and leave the saved preferences byte for byte the same.
    for (const char* name : {"text.kxprefs", "array.kxprefs", "big.kxprefs", "missing.kxprefs", "bundle.kxzip"}) {
        boxes.clear();
        EXPECT_FALSE(w->ImportPreferencesFile(Path(name))) << name;
        ASSERT_EQ(boxes.size(), 1) << name;
        EXPECT_EQ(boxes[0].title, "Import Preferences");
        EXPECT_TRUE(boxes[0].text.contains(Path(name))) << boxes[0].text.toStdString();
        EXPECT_EQ(PrefsBytes(Prefs()), before) << name;
    }
    // A refused import must not make a backup either.
    EXPECT_EQ(Backups(), backupsBefore);
}

TEST_F(PrefsFiles, ImportAsksReplacesBacksUpAndReloadsTheDevices)
{
    const QByteArray imported =
        R"({"DefaultDevice": 0, "DeviceList": [{"Name": "GRBL", "Type": "Serial", "DisplayName": "Imported", "Width": 300, "Height": 200}]})";
    PrefsWrite(Path("other.kxprefs"), imported);

    // Refused while a project is open.
    auto rect = std::make_unique<RectShape>(5.0f, 5.0f, 0.0f);
    state.document->AddShape(std::move(rect), true);
    EXPECT_FALSE(w->ChooseAndImportPreferences(true));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "You may not import preferences with an active project. Please select File > New from "
                             "the menu and try again.");
    // The refusal comes before the file dialog, so no file is asked for.
    EXPECT_TRUE(requests.isEmpty());
    // Without this, CloseProject would ask whether to save; with no answer queued, that question
    // would get its escape button and the project would stay open.
    state.document->modified = false;
    ASSERT_TRUE(w->CloseProject());
    w->NewDocument();
    boxes.clear();

    // The question, then No.
    dialogAnswers << Path("other.kxprefs");
    boxAnswers << "&No";
    w->Form()->actionImport_Prefs->trigger();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].caption, "Import Prefences");
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(requests[0].filters, QStringList{"Kestrelux Preferences (*.kxprefs *.kxzip *.kxvendor)"});
    EXPECT_EQ(boxes.last().text, "Current preferences will be overwritten. Continue?");
    // Taken after the declined import: these are the bytes that the accepted import below has to
    // keep as a backup.
    const QByteArray saved = PrefsBytes(Prefs());

    dialogAnswers << Path("other.kxprefs");
    boxAnswers << "&Yes";
    w->Form()->actionImport_Prefs->trigger();
    // The imported settings are in force (and saved again in the program's
    // own form).
    EXPECT_TRUE(PrefsBytes(Prefs()).contains("\"Imported\""));
    // The replaced file, saved a moment before, is kept beside the backup
    // that save made.
    EXPECT_TRUE(Backups().contains("20261214_100000.kxprefs"));
    EXPECT_TRUE(Backups().contains("20261214_100000.1.kxprefs"));
    EXPECT_EQ(PrefsBytes(GetSettingsFolder() + "/backup/prefs/20261214_100000.1.kxprefs"), saved);
    ASSERT_EQ(state.preferences->DeviceList.size(), 1u);
    // The current device must be the entry in the reloaded list, not a pointer left over from the
    // list that was replaced.
    EXPECT_EQ(state.deviceProfile, state.preferences->DeviceList[0].get());
    EXPECT_EQ(state.deviceProfile->DisplayName, "Imported");
}

TEST_F(PrefsFiles, ExportWritesAWholeCopyOrSaysItFailed)
{
    // The target already has other content, so the comparison below also proves that the export
    // replaces it entirely.
    PrefsWrite(Path("old.kxprefs"), "previous export");
    dialogAnswers << Path("old.kxprefs");
    w->Form()->actionExport_Prefs->trigger();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].caption, "Export Prefences");
    EXPECT_EQ(requests[0].filters, QStringList{"Kestrelux Preferences (*.kxprefs)"});
    EXPECT_EQ(PrefsBytes(Path("old.kxprefs")), PrefsBytes(Prefs()));
    EXPECT_TRUE(boxes.isEmpty());

    // The export does not create missing folders; it fails with one box that names the path.
    EXPECT_FALSE(w->ExportPreferencesFile(Path("no/such/folder/x.kxprefs")));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(Path("no/such/folder/x.kxprefs")));
}

TEST_F(PrefsFiles, ProfileMenuAndNewWindowStartCopies)
{
    // Only two entries may reach the menu. "**ShowAtStart**" holds a flag, not a profile, and the
    // key "../../x" would lead out of the profiles folder, since a key becomes a folder name
    // there.
    PrefsWrite(GetProfilesJsonPath(),
               R"({"**ShowAtStart**": false, "Garage01": {"name": "Garage", "icon": "profile_1"},
                   "../../x": {"name": "Bad", "icon": "profile_2"}, "Attic002": {"name": "Attic", "icon": "profile_0"}})");
    // The window was built before this file was written, so its menu has to be rebuilt.
    w->RebuildProfileMenu();
    QStringList texts;
    for (QAction* a : w->Form()->menuProfiles->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // Attic comes before Garage although the file lists it last. The positions matter below: index
    // 2 is Default and the last entry is Garage.
    EXPECT_EQ(texts, (QStringList{w->Form()->actionProfile_Manager->text(), "-", "Default", "Attic", "Garage"}));

    QAction* garage = w->Form()->menuProfiles->actions().last();
    garage->trigger();
    ASSERT_EQ(started.size(), 1);
    // The folder is named after the key "Garage01", not the displayed name "Garage".
    EXPECT_EQ(started[0].mid(1), (QStringList{"--forcenew", "--prefsdir", GetConfigurationFolder() + "/profiles/Garage01"}));
    w->Form()->menuProfiles->actions().at(2)->trigger(); // Default: the configuration folder
    ASSERT_EQ(started.size(), 2);
    EXPECT_EQ(started[1].last(), GetConfigurationFolder());

    w->Form()->actionNew_Window->trigger();
    ASSERT_EQ(started.size(), 3);
    // A new window shares this window's settings folder, unlike a profile, which has its own.
    EXPECT_EQ(started[2].mid(1), (QStringList{"--forcenew", "--prefsdir", GetSettingsFolder()}));

    // This starter reports failure and records nothing, so the only trace of the attempt is the
    // box.
    SetInstanceStarter([](const QString&, const QStringList&) { return false; });
    w->Form()->actionNew_Window->trigger();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, "New Window");
}

} // namespace

#include "platform/desktopservices.h"

namespace {

TEST_F(PrefsFiles, OpenPrefsFolderOpensTheSettingsFolderAsALocalFileAddressOrSaysItCouldNot)
{
    // Both outcomes must hand over the same address; only the failed one may show a box.
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens ? "opened" : "no opener");
        QList<QUrl> opened;
        const UrlOpener before = SetUrlOpener([&](const QUrl& url) {
            opened << url;
            return opens;
        });
        boxes.clear();
        w->findChild<QAction*>("actionOpen_prefs_folder")->trigger();
        // Put back before the first ASSERT, which could leave the test early: the opener refers to
        // local variables of this loop pass.
        SetUrlOpener(before);
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened[0].isLocalFile());
        EXPECT_EQ(opened[0].toLocalFile(), GetSettingsFolder());
        ASSERT_EQ(boxes.size(), opens ? 0 : 1);
        if (!opens) {
            EXPECT_TRUE(boxes[0].text.contains(GetSettingsFolder()));
        }
    }
}

} // namespace
