/*
 * Turns points double-clicked on a head camera's picture into scale, offset, rotation and a
 * perspective matrix. A timer asks for pictures; a usable one is undistorted, shown and kept, and
 * its size feeds the later sums. Entering a step does that step's work and double-clicks then
 * correct its point, so each step builds on the points of those before it. Points have y running
 * negative downwards while the OpenCV work has it positive, so the sign turns wherever the two
 * meet.
 */
#include "camera/headcameraalignmentwizard.h"

#include "camera/cameracap.h"
#include "camera/cameracapimage.h"
#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/preferencevalues.h"
#include "foundation/widgets/messagebox.h"
#include "ui_headcameraalignmentwizard.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QTimerEvent>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

// Q1 and Q2 lie two grid steps from the centre.
constexpr float kHcwTwoSteps = 6.25f;
// Picture scale is a pixel distance divided by this length, so it has to equal the step the target
// is engraved with (kHctGridStep).
constexpr float kHcwGridStep = 3.125f;
// Points closer than this (picture pixels) are taken as one.
constexpr float kHcwSamePoint = 1.0f;

CameraCap* HcwCap()
{
    AppState* app = AppState::Current();
    return app ? app->cameraCap.get() : nullptr;
}

Protocol* HcwProtocol()
{
    AppState* app = AppState::Current();
    return app ? app->protocol.get() : nullptr;
}

DeviceProfile* HcwDevice()
{
    AppState* app = AppState::Current();
    return app ? static_cast<DeviceProfile*>(app->deviceProfile) : nullptr;
}

// In a 1920x1080 picture (500, -300) is inside, while (500, 300) and (1920, -300) are not. A NaN
// coordinate fails the comparisons and counts as outside.
bool HcwOnPicture(const Point2& p, int w, int h)
{
    return p.x >= 0 && p.y <= 0 && p.x < float(w) && -p.y < float(h);
}

} // namespace

// The camera object is connected only here, so one created later would not reach these slots. The
// capture timer runs on both pages and asks for nothing until a camera has reported ready.
HeadCameraAlignmentWizard::HeadCameraAlignmentWizard(QWidget* parent, HeadCameraWizardHooks h)
    : QDialog(parent), ui(std::make_unique<Ui::HeadCameraAlignmentWizard>()), hooks(std::move(h))
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui->pbYRear->setIcon(QIcon(QStringLiteral(":/res/icons/arrow-141-up-128.svg")));
    ui->pbYFront->setIcon(QIcon(QStringLiteral(":/res/icons/arrow-203-down-128.svg")));
    ui->pbRight->setIcon(QIcon(QStringLiteral(":/res/icons/arrow-24-right-128.svg")));
    ui->pbLeft->setIcon(QIcon(QStringLiteral(":/res/icons/arrow-88-left-128.svg")));
    // The icons are the window's; without them the buttons still say where.
    if (ui->pbYRear->icon().isNull()) {
        ui->pbYRear->setText(tr("Rear"));
        ui->pbYFront->setText(tr("Front"));
        ui->pbRight->setText(tr("Right"));
        ui->pbLeft->setText(tr("Left"));
    }
    ui->swPages->setCurrentIndex(0);
    EnterPage(0);
    if (CameraCap* cap = HcwCap()) {
        connect(cap, &CameraCap::readyForCapture, this, &HeadCameraAlignmentWizard::readyForCapture);
        connect(cap, &CameraCap::processCapturedImage, this, &HeadCameraAlignmentWizard::processCapturedImage);
        connect(cap, &CameraCap::imageSaved, this, &HeadCameraAlignmentWizard::imageSaved);
        connect(cap, &CameraCap::cameraProblem, this, &HeadCameraAlignmentWizard::ShowCameraProblem);
    }
    connect(ui->bmPreview, &BitmapInteractionWidget::imageDoubleClicked, this,
            &HeadCameraAlignmentWizard::on_image_doubleClicked);
    logCaptureSize = true;
    captureTimer = startTimer(250, Qt::CoarseTimer);
}

// StopCamera touches the Next button, so it has to run here, while ui still exists.
HeadCameraAlignmentWizard::~HeadCameraAlignmentWizard()
{
    if (captureTimer)
        killTimer(captureTimer);
    StopCamera();
    ClearTarget();
}

float HeadCameraAlignmentWizard::WorkWidth() const
{
    const DeviceProfile* d = HcwDevice();
    return d ? d->Width : 0.0f;
}

float HeadCameraAlignmentWizard::WorkHeight() const
{
    const DeviceProfile* d = HcwDevice();
    return d ? d->Height : 0.0f;
}

// ---- pages and steps ----------------------------------------------------------------------

void HeadCameraAlignmentWizard::EnterPage(int p)
{
    if (p == 0) {
        ui->pbBack->setEnabled(false);
        ui->pbNext->setEnabled(true);
        ShowHeightControls();
        return;
    }
    ui->pbBack->setEnabled(true);
    // Next is enabled before the list is filled, because filling it changes the combo box's index,
    // whose slot stops the camera and disables Next again. From then on readyForCapture decides.
    ui->pbNext->setEnabled(true);
    FillCameraList();
    step = 0;
    calibration.ReadJson(device ? device : HcwDevice());
    calibration.ClearSamples();
    EnterStep();
}

void HeadCameraAlignmentWizard::on_pbNext_clicked()
{
    if (page == 1 && step < 7) {
        const int from = step;
        // A step that cannot be entered is passed over: if the point for step 3 would fall outside
        // the picture, step 4 is tried next. Steps 6 and 7 are not passed over; a refusal there
        // puts back the step the user came from.
        while (step < 7) {
            ++step;
            if (EnterStep())
                return;
            // A step that refused (a message said why) keeps the user where
            // they were.
            if (step >= 6) {
                step = from;
                return;
            }
        }
        return;
    }
    if (page + 1 < 2) {
        ++page;
        ui->swPages->setCurrentIndex(page);
        EnterPage(page);
        return;
    }
    // Finish.
    DeviceProfile* profile = device;
    // Only a device given through SetDeviceProfile gets these values. The stored scale is the mean
    // of both directions, so 40 and 42 become 41.
    if (profile) {
        profile->SetBool(QStringLiteral("isHeadCamera"), true);
        profile->SetFloat(QStringLiteral("cameraScale"), (scaleX + scaleY) * 0.5f);
        profile->SetFloat(QStringLiteral("cameraOffsetX"), offsetX);
        profile->SetFloat(QStringLiteral("cameraOffsetY"), offsetY);
        profile->SetFloat(QStringLiteral("cameraResolutionX"), resolutionX);
        profile->SetFloat(QStringLiteral("cameraResolutionY"), resolutionY);
        if (!perspective.empty())
            calibration.SetInversePerspective(profile, perspective.clone(), cv::Size(picture.width(), picture.height()));
    }
    SendLaserEvent(LaserEventId::DeviceChanged);
    accept();
}

// Steps are entered afresh on the way back, so their work runs again. Step 0 has no condition and
// ends the loop at the latest; from there Back leaves for page 0.
void HeadCameraAlignmentWizard::on_pbBack_clicked()
{
    if (page == 1 && step > 0) {
        while (step > 0) {
            --step;
            if (EnterStep())
                return;
        }
        return;
    }
    if (page - 1 >= 0) {
        --page;
        ui->swPages->setCurrentIndex(page);
        EnterPage(page);
    }
}

Point2 HeadCameraAlignmentWizard::FirstMarker() const
{
    const QVector<QPointF>& m = ui->bmPreview->markers;
    if (m.isEmpty())
        return Point2(0, 0);
    return Point2(float(m.first().x()), float(m.first().y()));
}

void HeadCameraAlignmentWizard::SetMarkers(const QVector<QPointF>& markers)
{
    ui->bmPreview->markers = markers;
    ui->bmPreview->update();
}

// The marker left by the step before is this step's starting point, so it is read before any case
// replaces it. A user who double-clicks nothing keeps that point throughout: P1 equals P0, Q1
// comes out on P0 too, and MeasureCamera refuses the zero length.
bool HeadCameraAlignmentWizard::EnterStep()
{
    const Point2 s = FirstMarker();
    const int w = picture.width();
    const int h = picture.height();
    const char* text = nullptr;
    switch (step) {
    case 0: {
        rotation = 0;
        if (Protocol* protocol = HcwProtocol())
            protocol->MoveTo(WorkWidth() * 0.5f, WorkHeight() * 0.5f, 0, 0, true);
        text = QT_TR_NOOP("Use the arrow buttons to jog until the target pattern is roughly in the middle of the "
                          "preview.  Click Next when ready.");
        break;
    }
    case 1:
        P0 = s;
        text = QT_TR_NOOP("Double-click the center of the target pattern.  When the marker is accurately placed, "
                          "click Next.");
        break;
    case 2:
        P1 = s;
        text = QT_TR_NOOP("Double-click the line crossing labeled '1', near the center of the pattern.");
        break;
    case 3:
    case 5: {
        // The clicked crossing is one grid step from the centre; going as far again gives the
        // second, and the longer arm makes a click error weigh less. P0 (400, -300) and P1 (450,
        // -300) put the marker on (500, -300).
        const Point2 from = step == 3 ? P1 : P2;
        const Point2 q(float(2.0 * double(from.x) - double(P0.x)), float(2.0 * double(from.y) - double(P0.y)));
        if (!HcwOnPicture(q, w, h))
            return false;
        (step == 3 ? Q1 : Q2) = q;
        SetMarkers({QPointF(double(q.x), double(q.y))});
        text = QT_TR_NOOP("Double-click to align the marker with the new grid location.");
        break;
    }
    case 4:
        P2 = s;
        text = QT_TR_NOOP("Double-click the line crossing labeled '2', near the center of the pattern.");
        break;
    case 6:
        if (!MeasureCamera())
            return false;
        text = QT_TR_NOOP("Double-click near the four markers to align them to the center of the nearest grid "
                          "corners.");
        break;
    case 7:
        if (!ComputePerspective())
            return false;
        text = QT_TR_NOOP("Double-click a point in the view to jog there and verify the accuracy.");
        break;
    default:
        return false;
    }
    ui->lblInstructions->setText(tr("Instructions:") + QLatin1Char('\n') + tr(text));
    return true;
}

bool HeadCameraAlignmentWizard::MeasureCamera()
{
    const int w = picture.width();
    const int h = picture.height();
    const float l1 = (Q1 - P0).Length();
    const float l2 = (Q2 - P0).Length();
    // A grid point on the centre (or a picture too small to hold the grid)
    // measures no scale: nothing is taken from it.
    if (!(l1 >= kHcwSamePoint) || !(l2 >= kHcwSamePoint) || !std::isfinite(l1) || !std::isfinite(l2)) {
        MessageBoxWarning(tr("Alignment"),
                          tr("The grid crossings lie on the center of the pattern. Go back and double-click the "
                             "crossings labeled '1' and '2' and the grid locations beyond them."),
                          false, false, this);
        return false;
    }
    // An arm of 250 pixels gives 250 / 6.25 = 40 pixels per unit. Nothing is stored before the
    // test above, so a refusal leaves the former values standing.
    scaleX = l1 / kHcwTwoSteps;
    scaleY = l2 / kHcwTwoSteps;
    const float W = WorkWidth();
    const float H = WorkHeight();
    float x = 0, y = 0;
    Protocol* protocol = HcwProtocol();
    if (protocol && protocol->QueryPositionXY(x, y)) {
        // Head position plus the target's distance from the picture centre, less the workspace
        // centre where the target was put. With x = 210, P0.x = 1000, w = 1920, scale 40 and W =
        // 400 this is 210 + 1 - 200 = 11. If the position is unknown, the former offset stays.
        const float ox = x + (P0.x - float(w) * 0.5f) / scaleX - W * 0.5f;
        const float oy = y + (-P0.y - float(h) * 0.5f) / scaleY - H * 0.5f;
        if (std::isfinite(ox) && std::isfinite(oy)) {
            offsetX = ox;
            offsetY = oy;
        }
    }
    // Both arms measure the same turn, the first from the direction to the right, the second from
    // straight down, hence its swapped arguments. Arms of (100, 100) and (100, -100) both give 45
    // degrees, and the mean evens out click errors.
    const float angle1 = float(std::atan2(Q1.y - P0.y, Q1.x - P0.x)) * 57.29578f;
    const float angle2 = float(std::atan2(Q2.x - P0.x, -(Q2.y - P0.y))) * 57.29578f;
    rotation = (angle1 + angle2) * 0.5f;
    qDebug().noquote() << "angle1:" << angle1 << "angle2:" << angle2;
    qDebug().noquote() << "camRotation:" << rotation;
    qDebug().noquote() << "camOffset:" << offsetX << offsetY;
    qDebug().noquote() << "camScale:" << scaleX << scaleY;

    // The head moves by the target centre's distance from the picture centre.
    const float a = (float(w / 2) - P0.x) / scaleX;
    const float b = (float(h / 2) - (-P0.y)) / scaleY;
    const float radians = rotation * 0.017453292f;
    const float c = std::cos(radians);
    const float sn = std::sin(radians);
    if (hooks.jogBy)
        hooks.jogBy(c * a + sn * b, -sn * a + c * b, 0);

    // The largest grid rectangle that fits the picture, turned as the camera is.
    const float s = (scaleX + scaleY) * 0.5f;
    const float cx = float(w) * 0.5f;
    const float cy = float(h) * 0.5f;
    // Works with y positive downwards. A positive rotation lifts a point on the right, in keeping
    // with angle1.
    auto place = [&](float dx, float dy) {
        return Point2(c * dx + sn * dy + cx, -sn * dx + c * dy + cy);
    };
    float best = -1;
    float bestX = 0, bestY = 0;
    // Seven steps is as far as the target's lines go on either side, and the longest half diagonal
    // wins. An unturned 1920x1080 picture at scale 40 has 125 pixels to a step, so 7 fit across
    // (875 of 960) and 4 down (500 of 540), giving cornerX 21.875 and cornerY 12.5.
    for (int n = 7; n >= 1; --n) {
        for (int m = 7; m >= 1; --m) {
            const float hx = float(m) * kHcwGridStep * s;
            const float hy = float(n) * kHcwGridStep * s;
            bool fits = true;
            for (const Point2& d : {Point2(-hx, -hy), Point2(hx, -hy), Point2(hx, hy), Point2(-hx, hy)}) {
                const Point2 p = place(d.x, d.y);
                if (!(p.x >= 0 && p.x < float(w) && p.y >= 0 && p.y < float(h)))
                    fits = false;
            }
            const float length = Point2(hx, hy).Length();
            if (fits && length > best) {
                best = length;
                bestX = hx;
                bestY = hy;
                cornerX = float(m) * kHcwGridStep;
                cornerY = float(n) * kHcwGridStep;
            }
        }
    }
    QVector<QPointF> markers;
    for (const Point2& d : {Point2(-bestX, -bestY), Point2(bestX, -bestY), Point2(bestX, bestY), Point2(-bestX, bestY)}) {
        // The markers go clockwise from the top left, the order ComputePerspective relies on. If
        // nothing fitted, best is still negative and all four land on the centre, where the next
        // step refuses them while they lie together.
        const Point2 p = best > 0 ? place(d.x, d.y) : Point2(cx, cy);
        markers << QPointF(double(p.x), double(-p.y));
    }
    ui->bmPreview->showOutline = true;
    SetMarkers(markers);
    return true;
}

// Finds the matrix that carries the four placed markers onto an upright rectangle centred in the
// picture. The members are set only once the result has passed the checks, so a refusal keeps the
// former matrix.
bool HeadCameraAlignmentWizard::ComputePerspective()
{
    const QVector<QPointF>& markers = ui->bmPreview->markers;
    if (markers.size() != 4)
        return false;
    std::vector<cv::Point2f> source;
    for (const QPointF& m : markers)
        source.emplace_back(float(m.x()), float(-m.y()));
    const float s = (scaleX + scaleY) * 0.5f;
    const float cx = float(picture.width()) * 0.5f;
    const float cy = float(picture.height()) * 0.5f;
    // Listed in the markers' order, since points are paired by index. With scale 40, cornerX
    // 21.875 and a width of 1920 the sides lie at 960 - 875 = 85 and at 1835.
    const std::vector<cv::Point2f> destination = {
        {cx - s * cornerX, cy - s * cornerY},
        {cx + s * cornerX, cy - s * cornerY},
        {cx + s * cornerX, cy + s * cornerY},
        {cx - s * cornerX, cy + s * cornerY}};
    // Markers on top of each other (none fitted and none moved) or in one
    // line give no perspective; such a matrix is never stored.
    bool degenerate = false;
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = i + 1; j < 4; ++j)
            if (cv::norm(source[i] - source[j]) < double(kHcwSamePoint))
                degenerate = true;
    cv::Mat result;
    if (!degenerate && cornerX > 0 && cornerY > 0) {
        // OpenCV reports bad input by throwing, and an exception must not leave a Qt slot, so it
        // ends as an empty matrix and takes the refusal below.
        try {
            result = cv::getPerspectiveTransform(source, destination, cv::DECOMP_LU);
        } catch (const cv::Exception& e) {
            qDebug().noquote() << "Head camera perspective:" << e.what();
            result.release();
        }
    }
    // Markers in one line can pass the distance test above, so the matrix itself is tested for
    // finite values and a usable determinant.
    if (result.empty() || !cv::checkRange(result) || std::fabs(cv::determinant(result)) < 1e-12) {
        MessageBoxWarning(tr("Alignment"),
                          tr("The four markers do not outline a grid rectangle. Double-click near each marker to "
                             "place it on its grid corner."),
                          false, false, this);
        return false;
    }
    // From here on processCapturedImage warps the pictures with this matrix. Copies of a cv::Mat
    // share their data, which is why a clone is handed out below.
    perspective = result;
    perspectiveReady = true;

    const PreferenceValues* prefs = AppState::Current() ? AppState::Current()->preferences.Values() : nullptr;
    const bool mx = prefs && prefs->MirrorX;
    const bool my = prefs && prefs->MirrorY;
    QVector<QPointF> shown;
    for (const cv::Point2f& d : destination) {
        const float x = mx ? -d.x : d.x;
        const float y = my ? -d.y : d.y;
        shown << QPointF(double(x), double(-y));
    }
    ui->bmPreview->showOutline = false;
    SetMarkers(shown);

    // The current device gets the correction now, before Finish, and the event announces it while
    // the user is still checking the accuracy.
    if (DeviceProfile* profile = HcwDevice()) {
        calibration.SetInversePerspective(profile, perspective.clone(), cv::Size(picture.width(), picture.height()));
        profile->SetFloat(QStringLiteral("mapScale"), 1.0f);
        SendLaserEvent(LaserEventId::DeviceChanged);
    }
    return true;
}

// Replaces the current step's point and shows it as the single marker. Step 0 stores no point, but
// its marker becomes P0 when step 1 is entered.
void HeadCameraAlignmentWizard::on_image_doubleClicked(QPointF& point)
{
    Point2 p(float(point.x()), float(point.y()));
    switch (step) {
    case 1: P0 = p; break;
    case 2: P1 = p; break;
    case 3: Q1 = p; break;
    case 4: P2 = p; break;
    case 5: Q2 = p; break;
    case 6: {
        // The first marker closer than a 32nd of the width, 60 pixels at 1920, moves to the click;
        // a click elsewhere changes nothing. Returning from here keeps the four markers, which the
        // line after the switch would replace with one.
        const int reach = picture.width() / 32;
        QVector<QPointF> markers = ui->bmPreview->markers;
        for (QPointF& m : markers) {
            const float d = (Point2(float(m.x()), float(m.y())) - p).Length();
            if (d < float(reach)) {
                m = point;
                SetMarkers(markers);
                break;
            }
        }
        return;
    }
    case 7: {
        float x = 0, y = 0;
        Protocol* protocol = HcwProtocol();
        if (protocol && protocol->QueryPositionXY(x, y)) {
            const float s = (scaleX + scaleY) * 0.5f;
            const int w = picture.width();
            const int h = picture.height();
            if (s > 0 && hooks.jogBy)
                hooks.jogBy((p.x - float(w / 2)) / s, (float(h / 2) + p.y) / s, 0);
            // The marker goes to the centre and not to the click, because the jog is meant to
            // bring the clicked point there.
            p = Point2(float(w / 2), -float(h / 2));
        }
        break;
    }
    default:
        break;
    }
    SetMarkers({QPointF(double(p.x), double(p.y))});
}

// ---- the camera --------------------------------------------------------------------------------

void HeadCameraAlignmentWizard::FillCameraList()
{
    ui->cbCameras->clear();
    // This item carries no data, which is how the slot tells it from a camera.
    ui->cbCameras->addItem(tr("None"));
    int found = 0;
    if (CameraCap* cap = HcwCap()) {
        const int n = cap->ListCameras();
        const auto& cameras = cap->Cameras();
        for (int i = 0; i < n && size_t(i) < cameras.size(); ++i) {
            const KXCamInfo& info = cameras[size_t(i)];
            ui->cbCameras->addItem(info.name, QVariant::fromValue(info));
            if (info.id == cameraId)
                found = ui->cbCameras->count() - 1;
        }
    }
    ui->cbCameras->setCurrentIndex(found);
    ShowCameraProblem();
}

void HeadCameraAlignmentWizard::on_cbCameras_currentIndexChanged(int index)
{
    const QVariant data = index >= 0 ? ui->cbCameras->itemData(index) : QVariant();
    if (!data.isValid() || !data.canConvert<KXCamInfo>()) {
        StopCamera();
        qDebug().noquote() << "NEXT: Disabled: currentData is null";
        ui->pbNext->setEnabled(false);
        ShowCameraProblem();
        return;
    }
    const KXCamInfo info = data.value<KXCamInfo>();
    // Stopping first also clears ready and capturing, so no answer from the former camera is
    // waited for. Next comes back through readyForCapture.
    StopCamera();
    if (CameraCap* cap = HcwCap()) {
        if (cap->OpenCameraById(info.id, ui->swPreviewStack))
            cap->SetResolution();
    }
    logCaptureSize = true;
    ShowCameraProblem();
}

void HeadCameraAlignmentWizard::ShowCameraProblem()
{
    ui->lblCameraProblem->setText(CameraCap::WhyNoPicture(HcwCap(), ui->cbCameras->currentIndex() > 0));
}

void HeadCameraAlignmentWizard::StopCamera()
{
    ui->pbNext->setEnabled(false);
    qDebug().noquote() << "NEXT: Disabled (ReadyForCapture)";
    ready = false;
    capturing = false;
    if (CameraCap* cap = HcwCap())
        cap->Stop();
}

void HeadCameraAlignmentWizard::readyForCapture(bool r)
{
    ui->pbNext->setEnabled(r);
    qDebug().noquote() << (r ? "NEXT: Enabled (ReadyForCapture)" : "NEXT: Disabled (ReadyForCapture)");
    ready = r;
}

void HeadCameraAlignmentWizard::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == captureTimer) {
        doCapture_timer();
        return;
    }
    QDialog::timerEvent(event);
}

void HeadCameraAlignmentWizard::doCapture_timer()
{
    if (!ready || capturing)
        return;
    CameraCap* cap = HcwCap();
    if (!cap)
        return;
    // Set before the call because a picture may arrive within it: processCapturedImage then clears
    // the flag, and setting it afterwards would block further requests.
    capturing = true;
    const int before = lastImageId;
    const bool asked = cap->Capture(logCaptureSize);
    logCaptureSize = false;
    // A refused request that delivered nothing is asked again at the next
    // tick rather than waited for for ever.
    if (!asked && lastImageId == before)
        capturing = false;
}

void HeadCameraAlignmentWizard::imageSaved(int, QString fileName)
{
    if (!fileName.isEmpty() && QFileInfo(fileName).isFile())
        QFile::remove(fileName);
    capturing = false;
}

// Clears capturing first, so that no early return stops the flow of pictures. The id is remembered
// so that a picture delivered twice is used once; the starting INT_MAX lets an ordinary first id
// through.
void HeadCameraAlignmentWizard::processCapturedImage(int requestId, QImage image)
{
    capturing = false;
    if (requestId == lastImageId)
        return;
    lastImageId = requestId;
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        qDebug().noquote() << "Head camera alignment: the camera delivered an empty picture";
        return;
    }
    // The markers were placed on undistorted pictures, so the matrix fits only after the lens
    // correction and has to be applied second.
    if (perspectiveReady) {
        cv::Mat undistorted;
        calibration.UndistortImage(image, undistorted, false, false);
        if (undistorted.empty())
            return;
        resolutionX = float(undistorted.cols);
        resolutionY = float(undistorted.rows);
        cv::Mat out;
        cv::warpPerspective(undistorted, out, perspective, undistorted.size(), cv::INTER_LINEAR,
                            cv::BORDER_CONSTANT, cv::Scalar(0));
        MatToQImage(out, picture, false);
    } else {
        QImage out;
        calibration.UndistortImage(image, out, false, false);
        if (out.isNull())
            return;
        picture = out;
        resolutionX = float(picture.width());
        resolutionY = float(picture.height());
    }
    // The first picture puts the marker on its centre, (960, -540) for 1920x1080; later ones leave
    // the user's markers alone.
    if (!ui->bmPreview->picture.isNull()) {
        ui->bmPreview->SetImage(picture);
    } else {
        ui->bmPreview->SetImageAndFitView(picture);
        ui->bmPreview->markers = {QPointF(double(picture.width() / 2), -double(picture.height() / 2))};
    }
    ui->bmPreview->update();
}

// ---- jogging -------------------------------------------------------------------------------------

void HeadCameraAlignmentWizard::Jog(float dx, float dy)
{
    if (hooks.jogBy)
        hooks.jogBy(dx, dy, 0);
}

// Rear is plus Y and right is plus X; the distance is read at each click, and without a jog hook
// nothing happens.
void HeadCameraAlignmentWizard::on_pbYRear_clicked() { Jog(0, float(ui->sbDistance->value())); }
void HeadCameraAlignmentWizard::on_pbYFront_clicked() { Jog(0, -float(ui->sbDistance->value())); }
void HeadCameraAlignmentWizard::on_pbRight_clicked() { Jog(float(ui->sbDistance->value()), 0); }
void HeadCameraAlignmentWizard::on_pbLeft_clicked() { Jog(-float(ui->sbDistance->value()), 0); }
