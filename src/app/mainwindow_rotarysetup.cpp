/*
 * Two commands that each open a modal setup dialog for the current protocol and then bring the
 * window's mode controls up to date. Both warn and stop when no protocol exists, and the rotary
 * command also needs a device profile. The rotary forms are handed the protocol and profile to
 * work on, while the cylinder form is filled here and its values are written back here only after
 * it was accepted.
 */
#include "app/mainwindow.h"

#include <QCheckBox>

#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "galvo/rotarysetupdialog_galvo.h"
#include "machine/projectionsetupdialog.h"
#include "machine/rotarysetupdialog.h"
#include "ui_mainwindow.h"

// Rotary Setup of the current device: the galvo form for marking machines,
// the gantry form for every other one.
void MainWindow::on_actionRotary_Setup_triggered()
{
    AppState* app = AppState::Current();
    Protocol* protocol = app->protocol.get();
    if (!protocol || !app->deviceProfile) {
        MessageBoxWarning(tr("No device configured"), tr("You have not selected a device from the devices list"));
        return;
    }
    if (protocol->IsGalvo()) {
        RotarySetupDialog_Galvo dialog(this);
        dialog.Setup(protocol, app->deviceProfile);
        RunModalDialog(&dialog);
    } else {
        RotarySetupDialog dialog(this);
        dialog.protocol = protocol;
        dialog.device = app->deviceProfile;
        dialog.setMirrorOutput = [this](bool on) { SetMirrorOutput(on); };
        RunModalDialog(&dialog);
    }
    // The rotary state is read again however the dialog was closed, and before the modes are
    // enabled, so that these follow the present state.
    ReadRotaryState(true);
    UpdateEnabledModes();
}

// Cylinder correction of a marking machine. The modes exclude each other:
// correction switched on takes the rotary and print and cut off.
void MainWindow::on_actionCylinderProject_triggered()
{
    AppState* app = AppState::Current();
    Protocol* protocol = app->protocol.get();
    if (!protocol) {
        MessageBoxWarning(tr("No device configured"), tr("You have not selected a device from the devices list"));
        return;
    }
    if (!protocol->SupportsCylinderCorrection())
        return;
    ProjectionSetupDialog dialog(protocol, this);
    dialog.galvo = protocol->IsGalvo();
    protocol->GetCylinderCorrection(dialog.on, dialog.axis, dialog.diameter, dialog.mirrorDistance, dialog.convex);
    dialog.hooks.collectOutputShapes = [this](QList<Shape*>& shapes) { return CollectOutputShapes(shapes); };
    // The dialog is captured by reference, which holds because the hook is a member of that same
    // dialog and ends with it.
    dialog.hooks.validArea = [this, &dialog](const QList<Shape*>& shapes, Rect2& area) {
        return CheckCylinderCorrection(&dialog, shapes, area, false, true);
    };
    dialog.hooks.showValidArea = [this](const Rect2& area) { return ShowValidCorrectionArea(area); };
    if (RunModalDialog(&dialog) == QDialog::Accepted) {
        protocol->SetCylinderCorrection(dialog.on, dialog.axis, dialog.diameter, dialog.mirrorDistance,
                                        dialog.convex);
        // The conflicting modes go off first, so that the rotary state read next already shows the
        // change.
        if (dialog.on) {
            DisableConflictingModes(2);
            ReadRotaryState(true);
        }
    }
    UpdateEnabledModes();
}
