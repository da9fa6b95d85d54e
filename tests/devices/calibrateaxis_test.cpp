// The axis step calibration: the new values, the queued list, the defaults
// by display units, a refused write, and the write over a GRBL on a
// pseudo-terminal under a German locale.

#include "machinesettingstestsupport.h"

#include "devices/calibrateaxis.h"
#include "gcode/protocol_grbl.h"
#include "gcode/streamrig.h"
#include "support/grblpeer.h"
#include "ui_calibrateaxis.h"

#include <QListWidget>

#include <clocale>

namespace {

// Returns the rows of the change list in display order, so a test compares the whole list at once
// and an extra or missing row fails. The row that says nothing has changed counts as a row too.
QStringList ListLines(const CalibrateAxis& c)
{
    QStringList lines;
    for (int i = 0; i < c.Form()->listChanges->count(); ++i)
        lines << c.Form()->listChanges->item(i)->text();
    return lines;
}

// Setting number per axis. The numbers are the keys of the value map handed to the dialog and also
// of the map it writes, so both maps in a test must use 100 to 102.
const QMap<QString, int> kAxes{{QStringLiteral("X"), 100}, {QStringLiteral("Y"), 101}, {QStringLiteral("Z"), 102}};
// Only X has a display name here. The tests read it back inside the headers "Current ..." and "New
// ...", so the text must match those expectations exactly.
const QMap<QString, QString> kAxisNames{{QStringLiteral("X"), QStringLiteral("X Steps per mm ($100)")}};

} // namespace

TEST_F(MachineSettingsTest, CalibrationComputesTheNewStepValue)
{
    // One way a controller can express the axis value; stepLength tells which formula the dialog
    // has to apply.
    struct Case {
        const char* name;
        bool stepLength;
        double current;
        const char* shown;
    };
    // Both cases ask for 200 and measure 198. Steps per unit scale by requested over actual: 80 *
    // 200 / 198 = 80.8081. A length per step scales the other way: 0.0125 * 198 / 200 = 0.012375.
    const Case cases[] = {
        {"steps per unit grow", false, 80, "80.8081"},
        {"a length per step shrinks", true, 0.0125, "0.012375"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the dialog is built, because the dialog receives the protocol and works out
        // its values from what it answers.
        protocol.stepLength = c.stepLength;
        CalibrateAxis dialog({{100, c.current}, {101, 80.0}, {102, 400.0}}, kAxes, kAxisNames, &protocol);
        Ui::CalibrateAxis* f = dialog.Form();
        // On opening nothing differs yet.
        EXPECT_EQ(ListLines(dialog), QStringList{QStringLiteral("No Current Calibration Changes")});
        // With nothing queued there is nothing to write, so the button stays off until a value
        // differs.
        EXPECT_FALSE(f->pbWrite->isEnabled());
        EXPECT_EQ(f->cbAxis->currentText(), QStringLiteral("X"));
        EXPECT_EQ(f->lblCurStepsHeader->text(), QStringLiteral("Current X Steps per mm ($100)"));
        EXPECT_EQ(f->lblNewStepsHeader->text(), QStringLiteral("New X Steps per mm ($100)"));

        f->dsReqDist->setValue(200);
        f->dsActDist->setValue(198);
        EXPECT_EQ(f->lblNewSteps->text(), QString::fromLatin1(c.shown));
        // The row gives the old and the new value. The old one goes through FormatValue, so 80 is
        // expected without trailing decimals.
        EXPECT_EQ(ListLines(dialog), QStringList{QStringLiteral("X: ") + CalibrateAxis::FormatValue(c.current) +
                                                 QStringLiteral(" -> ") + QString::fromLatin1(c.shown)});
        EXPECT_TRUE(f->pbWrite->isEnabled());
        // Entering the requested distance again takes the axis off the list.
        f->dsActDist->setValue(200);
        // 200 requested and 200 measured give a factor of one, so the new value equals the current
        // one and the queue is empty again.
        EXPECT_FALSE(f->pbWrite->isEnabled());
    }
}

TEST_F(MachineSettingsTest, CalibrationDefaultsFollowTheDisplayUnitsUntilADistanceIsEntered)
{
    // The distances expected on opening: `other` for an axis that is not Z, `z` for the Z axis.
    struct Case {
        int units;
        double other;
        double z;
    };
    for (const Case& c : {Case{0, 200, 25}, Case{2, 8, 1}}) {
        SCOPED_TRACE(c.units);
        // A remembered distance would win over the default and hide the effect of the units, so
        // each round starts with none.
        record.state.preferences->CalibrateRequestedDistances.clear();
        record.state.preferences->SetUnits(c.units);
        CalibrateAxis dialog({{100, 80.0}, {101, 80.0}, {102, 400.0}}, kAxes, kAxisNames, &protocol);
        EXPECT_EQ(dialog.Form()->dsReqDist->value(), c.other);
        dialog.SelectAxis(QStringLiteral("Z"));
        EXPECT_EQ(dialog.Form()->dsReqDist->value(), c.z);
        // The measured distance starts equal to the requested one. The factor is then one, and
        // opening the dialog or changing the axis queues nothing.
        EXPECT_EQ(dialog.Form()->dsActDist->value(), c.z);
    }
    // A distance entered earlier in the run takes the default's place.
    CalibrateAxis first({{100, 80.0}}, kAxes, kAxisNames, &protocol);
    // The distance is remembered although the dialog is then cancelled; it does not depend on a
    // write.
    first.Form()->dsReqDist->setValue(150);
    first.Form()->pbCancel->click();
    CalibrateAxis second({{100, 80.0}}, kAxes, kAxisNames, &protocol);
    EXPECT_EQ(second.Form()->dsReqDist->value(), 150.0);
}

TEST_F(MachineSettingsTest, CalibrationQueuesSeveralAxesAndWritesThemTogether)
{
    CalibrateAxis dialog({{100, 80.0}, {101, 80.0}, {102, 400.0}}, kAxes, kAxisNames, &protocol);
    Ui::CalibrateAxis* f = dialog.Form();
    // X becomes 80 * 200 / 198 = 80.8081 and Y becomes 80 * 100 / 125 = 64. The X entries must
    // survive the change of axis in between.
    f->dsReqDist->setValue(200);
    f->dsActDist->setValue(198);
    f->cbAxis->setCurrentIndex(f->cbAxis->findText(QStringLiteral("Y")));
    f->dsReqDist->setValue(100);
    f->dsActDist->setValue(125);
    // Back to X: its measured distance and new value are kept.
    dialog.SelectAxis(QStringLiteral("x"));
    EXPECT_EQ(f->cbAxis->currentText(), QStringLiteral("X"));
    EXPECT_EQ(f->dsActDist->value(), 198.0);
    // The list holds both axes, although Y is no longer the one shown.
    EXPECT_EQ(ListLines(dialog),
              (QStringList{QStringLiteral("X: 80 -> 80.8081"), QStringLiteral("Y: 80 -> 64")}));
    f->pbWrite->click();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    // Both axes go out in one write call. Z was not touched and must not be among the keys.
    ASSERT_EQ(protocol.writes.size(), 1);
    EXPECT_EQ(protocol.writes[0].keys(), (QList<int>{100, 101}));
    // The value written is the full quotient, not the rounded 80.8081 of the list; comparing with
    // the shown text would fail.
    EXPECT_DOUBLE_EQ(protocol.writes[0].value(100).toDouble(), 200.0 / 198.0 * 80.0);
    EXPECT_DOUBLE_EQ(protocol.writes[0].value(101).toDouble(), 64.0);
    // The axis selected at the time of writing is remembered, here X, although Y was the last one
    // edited.
    EXPECT_EQ(record.state.preferences->CalibrateLastAxis, QStringLiteral("X"));
}

TEST_F(MachineSettingsTest, ARefusedCalibrationWriteKeepsTheDialogOpen)
{
    // Makes the protocol of the fixture answer false to the write.
    protocol.writeAnswer = false;
    CalibrateAxis dialog({{100, 80.0}}, kAxes, kAxisNames, &protocol);
    // The dialog has to be shown first, since a dialog that was never shown is not visible and the
    // later check would prove nothing.
    dialog.show();
    dialog.Form()->dsReqDist->setValue(200);
    dialog.Form()->dsActDist->setValue(198);
    dialog.Form()->pbWrite->click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Writing the new step values failed"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), int(QDialog::Accepted));
}

// The step value travels over a real GRBL line: with a German locale the
// number still has a point.
TEST_F(MachineSettingsTest, CalibrationWritesTheStepValueToAGrblController)
{
    using GrblRig = StreamRig<Protocol_GRBL, GrblPeer>;
    // Copied into a string because setlocale returns a pointer to storage that the next setlocale
    // call may overwrite.
    const std::string previousLocale = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/setup makes this locale";
    // The C library and Qt keep separate locales, so both are switched to one with a decimal
    // comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Undoes both locale changes when the test ends, also when an ASSERT returns early. Otherwise
    // later tests in the process would format numbers the German way. It is declared before the
    // rig and so outlives it.
    struct Restore {
        std::string locale;
        ~Restore()
        {
            std::setlocale(LC_ALL, locale.c_str());
            QLocale::setDefault(QLocale::c());
        }
    } restore{previousLocale};

    GrblRig rig;
    rig.peer.SetSetting(100, "80.000");
    rig.peer.SetSetting(101, "80.000");
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());
    // The expected numbers below hold only for a controller that counts steps per unit, so both
    // answers are required before going on.
    ASSERT_TRUE(rig.protocol.SupportsAxisCalibration());
    ASSERT_FALSE(rig.protocol.AxisValueIsStepLength());
    QMap<int, QVariant> values;
    ASSERT_TRUE(rig.protocol.ReadFirmwareSettings(values));
    const QMap<QString, int> axes = rig.protocol.GetAxisMap(values);
    ASSERT_EQ(axes.value(QStringLiteral("X")), 100);

    {
        // The controller refuses the line: the dialog stays.
        rig.peer.FailAfter(0, "error:3");
        // Built from the values just read. The empty name map means no axis has a display name
        // here.
        CalibrateAxis refused(values, axes, {}, &rig.protocol);
        refused.SelectAxis(QStringLiteral("X"));
        refused.Form()->dsReqDist->setValue(200);
        refused.Form()->dsActDist->setValue(198);
        refused.Form()->pbWrite->click();
        EXPECT_NE(refused.result(), int(QDialog::Accepted));
        EXPECT_EQ(boxes.size(), 1);
        // The setting at the controller end is unchanged, so the second attempt again starts from
        // 80.
        EXPECT_EQ(rig.peer.Setting(100), QByteArray("80.000"));
    }
    // The refused exchange has to be finished before the next line is sent; a late reply could be
    // taken for the answer to the second write.
    ASSERT_TRUE(rig.WaitIdle());
    CalibrateAxis dialog(values, axes, {}, &rig.protocol);
    dialog.SelectAxis(QStringLiteral("X"));
    dialog.Form()->dsReqDist->setValue(200);
    dialog.Form()->dsActDist->setValue(198);
    EXPECT_EQ(dialog.Form()->lblNewSteps->text(), QStringLiteral("80.8081"));
    dialog.Form()->pbWrite->click();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    // The line carries six decimals, 80.808081, while the label shows 80.8081.
    EXPECT_EQ(rig.peer.Setting(100), QByteArray("80.808081"));
    EXPECT_TRUE(rig.peer.Pty().Received().contains("$100=80.808081\n"));
    // Looks through everything received for a decimal comma, so a wrongly formatted line sent
    // before the right one is caught as well.
    EXPECT_FALSE(rig.peer.Pty().Received().contains("80,8"));
}
