// The camera alignment and camera chooser actions of the main window.
#include "app/mainwindow.h"

#include "camera/cameraalignmentwizard.h"
#include "camera/camerachooser.h"
#include "camera/cameracontrolwidget.h"
#include "camera/cameratypechooser.h"
#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "machine/core_machinecontrol.h"
#include "ui_mainwindow.h"

// Connects the camera tools to the window. The alignment wizard drives the project, the job
// buttons and the head only through a set of hooks, so it runs the same slots as a user's click.
// The alignment action first settles how the camera is mounted, then starts the overhead wizard or
// the head camera alignment.
AlignmentJobHooks MainWindow::CameraAlignmentHooks()
{
    AlignmentJobHooks hooks;
    hooks.closeProject = [this]() { return CloseProject(); };
    hooks.newProject = [this]() { NewDocument(); };
    hooks.selectCutOrigin = [this](int mode, bool check) { SelectCutOrigin(mode, check); };
    hooks.cutOrigin = [this]() { return GetCutOrigin(); };
    hooks.frame = [this]() { on_pbFrame_clicked(); };
    hooks.start = [this]() { on_pbStart_clicked(); };
    hooks.stop = [this]() { on_pbStop_clicked(); };
    hooks.setCutSelectedChecked = [this](bool checked) { return SetCutSelectedChecked(checked); };
    hooks.setOptimizeChecked = [this](bool checked) { return SetOptimizeChecked(checked); };
    hooks.supportHeight = [this]() { return ui->sbSupportHeight->value(); };
    hooks.setSupportHeight = [this](double shown) { ui->sbSupportHeight->setValue(shown); };
    // Without a machine control this reports false, whereas a jog is silently dropped. The point
    // is passed by reference, so the move may change it.
    hooks.moveTo = [this](QPointF& point) { return machineControl && machineControl->MoveTo(point); };
    hooks.jogBy = [this](float dx, float dy, float speed) {
        if (machineControl)
            machineControl->JogBy(dx, dy, speed);
    };
    return hooks;
}

// The dock gives up its camera before the wizard starts and opens the selected one again
// afterwards, whatever the wizard's outcome. The wizard shows its dialogs through RunModalDialog,
// like the window's other dialogs.
void MainWindow::RunCameraAlignmentWizard(const QString& cameraId)
{
    if (cameraDock)
        cameraDock->CloseCamera();
    CameraAlignmentWizard::Run(this, cameraId, CameraAlignmentHooks(),
                               [this](QDialog* dialog) { return RunModalDialog(dialog); });
    if (cameraDock)
        cameraDock->OpenSelectedCamera();
}

void MainWindow::on_actionCalibrate_Camera_Alignment_triggered()
{
    const QString cameraId = cameraDock ? cameraDock->GetSelectedCameraId() : QString();
    AppState* app = AppState::Current();
    Protocol* protocol = app ? app->protocol.get() : nullptr;
    CameraTypeChooser chooser(this);
    // This default stands for a galvo device, which skips the question. Without a protocol the
    // device is unknown, so the user is asked.
    int choice = CameraTypeChooser::Overhead;
    if (!protocol || !protocol->IsGalvo()) {
        if (RunModalDialog(&chooser) != QDialog::Accepted)
            return;
        choice = chooser.MountingChoice();
    }
    if (choice == CameraTypeChooser::Overhead)
        RunCameraAlignmentWizard(cameraId);
    else if (choice == CameraTypeChooser::HeadMounted)
        RunHeadCameraAlignment();
}

void MainWindow::on_actionCamera_Chooser_triggered()
{
    AppState* app = AppState::Current();
    CameraChooser chooser(this);
    chooser.SetDeviceProfile(app ? static_cast<DeviceProfile*>(app->deviceProfile) : nullptr);
    RunModalDialog(&chooser);
}
