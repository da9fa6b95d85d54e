/*
 * Runs the startup options, the current-profile lookup and the hotkey overrides against files in
 * temporary folders, and checks that the support text can be decoded again. The recurring question
 * is what happens when a file is missing, broken or holds the wrong type: a fixed default or the
 * previous state must stand. The two startup options share one file, so writing one has to
 * preserve the other. Profiles are found by matching a folder path against the list, and hotkeys
 * by the object names of collected actions.
 */
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "foundation/startupconstants.h"
#include "services/actionregistry.h"
#include "services/profiles.h"
#include "services/startupoptions.h"
#include "services/supportdata.h"

namespace {

// Parent folders are created as needed, and older content is replaced. A failed open marks the
// test failed but returns from this helper alone.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(StartupOptions, ReuseSingleInstanceIsOnUnlessStoredOff)
{
    QTemporaryDir dir;
    EXPECT_TRUE(StartupOptions::ReadReuseSingleInstance(dir.path())); // missing file
    WriteFile(StartupOptions::FilePath(dir.path()), "not json");
    EXPECT_TRUE(StartupOptions::ReadReuseSingleInstance(dir.path()));
    // The string "no" is not a JSON false, so the option keeps its default of on.
    WriteFile(StartupOptions::FilePath(dir.path()), R"({"ReuseSingleInstance": "no"})");
    EXPECT_TRUE(StartupOptions::ReadReuseSingleInstance(dir.path()));

    ASSERT_TRUE(StartupOptions::WriteReuseSingleInstance(dir.path(), false));
    EXPECT_FALSE(StartupOptions::ReadReuseSingleInstance(dir.path()));
    ASSERT_TRUE(StartupOptions::WriteReuseSingleInstance(dir.path(), true));
    EXPECT_TRUE(StartupOptions::ReadReuseSingleInstance(dir.path()));
}

// The default is the reverse of the option above: a missing, broken or wrongly typed value must
// leave the port closed to other addresses.
TEST(StartupOptions, CommandPortOnAllAddressesOnlyWhenStoredTrue)
{
    QTemporaryDir dir;
    EXPECT_FALSE(StartupOptions::ReadCommandPortAllAddresses(dir.path())); // missing file
    // The string "true" and the number 1 come close to the real thing, but a JSON true is
    // required.
    for (const QByteArray& bytes : {QByteArray("not json"), QByteArray(R"({"CommandPortAllAddresses": "true"})"),
                                    QByteArray(R"({"CommandPortAllAddresses": 1})"),
                                    QByteArray(R"({"CommandPortAllAddresses": false})")}) {
        WriteFile(StartupOptions::FilePath(dir.path()), bytes);
        EXPECT_FALSE(StartupOptions::ReadCommandPortAllAddresses(dir.path())) << bytes.toStdString();
    }
    // Each option is written beside the other, not over it.
    ASSERT_TRUE(StartupOptions::WriteReuseSingleInstance(dir.path(), false));
    ASSERT_TRUE(StartupOptions::WriteCommandPortAllAddresses(dir.path(), true));
    EXPECT_TRUE(StartupOptions::ReadCommandPortAllAddresses(dir.path()));
    EXPECT_FALSE(StartupOptions::ReadReuseSingleInstance(dir.path()));
    // Written in the other order as well, so that neither writer drops its neighbour's key.
    ASSERT_TRUE(StartupOptions::WriteReuseSingleInstance(dir.path(), true));
    EXPECT_TRUE(StartupOptions::ReadCommandPortAllAddresses(dir.path()));
}

TEST(StartupOptions, AFailedWriteIsReported)
{
    QTemporaryDir dir;
    // A file where the folder should be.
    WriteFile(dir.path() + "/blocked", "x");
    QString error;
    // A regular file in the folder's place blocks the write whatever rights the test runs with,
    // which removing permissions would not do for an administrator.
    EXPECT_FALSE(StartupOptions::WriteReuseSingleInstance(dir.path() + "/blocked", false, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(Profiles, CoreFolderKnownProfilesAndUnreadableLists)
{
    QTemporaryDir dir;
    const QString core = dir.path() + "/core";
    const QString list = core + "/profiles.json";
    ProfileInfo p;
    // Neither the core folder nor its list exists yet, so the core profile has to be recognised
    // from the path alone.
    ASSERT_TRUE(GetCurrentProfile(p, core, core, list));
    EXPECT_TRUE(p.isCore);

    EXPECT_FALSE(GetCurrentProfile(p, dir.path() + "/elsewhere", core, list));

    // The start flag is a plain boolean among the profile objects, and the lookup must cope with
    // both kinds of value.
    WriteFile(list, R"({"**ShowAtStart**": true, "Garage01": {"name": "Garage", "icon": "gear"}})");
    ASSERT_TRUE(GetCurrentProfile(p, core + "/profiles/Garage01", core, list));
    EXPECT_FALSE(p.isCore);
    EXPECT_EQ(p.id, "Garage01");
    EXPECT_EQ(p.name, "Garage");
    EXPECT_EQ(p.icon, "gear");

    QVariantMap map;
    QString error;
    ASSERT_TRUE(LoadProfileConfig(list, map, error));
    EXPECT_TRUE(map.value(StartupConstants::ShowAtStartKey()).toBool());

    WriteFile(list, "{ broken");
    EXPECT_FALSE(LoadProfileConfig(list, map, error));
    EXPECT_TRUE(error.contains(list));
    // The same folder was found a moment ago. With the list unreadable its id can't be looked up,
    // so the call has to fail.
    EXPECT_FALSE(GetCurrentProfile(p, core + "/profiles/Garage01", core, list));
    EXPECT_FALSE(RunProfileManager(true));
}

TEST(ActionRegistry, HotkeysOverrideShortcutsAndSkipUnknownNames)
{
    QWidget window;
    // The window is the parent of both actions and deletes them, so they must not be freed here.
    auto* open = new QAction(&window);
    open->setObjectName("action_Open");
    open->setShortcut(QKeySequence("Ctrl+O"));
    auto* exit = new QAction(&window);
    exit->setObjectName("actionExit");
    exit->setShortcut(QKeySequence("Ctrl+Q"));
    window.addAction(open);
    window.addAction(exit);
    ActionRegistry reg;
    reg.CollectActions(&window, 0);
    EXPECT_EQ(reg.Count(), 2);

    QTemporaryDir dir;
    EXPECT_FALSE(reg.LoadShortcuts(dir.path() + "/missing.json"));
    EXPECT_EQ(open->shortcut(), QKeySequence("Ctrl+O"));

    // An entry for an unknown action is passed over and the load still succeeds. An action the
    // file doesn't mention, here actionExit, keeps its shortcut.
    WriteFile(dir.path() + "/hotkeys.json", R"({"action_Open": "Alt+Shift+O", "actionNoSuch": "F9"})");
    EXPECT_TRUE(reg.LoadShortcuts(dir.path() + "/hotkeys.json"));
    EXPECT_EQ(open->shortcut(), QKeySequence("Alt+Shift+O"));
    EXPECT_EQ(exit->shortcut(), QKeySequence("Ctrl+Q"));

    WriteFile(dir.path() + "/bad.json", "[1, 2");
    QString error;
    EXPECT_FALSE(reg.LoadShortcuts(dir.path() + "/bad.json", &error));
    EXPECT_TRUE(error.contains("bad.json"));
    // After the failed load the shortcut is that of the last good file, not the built-in Ctrl+O.
    EXPECT_EQ(open->shortcut(), QKeySequence("Alt+Shift+O"));
}

TEST(SupportData, NamesVersionAndDevices)
{
    // Null stands in the second place, and the build and system parts must be there without it.
    const QString text = BuildSupportData("1.0.00", nullptr);
    // The text is encoded, so it has to pass through DecodeSupportData before it can be parsed as
    // JSON.
    const QJsonObject doc = QJsonDocument::fromJson(DecodeSupportData(text)).object();
    EXPECT_EQ(doc.value("build").toObject().value("version").toString(), "1.0.00");
    EXPECT_FALSE(doc.value("system").toObject().value("kernel").toString().isEmpty());
}

} // namespace
