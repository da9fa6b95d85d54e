/*
 * Exercises how a Preferences record reaches the disk and comes back, using real files in
 * temporary directories. The tests look at directory listings and raw bytes as well as at loaded
 * records, because a save works with three names: the file itself, a ".new" file on its way in and
 * the ".old" copy of the previous contents. Later tests lay "defaultprefs.ini" files over the
 * saved one and swap in an imported file. A recurring check is that a failed step leaves both the
 * file and the record as they were.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <thread>
#include <chrono>

#include "foundation/newoldfile.h"
#include "services/preferences.h"

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so only a comparison
// with non-empty text proves that the file exists.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Comparing the written size turns a short write into false. The QFile destructor closes the file
// on return, so the code under test finds the full contents. The folder must already exist, as
// QFile does not create it.
bool WriteAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

QStringList Files(const QString& dir)
{
    // Folders are listed too, so a stray directory also breaks a comparison, and sorting by name
    // gives the lists a fixed order.
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(PreferencesFile, SavedFileIsIndentedUtf8JsonWithEveryKey)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/nested/folder/prefs.ini";
    Preferences p;
    p.Language = QString::fromUtf8("français");
    ASSERT_TRUE(p.Save(path)) << "a missing folder is created";

    const QByteArray text = ReadAll(path);
    EXPECT_TRUE(text.startsWith("{\n    \"")) << "indented";
    EXPECT_TRUE(text.contains(QString::fromUtf8("\"français\"").toUtf8())) << "UTF-8, not escaped";
    // Text that does not parse gives a null document with an empty object, so equality with
    // WriteJson() also proves the file is valid JSON.
    const QJsonObject obj = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(obj, p.WriteJson());
    // The fallback -1 tells a missing or non-numeric key apart from a stored 0.
    EXPECT_EQ(obj.value("units").toInt(-1), 0);
    EXPECT_TRUE(obj.contains("RadialArral_End"));
}

TEST(PreferencesFile, TwoSavesLeaveTheFileAndItsPreviousCopy)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/prefs.ini";
    Preferences p;
    p.AutoSaveSeconds = 1;
    ASSERT_TRUE(p.Save(path));
    EXPECT_EQ(Files(dir.path()), QStringList{"prefs.ini"});
    p.AutoSaveSeconds = 2;
    ASSERT_TRUE(p.Save(path));
    EXPECT_EQ(Files(dir.path()), (QStringList{"prefs.ini", "prefs.ini.old"}));
    // The third save is the first to find an ".old" file already there. QFile::rename refuses an
    // existing target, so the old copy has to make way first. After saving 1, 2 and 3, the file
    // holds 3, ".old" holds 2, and 1 is gone.
    p.AutoSaveSeconds = 3;
    ASSERT_TRUE(p.Save(path));
    EXPECT_EQ(Files(dir.path()), (QStringList{"prefs.ini", "prefs.ini.old"}));

    Preferences now, before;
    ASSERT_TRUE(now.Load(path));
    ASSERT_TRUE(before.Load(path + ".old"));
    EXPECT_EQ(now.AutoSaveSeconds, 3);
    EXPECT_EQ(before.AutoSaveSeconds, 2);
}

// A failed step of the save never loses the current file: the user's devices
// and options live there.
TEST(PreferencesFile, FailedRenamesKeepTheCurrentFile)
{
    struct Case { const char* name; const char* failFrom; const char* failTo; };
    const Case cases[] = {
        {"moving the current file aside fails", "prefs.ini", "prefs.ini.old"},
        {"moving the new file in fails", "prefs.ini.new", "prefs.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + "/prefs.ini";
        ASSERT_TRUE(WriteAll(path, "current"));
        NewOldFileWriter w;
        w.Rename = [&](const QString& from, const QString& to) {
            // Both ends are compared so that exactly one step fails. With "prefs.ini.new" to
            // "prefs.ini" blocked, a move from "prefs.ini.old" back to "prefs.ini" still goes
            // through, which lets the writer restore a file it has already set aside.
            if (from == dir.path() + "/" + c.failFrom && to == dir.path() + "/" + c.failTo)
                return false;
            return QFile::rename(from, to);
        };
        QString error;
        EXPECT_FALSE(w.Write(path, "next", NewOldFileWriter::OldCopy::Keep, &error));
        EXPECT_TRUE(error.contains(dir.path())) << error.toStdString();
        EXPECT_EQ(ReadAll(path), QByteArray("current"));
        EXPECT_FALSE(QFile::exists(path + ".new"));
    }
}

// As root nothing blocks a rename by permission; a non-empty directory at the
// ".old" name does.
TEST(PreferencesFile, SaveReportsAnOldCopyThatCannotBeReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/prefs.ini";
    ASSERT_TRUE(WriteAll(path, "{\"AutoSaveSeconds\": 5}"));
    ASSERT_TRUE(QDir().mkpath(path + ".old/blocker"));
    Preferences p;
    EXPECT_FALSE(p.Save(path));
    Preferences back;
    // Load can fall back to ".old", but that name is a directory here, so 5 can only come from the
    // untouched current file.
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(back.AutoSaveSeconds, 5);
}

TEST(PreferencesFile, NewOldWriterCanDropTheOldCopy)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/lib.ckx";
    NewOldFileWriter w;
    ASSERT_TRUE(w.Write(path, "a", NewOldFileWriter::OldCopy::Remove));
    // The second write is the one that matters: only now is there a previous file that could stay
    // behind as "lib.ckx.old".
    ASSERT_TRUE(w.Write(path, "b", NewOldFileWriter::OldCopy::Remove));
    EXPECT_EQ(Files(dir.path()), QStringList{"lib.ckx"});
    EXPECT_EQ(ReadAll(path), QByteArray("b"));
}

TEST(PreferencesFile, LoadFailuresLeaveTheRecordAlone)
{
    struct Case { const char* name; const char* content; };  // null: no file
    const Case cases[] = {
        {"missing", nullptr},
        {"not JSON", "{\"units\": 3,"},
        {"JSON array", "[1, 2]"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + "/prefs.ini";
        // This tests the pointer, not the text: "" is non-null and creates a zero-length file,
        // while nullptr creates none.
        if (c.content) {
            ASSERT_TRUE(WriteAll(path, c.content));
        }
        Preferences p;
        // A normal ReadJson resets both of these when their keys are missing, so a load that
        // passed a failed parse on as an empty object would wipe them.
        p.units = 4;
        p.MaterialLibraries << "/keep.ckx";
        EXPECT_FALSE(p.Load(path));
        EXPECT_EQ(p.units, 4);
        EXPECT_EQ(p.MaterialLibraries, QStringList{"/keep.ckx"});
    }
}

// When a save was cut short or the file was damaged, the copy the previous
// save kept is read instead of starting over.
TEST(PreferencesFile, LoadFallsBackToThePreviousCopy)
{
    // The cast gives both list elements the type const char*; a bare nullptr beside a string
    // literal would leave the loop's list type undeducible.
    for (const char* current : {static_cast<const char*>(nullptr), "{ broken"}) {
        SCOPED_TRACE(current ? current : "(missing)");
        QTemporaryDir dir;
        const QString path = dir.path() + "/prefs.ini";
        ASSERT_TRUE(WriteAll(path + ".old", "{\"AutoSaveSeconds\": 77}"));
        if (current) {
            ASSERT_TRUE(WriteAll(path, current));
        }
        Preferences p;
        EXPECT_TRUE(p.Load(path));
        EXPECT_EQ(p.AutoSaveSeconds, 77);
    }
}

// The file is held by someone else (here: something that is not a file sits
// at its name) and becomes readable after 1.2 s; opening is retried every
// 500 ms, so the fourth attempt succeeds.
TEST(PreferencesFile, LockedFileIsReadOnTheFourthAttempt)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/prefs.ini";
    const QString ready = dir.path() + "/ready.ini";
    ASSERT_TRUE(QDir().mkdir(path));
    ASSERT_TRUE(WriteAll(ready, "{\"AutoSaveSeconds\": 42}"));

    // Started after the last ASSERT, because a failing ASSERT returns from the test and destroying
    // an unjoined std::thread terminates the process. Attempts fall at roughly 0, 500, 1000 and
    // 1500 ms, and the file appears at about 1200.
    std::thread freeIt([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        // The directory has to go first, since the rename does not replace an existing target.
        QDir().rmdir(path);
        QFile::rename(ready, path);
    });
    Preferences p;
    int attempts = 0;
    const bool ok = p.Load(path, &attempts);
    freeIt.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(attempts, 4);
    EXPECT_EQ(p.AutoSaveSeconds, 42);
}

TEST(PreferencesFile, OverlaysApplyOnlyTheirKeys)
{
    QTemporaryDir settings, program;
    Preferences saved;
    saved.MaterialLibraries << "/m.ckx";
    saved.SerialPortExcludes << "/dev/ttyS3";
    saved.GridShade = 192;
    saved.AutoSaveSeconds = 60;
    ASSERT_TRUE(saved.Save(settings.path() + "/prefs.ini"));
    ASSERT_TRUE(WriteAll(settings.path() + "/defaultprefs.ini", "{\"GridShade\": 208, \"AutoSaveSeconds\": 30}"));
    ASSERT_TRUE(WriteAll(program.path() + "/defaultprefs.ini", "{\"AutoSaveSeconds\": 15}"));

    // The files apply in the order saved, settings overlay, program overlay. AutoSaveSeconds goes
    // 60, 30, 15; GridShade goes 192, 208 and stays, as the program overlay does not name it.
    Preferences global;
    ASSERT_TRUE(LoadPreferencesWithDefaults(global, settings.path(), program.path()));
    EXPECT_EQ(global.GridShade, 208);
    EXPECT_EQ(global.AutoSaveSeconds, 15);
    EXPECT_EQ(global.MaterialLibraries, QStringList{"/m.ckx"});
    EXPECT_EQ(global.SerialPortExcludes, QStringList{"/dev/ttyS3"});

    // A broken overlay changes nothing.
    ASSERT_TRUE(WriteAll(program.path() + "/defaultprefs.ini", "nonsense"));
    Preferences again;
    ASSERT_TRUE(LoadPreferencesWithDefaults(again, settings.path(), program.path()));
    EXPECT_EQ(again.AutoSaveSeconds, 30);
}

TEST(PreferencesFile, FirstRunLeavesTheGlobalRecordAlone)
{
    QTemporaryDir settings;
    ASSERT_TRUE(WriteAll(settings.path() + "/defaultprefs.ini", "{\"GridShade\": 208}"));
    Preferences global;
    global.GridShade = 1;
    // An overlay without a "prefs.ini" does not count as a load: the result is false and 208 is
    // not applied.
    EXPECT_FALSE(LoadPreferencesWithDefaults(global, settings.path(), QString()));
    EXPECT_EQ(global.GridShade, 1);
}

TEST(PreferencesFile, ReplacingTheFileKeepsThePreviousOne)
{
    QTemporaryDir settings;
    const QString prefs = settings.path() + "/prefs.ini";
    ASSERT_TRUE(WriteAll(prefs, "{\"AutoSaveSeconds\": 1}"));
    ASSERT_TRUE(WriteAll(settings.path() + "/import.kxprefs", "{\"AutoSaveSeconds\": 2}"));

    EXPECT_FALSE(ReplacePreferencesFile(QString(), settings.path()));
    EXPECT_FALSE(ReplacePreferencesFile(settings.path() + "/missing.kxprefs", settings.path()));
    // Neither an empty nor a missing source may disturb the current file, so this check comes
    // before the replacement that succeeds.
    EXPECT_EQ(ReadAll(prefs), QByteArray("{\"AutoSaveSeconds\": 1}"));

    EXPECT_TRUE(ReplacePreferencesFile(settings.path() + "/import.kxprefs", settings.path()));
    EXPECT_EQ(ReadAll(prefs), QByteArray("{\"AutoSaveSeconds\": 2}"));
    EXPECT_EQ(ReadAll(prefs + ".old"), QByteArray("{\"AutoSaveSeconds\": 1}"));
}

} // namespace
