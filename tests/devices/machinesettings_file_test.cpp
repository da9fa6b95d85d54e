// Controller settings files (".kxset"): the writer read back by jq, the
// loader with good and bad files, and the backups with their rotation.

#include "machinesettingstestsupport.h"

#include <QTemporaryDir>

using Id = SettingsRecorder::Id;

namespace {

QString FixturePath(const char* name) { return QStringLiteral(KX_TEST_DATA_DIR "/") + QLatin1String(name); }

// Puts `elements` into the list as raw text, so a test can pass broken entries too. For example
// {"ID":"0x2","Value":9} becomes {"Name":"Recorder","Settings":[{"ID":"0x2","Value":9}]}. The
// default name is the one the loader accepts here; another one, such as GRBL, makes it refuse the
// file.
QByteArray SettingsFileWith(const QByteArray& elements, const QByteArray& name = "Recorder")
{
    return "{\"Name\":\"" + name + "\",\"Settings\":[" + elements + "]}";
}

} // namespace

TEST_F(MachineSettingsTest, SaveWritesTheEditedValuesAsTheFixtureHasThem)
{
    QTemporaryDir dir;
    MachineSettings& d = Open();
    ASSERT_TRUE(Edit(Id::Speed, 130.25));
    ASSERT_TRUE(Edit(Id::Mode, 2));
    const QString path = dir.filePath(QStringLiteral("bench.kxset"));
    // Queued before the click, which asks for the file name while it runs.
    fileAnswers << path;
    d.Form()->pbSave->click();
    ASSERT_EQ(fileRequests.size(), 1);
    EXPECT_EQ(fileRequests[0].caption, QStringLiteral("Save Machine Settings"));
    EXPECT_EQ(fileRequests[0].filters, QStringList{QStringLiteral("Machine Settings (*.kxset)")});
    EXPECT_EQ(fileRequests[0].defaultExtension, QStringLiteral("kxset"));
    EXPECT_TRUE(boxes.isEmpty());

    // jq sorts and lays out the file on its own; the fixture was made the
    // same way (see data/machinesettings_saved.txt).
    QProcess jq;
    // With -S, jq sorts the keys of every object, so the comparison depends neither on the
    // writer's key order nor on its spacing.
    jq.start(QStringLiteral("jq"), {QStringLiteral("-S"), QStringLiteral("."), path});
    ASSERT_TRUE(jq.waitForFinished(60000));
    ASSERT_EQ(jq.exitCode(), 0) << jq.readAllStandardError().toStdString();
    QFile fixture(FixturePath("machinesettings_saved.kxset"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    EXPECT_EQ(jq.readAllStandardOutput().toStdString(), fixture.readAll().toStdString());
    // The file's own keys are in alphabetical order as well.
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    // The sorted output above would hide a wrong key order, so it is checked on the raw bytes.
    EXPECT_LT(text.indexOf("\"Name\""), text.indexOf("\"Settings\""));
    EXPECT_LT(text.indexOf("\"Desc\""), text.indexOf("\"ID\""));
    // The preference remembers the folder, not the file.
    EXPECT_EQ(record.state.preferences->LastMachineSettingsPath, dir.path());
}

TEST_F(MachineSettingsTest, AFailedSaveNamesThePathAndTheReason)
{
    MachineSettings& d = Open();
    const QString path = QStringLiteral("/nonexistent-folder-kx/bench.kxset");
    fileAnswers << path;
    d.Form()->pbSave->click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(path)) << boxes[0].text.toStdString();
    // Only a save that worked may change the remembered folder.
    EXPECT_TRUE(record.state.preferences->LastMachineSettingsPath.isEmpty());
}

// The edits reach the second dialog through the file alone: they were never written to the
// controller, so that dialog opens without changes.
TEST_F(MachineSettingsTest, ASavedFileLoadsBackAsEdits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("round.kxset"));
    {
        MachineSettings& d = Open();
        ASSERT_TRUE(Edit(Id::Speed, 99.5));
        ASSERT_TRUE(Edit(Id::Mode, 2));
        ASSERT_TRUE(Edit(Id::Bit1, Qt::Checked, Qt::CheckStateRole));
        // With these flags the file holds the edited values. The save further down passes the
        // opposite pair and gets the controller's values.
        ASSERT_TRUE(d.SaveSettingsFile(path, true, false));
    }
    MachineSettings& d = Open();
    EXPECT_FALSE(d.HasChanges());
    const int reads = protocol.reads;
    fileAnswers << path;
    d.Form()->pbLoad->click();
    EXPECT_EQ(protocol.reads, reads + 1) << "the file is laid over the controller's present values";
    EXPECT_TRUE(boxes.isEmpty());
    // Mode was edited with 2, yet 12 is what would be written, so the number given to the edit is
    // not the one sent. Only Bit1 was edited, but Register and Bit0 are listed too: a changed bit
    // brings its register and the neighbouring bit along.
    const QMap<int, QVariant> expected{{Id::Speed, 99.5}, {Id::Mode, 12}, {Id::Bit1, true}, {Id::Register, 1},
                                       {Id::Bit0, true}};
    EXPECT_EQ(d.ChangesToWrite(), expected);
    EXPECT_EQ(d.StatusText(), QStringLiteral("Controller settings changed"));

    // A file equal to the controller marks nothing.
    ASSERT_TRUE(d.SaveSettingsFile(path, false, true));
    d.LoadSettingsFile(path, false);
    // The changes from the first load are gone as well, so a load replaces pending edits and does
    // not add to them.
    EXPECT_FALSE(d.HasChanges());
}

TEST_F(MachineSettingsTest, HexIdsWithAndWithoutPrefixNameTheSameSetting)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ids.kxset"));
    // 0x2 is Count, "1" is hexadecimal 1, Speed.
    ASSERT_TRUE(WriteFile(path, SettingsFileWith(R"({"ID":"0x2","Value":9},{"ID":"1","Value":33.5})")));
    MachineSettings& d = Open();
    d.LoadSettingsFile(path, false);
    EXPECT_EQ(d.Values().value(Id::Count).toInt(), 9);
    EXPECT_EQ(d.Values().value(Id::Speed).toDouble(), 33.5);
}

// Each case must be refused before the controller is read, with a single message that holds the
// path and the reason.
TEST_F(MachineSettingsTest, TheLoaderRefusesBadFilesWithOneMessageAndChangesNothing)
{
    // The elements are empty objects and the rest of the file is well formed, so their number is
    // the only ground for the refusal the case expects.
    QByteArray huge = "{\"Name\":\"Recorder\",\"Settings\":[";
    for (int i = 0; i < 100000; ++i)
        huge += i ? ",{}" : "{}";
    huge += "]}";
    struct Case {
        const char* name;
        QByteArray bytes;
        // A fragment looked for in the message; the words around it are free to change.
        const char* reason;
    };
    const Case cases[] = {
        {"empty", "", "empty"},
        {"not JSON", "{\"Name\":", "not valid JSON"},
        {"not an object", "[1,2,3]", "no settings object"},
        {"no name", "{\"Settings\":[]}", "names no controller type"},
        {"another protocol", SettingsFileWith(R"({"ID":"0x2","Value":9})", "GRBL"), "saved for GRBL"},
        {"no list", "{\"Name\":\"Recorder\",\"Settings\":5}", "no list of settings"},
        {"100,000 elements", huge, "100000 settings"},
    };
    QTemporaryDir dir;
    MachineSettings& d = Open();
    // A pending edit makes "changes nothing" testable: a loader that dropped edits on a refusal
    // would put Speed back and fail the comparison below.
    ASSERT_TRUE(Edit(Id::Speed, 11.5));
    const QMap<int, QVariant> before = d.Values();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_')));
        ASSERT_TRUE(WriteFile(path, c.bytes));
        boxes.clear();
        // Taken anew for each case, so a read of the controller is blamed on the file that caused
        // it.
        const int reads = protocol.reads;
        d.LoadSettingsFile(path, false);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].text.contains(path)) << boxes[0].text.toStdString();
        EXPECT_TRUE(boxes[0].text.contains(QLatin1String(c.reason))) << boxes[0].text.toStdString();
        EXPECT_EQ(protocol.reads, reads);
        EXPECT_EQ(d.Values(), before);
        EXPECT_TRUE(d.HasChanges());
    }
    // A missing file is refused the same way.
    boxes.clear();
    d.LoadSettingsFile(dir.filePath(QStringLiteral("absent.kxset")), false);
    EXPECT_EQ(boxes.size(), 1);
}

// Of the eleven entries two become changes and seven are counted as skipped; the other two show up
// in neither. The good entries come after the bad ones, so a bad entry must not end the loop, and
// the two bad values for 0x4 must not block the third. "Slow" loads as 5: a file may give a choice
// by its name.
TEST_F(MachineSettingsTest, TheLoaderSkipsBadEntriesAndCountsThem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("entries.kxset"));
    ASSERT_TRUE(WriteFile(path, SettingsFileWith(R"(
        {"ID":"zz","Value":1},
        {"ID":"0x2","Value":"seven"},
        {"ID":"0x2","Value":4.5},
        {"ID":"0x4","Value":"Turbo"},
        {"ID":"0x4","Value":null},
        {"ID":"0x3","Value":1},
        7,
        {"ID":"0x1E","Value":3},
        {"ID":"0x1","Value":99.5},
        {"ID":"0x4","Value":"Slow"},
        {"ID":"0x5","Value":"SN-9"})")));
    MachineSettings& d = Open();
    d.LoadSettingsFile(path, false);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(d.StatusText(), QStringLiteral("Controller settings changed (7 entries of the file skipped)"));
    const QMap<int, QVariant> expected{{Id::Speed, 99.5}, {Id::Mode, 5}};
    EXPECT_EQ(d.ChangesToWrite(), expected);
    // The file says SN-9, but the serial number keeps the controller's value.
    EXPECT_EQ(d.Values().value(Id::Serial).toString(), QStringLiteral("SN-1"));
}

// Identifiers are hexadecimal even without the prefix, so "14" is 0x14, the vendor power, and not
// decimal 14.
TEST_F(MachineSettingsTest, AFileTouchingVendorSettingsAsksTheWarningFirst)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vendor.kxset"));
    // 0x14 is the vendor group's power, 0x15 its sub-group's steps.
    ASSERT_TRUE(WriteFile(path, SettingsFileWith(R"({"ID":"14","Value":90},{"ID":"0x15","Value":170},{"ID":"0x2","Value":3})")));
    // Declining comes first because an acceptance is remembered: the other way round, the second
    // pass would not be asked at all.
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "accepted" : "declined");
        boxes.clear();
        answers = {yes};
        MachineSettings& d = Open();
        d.LoadSettingsFile(path, false);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].title, QStringLiteral("Safety warning"));
        // Count is no vendor setting and loads whatever the answer was. The two vendor values stay
        // at 80 and 160 when the user declines.
        EXPECT_EQ(d.Values().value(Id::Count).toInt(), 3);
        EXPECT_EQ(d.Values().value(Id::VendorPower).toDouble(), yes ? 90.0 : 80.0);
        EXPECT_EQ(d.Values().value(Id::VendorSteps).toDouble(), yes ? 170.0 : 160.0);
        EXPECT_EQ(d.StatusText().contains(QStringLiteral("2 vendor settings not loaded")), !yes);
    }
    // Accepted once, a later file asks nothing.
    boxes.clear();
    MachineSettings& d = Open();
    d.LoadSettingsFile(path, false);
    EXPECT_TRUE(boxes.isEmpty());
}

// Starts once with the folder exactly full and once with more files than the limit, and expects a
// single write to bring both down to MaxBackups.
TEST_F(MachineSettingsTest, BackupRotation)
{
    for (int present : {50, 60}) {
        SCOPED_TRACE(present);
        // The first pass writes 200.0. Every pass starts the controller at 120.5 again, the value
        // its backup must hold.
        protocol.stored[Id::Speed] = 120.5;
        // Clears away the files of the previous pass, which would upset the count.
        QDir(BackupFolder()).removeRecursively();
        QDir().mkpath(BackupFolder());
        // The numbers are padded to two digits, so the order by name is also the order by age.
        for (int i = 0; i < present; ++i)
            ASSERT_TRUE(WriteFile(BackupFolder() + QStringLiteral("/20200101_0000%1.kxset").arg(i, 2, 10, QLatin1Char('0')),
                                  "{}"));
        // A file of another kind is neither counted nor removed.
        ASSERT_TRUE(WriteFile(BackupFolder() + QStringLiteral("/notes.txt"), "keep"));
        MachineSettings& d = Open();
        ASSERT_TRUE(Edit(Id::Speed, 200.0));
        // One click makes the backup, thins out the folder and writes the change.
        d.Form()->pbWrite->click();
        const QStringList files = Backups();
        EXPECT_EQ(files.size(), MachineSettings::MaxBackups);
        EXPECT_EQ(files.last(), QStringLiteral("20261215_120000.kxset"));
        // The oldest go: one of 50, eleven of 60.
        const int removed = present - MachineSettings::MaxBackups + 1;
        // Numbering starts at 0, so the count of removed files is also the number of the oldest
        // one left. With 60 present, 60 - 50 + 1 = 11 go, numbers 0 to 10, and number 11 comes
        // first.
        EXPECT_EQ(files.first(), QStringLiteral("20200101_0000%1.kxset").arg(removed, 2, 10, QLatin1Char('0')));
        EXPECT_TRUE(QFile::exists(BackupFolder() + QStringLiteral("/notes.txt")));
        // The backup holds what the controller held before the write.
        EXPECT_EQ(JqQuery(BackupFolder() + QStringLiteral("/20261215_120000.kxset"),
                          QStringLiteral(".Settings[] | select(.ID == \"0x1\") | .Value")),
                  QStringLiteral("120.5"));
    }
}

// Both answers are given to the same dialog. After the refusal the edit is still pending, so the
// second click has something to write.
TEST_F(MachineSettingsTest, AFailedBackupAsksBeforeWritingAndKeepsTheOldBackups)
{
    QDir().mkpath(BackupFolder());
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(WriteFile(BackupFolder() + QStringLiteral("/20200101_0000%1.kxset").arg(i, 2, 10, QLatin1Char('0')),
                              "{}"));
    // The new backup's name is taken by a folder with something in it, so
    // the backup cannot be put in place (a read-only folder would not stop
    // a test run as root).
    ASSERT_TRUE(QDir().mkpath(BackupFolder() + QStringLiteral("/20261215_120000.kxset/inside")));
    MachineSettings& d = Open();
    ASSERT_TRUE(Edit(Id::Speed, 200.0));
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "write anyway" : "declined");
        boxes.clear();
        answers = {yes};
        d.Form()->pbWrite->click();
        ASSERT_EQ(boxes.size(), 1);
        // Only the end is compared, since the text before it may give the reason for the failure.
        EXPECT_TRUE(boxes[0].text.endsWith(QStringLiteral("The backup failed. Write anyway?")));
        // The default button is No, so pressing Enter does not write without a backup.
        EXPECT_EQ(boxes[0].buttons.value(boxes[0].defaultButton), QStringLiteral("&No"));
        EXPECT_EQ(protocol.writes.size(), yes ? 1 : 0);
        // Old backups may go only once the new one is in place. After a failure all 50 remain,
        // number 0 included, even when the user writes anyway.
        EXPECT_EQ(Backups().size(), 50);
        EXPECT_EQ(Backups().first(), QStringLiteral("20200101_000000.kxset"));
    }
}

// Taken into a path as it stands, this identifier would climb two folders up. The backup must fail
// instead and name the identifier in its reason.
TEST_F(MachineSettingsTest, BackupsNeedAWellFormedDeviceIdentifier)
{
    device->GUID = QStringLiteral("../../escape");
    MachineSettings& d = Open();
    QString reason;
    EXPECT_EQ(d.BackupSettings(&reason), MachineSettings::BackupResult::Failed);
    EXPECT_TRUE(reason.contains(device->GUID));
    EXPECT_FALSE(QDir(GetSettingsFolder() + QStringLiteral("/escape")).exists());
    // Cleared while the dialog is open, and the result changes with it: the identifier is looked
    // at on each backup, not once at opening. An empty one counts as no device, which is a
    // different result from a malformed one.
    device->GUID.clear();
    EXPECT_EQ(d.BackupSettings(&reason), MachineSettings::BackupResult::NoDevice);
}

// The folder is already full, so a backup that went ahead with nothing in it would push out number
// 0, a real one.
TEST_F(MachineSettingsTest, AnEmptyReadMakesNoBackupAndEvictsNothing)
{
    QDir().mkpath(BackupFolder());
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(WriteFile(BackupFolder() + QStringLiteral("/20200101_0000%1.kxset").arg(i, 2, 10, QLatin1Char('0')),
                              "{}"));
    // Set before Open(), so that the dialog never receives any values.
    protocol.readAnswer = false;
    MachineSettings& d = Open();
    EXPECT_EQ(d.BackupSettings(), MachineSettings::BackupResult::NothingToSave);
    EXPECT_EQ(Backups().size(), 50);
    EXPECT_EQ(Backups().first(), QStringLiteral("20200101_000000.kxset"));
}
