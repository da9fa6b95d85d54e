// Profile folders, the profile list, new copies of the program and the
// dated preference backups.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/clock.h"
#include "foundation/startupconstants.h"
#include "foundation/widgets/messagebox.h"
#include "services/newinstance.h"
#include "services/prefsbackups.h"
#include "services/profiles.h"

namespace {

// Missing parent folders are made first, so a test can name a deep path directly. An existing file
// is emptied and replaced. A failed open ends this helper and marks the test failed, but the
// caller's code runs on.
void PutFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that is missing or can't be opened gives the same empty array as an empty file, so an
// existence check has to be made separately where that difference matters.
QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Restores the clock and the process starter whatever a test does.
struct SeamGuard {
    // The reset sits in a destructor because a failed ASSERT returns from the test body at once.
    // Without it, later tests in the same process would inherit the fixed time or the fake
    // starter.
    ~SeamGuard()
    {
        Clock::SetFixedNow(QDateTime());
        SetInstanceStarter(InstanceStarter());
    }
};

// Each bad id is tried against real files, so a wrong deletion shows up as a missing sentinel and
// not merely as a wrong return value.
TEST(Profiles, DeleteRefusesForeignIds)
{
    QTemporaryDir dir;
    const QString config = dir.path() + "/config";
    const QString outside = dir.path() + "/outside";
    // Sentinels where a wrong id would lead: the configuration folder, its
    // parent, a folder beside the profiles and the target of a link.
    const QStringList sentinels = {config + "/prefs.ini", dir.path() + "/keep.txt", config + "/a/b/keep.txt",
                                   config + "/x/keep.txt", outside + "/keep.txt",
                                   config + "/profiles/Short07/keep.txt", config + "/profiles/NineChar9/keep.txt"};
    for (const QString& s : sentinels)
        PutFile(s, "sentinel");
    QDir().mkpath(config + "/profiles");
    // "Linked01" has the same eight-character form as the accepted "Garage01", so its shape gives
    // no ground for refusing it; what sets it apart is that it is a link.
    ASSERT_TRUE(QFile::link(outside, config + "/profiles/Linked01"));

    // "Short07" has seven characters and "NineChar9" nine, and both have real folders, so a
    // missing folder can't explain the refusal. Joined to the profiles folder, "../x" leads to
    // config/x and "../../outside" to the folder beside config.
    const char* ids[] = {"", "**default**", "..", "../x", "a/b", "../..", "Short07", "NineChar9", "Linked01",
                         "../../outside"};
    for (const char* id : ids) {
        QVariantMap map;
        // The id is entered in the list beforehand, so the refusal can't come from an unknown
        // entry, and the check below can show that a refused deletion leaves the list as it was.
        map.insert(QString::fromLatin1(id), QVariantMap{{"name", "N"}, {"icon", "profile_0"}});
        QString error;
        EXPECT_FALSE(DeleteProfile(QString::fromLatin1(id), config, map, error)) << id;
        EXPECT_EQ(error, "Error while removing profile directory!") << id;
        EXPECT_TRUE(map.contains(QString::fromLatin1(id))) << id;
        for (const QString& s : sentinels)
            EXPECT_TRUE(QFileInfo::exists(s)) << id << " removed " << s.toStdString();
        // exists() follows a link to its target, so the link itself needs this separate check.
        EXPECT_TRUE(QFileInfo(config + "/profiles/Linked01").isSymLink()) << id;
    }

    // A real profile goes, folder, files and list entry.
    PutFile(config + "/profiles/Garage01/prefs.ini", "{}");
    // The same call with a well-formed id has to succeed; otherwise a function that refused
    // everything would pass the loop above.
    QVariantMap map{{"Garage01", QVariantMap{{"name", "Garage"}}}};
    QString error;
    ASSERT_TRUE(DeleteProfile("Garage01", config, map, error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(config + "/profiles/Garage01"));
    EXPECT_FALSE(map.contains("Garage01"));
    for (const QString& s : sentinels)
        EXPECT_TRUE(QFileInfo::exists(s)) << s.toStdString();
}

// Turning an id into a folder, creating the folder and duplicating a profile must all turn down
// ids that lead elsewhere.
TEST(Profiles, EveryFolderStepSharesTheIdCheck)
{
    QTemporaryDir dir;
    const QString config = dir.path() + "/config";
    QString folder;
    QString error;
    // The empty id is the configuration folder only to relaunch with.
    EXPECT_TRUE(ProfileFolderForId("", ProfileIdUse::Relaunch, config, folder, error));
    EXPECT_EQ(folder, QDir::cleanPath(config));
    // The same empty id that Relaunch accepts must fail for these two uses, so a caller has to
    // state what it wants the folder for.
    for (ProfileIdUse use : {ProfileIdUse::Folder, ProfileIdUse::Menu})
        EXPECT_FALSE(ProfileFolderForId("", use, config, folder, error));
    // "Ab3dé6g8" and "Ab3d 6g8" are both eight characters long, so the accented letter and the
    // space are what must be refused. The decoding has to be fromUtf8: read as Latin-1, the two
    // bytes of é would make nine characters and the length alone would fail.
    for (const char* id : {"..", "../x", "a/b", "**default**", "Short07", "NineChar9", "Ab3dé6g8", "Ab3d 6g8"})
        EXPECT_FALSE(ProfileFolderForId(QString::fromUtf8(id), ProfileIdUse::Relaunch, config, folder, error)) << id;

    EXPECT_FALSE(EnsureProfileFolder("../escape", config));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/escape"));
    // The test itself doesn't create config, so this call has to make the missing parent folders
    // along with the profile's own.
    ASSERT_TRUE(EnsureProfileFolder("Ab3d5f7h", config));
    EXPECT_TRUE(QFileInfo(config + "/profiles/Ab3d5f7h").isDir());

    QVariantMap map;
    QString newId;
    // From the profiles folder, "../.." is the temporary folder, which does exist. The message is
    // therefore the one for a missing source even though the refusal is about the id.
    EXPECT_FALSE(DuplicateProfile("../..", config, map, newId, error));
    EXPECT_EQ(error, "Source profile directory does not exist!");
    EXPECT_TRUE(map.isEmpty());
}

// A duplicate gets a new id, a folder holding a copy of prefs.ini, and a list entry with the
// source's name and icon; the hotkeys stay behind.
TEST(Profiles, DuplicateCopiesOnlyThePreferences)
{
    QTemporaryDir dir;
    const QString config = dir.path() + "/config";
    PutFile(config + "/profiles/Source01/prefs.ini", "{\"a\": 1}");
    PutFile(config + "/profiles/Source01/hotkeys.json", "{}");
    QVariantMap map{{"Source01", QVariantMap{{"name", "Shop"}, {"icon", "profile_3"}}}};
    QString newId;
    QString error;
    ASSERT_TRUE(DuplicateProfile("Source01", config, map, newId, error)) << error.toStdString();
    // Eight characters is the length the id check demands, so the copy can be opened like any
    // other profile.
    EXPECT_EQ(newId.size(), 8);
    EXPECT_EQ(FileBytes(config + "/profiles/" + newId + "/prefs.ini"), "{\"a\": 1}");
    EXPECT_FALSE(QFileInfo::exists(config + "/profiles/" + newId + "/hotkeys.json"));
    EXPECT_EQ(map.value(newId).toMap().value("name").toString(), "Shop");
    EXPECT_EQ(map.value(newId).toMap().value("icon").toString(), "profile_3");

    // Without "prefs.ini" the new folder is simply empty.
    QDir().mkpath(config + "/profiles/Empty001");
    ASSERT_TRUE(DuplicateProfile("Empty001", config, map, newId, error));
    EXPECT_TRUE(QDir(config + "/profiles/" + newId).isEmpty());

    // Generated ids must pass the check applied to ids from outside, or a new profile would be
    // refused by the folder steps. newId merely receives the folder path here.
    for (int i = 0; i < 20; ++i) {
        const QString id = MakeProfileId();
        EXPECT_TRUE(ProfileFolderForId(id, ProfileIdUse::Folder, config, newId, error)) << id.toStdString();
    }
}

// The reserved "**default**" and "**ShowAtStart**" entries share the map with the profiles, so the
// sizes checked here count them too.
TEST(Profiles, ListReadsAndWrites)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/profiles.json";
    QVariantMap map;
    QString error;
    // A missing file is a normal first start: the load succeeds and supplies the two reserved
    // entries, which makes the size 2.
    ASSERT_TRUE(LoadProfileConfig(path, map, error)); // missing
    EXPECT_EQ(map.size(), 2);
    EXPECT_EQ(map.value("**default**").toMap().value("icon").toString(), "profile_logo");
    EXPECT_FALSE(map.value("**ShowAtStart**").toBool());

    PutFile(path, "[]");
    // "[]" is valid JSON but not an object, so it gets the fixed message. The default entry has to
    // be in the map even after this failure.
    EXPECT_FALSE(LoadProfileConfig(path, map, error));
    EXPECT_EQ(error, "Profile config is malformed");
    EXPECT_TRUE(map.contains("**default**"));

    PutFile(path, "{ not json");
    EXPECT_FALSE(LoadProfileConfig(path, map, error));
    EXPECT_FALSE(error.isEmpty());

    // The stored flag is taken over, but the stored default entry is not: its icon "x" gives way
    // to the built-in "profile_logo", and the size stays 2.
    PutFile(path, R"({"**ShowAtStart**": true, "**default**": {"name": "Mine", "icon": "x"}})");
    ASSERT_TRUE(LoadProfileConfig(path, map, error));
    EXPECT_TRUE(map.value("**ShowAtStart**").toBool());
    EXPECT_EQ(map.value("**default**").toMap().value("icon").toString(), "profile_logo");
    EXPECT_EQ(map.size(), 2);

    map.insert("Garage01", QVariantMap{{"name", "Garage"}, {"icon", "profile_1"}});
    ASSERT_TRUE(SaveProfileConfig(path, map, error)) << error.toStdString();
    const QByteArray written = FileBytes(path);
    EXPECT_TRUE(written.contains("\n    \"")) << written.constData(); // indented
    const QJsonObject obj = QJsonDocument::fromJson(written).object();
    // The default entry is in the map but is left out of the file, since loading supplies it
    // anyway; the start flag is written with the profiles.
    EXPECT_FALSE(obj.contains("**default**"));
    EXPECT_TRUE(obj.value("**ShowAtStart**").toBool());
    EXPECT_EQ(obj.value("Garage01").toObject().value("name").toString(), "Garage");

    // Saving doesn't create missing folders, so this path fails on opening. The fixed start of the
    // message is what gets compared.
    EXPECT_FALSE(SaveProfileConfig(dir.path() + "/missing/folder/profiles.json", map, error));
    EXPECT_TRUE(error.startsWith("Unable to open file: ")) << error.toStdString();
}

TEST(Profiles, CurrentProfileIsTheLastFolderComponent)
{
    QTemporaryDir dir;
    const QString config = dir.path() + "/config";
    const QString list = config + "/profiles.json";
    // The second key is no usable id, yet it must not keep the rest of the list from being read.
    PutFile(list, R"({"Garage01": {"name": "Garage", "icon": "profile_2"}, "../../x": {"name": "Bad"}})");
    ProfileInfo p;
    // No folder for Garage01 is made on disk; the answer comes from the path and the list alone.
    ASSERT_TRUE(GetCurrentProfile(p, config + "/profiles/Garage01", config, list));
    EXPECT_EQ(p.id, "Garage01");
    EXPECT_EQ(p.name, "Garage");
    EXPECT_FALSE(p.isCore);
    // The last component matches a known profile, but the folder isn't below config/profiles, so
    // the lookup fails and p falls back to the core profile.
    EXPECT_FALSE(GetCurrentProfile(p, dir.path() + "/elsewhere/Garage01", config, list));
    EXPECT_TRUE(p.isCore);
    // Joined to config/profiles, the listed key "../../x" resolves to exactly this folder, so a
    // lookup that merely joined paths would accept it.
    EXPECT_FALSE(GetCurrentProfile(p, dir.path() + "/x", config, list));
}

// First the argument list is checked as plain data, then the start itself through a replaced
// starter, so no process is launched.
TEST(NewInstance, ArgumentsThroughTheStartSeam)
{
    SeamGuard guard;
    // With keep set, the running arguments are carried over without "--forcenew", "--prefsdir" and
    // "--restore", the latter two together with their values, and the fresh "--forcenew" and
    // "--prefsdir" follow. The file is left out then. With keep off the running arguments are
    // dropped, and an empty folder adds no "--prefsdir".
    const struct {
        const char* name;
        QStringList running;
        QString folder;
        bool keep;
        QString file;
        QStringList expected;
    } cases[] = {
        {"kept", {"-d", "--forcenew", "P"}, "F", true, "", {"-d", "P", "--forcenew", "--prefsdir", "F"}},
        {"kept prefsdir goes with its folder", {"--prefsdir", "/old", "-d", "P"}, "F", true, "ignored",
         {"-d", "P", "--forcenew", "--prefsdir", "F"}},
        {"new window", {"-d", "P"}, "F", false, "", {"--forcenew", "--prefsdir", "F"}},
        {"file last", {}, "", false, "/tmp/a.kstx", {"--forcenew", "/tmp/a.kstx"}},
        // The work a copy was started to restore is that copy's own.
        {"kept restore goes with its file", {"--forcenew", "--restore", "/s/restore_1f.kx", "-d"}, "F", true, "",
         {"-d", "--forcenew", "--prefsdir", "F"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NewInstanceArguments(c.running, c.folder, c.keep, c.file), c.expected) << c.name;
    // Extra arguments go to the end, so "--restore" given for the new copy stays next to its file.
    EXPECT_EQ(NewInstanceArguments({"-d"}, "F", false, "", {"--restore", "/s/restore_1f.kx"}),
              (QStringList{"--forcenew", "--prefsdir", "F", "--restore", "/s/restore_1f.kx"}));

    QString program;
    QStringList args;
    // The lambda holds references to program and args, so both must stay alive while it can still
    // be called.
    SetInstanceStarter([&](const QString& p, const QStringList& a) {
        program = p;
        args = a;
        return true;
    });
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(RelaunchWithProfile("", false, &error));
    EXPECT_EQ(program, QCoreApplication::applicationFilePath());
    // This has to be an ASSERT, since args[1] below would read past the end of a shorter list. The
    // three are "--forcenew", "--prefsdir" and the folder.
    ASSERT_EQ(args.size(), 3);
    EXPECT_EQ(args[1], "--prefsdir");

    // Emptied so that an empty list afterwards proves the starter was not called for the refused
    // id.
    args.clear();
    EXPECT_FALSE(RelaunchWithProfile("../..", false, &error));
    EXPECT_TRUE(args.isEmpty());

    SetInstanceStarter([](const QString&, const QStringList&) { return false; });
    EXPECT_FALSE(StartNewInstance("F", false, QString(), &error));
    EXPECT_FALSE(error.isEmpty());
}

// The names begin with date and time, so sorting by name puts the oldest first. A missing folder
// gives an empty list.
QStringList Backups(const QString& settings)
{
    return QDir(settings + "/backup/prefs").entryList({"*.kxprefs"}, QDir::Files, QDir::Name);
}

TEST(PrefsBackups, DatedCopiesCappedAndOnePerSecond)
{
    SeamGuard guard;
    QTemporaryDir dir;
    const QString settings = dir.path();
    // Nothing to back up yet.
    ASSERT_TRUE(BackupPreferencesFile(settings, BackupClash::Skip));
    EXPECT_TRUE(Backups(settings).isEmpty());

    PutFile(settings + "/prefs.ini", "first");
    // With the clock fixed, the file name is known in advance: 14 December 2026, 09:30:05 becomes
    // 20261214_093005. Both backups below also fall in the same second.
    Clock::SetFixedNow(QDateTime(QDate(2026, 12, 14), QTime(9, 30, 5)));
    ASSERT_TRUE(BackupPreferencesFile(settings, BackupClash::Skip));
    PutFile(settings + "/prefs.ini", "second");
    ASSERT_TRUE(BackupPreferencesFile(settings, BackupClash::Skip)); // same second: kept one
    EXPECT_EQ(Backups(settings), QStringList{"20261214_093005.kxprefs"});
    // The older content shows that Skip left the existing copy alone, although the call reported
    // success.
    EXPECT_EQ(FileBytes(settings + "/backup/prefs/20261214_093005.kxprefs"), "first");

    QString made;
    // For the same taken name, Number puts ".1" before the extension and keeps both copies; made
    // receives the path of the new one.
    ASSERT_TRUE(BackupPreferencesFile(settings, BackupClash::Number, nullptr, &made));
    EXPECT_TRUE(made.endsWith("20261214_093005.1.kxprefs")) << made.toStdString();
    EXPECT_EQ(FileBytes(made), "second");

    // With 250 files present, the new backup makes 251 and one goes, so the first left is number
    // 250 - 249 = 1. With 252 it makes 253, three go, and the first left is number 3.
    for (int present : {250, 252}) {
        // The clock still stands at the same second, so a copy left from before would make Skip
        // write nothing.
        QDir(settings + "/backup/prefs").removeRecursively();
        for (int i = 0; i < present; ++i)
            PutFile(settings + QStringLiteral("/backup/prefs/2020%1_000000.kxprefs").arg(i, 4, 10, QLatin1Char('0')),
                    "old");
        ASSERT_TRUE(BackupPreferencesFile(settings, BackupClash::Skip));
        const QStringList after = Backups(settings);
        EXPECT_EQ(after.size(), 250) << present;
        EXPECT_EQ(after.first(), QStringLiteral("2020%1_000000.kxprefs").arg(present - 249, 4, 10, QLatin1Char('0')))
            << present;
        EXPECT_EQ(after.last(), "20261214_093005.kxprefs");
    }
}

TEST(PrefsBackups, LegacyFilesMoveAside)
{
    QTemporaryDir dir;
    PutFile(dir.path() + "/backup/old.kxprefs", "a");
    PutFile(dir.path() + "/backup/clash.kxprefs", "new");
    PutFile(dir.path() + "/backup/legacy/clash.kxprefs", "kept");
    // old.kxprefs moves into legacy. For clash.kxprefs the name is taken there, so the earlier
    // file wins and the newcomer stays where it was.
    MoveLegacyBackups(dir.path());
    EXPECT_EQ(FileBytes(dir.path() + "/backup/legacy/old.kxprefs"), "a");
    EXPECT_EQ(FileBytes(dir.path() + "/backup/legacy/clash.kxprefs"), "kept");
    EXPECT_EQ(FileBytes(dir.path() + "/backup/clash.kxprefs"), "new");
    // Neither folder existed before, so the move also has to set up the places for the newer
    // backups.
    EXPECT_TRUE(QFileInfo(dir.path() + "/backup/prefs").isDir());
    EXPECT_TRUE(QFileInfo(dir.path() + "/backup/machine_settings").isDir());
}

TEST(Profiles, OnlyAPreReleaseBuildOffersTheReleasePreferences)
{
    QTemporaryDir dir;
    const QString config = dir.path() + "/Kestrelux";
    PutFile(config + "/prefs.ini", "release");
    PutFile(config + "/hotkeys.json", "keys");
    PutFile(config + "/backup/prefs/a.kxprefs", "old");
    QStringList asked;
    QStringList answers;
    // Stands in for the message boxes: it notes the title, then picks the button whose label is
    // next in answers. With no answer left, or a label the box lacks, it returns the escape
    // button. It holds references to asked and answers.
    const MessageBoxResponder previous = SetMessageBoxResponder([&](const MessageBoxCall& call) {
        asked << call.title;
        const int index = answers.isEmpty() ? -1 : call.buttons.indexOf(answers.takeFirst());
        return index >= 0 ? index : call.escapeButton;
    });
    TransferReleasePreferences(config, QString(), QString()); // release build
    TransferReleasePreferences(config, "-beta", dir.path() + "/given"); // folder given
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(config + "-beta"));

    TransferReleasePreferences(config, "-beta", QString()); // asked, No (the default)
    EXPECT_EQ(asked, QStringList{"Preferences Transfer"});
    EXPECT_FALSE(QFileInfo::exists(config + "-beta/prefs.ini"));

    // The target now has a file but no prefs.ini, and the question must still come: prefs.ini is
    // what decides.
    PutFile(config + "-beta/hotkeys.json", "mine");
    answers << "&Yes"; // then the notice's OK
    TransferReleasePreferences(config, "-beta", QString());
    // One title from the refused offer, one from the accepted offer and one from the notice that
    // follows.
    EXPECT_EQ(asked.size(), 3);
    EXPECT_EQ(FileBytes(config + "-beta/prefs.ini"), "release");
    EXPECT_EQ(FileBytes(config + "-beta/hotkeys.json"), "mine"); // never overwritten
    EXPECT_EQ(FileBytes(config + "-beta/backup/prefs/a.kxprefs"), "old");
    TransferReleasePreferences(config, "-beta", QString()); // has its own now
    EXPECT_EQ(asked.size(), 3);
    // The responder refers to locals of this test, so it must be replaced before they go. The body
    // uses EXPECT throughout; an ASSERT added above could return early and skip this line.
    SetMessageBoxResponder(previous);
}

} // namespace
