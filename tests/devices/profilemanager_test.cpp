// The profile manager on a temporary configuration folder: what it starts,
// what it writes to "profiles.json" and which folders it makes and removes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "devices/profilemanager.h"
#include "foundation/widgets/messagebox.h"
#include "services/newinstance.h"
#include "ui_profilemanager.h"

namespace {

// A configuration folder with a profile list, the starts of new copies the
// dialog asks for, and the boxes it shows (each answered with its default).
struct ProfileFixture
{
    // Installs two process-wide hooks whose lambdas hold `this`, so the fixture must not be copied
    // or moved and has to outlive every dialog that uses it. The tests declare it before the
    // dialog, which makes it go last.
    ProfileFixture()
    {
        // One level below the temporary folder on purpose: from config/profiles a path such as
        // "../../keep" then still lands inside the temporary folder.
        config = dir.path() + "/config";
        QDir().mkpath(config);
        // The arguments are recorded before the answer is given, so a refused start shows up in
        // `starts` as well.
        SetInstanceStarter([this](const QString&, const QStringList& args) {
            starts << args;
            return startsSucceed;
        });
        previousBoxes = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title + ": " + call.text;
            // A negative default button means the call named none; the first button, 0, is
            // answered then.
            return call.defaultButton < 0 ? 0 : call.defaultButton;
        });
    }
    // The box responder goes back to the one found at construction, while the starter is set to an
    // empty one. Without this the hooks would keep pointing at a destroyed fixture.
    ~ProfileFixture()
    {
        SetInstanceStarter(InstanceStarter());
        SetMessageBoxResponder(previousBoxes);
    }

    QString List() const { return config + "/profiles.json"; }
    // Replaces the whole file. A failed ASSERT leaves this helper and not the calling test, which
    // goes on with the failure recorded.
    void WriteList(const QByteArray& bytes) const
    {
        QFile f(List());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A missing list reads as an empty array, so comparing with non-empty bytes also proves that
    // the file exists.
    QByteArray ListBytes() const
    {
        QFile f(List());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Broken JSON, a JSON array and a missing file all come out as an empty object here. Tests
    // that must tell them apart compare ListBytes().
    QJsonObject ListJson() const { return QJsonDocument::fromJson(ListBytes()).object(); }
    // Two profiles, each with a folder holding its preferences.
    void TwoProfiles() const
    {
        // The startup choice sits beside the profile ids as a plain boolean. Code that walks the
        // keys has to cope with a value that is no object.
        WriteList(R"({"**ShowAtStart**": true, "Garage01": {"name": "Garage", "icon": "profile_1"},
                      "Shop0002": {"name": "Shop", "icon": "profile_2"}})");
        for (const char* id : {"Garage01", "Shop0002"}) {
            // Folders are named after the id, not after the name the user sees: "Garage01" and not
            // "Garage".
            QDir().mkpath(config + "/profiles/" + id);
            QFile prefs(config + "/profiles/" + id + "/prefs.ini");
            ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
            prefs.write("{}");
        }
    }
    // Sorted by name, so the result can be compared with a fixed list. A missing "profiles" folder
    // gives an empty list.
    QStringList ProfileFolders() const
    {
        return QDir(config + "/profiles").entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir dir;
    QString config;
    // One inner list per requested start, holding the arguments of that start.
    QList<QStringList> starts;
    // Read when a start is requested, so a test may change it after the fixture is built.
    bool startsSucceed = true;
    QStringList boxes;
    MessageBoxResponder previousBoxes;
};

// A missing button fails here and returns to the test, which keeps running. A disabled button
// ignores click(), so pressing one has no effect.
void PmPress(QToolButton* button)
{
    ASSERT_NE(button, nullptr);
    button->click();
}

// Gives null for a null button, for a button without a menu and when no text matches exactly.
// Tests use that to check that an entry exists; those that trigger the result rely on it being
// there.
QAction* PmMenuAction(QToolButton* button, const QString& text)
{
    if (!button || !button->menu())
        return nullptr;
    for (QAction* a : button->menu()->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

// Three dialogs run one after the other on the same folder, and the later ones depend on what is
// on disk by then: the second starts without a list again, the third reads the choice the second
// has stored.
TEST(ProfileManager, NoListOffersOnlyAddAndOkStoresTheStartupChoice)
{
    ProfileFixture f;
    ProfileManager dialog(nullptr, false, f.config);
    dialog.show();
    EXPECT_EQ(dialog.ButtonFor("**default**"), nullptr);
    ASSERT_NE(dialog.AddButton(), nullptr);
    EXPECT_TRUE(dialog.AddButton()->isVisible());
    EXPECT_TRUE(dialog.Form()->lblGreeting->text().contains("add your first profile"));
    EXPECT_FALSE(dialog.Form()->frameEdit->isVisible());
    // Opening the dialog must not create the list; the file appears with OK.
    EXPECT_FALSE(QFileInfo::exists(f.List()));

    dialog.Form()->buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.Launched());
    const QJsonObject written = f.ListJson();
    EXPECT_EQ(written.keys(), QStringList{"**ShowAtStart**"});
    // The fallback given to toBool() is the opposite of the expected value, so a missing or
    // non-boolean entry fails the check instead of passing by accident.
    EXPECT_EQ(written.value("**ShowAtStart**").toBool(true), false);

    // The box ticked: true is stored.
    QFile::remove(f.List());
    ProfileManager ticked(nullptr, false, f.config);
    ticked.Form()->chkShowAtStart->setChecked(true);
    ticked.Form()->buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(f.ListJson().value("**ShowAtStart**").toBool(false));

    // Unticked and closed with the window's close button: false is stored.
    ProfileManager closed(nullptr, false, f.config);
    closed.show();
    // The tick comes from the true that the dialog before has stored.
    EXPECT_TRUE(closed.Form()->chkShowAtStart->isChecked());
    closed.Form()->chkShowAtStart->setChecked(false);
    closed.close();
    EXPECT_EQ(f.ListJson().value("**ShowAtStart**").toBool(true), false);
    EXPECT_TRUE(f.starts.isEmpty());
}

// The default entry depends on the mode. In launch mode it accepts the dialog and starts nothing;
// in manage mode it starts a copy on the configuration folder itself. A listed profile starts a
// copy in both modes.
TEST(ProfileManager, ChoosingAProfileStartsACopyOnItsFolder)
{
    const struct
    {
        bool launchMode;
        const char* key;
        bool launched;
        const char* folder; // under the configuration folder; null: nothing started
    } table[] = {
        {true, "**default**", false, nullptr},
        {true, "Garage01", true, "/profiles/Garage01"},
        {false, "**default**", true, ""},
        {false, "Shop0002", true, "/profiles/Shop0002"},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(std::string(t.key) + (t.launchMode ? " launch" : " manage"));
        ProfileFixture f;
        f.TwoProfiles();
        ProfileManager dialog(nullptr, t.launchMode, f.config);
        dialog.show();
        PmPress(dialog.ButtonFor(t.key));
        EXPECT_EQ(dialog.Launched(), t.launched);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // Tests the pointer and not the text: "" is not null, so the default entry in manage mode
        // goes on to the argument checks with the bare configuration folder as its path.
        if (!t.folder) {
            EXPECT_TRUE(f.starts.isEmpty());
            continue;
        }
        ASSERT_EQ(f.starts.size(), 1);
        const QStringList args = f.starts.front();
        const int at = args.indexOf("--prefsdir");
        // indexOf() gives -1 for a missing switch and 0 for a leading one. At least 1 is needed so
        // that the element before it can be read.
        ASSERT_GE(at, 1);
        EXPECT_EQ(args[at - 1], "--forcenew");
        // The folder must be the last argument: with "--prefsdir" at index 1 the list has exactly
        // 3 elements.
        ASSERT_EQ(args.size(), at + 2);
        // Both sides are cleaned because a trailing or doubled slash names the same folder.
        EXPECT_EQ(QDir::cleanPath(args[at + 1]), QDir::cleanPath(f.config + t.folder));
    }
}

// Launch mode hides everything that changes the list, and its profile buttons carry no menu. The
// second dialog, in manage mode on the same list, shows that the menu is there otherwise.
TEST(ProfileManager, LaunchModeOffersOnlyTheProfiles)
{
    ProfileFixture f;
    f.TwoProfiles();
    ProfileManager dialog(nullptr, true, f.config);
    dialog.show();
    EXPECT_TRUE(dialog.Form()->lblGreeting->text().contains("Please choose the profile to launch."));
    EXPECT_FALSE(dialog.AddButton()->isVisible());
    EXPECT_FALSE(dialog.Form()->chkShowAtStart->isVisible());
    EXPECT_FALSE(dialog.Form()->buttonBox->isVisible());
    for (const char* key : {"**default**", "Garage01", "Shop0002"}) {
        ASSERT_NE(dialog.ButtonFor(key), nullptr) << key;
        EXPECT_EQ(dialog.ButtonFor(key)->menu(), nullptr) << key;
    }
    EXPECT_GE(dialog.width(), 720);

    ProfileManager manage(nullptr, false, f.config);
    // The default entry has no menu in manage mode either, so it cannot be edited, duplicated or
    // deleted from there.
    EXPECT_EQ(manage.ButtonFor("**default**")->menu(), nullptr);
    EXPECT_NE(PmMenuAction(manage.ButtonFor("Garage01"), "Delete"), nullptr);
    EXPECT_TRUE(manage.Form()->chkShowAtStart->isChecked());
}

// Pressing Add while a profile is being edited must drop that edit. If the edited id survived,
// saving "Laser Room" would rename Garage01 instead of adding a third profile.
TEST(ProfileManager, AddDuringEditStartsNew)
{
    ProfileFixture f;
    f.TwoProfiles();
    ProfileManager dialog(nullptr, false, f.config);
    dialog.show();
    PmMenuAction(dialog.ButtonFor("Garage01"), "Edit")->trigger();
    EXPECT_EQ(dialog.EditedProfileId(), "Garage01");
    EXPECT_EQ(dialog.Form()->txtProfileName->text(), "Garage");

    PmPress(dialog.AddButton());
    EXPECT_TRUE(dialog.EditedProfileId().isEmpty());
    EXPECT_TRUE(dialog.Form()->txtProfileName->text().isEmpty());
    // Save stays disabled while the name is empty, and setting a text enables it at once.
    EXPECT_FALSE(dialog.Form()->pbSaveProfile->isEnabled());
    dialog.Form()->txtProfileName->setText("Laser Room");
    EXPECT_TRUE(dialog.Form()->pbSaveProfile->isEnabled());
    dialog.Form()->pbSaveProfile->click();

    const QJsonObject list = f.ListJson();
    EXPECT_EQ(list.value("Garage01").toObject().value("name").toString(), "Garage");
    EXPECT_EQ(list.value("Shop0002").toObject().value("name").toString(), "Shop");
    QStringList added;
    // The new id is generated and not known here, so the entry is searched by name. The boolean
    // startup choice turns into an empty object and never matches.
    for (const QString& key : list.keys())
        if (list.value(key).toObject().value("name").toString() == "Laser Room")
            added << key;
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.front().size(), 8);
    EXPECT_NE(dialog.ButtonFor(added.front()), nullptr);
    EXPECT_FALSE(dialog.Form()->frameEdit->isVisible());
}

// Duplicating copies the folder at once, before the user has decided. Cancel therefore has to
// remove it again, while after Save it must survive the closing of the dialog.
TEST(ProfileManager, DuplicateThenCancelLeavesNoFolderAndSaveKeepsIt)
{
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "cancel");
        ProfileFixture f;
        f.TwoProfiles();
        // Kept as raw bytes, so even a rewrite with the same content in another layout would be
        // noticed after Cancel.
        const QByteArray before = f.ListBytes();
        ProfileManager dialog(nullptr, false, f.config);
        dialog.show();
        PmMenuAction(dialog.ButtonFor("Garage01"), "Duplicate")->trigger();
        EXPECT_EQ(dialog.Form()->txtProfileName->text(), "Garage (Duplicate)");
        // The id is already fixed while the copy is being edited, and it names the new folder.
        const QString copy = dialog.EditedProfileId();
        ASSERT_EQ(copy.size(), 8);
        EXPECT_TRUE(QFileInfo::exists(f.config + "/profiles/" + copy + "/prefs.ini"));
        // Listed only once it is saved.
        EXPECT_EQ(dialog.ButtonFor(copy), nullptr);

        if (save) {
            dialog.Form()->pbSaveProfile->click();
            EXPECT_EQ(f.ListJson().value(copy).toObject().value("name").toString(), "Garage (Duplicate)");
            EXPECT_NE(dialog.ButtonFor(copy), nullptr);
            // Closing with OK must not clean up the saved copy as if it were an abandoned one.
            dialog.Form()->buttonBox->button(QDialogButtonBox::Ok)->click();
            EXPECT_TRUE(QFileInfo::exists(f.config + "/profiles/" + copy + "/prefs.ini"));
        } else {
            dialog.Form()->pbCancelProfile->click();
            EXPECT_EQ(f.ProfileFolders(), (QStringList{"Garage01", "Shop0002"}));
            EXPECT_EQ(f.ListBytes(), before);
        }
    }
}

TEST(ProfileManager, DeleteAsksThenRemovesFolderAndEntry)
{
    ProfileFixture f;
    f.TwoProfiles();
    ProfileManager dialog(nullptr, false, f.config);
    dialog.show();
    // The fixture answers the question with its default button, and the removal checked below
    // follows from that answer.
    PmMenuAction(dialog.ButtonFor("Shop0002"), "Delete")->trigger();
    ASSERT_EQ(f.boxes.size(), 1);
    EXPECT_EQ(f.boxes.front(), "Delete Profile: Are you sure you want to delete profile \"Shop\"?");
    EXPECT_EQ(f.ProfileFolders(), QStringList{"Garage01"});
    EXPECT_FALSE(f.ListJson().contains("Shop0002"));
    EXPECT_TRUE(f.ListJson().contains("Garage01"));
    EXPECT_EQ(dialog.ButtonFor("Shop0002"), nullptr);
}

// Covers two kinds of bad input. A file that is no JSON object must come through OK byte for byte.
// A readable object with unusable entries must neither start anything nor touch folders outside
// the profiles.
TEST(ProfileManager, BadListIsShownAndNothingIsLostOrStarted)
{
    const QByteArray longName(100 * 1024, 'n');
    const struct
    {
        const char* what;
        QByteArray list;
        // Means that the file parses to a JSON object; its entries may still be unusable.
        bool readable;
    } table[] = {
        {"not JSON", "{ \"Garage01\": ", false},
        {"not an object", "[1, 2]", false},
        {"foreign ids", R"({"../../keep": {"name": "Up"}, "ab/cdefg": {"name": "Slash"}, "..": {"name": "Dots"}})",
         true},
        {"huge name, odd picture",
         "{\"Garage01\": {\"name\": \"" + longName + "\", \"icon\": \"../../etc/passwd\"}}", true},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.what);
        ProfileFixture f;
        // This is where the id "../../keep" leads from config/profiles. The sentinel file would
        // vanish if that id were ever used as a folder to delete.
        QDir().mkpath(f.dir.path() + "/keep");
        QFile sentinel(f.dir.path() + "/keep/sentinel");
        ASSERT_TRUE(sentinel.open(QIODevice::WriteOnly));
        sentinel.close();
        f.WriteList(t.list);
        {
            ProfileManager dialog(nullptr, false, f.config);
            dialog.show();
            // The dialog lives in an inner scope, so its destructor has also run when the files
            // are checked below.
            EXPECT_EQ(dialog.LoadError().isEmpty(), t.readable);
            if (!t.readable) {
                EXPECT_TRUE(dialog.Form()->lblGreeting->text().contains("profiles.json could not be read: "));
                EXPECT_EQ(dialog.ButtonFor("**default**"), nullptr);
                EXPECT_TRUE(dialog.AddButton()->isVisible());
            }
            for (const char* key : {"../../keep", "ab/cdefg", ".."}) {
                QToolButton* b = dialog.ButtonFor(key);
                // Leaving a foreign id out and showing it as a disabled button are both accepted.
                // A button that is shown must have no menu and must explain itself in a tooltip.
                if (!b)
                    continue;
                EXPECT_FALSE(b->defaultAction()->isEnabled()) << key;
                EXPECT_EQ(b->menu(), nullptr) << key;
                EXPECT_FALSE(b->toolTip().isEmpty()) << key;
                PmPress(b);
            }
            if (QToolButton* b = dialog.ButtonFor("Garage01")) {
                // The stored name has 102,400 characters; the button must cut it to 40 at most.
                EXPECT_LE(b->text().size(), 40);
            }
            dialog.Form()->chkShowAtStart->setChecked(true);
            // With a readable list this OK stores the startup choice. With an unreadable one it
            // has to leave the file alone, although the box was changed.
            dialog.Form()->buttonBox->button(QDialogButtonBox::Ok)->click();
        }
        EXPECT_TRUE(f.starts.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(f.dir.path() + "/keep/sentinel"));
        // Readable lists are not compared, because OK may rewrite them with the new startup
        // choice.
        if (!t.readable) {
            EXPECT_EQ(f.ListBytes(), t.list);
        }
    }
}

// Saving a first profile replaces the broken list, clears the load error and leaves the old bytes
// in "profiles.json.unreadable".
TEST(ProfileManager, SavingOverAnUnreadableListKeepsItBeside)
{
    ProfileFixture f;
    f.WriteList("{ broken");
    ProfileManager dialog(nullptr, false, f.config);
    PmPress(dialog.AddButton());
    dialog.Form()->txtProfileName->setText("First");
    dialog.Form()->pbSaveProfile->click();
    EXPECT_TRUE(dialog.LoadError().isEmpty());
    // Just the new profile: saving it does not add the startup choice.
    EXPECT_EQ(f.ListJson().size(), 1);
    QFile kept(f.List() + ".unreadable");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{ broken"));
}

// The safety copy of an unreadable list is made before anything is written:
// an earlier copy is replaced only by a new one, and where no copy can be
// made (a folder in its way) the save says so and the list stays as it was.
TEST(ProfileManager, SaveOverAnUnreadableListGoesOnOnlyWithItsSafetyCopy)
{
    struct Case
    {
        const char* name;
        const char* blocker; // a folder in the way of this file, or nothing
        bool oldCopy;        // an earlier safety copy is there
        bool saved;
    };
    const Case cases[] = {
        {"earlier copy replaced", nullptr, true, true},
        {"copy blocked", ".unreadable.new", false, false},
        {"earlier copy cannot go", ".unreadable", false, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        ProfileFixture f;
        f.WriteList("{ broken");
        if (t.oldCopy) {
            QFile old(f.List() + ".unreadable");
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("{ older");
        }
        if (t.blocker) {
            // The blocker is a suffix of the list's path: ".unreadable.new" gives
            // "profiles.json.unreadable.new".
            const QString folder = f.List() + t.blocker;
            // The subfolder keeps the blocking folder from being empty, so a plain folder removal
            // cannot clear the way.
            ASSERT_TRUE(QDir().mkpath(folder + "/inside"));
        }
        ProfileManager dialog(nullptr, false, f.config);
        PmPress(dialog.AddButton());
        dialog.Form()->txtProfileName->setText("First");
        dialog.Form()->pbSaveProfile->click();
        if (t.saved) {
            EXPECT_TRUE(f.boxes.isEmpty()) << f.boxes.join("\n").toStdString();
            EXPECT_EQ(f.ListJson().size(), 1);
            QFile kept(f.List() + ".unreadable");
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), QByteArray("{ broken"));
            // The safety copy passes through this name on its way, and nothing may be left under
            // it after a successful save.
            EXPECT_FALSE(QFileInfo::exists(f.List() + ".unreadable.new"));
        } else {
            EXPECT_EQ(f.ListBytes(), QByteArray("{ broken"));
            ASSERT_EQ(f.boxes.size(), 1);
            EXPECT_TRUE(f.boxes.front().startsWith("Save Profile Failed: profiles.json could not be read and its "
                                                   "safety copy could not be made: "))
                << f.boxes.front().toStdString();
            // The error has to stay set after a refused save, since the list on disk is still the
            // unreadable one.
            EXPECT_FALSE(dialog.LoadError().isEmpty());
            // The folder in the way belongs to someone else and must not be deleted to make room.
            EXPECT_TRUE(QFileInfo(f.List() + t.blocker + "/inside").isDir());
        }
    }
}

// Counterpart of the successful launch: when the starter answers false, the dialog reports it and
// stays open, so another profile can be chosen.
TEST(ProfileManager, FailedStartIsShownAndKeepsTheDialogOpen)
{
    ProfileFixture f;
    f.TwoProfiles();
    f.startsSucceed = false;
    ProfileManager dialog(nullptr, true, f.config);
    dialog.show();
    PmPress(dialog.ButtonFor("Garage01"));
    EXPECT_FALSE(dialog.Launched());
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(f.boxes.size(), 1);
    EXPECT_TRUE(f.boxes.front().startsWith("Launch Profile Failed: Unable to start the selected profile: "));
}
