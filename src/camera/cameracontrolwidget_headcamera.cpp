// The head-mounted camera half of the camera panel: the head is driven over
// a grid of positions, one still is taken at each and the corrected stills
// are joined into a mosaic that lies under the design.
#include "camera/cameracontrolwidget.h"

#include "camera/cameracap.h"
#include "camera/cameracapimage.h"
#include "camera/cameradockhost.h"
#include "camera/headcameracapture.h"
#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "document/bitmapshape.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/preferencevalues.h"
#include "foundation/selectionservice.h"
#include "gcode/protocol_tarnixcard.h"
#include "ui_cameracontrolwidget.h"

#include <QDebug>
#include <QProgressDialog>
#include <QTimer>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Takes a grid of stills with the camera on the head and joins them into one picture under the
// design. CaptureHeadCameraOverlay plans the positions, stores the run in headRun and starts a
// timer; each tick then advances a two-stage cycle, waiting for the head to arrive and then for
// the picture. A received still is corrected, added to the mosaic and shown while the head is
// already travelling on. The picture itself comes in through correctedFrame, capturedSize and
// capturePending, which are members of the panel and not of the run. Every way a started run ends
// here goes through FinishHeadCapture, which destroys it.
const char* const kHcTarnix2 = "Tarnix 2 / Core";
const char* const kHcTarnixPro = "Tarnix Pro";

// The head counts as arrived within this distance of the target on each axis.
constexpr float kHcArrivalMm = 0.25f;

// A tile whose shape differs from the calibrated picture's by more than this
// would be stretched into the tile rectangle: it is left out.
constexpr double kHcAspectTolerance = 0.01;

} // namespace

bool CameraControlWidget::HeadCaptureRunning() const { return headRun != nullptr; }

// The pointer leads into headRun and dangles once the run finishes, so callers must fetch it anew
// instead of keeping it.
const HeadCameraMosaic* CameraControlWidget::HeadMosaic() const { return headRun ? &headRun->mosaic : nullptr; }

// Drives Z to material height plus support height plus focus offset: 3 mm of material on a 2 mm
// support with an offset of -1.5 gives 3.5. Nothing moves when Z is disabled or only relative
// moves are possible, because the sum is a height and not a distance.
void CameraControlWidget::MoveToFocusHeight()
{
    Protocol* protocol = CurrentProtocol();
    DeviceProfile* device = Device();
    if (!protocol || !device || !protocol->SupportsZAxis())
        return;
    bool enableZ = false;
    bool relativeZOnly = false;
    device->GetBool(QStringLiteral("EnableZ"), enableZ);
    device->GetBool(QStringLiteral("RelativeZOnly"), relativeZOnly);
    if (!enableZ || relativeZOnly)
        return;
    // The Tarnix machines keep their focus offset on their card; every
    // other machine has it in the device settings.
    float focus = 0.0f;
    const QString name = protocol->GetName();
    auto* card = dynamic_cast<Protocol_TarnixCard*>(protocol);
    if (!card || (name != QLatin1String(kHcTarnix2) && name != QLatin1String(kHcTarnixPro))
        || !card->ReadFocusCalibration(focus)) {
        // Reset because a card read that failed may have left something in it.
        focus = 0.0f;
        device->GetFloat(QStringLiteral("CalibrationZOffset"), focus);
    }
    AppState* app = AppState::Current();
    const float material = app && app->document ? app->document->materialHeight : 0.0f;
    const PreferenceValues* prefs = app ? app->preferences.Values() : nullptr;
    const float support = prefs ? prefs->SupportHeight : 0.0f;
    const float z = material + support + focus;
    if (!std::isfinite(z))
        return;
    protocol->JogZ(z, 3.0f, 0.0f, true);
}

void CameraControlWidget::CaptureHeadCameraOverlay()
{
    if (headRun)
        return;
    DeviceProfile* device = Device();
    AppState* app = AppState::Current();
    if (!device || !app)
        return;
    if (host)
        host->SetCameraOverlay(nullptr);

    // Without a selection the whole bed is captured; with one, only its bounds.
    Rect2 captureRect(0, 0, device->Width, device->Height);
    if (app->selection && !app->selection->GetSelectionList().IsEmpty())
        captureRect = app->selection->GetSelectionList().GetBounds();

    MoveToFocusHeight();

    auto run = std::make_unique<HeadCameraCapture>();
    HeadCameraMosaic& mosaic = run->mosaic;
    mosaic.cameraOffsetX = cameraOffsetX;
    mosaic.cameraOffsetY = cameraOffsetY;
    mosaic.scaleX = mosaic.scaleY = cameraScale;
    mosaic.SetCameraResolution(cameraResolutionX, cameraResolutionY);
    mosaic.SetWorkArea(app->workArea.altWidth, app->workArea.altHeight);
    mosaic.SetMirror(device->MirrorX, device->MirrorY);
    // Written as a negated comparison so that NaN is refused along with zero and negative scales.
    if (!(cameraScale > 0) || !std::isfinite(cameraScale)) {
        ui->lblStatus->setText(tr("Use the head camera alignment wizard to measure the camera first"));
        return;
    }
    // Planning comes after the offsets, scale, resolution, work area and mirroring have been set
    // on the mosaic, since the grid is laid out from them.
    mosaic.Plan(captureRect, 16.0f);
    run->positions = mosaic.Positions();
    if (run->positions.isEmpty() || mosaic.image.isNull()) {
        ui->lblStatus->setText(tr("Nothing to capture"));
        return;
    }
    // Positions are clamped to the work area; the head then stands there.
    for (HeadCameraMosaic::Position& p : run->positions) {
        // The inner max keeps the upper bound from falling below the lower one, for which
        // std::clamp is undefined. With a width of 300, an x of 312 becomes 300. The clamped
        // values are also the ones AddHeadTile places the tile by, so the picture lands where the
        // head really stood.
        p.x = std::clamp(p.x, 0.0f, std::max(0.0f, device->Width));
        p.y = std::clamp(p.y, 0.0f, std::max(0.0f, device->Height));
    }
    ui->lblStatus->clear();

    const int n = run->positions.size();
    auto* dialog = new QProgressDialog(tr("Capturing overlay..."), tr("Cancel"), 0, 4 * n,
                                       host ? host->DialogParent() : nullptr);
    dialog->setMinimumWidth(300);
    dialog->setMinimumDuration(200);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The dialog must neither reset nor close itself on reaching its maximum; FinishHeadCapture
    // disposes of it.
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    dialog->setValue(0);
    run->dialog = dialog;

    // Handed over only after all checks have passed, so an early return above never leaves a run
    // marked as running. SendHeadTo needs it in place.
    headRun = std::move(run);
    if (!headTick) {
        headTick = new QTimer(this);
        headTick->setInterval(HeadCameraCapture::kPollMs);
        connect(headTick, &QTimer::timeout, this, &CameraControlWidget::HeadCaptureTick);
    }
    SendHeadTo(0);
    headRun->stage = HeadCameraCapture::Stage::Arriving;
    headRun->timer.start();
    headTick->start();
}

// A move that is not sent is only logged. The head then fails to arrive, and the wait limit in
// HeadCaptureStep ends the run.
void CameraControlWidget::SendHeadTo(int index)
{
    if (!headRun || index >= headRun->positions.size())
        return;
    const HeadCameraMosaic::Position& p = headRun->positions.at(index);
    if (!host || !host->MoveHeadTo(p.x, p.y))
        qDebug().noquote() << "Head camera: the move to" << p.x << p.y << "was not sent";
}

void CameraControlWidget::HeadCaptureTick()
{
    // A modal progress dialog lets events through while it is updated; a
    // tick that comes in then waits for the next one.
    if (!headRun || inHeadTick)
        return;
    inHeadTick = true;
    HeadCaptureStep();
    inHeadTick = false;
}

// Advances the run by at most one position per tick. The dialog counts four steps per position:
// for i = 2 the values are 8 on the way, 9 on arrival, 10 once the still is requested and 11 after
// the tile. FinishHeadCapture destroys the object that run refers to, so each call to it must be
// followed by a return without touching run again.
void CameraControlWidget::HeadCaptureStep()
{
    HeadCameraCapture& run = *headRun;
    const int i = run.index;
    const int v = 4 * i + 2;
    const HeadCameraMosaic::Position target = run.positions.at(i);
    if (run.dialog && run.dialog->wasCanceled()) {
        FinishHeadCapture(QStringLiteral("cancelled"));
        return;
    }
    Protocol* protocol = CurrentProtocol();

    if (run.stage == HeadCameraCapture::Stage::Arriving) {
        if (run.dialog)
            run.dialog->setValue(v - 2);
        if (!protocol || !protocol->IsOnline()) {
            FinishHeadCapture(QStringLiteral("the machine is offline"));
            return;
        }
        float x = 0, y = 0;
        // Both axes must be strictly within the tolerance and no job may be running: for a target
        // of 100, a reading of 100.2 has arrived and 100.25 has not.
        const bool arrived = !protocol->IsJobRunning() && protocol->QueryPositionXY(x, y)
            && std::fabs(x - target.x) < kHcArrivalMm && std::fabs(y - target.y) < kHcArrivalMm;
        if (!arrived) {
            if (run.timer.elapsed() >= HeadCameraCapture::kWaitLimitMs)
                FinishHeadCapture(QStringLiteral("the head did not reach %1, %2").arg(target.x).arg(target.y));
            return;
        }
        if (run.dialog)
            run.dialog->setValue(v - 1);
        CameraCap* cap = Cap();
        if (!cap || !cap->IsActive()) {
            FinishHeadCapture(QStringLiteral("the camera is not delivering"));
            return;
        }
        // The picture gets a wait limit of its own, not what the journey left over.
        run.timer.restart();
        // The previous still is dropped, so that it cannot be added again as this position's tile.
        correctedFrame.release();
        capturedSize = QSize();
        // Must be set before the request: a camera that answers inside Capture clears it there,
        // and setting it afterwards would wait for a picture that has already come.
        capturePending = true;
        const bool accepted = cap->Capture(false);
        // A camera that hands its picture over inside the request has
        // answered it, whatever the request returned.
        const bool answered = !capturePending;
        // The run may have ended during the request; the reference run would then be dangling.
        if (!headRun)
            return;
        if (!accepted && !answered) {
            capturePending = false;
            qDebug().noquote() << "Head camera: the still at" << target.x << target.y << "was refused";
            NextHeadPosition(false);
            return;
        }
        if (run.dialog)
            run.dialog->setValue(v);
        run.stage = HeadCameraCapture::Stage::Imaging;
        // With the picture already here, control falls through and the tile is handled in this
        // same tick.
        if (!answered)
            return;
    }

    // Imaging.
    if (capturePending) {
        // A missing picture costs only its tile and the run goes on, whereas a head that does not
        // arrive ends the run.
        if (run.timer.elapsed() >= HeadCameraCapture::kWaitLimitMs) {
            capturePending = false;
            qDebug().noquote() << "Head camera: no picture at" << target.x << target.y << "within 10 s";
            NextHeadPosition(false);
        }
        return;
    }
    NextHeadPosition(true);
}

// Closes the current position, with or without a tile, and either begins the next one or finishes
// the run. After the last position the run no longer exists when this returns.
void CameraControlWidget::NextHeadPosition(bool haveTile)
{
    HeadCameraCapture& run = *headRun;
    const int i = run.index;
    const HeadCameraMosaic::Position target = run.positions.at(i);
    const bool last = i + 1 >= run.positions.size();
    // The head sets off before the tile is worked on, so that the move and
    // the image work overlap.
    if (!last) {
        SendHeadTo(i + 1);
        if (AppState::DebugLogging)
            qDebug().noquote() << "Pos:" << target.x << target.y << "- took:" << run.timer.elapsed();
    }
    if (haveTile)
        AddHeadTile(target);
    if (run.dialog)
        run.dialog->setValue(4 * i + 3);
    // The canvas is handed the mosaic's own pixels, not a copy of them.
    ShowOverlayImage(run.mosaic.SharedImage(), run.mosaic.captureRect.Center(), true);
    if (last) {
        FinishHeadCapture(QString());
        return;
    }
    run.index = i + 1;
    run.stage = HeadCameraCapture::Stage::Arriving;
    // Restarted after the tile work, so the time that took does not count against the arrival
    // limit.
    run.timer.restart();
}

void CameraControlWidget::AddHeadTile(const HeadCameraMosaic::Position& at)
{
    HeadCameraCapture& run = *headRun;
    if (correctedFrame.empty() || correctedFrame.cols < 1 || correctedFrame.rows < 1) {
        qDebug().noquote() << "Head camera: an empty picture at" << at.x << at.y << "was left out";
        return;
    }
    const double aspect = double(correctedFrame.cols) / double(correctedFrame.rows);
    const double expected = double(run.mosaic.cameraResolutionX) / double(run.mosaic.cameraResolutionY);
    // Only the shape has to match, not the size: for a 640 x 480 calibration, 1280 x 960 passes,
    // while 1280 x 720 is off by a third and is left out. The negated form also refuses a NaN
    // ratio.
    if (!(std::fabs(aspect / expected - 1.0) <= kHcAspectTolerance)) {
        qDebug().noquote() << "Head camera: a picture of" << correctedFrame.cols << "x" << correctedFrame.rows
                           << "does not have the calibrated shape" << run.mosaic.cameraResolutionX << "x"
                           << run.mosaic.cameraResolutionY << "and was left out";
        return;
    }
    cv::Mat out;
    if (calibration.hasInversePerspective) {
        // The stored perspective is scaled to the size of the picture just taken, which can differ
        // from the one it was measured at.
        const cv::Mat h = calibration.ScaledInversePerspective(
            cv::Size(capturedSize.width(), capturedSize.height()));
        if (h.empty() || !cv::checkRange(h)) {
            qDebug().noquote() << "Head camera: the stored perspective cannot be used; the tile was left out";
            return;
        }
        // The result keeps the frame's size; areas the warp does not cover turn black.
        cv::warpPerspective(correctedFrame, out, h, correctedFrame.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                            cv::Scalar(0));
    } else {
        out = correctedFrame;
    }
    QImage tile;
    MatToQImage(out, tile, true);
    if (tile.isNull()) {
        qDebug().noquote() << "Head camera: the picture at" << at.x << at.y << "could not be read";
        return;
    }
    tileImage = tile;
    run.mosaic.AddTile(tileImage, Point2(at.x, at.y), at.row > 0, at.row % 2 == 0);
    // Counts joined tiles only, so lastHeadTiles can be lower than the number of positions.
    ++run.tilesAdded;
}

void CameraControlWidget::FinishHeadCapture(const QString& why)
{
    if (!headRun)
        return;
    // Taken out of the member first: updating the modal dialog lets events through, and a nested
    // call then finds no run and returns. It also lets a receiver of headCaptureFinished start a
    // new run.
    std::unique_ptr<HeadCameraCapture> run = std::move(headRun);
    if (headTick)
        headTick->stop();
    capturePending = false;
    if (!why.isEmpty())
        qDebug().noquote() << "Head camera capture stopped:" << why;
    if (run->dialog) {
        run->dialog->setValue(run->dialog->maximum());
        run->dialog->deleteLater();
    }
    lastHeadMosaic = run->mosaic.image;
    lastHeadTiles = run->tilesAdded;
    // Shown once more as the final picture, this time stored with its mirroring; a run that was
    // cancelled or failed still shows the tiles it got.
    ShowOverlayImage(run->mosaic.image, run->mosaic.captureRect.Center(), false);
    emit headCaptureFinished();
}

// Puts the picture into the existing overlay shape, or into a new one when the host has none, and
// centres it on the given point. The user's stretch and shift are applied last, on top of
// overlayFlip and overlayBase, so both must be set before ApplyOverlayAdjustments is called.
void CameraControlWidget::ShowOverlayImage(const QImage& image, const Point2& centre, bool intermediate)
{
    if (!host || image.isNull())
        return;
    AppState* app = AppState::Current();
    const PreferenceValues* prefs = app ? app->preferences.Values() : nullptr;
    const bool colour = prefs && prefs->ColorCameraView;
    BitmapShape* shape = host->CameraOverlayShape();
    // Owns a new shape until the host takes it, so a picture that cannot be set leaves nothing
    // behind.
    std::unique_ptr<BitmapShape> fresh;
    if (!shape) {
        fresh = std::make_unique<BitmapShape>();
        shape = fresh.get();
        shape->SetKeepOwnImage(true, true);
    }
    // Cleared before the new picture is set, so that the placement and size of the previous one do
    // not carry over.
    shape->SetTransform(Matrix2x3());
    shape->halfWidth = 0.0f;
    shape->halfHeight = 0.0f;
    // While tiles arrive the picture is shown as it is and the mirroring a
    // bitmap's pixels get is done by the overlay's transform instead: a tile
    // then costs no copy of the whole mosaic. The finished mosaic is stored
    // mirrored like any other picture.
    if (!shape->SetImage(image, !intermediate, colour, intermediate)) {
        ui->lblStatus->setText(tr("The camera picture could not be shown"));
        return;
    }
    overlayFlip = Matrix2x3();
    if (intermediate) {
        const bool mirrorX = prefs && prefs->MirrorX;
        const bool mirrorY = prefs && prefs->MirrorY;
        overlayFlip.m11 = mirrorX ? -1.0f : 1.0f;
        // Without any mirroring preference Y is still flipped. The flip works about the picture's
        // own centre, before the translation: with a centre of 100, 50 the point 10, 5 becomes 10,
        // -5 and ends at 110, 45.
        overlayFlip.m22 = mirrorY ? 1.0f : -1.0f;
    }
    overlayBase = Matrix2x3::FromTranslation(centre);
    shape->SetTransform(overlayFlip.Multiply(overlayBase));
    if (fresh)
        host->SetCameraOverlay(std::move(fresh));
    ApplyOverlayAdjustments();
    if (!ui->cbShowBackground->isChecked())
        ui->cbShowBackground->setChecked(true);
    host->RepaintCanvas();
}
