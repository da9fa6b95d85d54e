// The overlay half of the camera panel: the capture request, the delivered
// picture, the overhead overlay and the user's adjustments.
#include "camera/cameracontrolwidget.h"

#include "camera/cameracap.h"
#include "camera/cameradockhost.h"
#include "camera/overheadoverlay.h"
#include "devicecore/deviceprofile.h"
#include "document/bitmapshape.h"
#include "foundation/appstate.h"
#include "foundation/preferencevalues.h"
#include "ui_cameracontrolwidget.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

void CameraControlWidget::on_pbUpdateOverlay_clicked() { UpdateOverlay(); }

// A trace needs a fresh picture first: the flag set here lets UpdateOverlay go on without a
// projection and makes BuildOverheadOverlay start the trace once the new overlay is in place.
void CameraControlWidget::on_pbTrace_clicked()
{
    if (!host || !host->CanTraceBitmap())
        return;
    traceAfterCapture = true;
    UpdateOverlay();
}

void CameraControlWidget::UpdateOverlay()
{
    if (isHeadCamera) {
        CaptureHeadCameraOverlay();
        return;
    }
    // Without a projection only a trace request may go on; a plain overlay update stops here with
    // the hint.
    if (!calibration.hasInversePerspective && !traceAfterCapture) {
        ui->lblStatus->setText(tr("Use the 'Camera Alignment Wizard' to compute the projection first"));
        return;
    }
    ui->lblStatus->clear();
    CameraCap* cap = AppState::Current() ? AppState::Current()->cameraCap.get() : nullptr;
    if (cap && cap->Capture(false))
        capturePending = true;
    if (host)
        host->SelectCutOrigin(2, false);
}

void CameraControlWidget::processCapturedImage(int requestId, QImage img)
{
    // An undecodable or empty picture changes nothing.
    if (img.isNull() || img.width() < 1 || img.height() < 1) {
        qDebug().noquote() << "Capture error: the camera delivered an empty picture";
        capturePending = false;
        return;
    }
    // A request id seen before is not processed again, so a picture delivered twice builds one
    // overlay; the pending flag is cleared either way.
    if (requestId != lastImageId) {
        lastImageId = requestId;
        AppState* app = AppState::Current();
        const PreferenceValues* prefs = app ? app->preferences.Values() : nullptr;
        const bool colour = (prefs && prefs->ColorCameraView) || isHeadCamera;
        const bool rotate = prefs && prefs->CameraRotate90;
        calibration.UndistortImage(img, correctedFrame, colour, rotate);
        // A quarter turn swaps the sides: with CameraRotate90 a 1920 x 1080 picture is passed on
        // as 1080 x 1920.
        capturedSize = rotate ? img.size().transposed() : img.size();
        if (!isHeadCamera)
            BuildOverheadOverlay(capturedSize);
    }
    capturePending = false;
}

void CameraControlWidget::imageSaved(int, QString filename)
{
    // The overlay is built from the image processCapturedImage receives, so the saved file is
    // deleted as soon as it is reported. An empty name, or one that is not a file, is skipped.
    if (!filename.isEmpty() && QFileInfo(filename).isFile())
        QFile::remove(filename);
    capturePending = false;
}

void CameraControlWidget::DisplayCaptureError(QString errorString)
{
    qDebug().noquote() << "Capture error:" << errorString;
    capturePending = false;
}

void CameraControlWidget::BuildOverheadOverlay(QSize size)
{
    AppState* app = AppState::Current();
    DeviceProfile* device = app ? static_cast<DeviceProfile*>(app->deviceProfile) : nullptr;
    if (!device)
        return;
    const PreferenceValues* prefs = app->preferences.Values();
    OverheadOverlay::Params params;
    params.workWidth = device->Width;
    params.workHeight = device->Height;
    params.mirrorX = device->MirrorX;
    params.mirrorY = device->MirrorY;
    params.darkBackground = prefs && prefs->DarkBackground;
    const bool colour = prefs && prefs->ColorCameraView;
    OverheadOverlay::Result r =
        OverheadOverlay::Build(correctedFrame, cv::Size(size.width(), size.height()), calibration, params);
    if (!r.ok) {
        // The overlay already shown stays.
        ui->lblStatus->setText(r.error);
        qDebug().noquote() << "Camera overlay not built:" << r.error;
        // Dropping the request here keeps a later plain update from starting a trace nobody asked
        // for.
        traceAfterCapture = false;
        return;
    }
    overlayFlip = Matrix2x3();
    // The base position is half the work area plus the builder's offset: 400 x 300 with dx 5 and
    // dy -2 gives (205, 148). The user's shift and scale are kept out of it.
    overlayBase = Matrix2x3::FromTranslation(
        Point2(float(params.workWidth / 2.0 + r.dx), float(params.workHeight / 2.0 + r.dy)));
    if (!host)
        return;

    BitmapShape* shape = host->CameraOverlayShape();
    // Owns a newly made shape until the host takes it, so the early return below frees it. It
    // stays null when the canvas already has an overlay, which is then reused.
    std::unique_ptr<BitmapShape> fresh;
    if (!shape) {
        fresh = std::make_unique<BitmapShape>();
        shape = fresh.get();
    }
    shape->SetKeepOwnImage(true, true);
    // The size comes from the new picture, not the previous one's.
    shape->halfWidth = 0.0f;
    shape->halfHeight = 0.0f;
    if (!shape->SetImage(std::move(r.image), true, colour, false)) {
        ui->lblStatus->setText(tr("The camera picture could not be shown"));
        traceAfterCapture = false;
        return;
    }
    shape->SetTransform(overlayBase);
    // This must come before ApplyOverlayAdjustments, which looks the shape up through the host and
    // does nothing when there is none.
    if (fresh)
        host->SetCameraOverlay(std::move(fresh));
    ApplyOverlayAdjustments();
    if (!ui->cbShowBackground->isChecked())
        ui->cbShowBackground->setChecked(true);
    host->RepaintCanvas();

    if (traceAfterCapture) {
        // Cleared before the trace dialog opens, so a picture arriving meanwhile cannot start a
        // second trace.
        traceAfterCapture = false;
        if (BitmapShape* overlay = host->CameraOverlayShape(); overlay && host->CanTraceBitmap())
            host->TraceBitmapShape(overlay);
    }
}

void CameraControlWidget::ApplyOverlayAdjustments()
{
    BitmapShape* shape = host ? host->CameraOverlayShape() : nullptr;
    if (!shape)
        return;
    // The width and height boxes hold percentages: 2 gives a factor of 1.02, -1 gives 0.99. The
    // transform is rebuilt from the stored flip and base each time, so repeated changes do not add
    // up, and with no flip and all boxes at zero the result is overlayBase itself.
    Matrix2x3 a;
    a.ScaleXY(float(1.0 + ui->sbWidth->value() * 0.01), float(1.0 + ui->sbHeight->value() * 0.01));
    a.Translate(Point2(float(ui->sbXShift->value()), float(ui->sbYShift->value())));
    shape->SetTransform(overlayFlip.Multiply(a).Multiply(overlayBase));
    host->RepaintCanvas();
}

void CameraControlWidget::on_sbWidth_valueChanged(double) { ApplyOverlayAdjustments(); }
void CameraControlWidget::on_sbHeight_valueChanged(double) { ApplyOverlayAdjustments(); }
void CameraControlWidget::on_sbXShift_valueChanged(double) { ApplyOverlayAdjustments(); }
void CameraControlWidget::on_sbYShift_valueChanged(double) { ApplyOverlayAdjustments(); }

void CameraControlWidget::on_cbShowBackground_stateChanged(int state)
{
    if (!host)
        return;
    // Hiding only sets the opacity to 0; the shape stays on the canvas and can be shown again
    // without a new capture.
    host->SetCameraOverlayOpacity(state != 0 ? (ui->cbFade->isChecked() ? 0.5f : 1.0f) : 0.0f);
}

void CameraControlWidget::on_cbFade_stateChanged(int state)
{
    // Changing the fade in either direction also shows a hidden overlay, so that the change can be
    // seen.
    if (!ui->cbShowBackground->isChecked())
        ui->cbShowBackground->setChecked(true);
    if (host)
        host->SetCameraOverlayOpacity(state != 0 ? 0.5f : 1.0f);
}
