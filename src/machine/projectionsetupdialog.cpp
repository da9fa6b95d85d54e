/*
 * Edits the cylinder correction values held in public fields, lengths in millimetres, while the
 * boxes show display units. Showing the dialog copies the fields into the form and keeps a second
 * copy for Cancel; collect_values goes the other way, and push_values hands the fields to the
 * protocol. OK only collects, leaving the protocol to the caller. Show Valid Boundary collects and
 * pushes at once, which is why Cancel has to push the kept values back.
 */
#include "machine/projectionsetupdialog.h"

#include <QShowEvent>

#include "controller/protocol.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/resourcebundles.h"
#include "ui_projectionsetupdialog.h"
#include "undo/undolist.h"
#include "undo/undonode.h"

namespace {
// Display units per millimetre. collect_values divides by it, so a zero or negative factor is
// replaced by 1.
float PsdFactor()
{
    const float f = CurrentDisplayUnits().distanceFactor;
    return f > 0 ? f : 1.0f;
}
} // namespace

ProjectionSetupDialog::ProjectionSetupDialog(Protocol* p, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ProjectionSetupDialog>()), protocol(p)
{
    RegisterResourceBundles();
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const QString unit = CurrentDisplayUnits().distanceLabel.trimmed();
    ui->lblFocus->setText(tr("Mirror Distance (%1)").arg(unit));
    ui->lblDiameter->setText(tr("Object Diameter (%1)").arg(unit));
}

ProjectionSetupDialog::~ProjectionSetupDialog() = default;

void ProjectionSetupDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Cancel returns to the values at the moment of showing, so the fields must be filled before
    // the dialog is shown.
    savedDiameter = diameter;
    savedMirrorDistance = mirrorDistance;
    savedAxis = axis;
    savedOn = on;
    savedConvex = convex;
    const float f = PsdFactor();
    for (QDoubleSpinBox* box : {ui->sbDiameter, ui->sbFocus}) {
        const QSignalBlocker block(box);
        SetupDistanceSpinBox(box, 1, 1000, 1, 1);
    }
    // Values go in after the ranges, since a spin box clamps to the range it has at that moment.
    ui->sbDiameter->setValue(double(diameter * f));
    ui->sbFocus->setValue(double(mirrorDistance * f));
    {
        const QSignalBlocker block(ui->cbEnable);
        ui->cbEnable->setChecked(on);
    }
    SetAxis(axis);
    SetConvex(convex);
    // Called by hand, because the blocked check box sent no signal and the controls would keep
    // their old enabled state.
    on_cbEnable_stateChanged(ui->cbEnable->checkState());
}

// A value other than 1 checks the X button; collect_values later reads the button, giving 0 or 1.
void ProjectionSetupDialog::SetAxis(int value)
{
    axis = value;
    const QSignalBlocker blockX(ui->rbUseX);
    const QSignalBlocker blockY(ui->rbUseY);
    (value == 1 ? ui->rbUseY : ui->rbUseX)->setChecked(true);
}

void ProjectionSetupDialog::SetConvex(bool value)
{
    convex = value;
    const QSignalBlocker blockConvex(ui->rbConvex);
    const QSignalBlocker blockConcave(ui->rbConcave);
    (value ? ui->rbConvex : ui->rbConcave)->setChecked(true);
}

void ProjectionSetupDialog::on_pbUseX_clicked() { SetAxis(0); }
void ProjectionSetupDialog::on_pbUseY_clicked() { SetAxis(1); }
void ProjectionSetupDialog::on_rbUseX_clicked() { SetAxis(0); }
void ProjectionSetupDialog::on_rbUseY_clicked() { SetAxis(1); }
void ProjectionSetupDialog::on_pbConvex_clicked() { SetConvex(true); }
void ProjectionSetupDialog::on_pbConcave_clicked() { SetConvex(false); }
void ProjectionSetupDialog::on_rbConvex_clicked() { SetConvex(true); }
void ProjectionSetupDialog::on_rbConcave_clicked() { SetConvex(false); }

void ProjectionSetupDialog::on_cbEnable_stateChanged(int)
{
    // The check box itself is not in the list, so the correction can be switched on again.
    const bool enable = ui->cbEnable->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(ui->rbUseX), static_cast<QWidget*>(ui->rbUseY),
                       static_cast<QWidget*>(ui->pbUseX), static_cast<QWidget*>(ui->pbUseY),
                       static_cast<QWidget*>(ui->sbDiameter), static_cast<QWidget*>(ui->sbFocus),
                       static_cast<QWidget*>(ui->lblDiameter), static_cast<QWidget*>(ui->lblFocus),
                       static_cast<QWidget*>(ui->pbShowValid), static_cast<QWidget*>(ui->rbConvex),
                       static_cast<QWidget*>(ui->rbConcave), static_cast<QWidget*>(ui->pbConvex),
                       static_cast<QWidget*>(ui->pbConcave)})
        w->setEnabled(enable);
}

void ProjectionSetupDialog::collect_values()
{
    // The lengths come back as the boxes rounded them to their decimals.
    const float f = PsdFactor();
    diameter = float(ui->sbDiameter->value()) / f;
    mirrorDistance = float(ui->sbFocus->value()) / f;
    axis = ui->rbUseX->isChecked() ? 0 : 1;
    on = ui->cbEnable->isChecked();
    convex = ui->rbConvex->isChecked();
}

void ProjectionSetupDialog::push_values()
{
    if (protocol)
        protocol->SetCylinderCorrection(on, axis, diameter, mirrorDistance, convex);
}

void ProjectionSetupDialog::accept()
{
    collect_values();
    QDialog::accept();
}

void ProjectionSetupDialog::reject()
{
    diameter = savedDiameter;
    mirrorDistance = savedMirrorDistance;
    axis = savedAxis;
    on = savedOn;
    convex = savedConvex;
    push_values();
    QDialog::reject();
}

void ProjectionSetupDialog::on_pbShowValid_clicked()
{
    QList<Shape*> shapes;
    if (!hooks.collectOutputShapes || !hooks.collectOutputShapes(shapes))
        return;
    // The protocol needs the form's values first, because the area is worked out with the
    // correction in force.
    collect_values();
    push_values();
    Rect2 area;
    // Without an area the earlier rectangle and its undo step stay as they are.
    if (!hooks.validArea || hooks.validArea(shapes, area) != 1)
        return;
    // The earlier rectangle goes first. It is taken back through the undo
    // list, so that the list never holds a step whose work is undone; a step
    // that is no longer the newest is left to the user.
    UndoList* undo = AppState::Current() ? AppState::Current()->undoList.get() : nullptr;
    if (boundaryGroup && undo && undo->GetNewest() == boundaryGroup)
        undo->Undo();
    // Forgotten in either case: the step was just undone or is now the user's, and without a
    // showValidArea hook no old pointer stays behind.
    boundaryGroup = nullptr;
    if (hooks.showValidArea)
        boundaryGroup = hooks.showValidArea(area);
}
