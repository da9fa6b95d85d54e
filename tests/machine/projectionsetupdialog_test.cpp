/*
 * Checks the cylinder correction form against a recording protocol: how its values are loaded,
 * switched, shown, accepted and cancelled. A rig stores known values in the protocol, copies them
 * into the dialog's fields and answers the dialog's hooks itself. Asking for the valid area makes
 * the dialog write the form to the protocol first, and the fake area is computed from what the
 * protocol then holds. The rectangle shown goes through a real undo list, so the tests can count
 * rectangles and undo steps.
 */
#include "machine/projectionsetupdialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "support/recordingprotocol.h"
#include "ui_projectionsetupdialog.h"
#include "undo/undolist.h"
#include "undo/undonode.h"

namespace {

// A step that puts one rectangle into a count of rectangles shown.
class CountedRectangle : public UndoNode
{
public:
    // The step is already done when it is pushed, so the constructor counts the rectangle; Undo
    // and Redo then move the count from there.
    explicit CountedRectangle(int& shown) : shown(shown) { ++shown; }
    QString GetName() const override { return QStringLiteral("rectangle"); }
    void Undo() override { --shown; }
    void Redo() override { ++shown; }

private:
    int& shown;
};
// Changes nothing itself. It gives the group a second step, so taking the rectangle away has to
// undo the group as a whole.
class Selection : public UndoNode
{
public:
    QString GetName() const override { return QStringLiteral("selection"); }
    void Undo() override {}
    void Redo() override {}
};

struct CylinderRig {
    // Members are destroyed in reverse order, so the dialog goes before the protocol, device and
    // application state it works with.
    AppState state;
    DeviceProfile device;
    RecordingProtocol protocol;
    std::unique_ptr<ProjectionSetupDialog> dialog;
    int rectangles = 0;
    QList<Rect2> areas;
    bool haveShapes = true;
    // What the validArea hook returns; a test sets 0 to stand for no valid area.
    int areaAnswer = 1;

    explicit CylinderRig(int unitMode = 0)
    {
        // Set before the dialog is built, so that the form comes up in the units under test.
        SetDisplayUnits(unitMode);
        state.undoList = MakeOwned<UndoList>();
        protocol.SetDeviceProfile(&device);
        protocol.SetCylinderCorrection(true, 1, 80, 150, false);
        dialog = std::make_unique<ProjectionSetupDialog>(&protocol);
        // The dialog takes its starting values from its public fields, which the caller has to
        // fill before showing it.
        protocol.GetCylinderCorrection(dialog->on, dialog->axis, dialog->diameter, dialog->mirrorDistance,
                                       dialog->convex);
        dialog->hooks.collectOutputShapes = [this](QList<Shape*>&) { return haveShapes; };
        dialog->hooks.validArea = [this](const QList<Shape*>&, Rect2& area) {
            bool on = false;
            int axis = 0;
            float diameter = 0, focus = 0;
            bool convex = true;
            protocol.GetCylinderCorrection(on, axis, diameter, focus, convex);
            // The height is half the diameter the protocol holds at this moment, so a test can
            // tell from the area whether the form's value had arrived: 40 gives 20, and the stored
            // 80 would give 40.
            area = Rect2(0, 10, 100, diameter / 2);
            return areaAnswer;
        };
        dialog->hooks.showValidArea = [this](const Rect2& area) {
            areas << area;
            UndoList& undo = *state.undoList;
            undo.BeginGroup();
            undo.Push(std::make_unique<CountedRectangle>(rectangles));
            undo.Push(std::make_unique<Selection>());
            undo.SetGroupName(QStringLiteral("Show Valid Correction Area"));
            undo.EndGroup();
            // After EndGroup the newest entry is the whole group, so the dialog is handed the
            // rectangle and the selection as one step.
            return undo.GetNewest();
        };
        dialog->show();
        QCoreApplication::processEvents();
    }
    // The display units outlast the rig, so millimetres are put back for the tests that follow.
    ~CylinderRig() { SetDisplayUnits(0); }
    Ui::ProjectionSetupDialog* ui() { return dialog->Form(); }
    void Stored(bool& on, int& axis, float& diameter, float& focus, bool& convex)
    {
        protocol.GetCylinderCorrection(on, axis, diameter, focus, convex);
    }
};

} // namespace

TEST(CylinderCorrectionSetup, ShowsTheProtocolsValuesAndTheEnableSwitchGovernsTheForm)
{
    CylinderRig rig;
    EXPECT_EQ(rig.dialog->windowTitle(), "Cylinder Correction Setup");
    EXPECT_TRUE(rig.ui()->cbEnable->isChecked());
    EXPECT_TRUE(rig.ui()->rbUseY->isChecked());
    EXPECT_FALSE(rig.ui()->rbUseX->isChecked());
    EXPECT_TRUE(rig.ui()->rbConcave->isChecked());
    EXPECT_DOUBLE_EQ(rig.ui()->sbDiameter->value(), 80);
    EXPECT_DOUBLE_EQ(rig.ui()->sbFocus->value(), 150);
    EXPECT_EQ(rig.ui()->lblFocus->text(), "Mirror Distance (mm)");

    QList<QWidget*> others = {rig.ui()->rbUseX,     rig.ui()->rbUseY,    rig.ui()->pbUseX,    rig.ui()->pbUseY,
                              rig.ui()->sbDiameter, rig.ui()->sbFocus,   rig.ui()->lblDiameter,
                              rig.ui()->lblFocus,   rig.ui()->pbShowValid, rig.ui()->rbConvex, rig.ui()->rbConcave,
                              rig.ui()->pbConvex,   rig.ui()->pbConcave};
    rig.ui()->cbEnable->click();
    for (QWidget* w : others)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // OK and Cancel stay usable, as the user must be able to confirm a correction that has just
    // been switched off.
    for (QAbstractButton* b : rig.ui()->buttonBox->buttons())
        EXPECT_TRUE(b->isEnabled());
    rig.ui()->cbEnable->click();
    for (QWidget* w : others)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();

    // The pictures choose as the radio buttons do.
    rig.ui()->pbUseX->click();
    rig.ui()->pbConvex->click();
    EXPECT_TRUE(rig.ui()->rbUseX->isChecked());
    EXPECT_TRUE(rig.ui()->rbConvex->isChecked());
    rig.ui()->sbDiameter->setValue(60);
    rig.ui()->buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(rig.dialog->result(), int(QDialog::Accepted));
    // Axis 0 is X and 1 is Y. The fields carry the result to the caller after OK, including the
    // mirror distance, which nobody touched.
    EXPECT_EQ(rig.dialog->axis, 0);
    EXPECT_TRUE(rig.dialog->convex);
    EXPECT_FLOAT_EQ(rig.dialog->diameter, 60);
    EXPECT_FLOAT_EQ(rig.dialog->mirrorDistance, 150);
    EXPECT_TRUE(rig.dialog->on);
}

TEST(CylinderCorrectionSetup, ShowValidBoundaryTwiceLeavesOneRectangleAndCancelRestoresTheProtocol)
{
    CylinderRig rig;
    rig.ui()->sbDiameter->setValue(40);
    rig.ui()->rbUseX->click();
    rig.ui()->pbShowValid->click();
    // The form's values reached the protocol before the area was asked for.
    ASSERT_EQ(rig.areas.size(), 1);
    EXPECT_FLOAT_EQ(rig.areas[0].h, 20);
    EXPECT_EQ(rig.rectangles, 1);

    rig.ui()->sbDiameter->setValue(30);
    rig.ui()->pbShowValid->click();
    ASSERT_EQ(rig.areas.size(), 2);
    EXPECT_FLOAT_EQ(rig.areas[1].h, 15);
    EXPECT_EQ(rig.rectangles, 1) << "the first rectangle is taken away before the second comes";
    // The first group was undone before the second was pushed, so the list holds one entry rather
    // than two.
    EXPECT_EQ(rig.state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(rig.state.undoList->GetUndoName(), "Show Valid Correction Area");

    // No shapes, or no area: nothing changes.
    rig.haveShapes = false;
    rig.ui()->pbShowValid->click();
    rig.haveShapes = true;
    rig.areaAnswer = 0;
    rig.ui()->pbShowValid->click();
    EXPECT_EQ(rig.areas.size(), 2);
    EXPECT_EQ(rig.rectangles, 1);

    rig.ui()->buttonBox->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(rig.dialog->result(), int(QDialog::Rejected));
    // The locals start out different from the expected values, so a read that fills in nothing
    // cannot pass.
    bool on = false, convex = true;
    int axis = -1;
    float diameter = 0, focus = 0;
    // Both clicks on the button had written form values to the protocol, the last with diameter 30
    // and axis X; Cancel has to put back 80, 150 and axis Y.
    rig.Stored(on, axis, diameter, focus, convex);
    EXPECT_TRUE(on);
    EXPECT_EQ(axis, 1);
    EXPECT_FLOAT_EQ(diameter, 80);
    EXPECT_FLOAT_EQ(focus, 150);
    EXPECT_FALSE(convex);
    EXPECT_EQ(rig.rectangles, 1) << "the rectangle stays until the user undoes it";
    rig.state.undoList->Undo();
    EXPECT_EQ(rig.rectangles, 0);
}

TEST(CylinderCorrectionSetup, InchUnitsShowInchesAndKeepMillimetres)
{
    {
        CylinderRig rig(2);
        // 80 mm is 3.1496 inches; the tolerance leaves room for a box that rounds to 3.1.
        EXPECT_NEAR(rig.ui()->sbDiameter->value(), 80 / 25.4, 0.06);
        EXPECT_TRUE(rig.ui()->lblDiameter->text().startsWith("Object Diameter ("));
        rig.ui()->sbFocus->setValue(4);
        rig.dialog->accept();
        // The field stays in millimetres whatever the form shows: 4 inches become 101.6.
        EXPECT_NEAR(rig.dialog->mirrorDistance, 4 * 25.4, 1e-3);
    }
    SetDisplayUnits(0);
}
