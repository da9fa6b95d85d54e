// The camera lens calibration action: the lens wizard, and the camera
// alignment after it when the user asks for it.
#include "app/mainwindow.h"

#include "camera/cameracontrolwidget.h"
#include "camera/lenscalibrationwizard.h"
#include "controller/protocol.h"
#include "foundation/appstate.h"

void MainWindow::on_actionCalibrate_Camera_triggered()
{
    AppState* app = AppState::Current();
    QString chosen;
    bool align = false;
    {
        LensCalibrationWizard wizard(this);
        wizard.rememberedCameraId = cameraDock ? cameraDock->GetSelectedCameraId() : QString();
        wizard.profile = app ? static_cast<DeviceProfile*>(app->deviceProfile) : nullptr;
        wizard.protocol = app ? app->protocol.get() : nullptr;
        wizard.SetAlignAvailable(bool(runCameraAlignment));
        if (cameraDock)
            cameraDock->CloseCamera();
        // The Tarnix machines carry the camera on the head: it goes to where
        // the pattern is held, without waiting for the move.
        if (wizard.protocol && (wizard.protocol->GetName() == QLatin1String("Tarnix 2 / Core")
                                || wizard.protocol->GetName() == QLatin1String("Tarnix Pro")))
            wizard.protocol->SendRawCommand(QByteArrayLiteral("G0 X500 Y100 Z50 F3000"), false);
        if (lensWizardRunner)
            lensWizardRunner(wizard);
        else
            wizard.exec();
        chosen = wizard.chosenCameraId;
        align = wizard.alignRequested;
    }
    if (cameraDock)
        cameraDock->OpenSelectedCamera();
    if (align && runCameraAlignment)
        runCameraAlignment(chosen);
}
