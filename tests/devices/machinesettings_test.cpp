// The controller-settings editor: reading into the tree, edits, the write
// map, the vendor warning, closing with unwritten edits and the calibration.

#include "machinesettingstestsupport.h"

#include "devices/calibrateaxis.h"
#include "platform/inputmodifiers.h"
#include "services/backupbrowser.h"
#include "ui_calibrateaxis.h"

#include <QApplication>
#include <QListWidget>
#include <QSignalSpy>
#include <QTimer>

using Id = SettingsRecorder::Id;

// Open() does not return until the recorder has counted one read, so the tree can be checked at
// once. Each check goes through the model's indexes or through PropertyFor(), which finds a
// property by its setting id and gives null when no row was built.
TEST_F(MachineSettingsTest, ReadBuildsTheTreeFromTheDescriptions)
{
    MachineSettings& d = Open();
    EXPECT_EQ(d.StatusText(), QStringLiteral("Controller settings read successfully"));
    EXPECT_TRUE(d.Form()->pbSave->isEnabled());
    EXPECT_TRUE(d.Form()->pbLoad->isEnabled());
    EXPECT_TRUE(d.Form()->pbLoadBackup->isEnabled());

    PropertyTreeModel* m = Model();
    // ASSERT, because the indexes below are built on both top-level rows being there.
    ASSERT_EQ(m->rowCount(), 2);
    const QModelIndex motion = m->index(0, 0);
    const QModelIndex vendor = m->index(1, 0);
    EXPECT_EQ(m->data(motion).toString(), QStringLiteral("Motion"));
    EXPECT_EQ(m->data(vendor).toString(), QStringLiteral("Vendor Settings"));
    // The described setting the controller did not return has no row.
    EXPECT_EQ(m->rowCount(motion), 7);
    EXPECT_EQ(d.PropertyFor(Id::Missing), nullptr);
    // The sub-group sits in the vendor group.
    ASSERT_EQ(m->rowCount(vendor), 2);
    // The vendor index has to be passed as the parent. Without it, row 1 would be the vendor group
    // itself.
    const QModelIndex sub = m->index(1, 0, vendor);
    EXPECT_EQ(m->data(sub).toString(), QStringLiteral("X Axis Settings"));
    EXPECT_EQ(m->data(m->index(0, 0, sub)).toString(), QStringLiteral("X steps"));
    // The vendor group stays closed while its warning is pending.
    EXPECT_TRUE(d.Tree()->isExpanded(motion));
    EXPECT_FALSE(d.Tree()->isExpanded(vendor));
    EXPECT_TRUE(boxes.isEmpty());

    // ValueText() gives the label of the choice, not the number the controller stores for it.
    EXPECT_EQ(m->ValueText(d.PropertyFor(Id::Mode)), QStringLiteral("Medium"));
    EXPECT_TRUE(m->IsReadOnly(d.PropertyFor(Id::Serial)));
    // Column 1 holds the values. Views look at this flag before they open an editor, so the
    // read-only state has to reach it as well.
    EXPECT_FALSE(m->flags(m->IndexOf(d.PropertyFor(Id::Serial), 1)) & Qt::ItemIsEditable);
    EXPECT_EQ(m->Decimals(d.PropertyFor(Id::Speed)), 2);
    EXPECT_EQ(m->Maximum(d.PropertyFor(Id::Count)), 100);
    // Filling the model during the read must not count as editing, or closing a freshly opened
    // editor would ask about changes.
    EXPECT_FALSE(d.HasChanges());
}

// Two copies are kept apart here: the model holds what its range or choices allow, Values() holds
// what the controller sent. With 250 stored and a maximum of 100 the tree shows 100, Values()
// still says 250, and no change is pending, so a write without edits does not push the clamped
// number to the controller.
TEST_F(MachineSettingsTest, ValuesOutsideTheDescriptionShowClampedButStayAsRead)
{
    // Set before Open(), since the first read runs inside it.
    protocol.stored[Id::Mode] = 7;      // no choice has it
    protocol.stored[Id::Count] = 250;   // above the maximum 100
    MachineSettings& d = Open();
    // The model's value for a choice is its position in the list, so a stored value that matches
    // no choice shows as position 0.
    EXPECT_EQ(Model()->Value(d.PropertyFor(Id::Mode)).toInt(), 0);
    EXPECT_EQ(Model()->Value(d.PropertyFor(Id::Count)).toInt(), 100);
    EXPECT_EQ(d.Values().value(Id::Mode).toInt(), 7);
    EXPECT_EQ(d.Values().value(Id::Count).toInt(), 250);
    EXPECT_FALSE(d.HasChanges());
    EXPECT_TRUE(d.ChangesToWrite().isEmpty());
}

TEST_F(MachineSettingsTest, ReadFailuresLeaveAnEmptyTreeAndTheFileButtonsOff)
{
    struct Case {
        const char* name;
        bool readAnswer;
        bool emptyValues;
        const char* status;
    };
    const Case cases[] = {
        {"read fails", false, false, "Communication with controller failed"},
        {"no values", true, true, "No controller settings returned"},
    };
    // The second case empties the recorder's store and nothing refills it, so it has to stay last.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        protocol.readAnswer = c.readAnswer;
        if (c.emptyValues)
            protocol.stored.clear();
        MachineSettings& d = Open();
        EXPECT_EQ(d.StatusText(), QString::fromLatin1(c.status));
        EXPECT_EQ(Model()->rowCount(), 0);
        EXPECT_FALSE(d.Form()->pbSave->isEnabled());
        EXPECT_FALSE(d.Form()->pbLoad->isEnabled());
        // Write backs up nothing and writes nothing.
        d.Form()->pbWrite->click();
        EXPECT_TRUE(protocol.writes.isEmpty());
        EXPECT_TRUE(Backups().isEmpty());
        // A failed read is reported in the status text alone, without a message box.
        EXPECT_TRUE(boxes.isEmpty());
    }
}

// Edit() returns what setData() returns, so a false result means the model refused the value.
// Accepted edits move Values() but leave ControllerValues() as read until a write succeeds.
TEST_F(MachineSettingsTest, EditsThroughTheTreeAreStoredAsSettingValues)
{
    MachineSettings& d = Open();
    EXPECT_TRUE(Edit(Id::Speed, 150.25));
    EXPECT_TRUE(Edit(Id::Count, 42));
    // A check box is edited through the check-state role. The state is stored as a plain bool, as
    // the expected map shows.
    EXPECT_TRUE(Edit(Id::Enabled, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_TRUE(Edit(Id::Mode, 2));   // the third choice, whose value is 12
    EXPECT_FALSE(Edit(Id::Serial, QStringLiteral("SN-2")));
    // This replaces the 42 from the earlier edit, so Count appears once in the map, as 100.
    EXPECT_TRUE(Edit(Id::Count, 1000)) << "clamped to the maximum";
    EXPECT_EQ(d.StatusText(), QStringLiteral("Controller settings changed"));

    // Comparing whole maps also catches entries that should not be there, such as the refused
    // Serial edit.
    const QMap<int, QVariant> expected{{Id::Speed, 150.25}, {Id::Count, 100}, {Id::Enabled, false}, {Id::Mode, 12}};
    EXPECT_EQ(d.ChangesToWrite(), expected);
    EXPECT_EQ(d.Values().value(Id::Serial).toString(), QStringLiteral("SN-1"));
    EXPECT_EQ(d.ControllerValues().value(Id::Speed).toDouble(), 120.5);

    d.Form()->pbWrite->click();
    ASSERT_EQ(protocol.writes.size(), 1);
    EXPECT_EQ(protocol.writes[0], expected);
    EXPECT_EQ(d.StatusText(), QStringLiteral("Controller settings written successfully"));
    // A successful write makes the written values the new baseline, so nothing is left to write.
    EXPECT_FALSE(d.HasChanges());
    EXPECT_EQ(d.ControllerValues().value(Id::Mode).toInt(), 12);
}

// One edited bit sends three entries: the register and both of its bits. The register keeps the 1
// it was read with even after Bit1 is set, because the bits travel in their own entries.
TEST_F(MachineSettingsTest, RegisterBitWrite)
{
    MachineSettings& d = Open();
    ASSERT_TRUE(Edit(Id::Bit1, Qt::Checked, Qt::CheckStateRole));
    d.Form()->pbWrite->click();
    ASSERT_EQ(protocol.writes.size(), 1);
    const QMap<int, QVariant>& first = protocol.writes[0];
    // The register goes with its own value (an int), never the bit's bool,
    // and with the bits as they stand.
    EXPECT_EQ(first.value(Id::Register).userType(), int(QMetaType::Int));
    EXPECT_EQ(first.value(Id::Register).toInt(), 1);
    EXPECT_EQ(first.value(Id::Bit1), QVariant(true));
    EXPECT_EQ(first.value(Id::Bit0), QVariant(true));
    EXPECT_EQ(first.size(), 3);

    // A later edit of the other bit carries the bit written before.
    ASSERT_TRUE(Edit(Id::Bit0, Qt::Unchecked, Qt::CheckStateRole));
    d.Form()->pbWrite->click();
    ASSERT_EQ(protocol.writes.size(), 2);
    const QMap<int, QVariant> second{{Id::Register, 1}, {Id::Bit0, false}, {Id::Bit1, true}};
    EXPECT_EQ(protocol.writes[1], second);
}

// An unedited tree is still written after a good read, unlike an empty tree after a failed one.
TEST_F(MachineSettingsTest, WriteWithoutEditsStillBacksUpAndWritesAnEmptyMap)
{
    MachineSettings& d = Open();
    d.Form()->pbWrite->click();
    ASSERT_EQ(protocol.writes.size(), 1);
    EXPECT_TRUE(protocol.writes[0].isEmpty());
    // The name comes from the fixture's fixed clock, which is why it can be compared whole.
    EXPECT_EQ(Backups(), QStringList{QStringLiteral("20261215_120000.kxset")});
    EXPECT_EQ(d.StatusText(), QStringLiteral("Controller settings written successfully"));
}

TEST_F(MachineSettingsTest, LoadFromBackupBringsTheBackedUpValuesBackAsEdits)
{
    MachineSettings& d = Open();
    d.Form()->pbWrite->click();  // backs up the values as read: Count 7
    ASSERT_EQ(Backups().size(), 1);
    // The controller now differs from the backup, 9 against 7. With equal values the load would
    // leave no edit to check.
    protocol.stored[Id::Count] = 9;
    QString title;
    // No list can have -1 rows, so the check fails if the browser never opened.
    int rows = -1;
    // The click below blocks inside the modal browser. The timer must be queued first, so that it
    // fires in the browser's own event loop and closes it.
    QTimer::singleShot(0, [&] {
        if (auto* browser = qobject_cast<BackupBrowser*>(QApplication::activeModalWidget())) {
            title = browser->windowTitle();
            rows = browser->findChild<QListWidget*>("lstBackups")->count();
            browser->accept();
        }
    });
    d.Form()->pbLoadBackup->click();
    EXPECT_EQ(title, QStringLiteral("Load Machine Settings Backup"));
    EXPECT_EQ(rows, 1);
    // The controller is read again and the backup's value comes as an edit;
    // writing it stays the user's step.
    EXPECT_EQ(d.ControllerValues().value(Id::Count).toInt(), 9);
    EXPECT_EQ(d.ChangesToWrite().value(Id::Count).toInt(), 7);
    // The one write is the click that made the backup. Loading adds none.
    EXPECT_EQ(protocol.writes.size(), 1);
}

TEST_F(MachineSettingsTest, OkWithUnwrittenEditsAsksAndStaysOpenWhenTheWriteFails)
{
    MachineSettings& d = Open();
    QSignalSpy finished(&d, &QDialog::finished);
    ASSERT_TRUE(Edit(Id::Count, 12));
    // The recorder now answers writes with failure. The baseline stays at 7, so the 12 remains an
    // unwritten edit.
    protocol.writeAnswer = false;
    d.Form()->pbWrite->click();
    EXPECT_EQ(d.StatusText(), QStringLiteral("Controller settings failed to write"));
    EXPECT_TRUE(d.HasChanges());
    EXPECT_EQ(d.ControllerValues().value(Id::Count).toInt(), 7);

    // The fixture's responder takes one answer per box. True presses Yes, and an empty list
    // presses the box's escape button.
    answers = {true};
    // Yes makes accept() try the write, and the dialog closes only if that succeeds.
    d.accept();
    EXPECT_TRUE(Asked(QStringLiteral("Settings have changed")));
    EXPECT_EQ(finished.count(), 0) << "the edits would be lost";
    EXPECT_EQ(d.StatusText(), QStringLiteral("Controller settings failed to write"));

    protocol.writeAnswer = true;
    // Cleared so that Asked() below sees the second question and not the first.
    boxes.clear();
    answers = {true};
    d.accept();
    EXPECT_TRUE(Asked(QStringLiteral("Settings have changed")));
    ASSERT_EQ(finished.count(), 1);
    // The first argument of the first recorded signal is the dialog's result code.
    EXPECT_EQ(finished[0][0].toInt(), int(QDialog::Accepted));
    EXPECT_EQ(protocol.stored.value(Id::Count).toInt(), 12);
    // The window's place is kept for the next time.
    EXPECT_GT(record.state.preferences->MachineSettingsSizeX, 0.0f);
}

// The same edit makes accept() ask, while reject() closes with no box and no write.
TEST_F(MachineSettingsTest, CancelDropsEditsWithoutAsking)
{
    MachineSettings& d = Open();
    ASSERT_TRUE(Edit(Id::Count, 12));
    d.reject();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(protocol.writes.isEmpty());
}

TEST_F(MachineSettingsTest, VendorWarningIsAskedUntilAcceptedOnceForTheRun)
{
    MachineSettings& d = Open();
    PropertyTreeModel::Handle vendor = Model()->PropertyAt(Model()->index(1, 0));
    // A refusal closes the group again and leaves the warning pending, so the next try asks once
    // more.
    answers = {false};
    d.Tree()->SetExpanded(vendor, true);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Safety warning"));
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Editing vendor settings is potentially dangerous")));
    EXPECT_FALSE(d.Tree()->IsExpanded(vendor));

    answers = {true};
    d.Tree()->SetExpanded(vendor, true);
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_TRUE(d.Tree()->IsExpanded(vendor));
    // The flag lives in the application record, not in the editor, which is how a later editor
    // knows of the answer.
    EXPECT_FALSE(record.state.machineSettingsVendorWarningPending);

    // A later editor of the same run opens the group and asks nothing.
    Open();
    // Open() destroyed the first editor, so the handle is fetched again and the checks go through
    // dialog. The reference d must not be used from here on.
    vendor = Model()->PropertyAt(Model()->index(1, 0));
    EXPECT_TRUE(dialog->Tree()->IsExpanded(vendor));
    dialog->Tree()->SetExpanded(vendor, false);
    dialog->Tree()->SetExpanded(vendor, true);
    EXPECT_EQ(boxes.size(), 2);
}

TEST_F(MachineSettingsTest, FirstShowPlacesTheWindowUnlessShiftIsHeldAndShowsCalibration)
{
    struct Case {
        const char* name;
        bool shift;
        bool calibration;
        QSize size;
    };
    const Case cases[] = {
        {"stored place", false, true, QSize(440, 520)},
        {"shift keeps the form's size", true, false, QSize(485, 605)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The place is set in every pass, so neither case depends on what the window before it
        // left in the preferences.
        record.state.preferences->MachineSettingsPosX = 10;
        record.state.preferences->MachineSettingsPosY = 20;
        record.state.preferences->MachineSettingsSizeX = 440;
        record.state.preferences->MachineSettingsSizeY = 520;
        InputModifiers::SetQuery([&c] { return c.shift ? Qt::ShiftModifier : Qt::NoModifier; });
        protocol.calibration = c.calibration;
        MachineSettings& d = Open();
        d.show();
        EXPECT_EQ(d.size(), c.size);
        // A child widget reports itself visible only once its window is shown, so this check has
        // to follow show().
        EXPECT_EQ(d.Form()->pbCalibrate->isVisible(), c.calibration);
        d.reject();
        // The query holds a reference to the loop's case and would outlive it. Resetting it also
        // keeps Shift from staying held for later tests.
        InputModifiers::SetQuery({});
    }
}

TEST_F(MachineSettingsTest, AcceptedCalibrationBacksUpTheOldValuesAndReadsAgain)
{
    MachineSettings& d = Open();
    const int readsBefore = protocol.reads;
    bool seen = false;
    // Queued before the click for the same reason as in the backup test: the calibration window is
    // modal and blocks it.
    QTimer::singleShot(0, [&] {
        auto* calibrate = qobject_cast<CalibrateAxis*>(QApplication::activeModalWidget());
        if (!calibrate)
            return;
        seen = true;
        // X is the vendor sub-group's step setting, 160.
        calibrate->SelectAxis(QStringLiteral("X"));
        // A move of 200 was asked for and 100 was measured, so the steps are scaled by 200 / 100:
        // 160 becomes 320.
        calibrate->Form()->dsReqDist->setValue(200);
        calibrate->Form()->dsActDist->setValue(100);
        calibrate->Form()->pbWrite->click();
    });
    d.Form()->pbCalibrate->click();
    // The timer returns quietly if another window was active. The flag turns that into a failure
    // here.
    ASSERT_TRUE(seen);
    ASSERT_EQ(protocol.writes.size(), 1);
    EXPECT_EQ(protocol.writes[0].value(Id::VendorSteps).toDouble(), 320.0);
    EXPECT_EQ(protocol.reads, readsBefore + 1);
    // The backup must hold 160, the value before calibration, while the editor shows 320 after its
    // new read.
    ASSERT_EQ(Backups().size(), 1);
    EXPECT_EQ(JqQuery(BackupFolder() + QLatin1Char('/') + Backups()[0],
                      QStringLiteral(".Settings[] | select(.ID == \"0x15\") | .Value")),
              QStringLiteral("160"));
    EXPECT_EQ(d.Values().value(Id::VendorSteps).toDouble(), 320.0);
}
