// The head-mounted camera's alignment as the main window opens it, and the
// height boxes its target page changes.
#include "app/mainwindow.h"

#include "camera/cameracontrolwidget.h"
#include "camera/headcameraalignmentwizard.h"
#include "devicecore/deviceprofile.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "machine/core_machinecontrol.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"

#include <cmath>

// Converts the stored support and material heights with distanceFactor and shows them. A missing
// preferences object or document shows as 0.
void MainWindow::RefreshHeightBoxes()
{
    const DisplayUnits& units = CurrentDisplayUnits();
    const Preferences* prefs = CurrentPreferences();
    const Document* doc = AppState::Current()->document.get();
    // The boxes show what is stored; they do not write it back.
    const bool wasUpdating = updatingControls;
    // setValue emits valueChanged before it returns, so the flag has to be up before either box is
    // touched. Its earlier value is put back at the end rather than false, so a call made during
    // another update does not lower the flag too soon.
    updatingControls = true;
    const double support = prefs ? double(units.distanceFactor * prefs->SupportHeight) : 0.0;
    // Compared in display units: a difference of 0.0001 or less leaves the box alone, so rounding
    // alone sets off no change signal.
    if (std::fabs(ui->sbSupportHeight->value() - support) > 0.0001)
        ui->sbSupportHeight->setValue(support);
    const double material = doc ? double(units.distanceFactor * doc->materialHeight) : 0.0;
    if (std::fabs(ui->sbMaterialHeight->value() - material) > 0.0001)
        ui->sbMaterialHeight->setValue(material);
    updatingControls = wasUpdating;
}

// Each hook captures this window, so the hooks must not be called after it is gone. The wizard
// made in RunHeadCameraAlignment lives on the stack there and ends well before that.
HeadCameraWizardHooks MainWindow::HeadCameraHooks()
{
    HeadCameraWizardHooks hooks;
    hooks.outputShapeList = [this](QList<Shape*>& shapes, const Rect2& bounds, int mode, QWidget* parent) {
        OutputShapeList(shapes, bounds, mode, nullptr, parent);
    };
    hooks.frameBounds = [this](const Rect2& bounds) { FrameBounds(bounds, bounds, 0, 0, false); };
    hooks.refreshHeightBoxes = [this] { RefreshHeightBoxes(); };
    hooks.setCutSelectedChecked = [this](bool checked) { return SetCutSelectedChecked(checked); };
    hooks.setOptimizeChecked = [this](bool checked) { return SetOptimizeChecked(checked); };
    // Checked at each call, not when the hook is made, because machineControl may be absent; the
    // jog is then dropped silently.
    hooks.jogBy = [this](float dx, float dy, float speed) {
        if (machineControl)
            machineControl->JogBy(dx, dy, speed);
    };
    return hooks;
}

int MainWindow::RunHeadCameraAlignment()
{
    AppState* app = AppState::Current();
    DeviceProfile* device = app ? static_cast<DeviceProfile*>(app->deviceProfile) : nullptr;
    if (!device)
        return QDialog::Rejected;
    // The wizard borrows the camera from the panel and gives it back.
    if (cameraDock)
        cameraDock->CloseCamera();
    int result = QDialog::Rejected;
    {
        // The inner block destroys the wizard before the dock opens the camera again, so the two
        // do not hold it at the same time.
        HeadCameraAlignmentWizard wizard(this, HeadCameraHooks());
        wizard.SetDeviceProfile(device);
        result = RunModalDialog(&wizard);
    }
    // Runs whatever the result was, so the panel also has its camera back after a cancelled
    // alignment.
    if (cameraDock) {
        cameraDock->OpenSelectedCamera();
        cameraDock->LoadCameraSettings();
    }
    return result;
}
