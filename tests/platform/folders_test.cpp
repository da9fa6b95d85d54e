/*
 * Checks where the program puts its settings, backups, state and dialogs. The tests of the Compute
 * functions and of the override pass arguments directly and set variables through EnvGuard, so
 * each case starts from a known environment. The others ask the getters, which use the folders of
 * the running process; several of these create what they name, so the tests look at the disk as
 * well as at the returned path.
 */
#include "platform/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/envguard.h"

// The first --prefsdir decides, even when its value is empty and a later one is not. A missing or
// empty value falls back to the variable, then to the standard location. The result is absolute
// and cleaned: /kx/../kx2/ becomes /kx2.
TEST(Folders, SettingsFolderFromArgumentsThenVariable)
{
    struct Case
    {
        QStringList args;
        const char* env;  // null: unset
        QString expected;
    };
    const Case cases[] = {
        {{"kx", "--prefsdir", "/kx/a", "--prefsdir", "/kx/b"}, "/env", "/kx/a"},
        {{"kx", "file.kstx2", "--prefsdir"}, "/env", "/env"},
        // An empty argument counts as none: the variable decides.
        {{"kx", "--prefsdir", ""}, "/env", "/env"},
        {{"kx", "--prefsdir", "", "--prefsdir", "/kx/b"}, "/env", "/env"},
        {{"kx", "--prefsdir", ""}, nullptr,
         QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))},
        {{"kx", "--prefsdir", "/kx/../kx2/"}, nullptr, "/kx2"},
        {{"kx", "--prefsdir", "/kx//deep/./x/"}, nullptr, "/kx/deep/x"},
        {{"kx"}, "/env/folder/", "/env/folder"},
        {{"kx", "--prefsdir", "cfg"}, nullptr, QDir::currentPath() + "/cfg"},
        {{"kx"}, "", QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))},
    };
    for (const Case& c : cases) {
        // A null pointer must not be added to a std::string, hence the substitute text for an
        // unset variable.
        SCOPED_TRACE(c.args.join(' ').toStdString() + " / " + (c.env ? c.env : "<unset>"));
        // Lives for one turn of the loop, so no case sees the variable of the case before it.
        EnvGuard env("KX_SETTINGSFOLDER", c.env);
        EXPECT_EQ(ComputeSettingsFolder(c.args), c.expected);
    }
}

TEST(Folders, OverrideIsEmptyWithoutArgumentOrVariable)
{
    EnvGuard env("KX_SETTINGSFOLDER", nullptr);
    EXPECT_EQ(GetSettingsFolderOverride({"kx", "--prefsdir"}), QString());
    EXPECT_EQ(GetSettingsFolderOverride({"kx", "--prefsdir", "/p"}), "/p");
}

TEST(Folders, SubFoldersAreCreatedUnderTheSettingsFolder)
{
    const QString settings = GetSettingsFolder();
    ASSERT_TRUE(QDir::isAbsolutePath(settings));
    EXPECT_EQ(GetSettingsFolder(), settings);  // resolved once

    const QString shop = GetMachineSettingsBackupFolder("Shop");
    EXPECT_EQ(shop, settings + "/backup/machine_settings/Shop");
    // Asking for the path is enough to create the folder.
    EXPECT_TRUE(QFileInfo(shop).isDir());
    EXPECT_EQ(GetMachineSettingsBackupRoot(), settings + "/backup/machine_settings");
    EXPECT_EQ(GetPrefsBackupFolder(), settings + "/backup/prefs");
    EXPECT_TRUE(QFileInfo(GetPrefsBackupFolder()).isDir());
    EXPECT_EQ(GetImagePresetsPath(), settings + "/presets/image_presets.kximg");
    // Only the path of a file was asked for, yet its parent folder must be there so that the file
    // can be written.
    EXPECT_TRUE(QFileInfo(settings + "/presets").isDir());
}

TEST(Folders, DeviceNamesStayInsideTheBackupFolder)
{
    const QString root = GetMachineSettingsBackupRoot();
    for (const QString& name : {QString("../../escaped"), QString(".."), QString("a/b"), QString("c\\d")}) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = GetMachineSettingsBackupFolder(name);
        // The parent of the result must be the root itself, so the whole name has become a single
        // folder directly below it.
        EXPECT_EQ(QFileInfo(folder).absolutePath(), root);
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
    // Two steps up from backup/machine_settings is the settings folder, so this is where the first
    // name would land if it were used as it stands.
    EXPECT_FALSE(QFileInfo::exists(GetSettingsFolder() + "/escaped"));
}

TEST(Folders, ProfilePathsKeepTheirLiteralSeparators)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // The paths are compared as text, doubled slashes included, so cleaning them would fail here
    // although they name the same place.
    EXPECT_EQ(GetProfileFolder("Laser A"), config + "//profiles//Laser A//");
    EXPECT_EQ(GetProfileFolder(""), config);
    EXPECT_EQ(GetProfilesJsonPath(), config + "//profiles.json");
    // Unlike the backup folders, a profile folder is not created by asking for its path.
    EXPECT_FALSE(QFileInfo::exists(config + "/profiles/Laser A"));
}

TEST(Folders, DocumentsAndProgramFolders)
{
    EXPECT_EQ(GetDocumentsFolder(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_EQ(GetApplicationFolder(), QCoreApplication::applicationDirPath());
}

TEST(Folders, MoveFileIntoFolderKeepsTheFileWhenTheTargetExists)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("target");
    const QString file = dir.filePath("a.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("one");
    f.close();

    ASSERT_TRUE(MoveFileIntoFolder(file, dir.filePath("target")));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("target/a.txt")));

    // f still names the old path, so this creates a new source file with the name that is already
    // taken in the target.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("two");
    f.close();
    EXPECT_FALSE(MoveFileIntoFolder(file, dir.filePath("target")));
    EXPECT_TRUE(QFileInfo::exists(file));
}

// Files the program keeps for itself: beside given settings, else in the
// user's state folder, never in the documents folder.
TEST(Folders, TheStateFolderFollowsGivenSettingsElseTheUsersStateFolder)
{
    const QString home = QDir::homePath();
    const QString suffix = GetBuildFolderSuffix();
    // Given settings win over XDG_STATE_HOME and get a plain state subfolder. Otherwise the folder
    // carries the program name and build suffix. A relative XDG_STATE_HOME counts as unset, as the
    // XDG base directory rules demand.
    const struct
    {
        QStringList args;
        const char* settingsVariable;
        const char* stateVariable;
        QString folder;
    } cases[] = {
        {{"kestrelux", "--prefsdir", "/tmp/p"}, nullptr, "/s", "/tmp/p/state"},
        {{"kestrelux"}, "/tmp/k", "/s", "/tmp/k/state"},
        {{"kestrelux"}, nullptr, "/s", "/s/kestrelux" + suffix},
        {{"kestrelux"}, nullptr, nullptr, home + "/.local/state/kestrelux" + suffix},
        {{"kestrelux"}, nullptr, "relative/state", home + "/.local/state/kestrelux" + suffix},
    };
    for (const auto& c : cases) {
        EnvGuard settings("KX_SETTINGSFOLDER", c.settingsVariable);
        EnvGuard state("XDG_STATE_HOME", c.stateVariable);
        EXPECT_EQ(ComputeStateFolder(c.args), c.folder) << c.args.join(' ').toStdString();
        // The added slash keeps a sibling whose name merely begins like the documents folder from
        // counting as inside it.
        EXPECT_FALSE(ComputeStateFolder(c.args).startsWith(GetDocumentsFolder() + "/"));
    }
}

TEST(Folders, AFileDialogStartsInAFolderThatExistsNeverTheWorkingFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString documents = GetDocumentsFolder();
    // This deletes the folder that GetDocumentsFolder names with all its content, so the test run
    // needs a documents location of its own.
    QDir(documents).removeRecursively();
    EXPECT_EQ(DialogStartFolder(QString()), QDir::homePath()) << "no documents folder: home";
    ASSERT_TRUE(QDir().mkpath(documents));
    EXPECT_EQ(DialogStartFolder(QString()), documents);
    // A wanted folder that is gone falls back to documents, which must exist again by now.
    EXPECT_EQ(DialogStartFolder(dir.path() + "/gone"), documents);
    EXPECT_EQ(DialogStartFolder(dir.path()), dir.path());
}
