/*
 * Walks the user from choosing a camera to a perspective stored in the device profile, one stacked
 * page at a time. GoToPage switches the page and SetupPage then sets its buttons and fields, while
 * the Next button is enabled by camera, picture and marker events as they arrive. Pictures come in
 * through camera signals, are corrected by the calibration and kept in capturedImage; the four
 * marker points live in the preview widget. On Tarnix 2 machines a timer-driven sequence moves the
 * head aside and takes the picture without a click. Leaving the marker page runs the solve as a
 * check, and accepting the dialog runs it again and stores the result.
 */
#include "camera/cameraalignmentwizard.h"

#include "camera/cameraalignmentsolve.h"
#include "camera/cameracap.h"
#include "camera/cameraresources.h"
#include "controller/lensdataholder.h"
#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/laserevent.h"
#include "foundation/preferencevalues.h"
#include "foundation/widgets/messagebox.h"
#include "ui_cameraalignmentwizard.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidgetItem>
#include <QPixmap>
#include <QShowEvent>

#include <cmath>

namespace {

// Compared exactly with the protocol's name. The first also selects the page route and the
// automatic capture; all three decide whether lens data is written after a successful alignment.
const char* const kCawTarnix2 = "Tarnix 2 / Core";
const char* const kCawTarnixPro = "Tarnix Pro";
const char* const kCawILaser = "iLaser";

// The alignment scale and whether page 2 chose it: shared by every run
// while the program runs, never saved.
float cawAlignmentScale = 1.0f;
// Once set, returning to the target page or opening the wizard again keeps the scale the user last
// had instead of fitting it to the bed anew.
bool cawScaleChosen = false;

// The automatic capture's bounds.
constexpr int kCawFirstWaitMs = 250;
constexpr int kCawPollMs = 500;
// Failed queries and unchanged positions share this budget. A head that answers but stands still
// ends the wait on the sixth poll: the first poll has nothing to compare with, and the next five
// each count one.
constexpr int kCawMaxAttempts = 5;
constexpr qint64 kCawMaxMs = 15000;
// A reported head position within this of the target counts as arrived.
constexpr float kCawArrivalTolerance = 0.05f;

// Null without an application state or a camera object, so each use checks the result. The pointer
// is borrowed.
CameraCap* CawCap() { return AppState::Current() ? AppState::Current()->cameraCap.get() : nullptr; }

// The "None" row carries no data, so `valid` comes back false for it and the caller treats it as
// no camera chosen.
KXCamInfo CawInfo(const QVariant& data, bool& valid)
{
    valid = data.canConvert<KXCamInfo>();
    return valid ? data.value<KXCamInfo>() : KXCamInfo();
}

} // namespace

CameraAlignmentWizard::CameraAlignmentWizard(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::CameraAlignmentWizard>())
{
    InitCameraResources();
    ui->setupUi(this);
    autoTimer.setSingleShot(true);
    connect(&autoTimer, &QTimer::timeout, this, &CameraAlignmentWizard::AutoTick);
    // Held by a shared pointer because std::function needs a copyable callable; the lambda keeps
    // the timer alive, and copies of it read the same start time.
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    clock = [elapsed]() { return elapsed->elapsed(); };
    if (CameraCap* cap = CawCap()) {
        connect(cap, &CameraCap::readyForCapture, this, &CameraAlignmentWizard::readyForCapture);
        connect(cap, &CameraCap::processCapturedImage, this, &CameraAlignmentWizard::processCapturedImage);
        connect(cap, &CameraCap::imageSaved, this, &CameraAlignmentWizard::imageSaved);
        connect(cap, &CameraCap::cameraProblem, this, &CameraAlignmentWizard::ShowCameraProblem);
    }
}

CameraAlignmentWizard::~CameraAlignmentWizard()
{
    // The form and the other members still exist while this body runs, which StopCamera needs
    // because it reads the current page and disables buttons.
    autoTimer.stop();
    CleanUpTargets();
    StopCamera();
}

float CameraAlignmentWizard::AlignmentScale() { return cawAlignmentScale; }

void CameraAlignmentWizard::ResetAlignmentScale()
{
    cawAlignmentScale = 1.0f;
    cawScaleChosen = false;
}

int CameraAlignmentWizard::CurrentPage() const { return ui->stackedWidget->currentIndex(); }

void CameraAlignmentWizard::GoToPage(int page)
{
    // The index must change first, since SetupPage reads the current page from the stacked widget.
    ui->stackedWidget->setCurrentIndex(page);
    SetupPage();
}

void CameraAlignmentWizard::SetNext(bool enabled, const char* why)
{
    ui->pbNext->setEnabled(enabled);
    qDebug().noquote() << (enabled ? "NEXT: Enabled" : "NEXT: Disabled") << (why ? why : "");
}

// ---- first show, camera list, pages ------------------------------------------------------

void CameraAlignmentWizard::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once. Repeating the setup would refill the camera list and
    // put the user back on the start page.
    if (firstShowDone)
        return;
    firstShowDone = true;

    // The protocol and profile are handed over by setters after construction, so whatever depends
    // on them is set up here and not in the constructor.
    const bool galvo = protocol && protocol->IsGalvo();
    const float speedFactor = CurrentDisplayUnits().speedFactor;
    SetupDistanceSpinBox(ui->sbSupportHeight, 0, 60, 1, 1);
    SetupDistanceSpinBox(ui->sbMatThickness, 0, 300, 1, 1);
    SetupSpeedSpinBox(ui->sbFillSpeed, 0.1f, galvo ? 5000 : 500, 5, 1);
    SetupSpeedSpinBox(ui->sbLineSpeed, 0.1f, galvo ? 5000 : 500, 5, 1);
    // The box works in display units, so the base speed is multiplied by the factor: 50 with a
    // factor of 60 would show 3000.
    ui->sbFillSpeed->setValue((galvo ? 500 : 50) * speedFactor);
    ui->sbLineSpeed->setValue((galvo ? 500 : 50) * speedFactor);

    // Must be known before FillCameraList, which uses it to preselect a camera by name, and before
    // the start page is chosen.
    tarnix2 = protocol && protocol->GetName() == QLatin1String(kCawTarnix2);
    ui->pbCapture->setEnabled(false);
    FillCameraList();

    int start = PageLens;
    QList<double> lens;
    QList<double> coefficients;
    // Both lists must be present to skip the lens page. The values read here serve only as this
    // test; ReadJson below loads the calibration itself.
    const bool hasLens = deviceProfile && deviceProfile->GetDoubleList(QStringLiteral("distortionMatrix"), coefficients) &&
                         deviceProfile->GetDoubleList(QStringLiteral("cameraMatrix"), lens);
    if (!deviceProfile) {
        // Nothing to align to and nowhere to store the result.
        ui->label_p0->setText(tr("Select your machine in the device list\nbefore you perform the camera alignment."));
    } else if (hasLens) {
        start = PageCamera;
    } else if (tarnix2) {
        start = PageCamera;
    }
    ui->stackedWidget->setCurrentIndex(start);
    calibration.ReadJson(deviceProfile);
    // Runs after ReadJson so that the built-in lens values are the ones left in place. They apply
    // only to a Tarnix 2 whose profile lacks stored lens data.
    if (deviceProfile && !hasLens && tarnix2) {
        qDebug() << "setting camera defaults";
        calibration.cameraMatrix = (cv::Mat_<double>(3, 3) << 1483.8502589088248, 0, 1415.4422848922031, 0,
                                    1484.0865846660035, 1034.6199453259687, 0, 0, 1);
        calibration.distortionMatrix = (cv::Mat_<double>(8, 1) << -0.40652154361315296, 0.2044621542752187,
                                        0.0001595361769587702, 0.00025960475794754834, -0.0566932939336911, 0, 0, 0);
        calibration.cameraIsFisheye = false;
        calibration.isCalibrated = true;
        calibration.mapsStale = true;
    }
    calibration.ClearSamples();
    UpdateMachineControls();
    SetupPage();
}

void CameraAlignmentWizard::UpdateMachineControls()
{
    // Tests that a protocol and a profile were handed over, not that the link is open; the capture
    // sequence asks IsConnected itself.
    const bool machine = protocol && deviceProfile;
    const QString why = machine ? QString() : tr("Connect a device to move the laser and run the target");
    QWidget* controls[] = {ui->pbFrame, ui->pbStart, ui->pbStop, ui->pbBL, ui->pbBM, ui->pbBR, ui->pbML, ui->pbMR,
                           ui->pbFL, ui->pbFM, ui->pbFR, ui->pb_YPos, ui->pb_XNeg, ui->pb_YNeg, ui->pb_XPos};
    for (QWidget* w : controls) {
        w->setEnabled(machine);
        if (!machine)
            w->setToolTip(why);
    }
}

void CameraAlignmentWizard::FillCameraList()
{
    QListWidget* list = ui->lvCameras;
    list->clear();
    list->addItem(tr("None"));
    int choice = -1;
    if (CameraCap* cap = CawCap()) {
        cap->ListCameras();
        for (const KXCamInfo& info : cap->Cameras()) {
            auto* item = new QListWidgetItem(info.name, list);
            item->setData(Qt::UserRole, QVariant::fromValue(info));
            // Constructing the item with the list as its parent has already appended it, so the
            // last row is its own.
            const int row = list->count() - 1;
            // A matching id wins wherever it stands, while a known name counts only as long as
            // nothing is chosen. With "PC Camera" in row 1 and the wanted id in row 2, the choice
            // goes from 1 to 2; in the reverse order it stays on the id's row.
            if (!cameraId.isEmpty() && info.id == cameraId)
                choice = row;
            else if (tarnix2 && choice < 0 &&
                     (info.name == QLatin1String("T2 Camera") || info.name == QLatin1String("PC Camera")))
                choice = row;
        }
    }
    // Row 0 is "None". Selecting a row runs the selection slot, which opens the camera, so no
    // separate open call is needed here.
    list->setCurrentRow(choice < 0 ? 0 : choice);
}

void CameraAlignmentWizard::on_lvCameras_itemSelectionChanged()
{
    QListWidgetItem* item = ui->lvCameras->currentItem();
    bool valid = false;
    const KXCamInfo info = CawInfo(item ? item->data(Qt::UserRole) : QVariant(), valid);
    // The previous camera is stopped before another is opened. This also clears cameraReady and
    // disables Next on the camera page until readyForCapture reports the new one.
    StopCamera();
    if (!valid) {
        qDebug() << "NEXT: Disabled: currentData is null";
        ui->pbNext->setEnabled(false);
        ShowCameraProblem();
        return;
    }
    if (CameraCap* cap = CawCap()) {
        if (cap->OpenCameraById(info.id, ui->swPreview))
            cap->SetResolution();
    }
    ShowCameraProblem();
}

void CameraAlignmentWizard::ShowCameraProblem()
{
    // Row 0 is "None" and -1 means no row, so only a row above 0 counts as a chosen camera.
    ui->lblCameraProblem->setText(CameraCap::WhyNoPicture(CawCap(), ui->lvCameras->currentRow() > 0));
}

void CameraAlignmentWizard::StopCamera()
{
    // On later pages Next depends on the picture or the markers, so stopping the camera leaves it
    // alone there.
    if (CurrentPage() == PageCamera)
        ui->pbNext->setEnabled(false);
    ui->pbCapture->setEnabled(false);
    cameraReady = false;
    if (CameraCap* cap = CawCap())
        cap->Stop();
}

void CameraAlignmentWizard::ShowScale(float scale)
{
    cawAlignmentScale = scale;
    // The box holds whole percent: 1.364 becomes 136 and is read back as 1.36. Rounding keeps a
    // product just below a whole number from losing a percent.
    ui->sbScale->setValue(int(std::lround(scale * 100.0f)));
    // The box clamps to its range; the scale follows what it shows.
    cawAlignmentScale = ui->sbScale->value() / 100.0f;
}

void CameraAlignmentWizard::SetupPage()
{
    const int page = CurrentPage();
    qDebug() << "CameraAlignmentWizard::SetupPage" << page;
    // Called for every page, because this is also what hides the prompt once the marker page is
    // left.
    UpdateMarkerPrompt();
    ui->pbBack->setVisible(true);
    ui->pbNext->setVisible(true);
    switch (page) {
    case PageLens:
        // The lens page has no way forward: both buttons are hidden and on_pbNext_clicked returns
        // at once for it.
        ui->pbBack->setVisible(false);
        ui->pbNext->setVisible(false);
        break;
    case PageCamera: {
        ui->pbBack->setEnabled(false);
        CameraCap* cap = CawCap();
        // The camera may have started before this page was set up, so its present state is asked
        // instead of waiting for a signal that may already have passed.
        ui->pbNext->setEnabled(cap && cap->IsActive());
        break;
    }
    case PageTarget: {
        ui->pbBack->setEnabled(true);
        SetNext(true);
        float scale = cawAlignmentScale;
        // The fit is made once, on the first visit with a profile. Tarnix 2 skips it and uses the
        // shared scale, which starts at 1.0.
        if (!cawScaleChosen && !tarnix2 && deviceProfile) {
            scale = AlignmentFitScale(deviceProfile->Width, deviceProfile->Height);
            cawScaleChosen = true;
        }
        ShowScale(scale);
        ui->pbFrame->setDefault(true);
        const DisplayUnits& units = CurrentDisplayUnits();
        Document* doc = AppState::Current() ? AppState::Current()->document.get() : nullptr;
        ui->sbMatThickness->setValue((doc ? doc->materialHeight : 0.0f) * units.distanceFactor);
        // Set on every visit, so a height typed earlier is replaced. On other machines the hidden
        // box still holds 0.
        if (tarnix2) {
            ui->sbSupportHeight->setValue(10.0f * units.distanceFactor);
        } else {
            ui->sbSupportHeight->setValue(0);
            ui->sbSupportHeight->hide();
            ui->lblSupportHeight->hide();
        }
        break;
    }
    case PageCapture:
        ui->pbBack->setEnabled(true);
        // Next waits for a new picture even if an earlier one is still in capturedImage;
        // processCapturedImage enables it again.
        SetNext(false);
        ui->lblUndistortInstruction->hide();
        ui->lblCapView->setPixmap(QPixmap());
        ui->pbCapture->setDefault(true);
        break;
    case PageWaiting:
        if (tarnix2)
            QTimer::singleShot(50, this, &CameraAlignmentWizard::AutoTarnixCapture);
        break;
    case PageMarkers:
        ui->bmPreview->showOutline = false;
        ui->bmPreview->SetImageAndFitView(capturedImage);
        // The marker page can be entered repeatedly through Back and Next; the unique connection
        // keeps one double-click from running the slot several times.
        connect(ui->bmPreview, &BitmapInteractionWidget::imageDoubleClicked, this,
                &CameraAlignmentWizard::on_image_doubleClicked, Qt::UniqueConnection);
        SetNext(ui->bmPreview->markers.size() == 4);
        // Going back from the last page leaves "Finish" on the button, so the text is restored
        // here.
        ui->pbNext->setText(tr("Next"));
        UpdateMarkerPrompt();
        break;
    case PageDone:
        ui->pbNext->setText(tr("Finish"));
        break;
    default:
        break;
    }
    const bool markers = page == PageMarkers;
    ui->pbZoomIn->setVisible(markers);
    ui->pbZoomOut->setVisible(markers);
    ui->wPreviewColumn->setVisible(!markers);
}

void CameraAlignmentWizard::on_pbNext_clicked()
{
    int page = CurrentPage();
    switch (page) {
    case PageLens:
        return;
    case PageCamera:
        page = PageTarget;
        break;
    case PageTarget:
        page = tarnix2 ? PageWaiting : PageCapture;
        break;
    case PageCapture:
    case PageWaiting:
        page = PageMarkers;
        break;
    case PageMarkers: {
        // Points that give no perspective are refused here, before the user
        // is told the alignment is done.
        AlignmentSolveInput in;
        // The same inputs are gathered again when the dialog is accepted; here only the verdict
        // and the error text are used.
        in.imageWidth = capturedImage.width();
        in.imageHeight = capturedImage.height();
        in.bedWidth = deviceProfile ? deviceProfile->Width : 0;
        in.bedHeight = deviceProfile ? deviceProfile->Height : 0;
        in.scale = cawAlignmentScale;
        in.tarnix2 = tarnix2;
        const QVector<QPointF>& m = ui->bmPreview->markers;
        // With fewer than four markers the remaining points stay at (0, 0). The count test below
        // refuses that case even if the solve happens to succeed.
        for (int i = 0; i < 4 && i < m.size(); ++i)
            in.points[i] = m[i];
        const AlignmentSolveResult r = SolveCameraAlignment(in);
        if (m.size() != 4 || !r.ok) {
            MessageBoxWarning(tr("Camera Alignment Wizard"),
                              r.ok ? tr("Please mark all four markers.") : r.error);
            return;
        }
        page = PageDone;
        break;
    }
    case PageDone:
        // Emits accepted, whose slot does the storing; nothing has been written to the profile up
        // to this point.
        accept();
        return;
    default:
        return;
    }
    GoToPage(page);
}

void CameraAlignmentWizard::on_pbBack_clicked()
{
    int page = CurrentPage();
    if (page <= PageLens)
        return;
    // The page before the markers differs by machine, so a plain step back would land wrong: from
    // PageMarkers (5) it gives PageWaiting (4), which does nothing on other machines. Tarnix 2 has
    // no manual capture page and returns to the target.
    if (tarnix2 && (page == PageWaiting || page == PageMarkers))
        page = PageTarget;
    else if (page == PageMarkers)
        page = PageCapture;
    else
        page -= 1;
    GoToPage(page);
}

void CameraAlignmentWizard::on_pbCancel_clicked()
{
    // Stopping the timer and clearing the step keeps a pending tick from requesting a picture
    // after the dialog is dismissed.
    autoTimer.stop();
    autoStep = AutoIdle;
    reject();
}

// ---- scale --------------------------------------------------------------------------------------

void CameraAlignmentWizard::on_sbScale_valueChanged(int value) { cawAlignmentScale = value / 100.0f; }

void CameraAlignmentWizard::on_pbScale100_clicked() { ShowScale(1.0f); }

void CameraAlignmentWizard::on_pbScaleFill_clicked()
{
    if (deviceProfile)
        ShowScale(AlignmentFitScale(deviceProfile->Width, deviceProfile->Height));
}

// ---- capture ------------------------------------------------------------------------------

void CameraAlignmentWizard::RequestStill()
{
    // One request may be outstanding at a time. The flag is cleared by the next delivery, an empty
    // one included, so a failed capture can be repeated.
    if (stillRequested)
        return;
    stillRequested = true;
    if (CameraCap* cap = CawCap())
        cap->Capture(true);
}

void CameraAlignmentWizard::on_pbCapture_clicked() { RequestStill(); }

void CameraAlignmentWizard::readyForCapture(bool ready)
{
    if (CurrentPage() == PageCamera) {
        ui->pbNext->setEnabled(ready);
        qDebug() << (ready ? "NEXT: Enabled (ReadyForCapture)" : "NEXT: Disabled (ReadyForCapture)");
    }
    ui->pbCapture->setEnabled(ready);
    cameraReady = ready;
    // One half of a meeting point with FinishAutoCapture: the picture needs both a ready camera
    // and a finished head move, and whichever comes last requests it. Clearing the pending flag
    // keeps it to one request.
    if (headMoved && ready && autoCapturePending) {
        autoCapturePending = false;
        RequestStill();
    }
}

void CameraAlignmentWizard::processCapturedImage(int requestId, QImage img)
{
    stillRequested = false;
    if (img.isNull() || img.width() < 1 || img.height() < 1) {
        // An empty delivery changes nothing; the user may capture again.
        qDebug() << "Capture error: the camera delivered an empty picture";
        ui->pbCapture->setEnabled(cameraReady);
        return;
    }
    // A repeated delivery must not replace the picture again. The id starts at INT_MAX so that a
    // first id of 0 or 1 is not taken for a repeat, and empty deliveries leave it unchanged.
    if (requestId == lastImageId)
        return;
    lastImageId = requestId;
    qDebug() << "w:" << img.width() << "h:" << img.height();
    const PreferenceValues* prefs = AppState::Current() ? AppState::Current()->preferences.Values() : nullptr;
    const bool rotate = prefs && prefs->CameraRotate90;
    QImage undistorted;
    calibration.UndistortImage(img, undistorted, false, rotate);
    if (undistorted.isNull()) {
        qDebug() << "Capture error: the picture could not be corrected";
        ui->pbCapture->setEnabled(cameraReady);
        return;
    }
    // A deep copy, so the kept picture owns its pixels and its resolution can be set independently
    // of the corrected image.
    capturedImage = undistorted.copy();
    // The density follows the width of the delivered picture, with the fraction cut off: 2592
    // pixels give 5800 and 1920 give 4296.
    const int dpm = int(img.width() / 2592.0 * 5800.0);
    capturedImage.setDotsPerMeterX(dpm);
    capturedImage.setDotsPerMeterY(dpm);
    // Only this thumbnail is forced to 400 x 300; the markers and the solve use the full-size
    // picture.
    ui->lblCapView->setPixmap(
        QPixmap::fromImage(capturedImage.scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    ui->lblUndistortInstruction->show();
    SetNext(true);
    // Only the automatic route advances by itself. The zero timer lets the camera's signal handler
    // finish before the page changes.
    if (CurrentPage() == PageWaiting)
        QTimer::singleShot(0, this, &CameraAlignmentWizard::on_pbNext_clicked);
}

void CameraAlignmentWizard::imageSaved(int, QString filename)
{
    // The wizard works from the picture in memory, so the saved file is removed. The test skips
    // empty names and directories.
    if (QFileInfo(filename).isFile())
        QFile::remove(filename);
}

// ---- automatic capture (Tarnix 2) -----------------------------------------------------------

bool CameraAlignmentWizard::QueryArrived(bool& arrived)
{
    float x = 0;
    float y = 0;
    if (!protocol || !protocol->QueryPositionXY(x, y))
        return false;
    // Updated only when the query succeeds. After a failure the old values remain, and the return
    // value says whether there was an answer, not whether the head arrived.
    autoLastX = x;
    autoLastY = y;
    // The target must match the move sent by AutoTarnixCapture. Both axes have to be within the
    // tolerance: X 500.04 counts as arrived, 500.06 does not.
    arrived = std::abs(x - 500.0f) < kCawArrivalTolerance && std::abs(y - 100.0f) < kCawArrivalTolerance;
    return true;
}

void CameraAlignmentWizard::AutoTarnixCapture()
{
    // Entering the waiting page again while a sequence runs must not send a second move or restart
    // the counters.
    if (!protocol || autoStep != AutoIdle)
        return;
    autoCapturePending = true;
    // G21 selects millimetres and G0 moves to the position that QueryArrived tests for; change
    // both together.
    protocol->SendRawCommand(QByteArrayLiteral("G21\nG0 X500 Y100 Z50 F3000"), false);
    autoArrived = false;
    autoAttempts = 0;
    autoStep = AutoFirstQuery;
    autoTimer.start(kCawFirstWaitMs);
}

void CameraAlignmentWizard::AutoTick()
{
    if (autoStep == AutoFirstQuery) {
        autoArrived = false;
        // The return value is not needed: on failure autoArrived keeps the false set just before.
        // The time limit starts after this query, so the first wait is not part of it.
        QueryArrived(autoArrived);
        autoStart = clock();
        autoAttempts = 0;
        // A position no real answer should give, so that the first successful poll is not mistaken
        // for a head standing still.
        autoPrevX = -10000.0f;
        autoPrevY = -10000.0f;
        if (!protocol || !protocol->IsConnected() || autoArrived) {
            FinishAutoCapture();
            return;
        }
        autoStep = AutoPolling;
        autoTimer.start(kCawPollMs);
        return;
    }
    if (autoStep != AutoPolling)
        return;
    bool arrived = false;
    if (QueryArrived(arrived)) {
        autoArrived = arrived;
        qDebug() << "pos:" << autoLastX << autoLastY << "arrived:" << autoArrived;
    } else {
        ++autoAttempts;
        qDebug() << "getPos failed, attempt" << autoAttempts;
    }
    // A failed query leaves the last position unchanged, so it normally counts here as well. When
    // every query fails the count reaches five on the third poll, about 1.75 seconds after the
    // move plus the time the queries take.
    if (autoLastX == autoPrevX && autoLastY == autoPrevY) {
        ++autoAttempts;
        qDebug() << "position static, attempt" << autoAttempts;
    }
    autoPrevX = autoLastX;
    autoPrevY = autoLastY;
    const bool connected = protocol && protocol->IsConnected();
    // Every way out leads to the capture, even when the head never reported arrival. The attempts
    // are not reset by progress, so they add up over the whole wait.
    if (!connected || autoArrived || autoAttempts >= kCawMaxAttempts || clock() - autoStart >= kCawMaxMs) {
        FinishAutoCapture();
        return;
    }
    // The timer is single-shot and restarted only after the query returns, so slow answers cannot
    // pile up ticks.
    autoTimer.start(kCawPollMs);
}

void CameraAlignmentWizard::FinishAutoCapture()
{
    autoStep = AutoIdle;
    qDebug() << "capturing - attempts:" << autoAttempts << "arrived:" << autoArrived;
    // Means that the wait is over, not that the head arrived. If the camera is not ready yet, the
    // pending flag stays set and readyForCapture requests the picture later.
    headMoved = true;
    if (cameraReady && autoCapturePending) {
        autoCapturePending = false;
        RequestStill();
    }
}

// ---- marker points -----------------------------------------------------------------------------

void CameraAlignmentWizard::on_image_doubleClicked(QPointF& pt)
{
    QVector<QPointF>& points = ui->bmPreview->markers;
    // The catch radius grows with the picture: 2592 pixels across give 81.
    const int threshold = capturedImage.width() / 32;
    for (QPointF& p : points) {
        // A click near an existing marker moves that marker, even when all four are set. The count
        // stays the same, so Next and the prompt need no update.
        if (std::hypot(p.x() - pt.x(), p.y() - pt.y()) < threshold) {
            p = pt;
            ui->bmPreview->update();
            return;
        }
    }
    // A fifth point away from the others is ignored.
    if (points.size() < 4) {
        points.append(pt);
        ui->bmPreview->update();
    }
    if (points.size() == 4) {
        ui->bmPreview->showOutline = true;
        if (!MarkerOrderConsistent(points)) {
            MessageBoxWarning(tr("Marker order incorrect?"),
                              tr("It appears you have clicked the markers out of order.\nYou will need to redo "
                                 "this and click them in numbered order."));
            // All four are dropped, since a wrong turn does not tell which click was out of order.
            // Next is set afterwards from the emptied list.
            points.clear();
            ui->bmPreview->update();
        }
    }
    SetNext(points.size() == 4);
    ui->pbUndoLast->setEnabled(!points.isEmpty());
    UpdateMarkerPrompt();
}

void CameraAlignmentWizard::on_pbUndoLast_clicked()
{
    QVector<QPointF>& points = ui->bmPreview->markers;
    if (!points.isEmpty()) {
        points.removeLast();
        ui->bmPreview->update();
    }
    ui->pbUndoLast->setEnabled(!points.isEmpty());
    SetNext(points.size() == 4);
    UpdateMarkerPrompt();
}

void CameraAlignmentWizard::UpdateMarkerPrompt()
{
    const int count = int(ui->bmPreview->markers.size());
    // The prompt names the next marker, so two placed markers show 3; it disappears once the
    // fourth is set.
    const bool show = CurrentPage() == PageMarkers && count != 4;
    ui->lblPleaseClick->setVisible(show);
    ui->lblNextMarker->setVisible(show);
    if (show)
        ui->lblNextMarker->setText(
            QStringLiteral("<html><head/><body><p><span style=\" font-size:28pt; font-weight:600;\">%1</span></p></body></html>")
                .arg(std::min(count + 1, 4)));
}

void CameraAlignmentWizard::on_pbZoomIn_clicked() { ui->bmPreview->ZoomBy(1.25f); }
void CameraAlignmentWizard::on_pbZoomOut_clicked() { ui->bmPreview->ZoomBy(0.6666667f); }

// ---- the solve ----------------------------------------------------------------------------------

void CameraAlignmentWizard::on_CameraAlignmentWizard_accepted()
{
    AlignmentSolveInput in;
    in.imageWidth = capturedImage.width();
    in.imageHeight = capturedImage.height();
    in.bedWidth = deviceProfile ? deviceProfile->Width : 0;
    in.bedHeight = deviceProfile ? deviceProfile->Height : 0;
    in.scale = cawAlignmentScale;
    in.tarnix2 = tarnix2;
    const QVector<QPointF>& m = ui->bmPreview->markers;
    // Repeats the marker page's condition, because this slot runs on any acceptance of the dialog
    // and must not store a result from unset points.
    if (m.size() != 4) {
        qDebug() << "Camera alignment: four marker points are needed; nothing stored";
        return;
    }
    for (int i = 0; i < 4; ++i)
        in.points[i] = m[i];
    const AlignmentSolveResult r = SolveCameraAlignment(in);
    qDebug() << "scale:" << cawAlignmentScale * 100 << "diff:" << r.diff << "I2W" << r.i2w << "W"
             << in.imageWidth * r.i2w << "H" << in.imageHeight * r.i2w << "xs" << r.xs << "ys" << r.ys;
    // Logged before the success test, so the numbers of a refused solve can still be read.
    qDebug() << "nI2W" << r.i2w << "imgScale" << r.imgScale << "DPM:" << r.dotsPerMeter;
    if (!r.ok) {
        qWarning().noquote() << "Camera alignment not stored:" << r.error;
        return;
    }
    if (!deviceProfile)
        return;
    // The perspective holds for pictures of this size only, so the size is handed over together
    // with it.
    calibration.SetInversePerspective(deviceProfile, r.homography, cv::Size(in.imageWidth, in.imageHeight));
    deviceProfile->SetBool(QStringLiteral("isHeadCamera"), false);
    deviceProfile->SetFloat(QStringLiteral("mapScale"), float(r.mapScale));
    // Sent after the profile has its new values, so that listeners reading it see the finished
    // alignment.
    SendLaserEvent(LaserEventId::DeviceChanged);
    SendLaserEvent(LaserEventId::CameraChanged);
    // Needs both a listed name and a protocol that implements LensDataHolder; the cast gives null
    // for others and nothing is written.
    if (protocol) {
        const QString name = protocol->GetName();
        if (name == QLatin1String(kCawTarnix2) || name == QLatin1String(kCawTarnixPro) ||
            name == QLatin1String(kCawILaser))
            if (auto* holder = dynamic_cast<LensDataHolder*>(protocol))
                holder->WriteLensData();
    }
}
