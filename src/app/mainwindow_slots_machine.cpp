// Machine, device and output commands of the window that are a few steps of
// its own: job options, function keys, machine shortcuts, rotary and
// cylinder correction, controller information and print-and-cut targets.
#include "app/mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextDocument>

#include "camera/cameracontrolwidget.h"
#include "canvas/printandcuttargets.h"
#include "devicecore/deviceprofile.h"
#include "devices/qdevicecombobox.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "controller/protocol.h"
#include "machine/core_machinecontrol.h"
#include "planning/optimizationsettingsdialog2.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"

namespace {
// Looked up anew at each call instead of being kept, so a caller sees the controller that is
// current at that moment. The result may be null and has to be tested before use.
Protocol* CurrentProtocol()
{
    AppState* app = AppState::Current();
    return app ? app->protocol.get() : nullptr;
}

// False when there is no controller, so F1 then opens the help while F2 and F4 do nothing.
bool IsGalvo()
{
    Protocol* protocol = CurrentProtocol();
    return protocol && protocol->IsGalvo();
}

// A shortcut acts only as its button would.
bool Usable(const QWidget* button)
{
    // Both tests take the parents into account: a button inside a hidden or disabled panel fails
    // as well, even if its own state was not changed.
    return button->isVisible() && button->isEnabled();
}
} // namespace

// ---- job options ---------------------------------------------------------------

int MainWindow::GetCutOrigin() const
{
    // The flag separates a stored mode of 0 from an entry without a number, since toInt() gives 0
    // for both. With no usable entry the mode is 2, the one for which on_cbCutSelected_clicked
    // keeps the selection origin switched off.
    bool ok = false;
    const int mode = ui->cbCutOrigin->currentData().toInt(&ok);
    return ok ? mode : 2;
}

void MainWindow::on_cbCutSelected_clicked()
{
    AppState* app = AppState::Current();
    const bool checked = ui->cbCutSelected->isChecked();
    Document* doc = app->document.get();
    if (doc)
        doc->optimizeSettings.SetCutSelected(checked);
    // The selection origin is on offer only while just the selection is cut and the cut origin
    // mode is not 2.
    if (checked && GetCutOrigin() != 2) {
        ui->cbSelectionOrigin->setEnabled(true);
    } else {
        // Besides being disabled, the option is cleared in the box and in the document.
        // setChecked() does not emit clicked, so on_cbSelectionOrigin_clicked does not run and the
        // document has to be set here.
        ui->cbSelectionOrigin->setEnabled(false);
        ui->cbSelectionOrigin->setChecked(false);
        if (doc)
            doc->optimizeSettings.SetUseSelectedOrigin(false);
    }
    const Preferences* prefs = app->preferences.get();
    // The project counts as changed only if the preferences have these options saved with it;
    // otherwise the document's settings change without an unsaved change being noted.
    if (doc && prefs && prefs->SaveSelectionPrefsToProject)
        MarkDocumentModified(false);
    SendLaserEvent(LaserEventId::Redraw);
}

void MainWindow::on_cbSelectionOrigin_clicked()
{
    AppState* app = AppState::Current();
    Document* doc = app->document.get();
    if (doc)
        doc->optimizeSettings.SetUseSelectedOrigin(ui->cbSelectionOrigin->isChecked());
    const Preferences* prefs = app->preferences.get();
    if (doc && prefs && prefs->SaveSelectionPrefsToProject)
        MarkDocumentModified(false);
    SendLaserEvent(LaserEventId::Redraw);
}

void MainWindow::on_JobOriginChanged(ALIGN_H hAlign, ALIGN_V vAlign)
{
    // Changes that arise while the window refreshes its controls or fills the origin list are not
    // the user's, and must neither reach the document nor mark it as modified.
    if (updatingControls || originComboFilling)
        return;
    AppState* app = AppState::Current();
    Document* doc = app->document.get();
    if (!doc)
        return;
    doc->optimizeSettings.SetAlignH(int(hAlign));
    doc->optimizeSettings.SetAlignV(int(vAlign));
    const Preferences* prefs = app->preferences.get();
    // The flag is set directly here, so the window title is brought up to date by the call at the
    // end.
    if (prefs && prefs->SaveJobOriginPrefsToProject)
        doc->modified = true;
    SendLaserEvent(LaserEventId::Redraw);
    UpdateWindowTitle(false);
}

void MainWindow::on_cbOptimize_clicked()
{
    const bool checked = ui->cbOptimize->isChecked();
    if (Preferences* prefs = CurrentPreferences())
        prefs->Optimize_OptimizeCuts = checked;
    // A button listed in pendingControls keeps the state it has; otherwise the settings can be
    // opened only while optimizing is on.
    if (!pendingControls.contains(ui->pbOptimizationSettings))
        ui->pbOptimizationSettings->setEnabled(checked);
}

void MainWindow::on_pbOptimizationSettings_clicked()
{
    OptimizationSettingsDialog2 dialog(this);
    dialog.exec();
}

// ---- rotary, cylinder correction and the red light ------------------------------------

void MainWindow::on_cbRotaryEnabled_stateChanged(int state)
{
    // Ends the nested call that setChecked() causes further down, before anything is sent.
    if (settingRotaryBox)
        return;
    AppState* app = AppState::Current();
    bool mirrorRotary = false;
    // Without a device profile the value stays false, and the output is not mirrored for the
    // rotary.
    if (app->deviceProfile)
        app->deviceProfile->GetBool(QStringLiteral("mirrorRotaryOutput"), mirrorRotary);
    bool wanted = state != 0;
    if (Protocol* protocol = app->protocol.get()) {
        const bool ok = protocol->SetRotaryEnabled(wanted);
        OnProtocolMessage(ok ? tr("Rotary setting update successful") : tr("Rotary setting update failed"), 0);
        // After a refusal the rest of the method works with the opposite state. Ticking the box
        // makes wanted true; if the controller refuses, it becomes false, so the tick goes, no
        // other mode is switched off and the output is not mirrored. Without a controller the
        // user's choice stands.
        if (!ok)
            wanted = !wanted;
    }
    // Setting the box from here must not ask the controller again: a refusal
    // would otherwise send a second, unrequested command.
    settingRotaryBox = true;
    ui->cbRotaryEnabled->setChecked(wanted);
    settingRotaryBox = false;
    // The number tells which mode is being switched on: 0 for the rotary, 1 for the alignment to
    // targets, 2 for cylinder correction. Switching a mode off has no conflict to clear.
    if (wanted)
        DisableConflictingModes(0);
    // Runs when switching off too, so that mirroring set for the rotary does not outlast it.
    SetMirrorOutput(wanted && mirrorRotary);
    UpdateEnabledModes();
}

void MainWindow::on_cbCylCorEnabled_stateChanged(int)
{
    Protocol* protocol = CurrentProtocol();
    if (!protocol)
        return;
    const bool on = ui->cbCylCorEnabled->isChecked();
    protocol->SetCylinderCorrectionOn(on);
    if (on)
        DisableConflictingModes(2);
    // Needed after both switching on and switching off, as either can change which modes are
    // available.
    UpdateEnabledModes();
}

void MainWindow::EnableRedLight_StateChanged(int newState)
{
    Protocol* protocol = CurrentProtocol();
    if (!protocol)
        return;
    const bool on = newState != 0;
    if (protocol->SetRedPointer(on))
        return;
    // A refusal leaves the light as it was: the box says so, without asking
    // the controller again.
    OnProtocolMessage(on ? tr("The red light could not be switched on") : tr("The red light could not be switched off"), 0);
    // The blocker holds until the method returns, so setChecked() emits no stateChanged that would
    // lead back in here. If switching on was refused, the box goes back to unchecked, and the
    // other way round.
    const QSignalBlocker quiet(redLightBox);
    redLightBox->setChecked(!on);
}

void MainWindow::on_actionCapture_Camera_Image_triggered()
{
    if (cameraDock)
        cameraDock->UpdateOverlay();
}

// DisableConflictingModes and UpdateEnabledModes: mainwindow_devicemodes.cpp.

// ---- function keys and machine shortcuts -----------------------------------------------

void MainWindow::f1_action_triggered()
{
    // On a marking machine F1 frames live, after the same checks as Frame.
    if (IsGalvo())
        on_pbFrame_clicked();
    else
        help_action_triggered();
}

void MainWindow::f2_action_triggered()
{
    if (IsGalvo())
        on_pbStart_clicked();
}

// On a marking machine F1 is taken by framing, so the help moves to this key; on other machines
// the key does nothing.
void MainWindow::f4_action_triggered()
{
    if (IsGalvo())
        help_action_triggered();
}

void MainWindow::on_actionStartLaser_triggered()
{
    if (ui->pbStart->isVisible())
        on_pbStart_clicked();
}

void MainWindow::on_actionSend_to_Laser_triggered()
{
    if (Usable(ui->pbSendFile))
        on_pbSendFile_clicked();
}

void MainWindow::on_actionHome_Laser_triggered()
{
    Protocol* protocol = CurrentProtocol();
    // Homing is left out for marking machines, and nothing happens without a controller.
    if (protocol && !protocol->IsGalvo())
        machineControl->HomeXY_clicked();
}

void MainWindow::on_pbHome_clicked() { machineControl->HomeXY_clicked(); }

void MainWindow::on_pbHomeAlternate_clicked() { machineControl->HomeXY_clicked(); }

void MainWindow::on_pbGotoUserOrigin_clicked() { machineControl->GoToUserOrigin(); }

void MainWindow::on_actionGo_to_User_Origin_triggered()
{
    if (Usable(ui->pbGotoUserOrigin))
        machineControl->GoToUserOrigin();
}

namespace {

// Why the jog keys move nothing: no machine is there to move. Empty when
// one is.
QString JogRefusal()
{
    Protocol* protocol = AppState::Current()->protocol.get();
    if (protocol && protocol->IsConnected())
        return QString();
    // A free function has no tr(), so the context is named by hand; the text is then looked up
    // among those of MainWindow.
    return QCoreApplication::translate("MainWindow", "No machine is connected: nothing to jog");
}

} // namespace

// The arguments give the direction only, with -1, 0 or 1 per axis: left is (-1, 0) and up is (0,
// 1). How far one step goes is left to machineControl. An empty refusal means go; any other text
// is shown instead of moving.
void MainWindow::JogLaserStep(int dx, int dy)
{
    const QString why = JogRefusal();
    if (why.isEmpty())
        machineControl->JogStep(dx, dy);
    else
        ShowStatusText(why);
}

void MainWindow::on_actionJog_Laser_Left_triggered() { JogLaserStep(-1, 0); }

void MainWindow::on_actionJog_Laser_Right_triggered() { JogLaserStep(1, 0); }

void MainWindow::on_actionJog_Laser_Down_triggered() { JogLaserStep(0, -1); }

void MainWindow::on_actionJog_Laser_Up_triggered() { JogLaserStep(0, 1); }

// ---- devices ---------------------------------------------------------------------------------

void MainWindow::on_cbDeviceList_customContextMenuRequested(const QPoint&)
{
    Preferences* prefs = CurrentPreferences();
    // The current entry becomes the default, whatever the position of the click, which is ignored.
    // If it is the default already, nothing is written and no message appears.
    const int index = ui->cbDeviceList->currentIndex();
    if (!prefs || index == prefs->DefaultDevice)
        return;
    prefs->DefaultDevice = index;
    ShowStatusText(tr("Default device changed"));
}

void MainWindow::on_actionGet_Controller_Info_triggered()
{
    Protocol* protocol = CurrentProtocol();
    // Controllers that have no such information are passed over silently; only a failed reading
    // gets an error message.
    if (!protocol || !protocol->HasControllerInfo())
        return;
    QString text;
    if (!protocol->GetControllerInfo(text)) {
        MessageBoxCritical(tr("Controller Status Info"),
                           tr("There was an error reading the status information from the controller."));
        return;
    }
    // What the controller sent is shown as it is, never as markup; it is
    // information, not an error.
    MessageBoxInformation(tr("Controller Status Info"), Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
}

// ---- print-and-cut targets ------------------------------------------------------------------

void MainWindow::on_actionSet_First_Target_Position_triggered()
{
    QAction* action = ui->actionSet_First_Target_Position;
    PrintAndCutTargets& targets = PncTargets();
    // The action toggled itself before this runs; its check follows the
    // target in every branch.
    if (selectionList.Count() > 1) {
        // The refusal leaves an earlier target alone, so the check goes back to whether that
        // target is valid.
        action->setChecked(targets.First().valid);
        MessageBoxWarning(tr("Print and Cut"),
                          tr("Must only have one shape selected. Please group multiple shapes to use as a target"));
        return;
    }
    if (selectionList.IsEmpty()) {
        action->setChecked(targets.First().valid);
        return;
    }
    AppState* app = AppState::Current();
    // The target pairs the selected shape with the laser's position, which has to be asked of the
    // controller; this is why the call can fail. Success decides the action's check.
    const bool valid = targets.SetFirstTarget(selectionList.At(0), app->protocol.get(), app->deviceProfile);
    action->setChecked(valid);
    if (!valid)
        MessageBoxCritical(tr("Communication failed"), tr("Unable to query the current position of the laser"));
    // Also runs after a failure, so that the alignment and the available modes match what the
    // targets now hold.
    UpdatePrintAndCutAlignment();
    UpdateEnabledModes();
}

void MainWindow::on_actionAlign_Output_to_Targets_triggered(bool)
{
    PrintAndCutTargets& targets = PncTargets();
    if (!targets.BothValid()) {
        // Without two targets there is nothing to align to: the check the
        // action gave itself goes again.
        ui->actionAlign_Output_to_Targets->setChecked(false);
        ShowStatusText(tr("Set both print-and-cut targets first"));
        return;
    }
    // Conflicting modes go first, before the alignment flags and checks are set.
    DisableConflictingModes(1);
    // Of the two kinds of alignment one at most is on, so both flags and both checks are set
    // together. setChecked() does not emit triggered, so the other alignment command does not run
    // from here.
    targets.alignWithScaling = true;
    targets.alignWithoutScaling = false;
    ui->actionAlign_Output_to_Targets->setChecked(true);
    ui->actionAlign_Output_to_Targets_no_scaling->setChecked(false);
    UpdatePrintAndCutAlignment();
    UpdateEnabledModes();
}

void MainWindow::on_actionAlign_Output_to_Targets_no_scaling_triggered(bool)
{
    PrintAndCutTargets& targets = PncTargets();
    if (!targets.BothValid()) {
        ui->actionAlign_Output_to_Targets_no_scaling->setChecked(false);
        ShowStatusText(tr("Set both print-and-cut targets first"));
        return;
    }
    DisableConflictingModes(1);
    // Mirror image of the command with scaling: the same pair of flags and checks, with the values
    // exchanged. Changing one pair without the other would let both kinds be on at once.
    targets.alignWithoutScaling = true;
    targets.alignWithScaling = false;
    ui->actionAlign_Output_to_Targets_no_scaling->setChecked(true);
    ui->actionAlign_Output_to_Targets->setChecked(false);
    UpdatePrintAndCutAlignment();
    UpdateEnabledModes();
}
