/*
 * Leads the user through a lens calibration: choose a camera, photograph a pattern in up to nine
 * steps or take a preset, then store the result. The camera runs in the application's shared
 * CameraCap, whose signals bring readiness, pictures and problems back here. Pictures feed a
 * working calibration whose samples are committed by Next and rolled back by Back, while
 * captureIndex holds the current step. The profile is written only once the dialog is accepted,
 * and Finish and Align both pass the usability check before that.
 */
#include "camera/lenscalibrationwizard.h"

#include "camera/cameracap.h"
#include "camera/lenspresettable.h"
#include "controller/lensdataholder.h"
#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/preferencevalues.h"
#include "foundation/widgets/messagebox.h"
#include "foundation/widgets/pendingfeature.h"
#include "platform/desktopservices.h"
#include "ui_lenscalibrationwizard.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPixmap>
#include <QShowEvent>

#include <cmath>

namespace {

// Protocol names that get special treatment. The first also selects its own guide pictures and a
// preferred camera; for all three the lens data is written through the protocol on acceptance.
const char* const kLcwTarnix2 = "Tarnix 2 / Core";
const char* const kLcwTarnixPro = "Tarnix Pro";
const char* const kLcwILaser = "iLaser";
// The largest preset file read.
constexpr qint64 kLcwMaxPresetBytes = 64 * 1024;
// The largest score (reprojection error in pixels) a capture and the final
// solve may have.
constexpr float kLcwScoreLimit = 10.0f;
// One or two views of a flat pattern do not pin a lens down: a fisheye
// solved from one flat view can miss by hundreds of pixels however well the
// pattern was seen. Until this many views are gathered a capture whose
// pattern was found is taken, and its score is not judged.
constexpr int kLcwViewsBeforeScore = 3;

// An empty matrix counts as not finite, so a calibration that was never solved fails here too.
// Converting to double first lets the loop read any element type.
bool LcwFinite(const cv::Mat& m)
{
    if (m.empty())
        return false;
    cv::Mat d;
    m.convertTo(d, CV_64F);
    for (int r = 0; r < d.rows; ++r)
        for (int c = 0; c < d.cols; ++c)
            if (!std::isfinite(d.at<double>(r, c)))
                return false;
    return true;
}

} // namespace

LensCalibrationWizard::LensCalibrationWizard(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::LensCalibrationWizard>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui->stackedWidget->setCurrentIndex(0);
    // Without a CameraCap the dialog still opens, but nothing is connected and no picture can
    // arrive.
    if (CameraCap* cap = Cap()) {
        connect(cap, &CameraCap::readyForCapture, this, &LensCalibrationWizard::readyForCapture);
        connect(cap, &CameraCap::processCapturedImage, this, &LensCalibrationWizard::processCapturedImage);
        connect(cap, &CameraCap::imageSaved, this, &LensCalibrationWizard::imageSaved);
        connect(cap, &CameraCap::cameraProblem, this, &LensCalibrationWizard::ShowCameraProblem);
    }
}

LensCalibrationWizard::~LensCalibrationWizard()
{
    // Disconnecting comes before Stop(), so that a signal sent while the camera stops cannot reach
    // a dialog that is being destroyed.
    if (CameraCap* cap = Cap()) {
        disconnect(cap, nullptr, this, nullptr);
        cap->Stop();
    }
}

// Null when there is no application state or no camera object. It is looked up at each use instead
// of being kept, and callers have to check it.
CameraCap* LensCalibrationWizard::Cap()
{
    AppState* app = AppState::Current();
    return app ? app->cameraCap.get() : nullptr;
}

bool LensCalibrationWizard::Rotate90()
{
    AppState* app = AppState::Current();
    const PreferenceValues* prefs = app ? app->preferences.Values() : nullptr;
    return prefs && prefs->CameraRotate90;
}

// The flag is kept beside the button state because the click handler tests it again.
void LensCalibrationWizard::SetAlignAvailable(bool available)
{
    alignAvailable = available;
    ui->pbAlignCamera->setEnabled(available);
    ui->pbAlignCamera->setToolTip(available ? QString() : PendingFeatureToolTip());
}

void LensCalibrationWizard::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The set-up runs at the first show only; showing the dialog again keeps the chosen camera and
    // the step. The protocol and the profile therefore have to be set before that first show.
    if (shownOnce)
        return;
    isTarnix2 = protocol && protocol->GetName() == QLatin1String(kLcwTarnix2);
    FillCameraList();
    shownOnce = true;
    UpdatePage();
}

// ---- the camera and the presets ----------------------------------------------------------

void LensCalibrationWizard::FillCameraList()
{
    // Signals stay blocked while the list is rebuilt, so that no half-filled list opens a camera.
    // Row 0, "None", carries no user data, which is how the selection handler recognises it.
    QListWidget* list = ui->lvCameras;
    list->blockSignals(true);
    list->clear();
    list->addItem(tr("None"));
    CameraCap* cap = Cap();
    if (cap) {
        cap->ListCameras();
        for (const KXCamInfo& info : cap->Cameras()) {
            auto* item = new QListWidgetItem(info.name, list);
            item->setData(Qt::UserRole, QVariant::fromValue(info));
        }
    }
    // The remembered camera wins. Only if it is missing and the protocol is the special one are
    // the two known camera names tried; otherwise the row falls back to "None". Both searches
    // start at 1 to pass over that entry.
    int row = -1;
    for (int i = 1; i < list->count() && row < 0; ++i)
        if (list->item(i)->data(Qt::UserRole).value<KXCamInfo>().id == rememberedCameraId && !rememberedCameraId.isEmpty())
            row = i;
    if (row < 0 && isTarnix2) {
        for (int i = 1; i < list->count() && row < 0; ++i) {
            const QString name = list->item(i)->text();
            if (name == QLatin1String("T2 Camera") || name == QLatin1String("PC Camera"))
                row = i;
        }
    }
    list->blockSignals(false);
    // The list was emptied: making a row current always changes the
    // selection, which opens the camera.
    list->setCurrentRow(row < 0 ? 0 : row);
}

void LensCalibrationWizard::on_lvCameras_itemSelectionChanged()
{
    CameraCap* cap = Cap();
    QListWidgetItem* item = ui->lvCameras->currentItem();
    const QVariant data = item ? item->data(Qt::UserRole) : QVariant();
    // No current item and the "None" row both end here: the camera is stopped and the capture
    // controls go off.
    if (!data.isValid()) {
        if (cap)
            cap->Stop();
        readyForCapture(false);
        FillPresetList();
        ShowCameraProblem();
        return;
    }
    chosenCameraId = data.value<KXCamInfo>().id;
    if (cap) {
        // The order matters: the old camera is stopped and the buttons disabled before the new one
        // opens, so a readyForCapture(true) sent during opening is not overwritten by the false.
        cap->Stop();
        readyForCapture(false);
        if (cap->OpenCameraById(chosenCameraId, ui->swPreview))
            cap->SetResolution();
    } else {
        readyForCapture(false);
    }
    // Runs after the opening attempt, because the list depends on whether the camera is active and
    // on its resolution.
    FillPresetList();
    ShowCameraProblem();
}

// A current row above 0 means that a real camera is chosen, not "None".
void LensCalibrationWizard::ShowCameraProblem()
{
    ui->lblCameraProblem->setText(CameraCap::WhyNoPicture(Cap(), ui->lvCameras->currentRow() > 0));
}

// Rebuilds the preset list for the camera as it is now and, as a side effect, records the picture
// size in the working calibration. It is called whenever the camera or its readiness changes on
// the first page.
void LensCalibrationWizard::FillPresetList()
{
    ui->cbCameraPreset->clear();
    CameraCap* cap = Cap();
    const bool active = cap && cap->IsActive();
    int w = 0;
    int h = 0;
    const bool rotate = Rotate90();
    if (active) {
        cap->GetResolution(w, h);
        // The calibration works on the rotated picture: a 1920 x 1080 camera turned by 90 degrees
        // is recorded as 1080 x 1920. Presets are hidden in that case.
        calibration.cameraSizeX = rotate ? h : w;
        calibration.cameraSizeY = rotate ? w : h;
    }
    const bool show = active && !rotate;
    ui->lblUsePreset->setVisible(show);
    ui->cbCameraPreset->setVisible(show);
    ui->lblUsePresetDesc->setVisible(show);
    if (!show)
        return;
    const std::vector<LensPreset> presets = LensPresetTable::Entries();
    for (size_t i = 0; i < presets.size(); ++i) {
        const LensPreset& p = presets[i];
        if (p.width == 0 && p.height == 2) {
            if (!profile)
                continue;
            CameraCalibration stored;
            stored.ReadJson(profile);
            if (!stored.isCalibrated || (stored.cameraSizeX == w && stored.cameraSizeY == h))
                continue;
        } else if (!(p.width == 0 || w == 0 || (p.width == w && p.height == h))) {
            continue;
        }
        // The table index travels as item data because skipped entries shift the rows: if entry 2
        // is left out, entry 3 sits in row 2.
        ui->cbCameraPreset->addItem(p.name, int(i));
    }
}

// Loads the chosen preset into the working calibration. False sends the caller on to the capture
// pages. An empty combo box yields index 0, which is refused like the first entry, since that one
// stands for no preset.
bool LensCalibrationWizard::ApplyPreset()
{
    const std::vector<LensPreset> presets = LensPresetTable::Entries();
    const int index = ui->cbCameraPreset->currentData().toInt();
    if (index < 1 || index >= int(presets.size()))
        return false;
    const LensPreset& p = presets[size_t(index)];
    if (p.width != 0) {
        if (p.file.isEmpty())
            return true;
        QFile file(p.file);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = file.read(kLcwMaxPresetBytes);
        const QJsonObject json = QJsonDocument::fromJson(bytes).object();
        calibration.cameraMatrix = cv::Mat::eye(3, 3, CV_64F);
        calibration.distortionMatrix = cv::Mat::zeros(5, 1, CV_64F);
        // The lens kind is read before the distortion values, because it decides how many of them
        // are taken.
        if (json.contains(QStringLiteral("cameraIsFisheye")))
            calibration.cameraIsFisheye = json.value(QStringLiteral("cameraIsFisheye")).toBool();
        if (json.contains(QStringLiteral("cameraMatrix"))) {
            const QJsonArray m = json.value(QStringLiteral("cameraMatrix")).toArray();
            // The nine values are read column by column: k = 6 goes to row 0, column 2, where
            // OpenCV keeps the x of the principal point. Missing values become 0.
            for (int k = 0; k < 9; ++k)
                calibration.cameraMatrix.at<double>(k % 3, k / 3) = k < m.size() ? m.at(k).toDouble() : 0.0;
        }
        if (json.contains(QStringLiteral("distortionMatrix"))) {
            const QJsonArray d = json.value(QStringLiteral("distortionMatrix")).toArray();
            // A fisheye lens has four coefficients in OpenCV, so short lists are padded with
            // zeros. Other lenses take up to five as they come; a list of three gives three rows,
            // which CalibrationUsable() later refuses.
            const int n = calibration.cameraIsFisheye ? 4 : std::min(int(d.size()), 5);
            calibration.distortionMatrix = cv::Mat::zeros(n, 1, CV_64F);
            for (int k = 0; k < n; ++k)
                calibration.distortionMatrix.at<double>(k, 0) = k < d.size() ? d.at(k).toDouble() : 0.0;
        }
        calibration.mapsStale = true;
        return true;
    }
    // Height 1 is the entry without correction: an identity matrix and zero distortion, marked as
    // calibrated.
    if (p.height == 1) {
        calibration.cameraMatrix = cv::Mat::eye(3, 3, CV_64F);
        calibration.distortionMatrix = cv::Mat::zeros(5, 1, CV_64F);
        calibration.cameraIsFisheye = false;
        calibration.isCalibrated = true;
        calibration.mapsStale = true;
        return true;
    }
    if (p.height == 2 && profile) {
        CameraCalibration stored;
        stored.ReadJson(profile);
        // Assigning a cv::Mat shares its data; clone() gives the working calibration matrices of
        // its own.
        calibration.cameraMatrix = stored.cameraMatrix.clone();
        calibration.distortionMatrix = stored.distortionMatrix.clone();
        calibration.cameraIsFisheye = stored.cameraIsFisheye;
        calibration.isCalibrated = stored.isCalibrated;
        calibration.mapsStale = true;
    }
    return true;
}

// ---- pages ---------------------------------------------------------------------------------

void LensCalibrationWizard::UpdatePage()
{
    // Brings the controls in line with the current page and step. It changes neither, so it can be
    // called after any move between pages.
    CameraCap* cap = Cap();
    switch (ui->stackedWidget->currentIndex()) {
    case 0:
        FillPresetList();
        ui->pbNext->setEnabled(cap && cap->IsActive());
        ui->pbBack->setEnabled(false);
        ui->lblTicTac->clear();
        ui->lblCaptureAngle->hide();
        break;
    case 1: {
        // captureIndex counts from 0 and the guide pictures from 1, so step 0 shows picture 1.
        const QString path = (isTarnix2 ? QStringLiteral(":/res/tarnix/t2_tictac_%1.jpg") : QStringLiteral(":/res/graphics/tictac_%1.jpg"))
                                 .arg(calibration.captureIndex + 1);
        const QPixmap guide(path);
        if (guide.isNull()) {
            ui->lblTicTac->clear();
            qDebug().noquote() << path + QStringLiteral(" not found");
        } else {
            // Scaled to a height of 120 with the proportions kept: 640 x 480 becomes 160 x 120.
            const int width = guide.height() > 0 ? guide.width() * 120 / guide.height() : 0;
            ui->lblTicTac->setPixmap(guide.scaled(width, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
        ui->lblCapResult->clear();
        if (!isTarnix2) {
            QString angle = QStringLiteral(":/res/graphics/capture_angle_overhead.png");
            // The first picture is taken from overhead for either lens kind; from the second on,
            // the lens kind decides which angle is shown.
            if (calibration.captureIndex > 0)
                angle = calibration.cameraIsFisheye ? QStringLiteral(":/res/graphics/capture_angle_overhead_facing.png")
                                                    : QStringLiteral(":/res/graphics/capture_angle_overhead_flat.png");
            ui->lblCaptureAngle->setPixmap(QPixmap(angle));
        }
        ui->lblCaptureAngle->show();
        ui->lblCaptureStatus->clear();
        ui->pbBack->setEnabled(true);
        break;
    }
    default:
        ui->lblTicTac->clear();
        ui->lblCaptureAngle->hide();
        ui->pbNext->setEnabled(true);
        break;
    }
}

// Leaves the enabled state of the Next button to UpdatePage(), which the caller runs afterwards.
void LensCalibrationWizard::GoToFinish()
{
    ui->stackedWidget->setCurrentIndex(2);
    ui->pbNext->setText(tr("Finish", "Finish the calibration / close the window"));
}

// Acts on the page being left, then sets the button for the page arrived at. Captures run through
// indices 0 to 8: Next at index 7 moves on to 8, and at 8 it opens the last page without raising
// the index.
void LensCalibrationWizard::on_pbNext_clicked()
{
    const int page = ui->stackedWidget->currentIndex();
    if (page == 0) {
        if (ui->cbCameraPreset->isVisible() && ui->cbCameraPreset->currentIndex() > 0 && ApplyPreset()) {
            fromPreset = true;
            GoToFinish();
        } else {
            // Without a preset the pattern and lens kind are fixed here, before the first picture
            // is processed.
            fromPreset = false;
            calibration.patternKind = ui->cbCalibrationPattern->currentIndex();
            ui->cbHoneycombCheck->setVisible(calibration.patternKind == CameraCalibration::CircleGrid);
            calibration.cameraIsFisheye = ui->rbFisheyeLens->isChecked();
            ui->stackedWidget->setCurrentIndex(1);
        }
    } else if (page == 1) {
        // The step's samples are committed before the index moves on. A step left with Skip passes
        // through here as well.
        calibration.CommitSamples();
        if (calibration.captureIndex > 7)
            GoToFinish();
        else
            calibration.captureIndex += 1;
        qDebug().noquote() << "Next:" << calibration.captureIndex;
    } else {
        if (!AcceptIfUsable())
            return;
    }
    // Skip needs a usable solve, not only a small error.
    if (ui->stackedWidget->currentIndex() != 1 || calibration.captureIndex < 5 || calibration.averageError > 0.3f
        || !CalibrationUsable())
        ui->pbNext->setEnabled(false);
    else
        ui->pbNext->setText(tr("Skip", "Skip this calibration step"));
    // Has to come last: the code above disables Next for the final page as well, and this call
    // enables it again as Finish.
    UpdatePage();
}

// Undoes one step. From the last page captureIndex stays as it is, because Next did not raise it
// on the way there: after the ninth picture it is still 8.
void LensCalibrationWizard::on_pbBack_clicked()
{
    const int page = ui->stackedWidget->currentIndex();
    if (page == 1) {
        calibration.RollbackSamples(true);
        if (calibration.captureIndex < 1)
            ui->stackedWidget->setCurrentIndex(0);
        else
            calibration.captureIndex -= 1;
    } else if (page == 2) {
        calibration.RollbackSamples(false);
        ui->stackedWidget->setCurrentIndex(1);
        // What is stored from here on comes from the captures.
        fromPreset = false;
        ui->pbNext->setText(tr("Next"));
    }
    // Next stays off after a step back until a new capture is good enough or UpdatePage() finds an
    // active camera on the first page.
    ui->pbNext->setEnabled(false);
    UpdatePage();
}

// Closing this way rejects the dialog, so the accepted handler does not run and the profile keeps
// its old calibration.
void LensCalibrationWizard::on_pbCancel_clicked()
{
    if (CameraCap* cap = Cap())
        cap->Stop();
    readyForCapture(false);
    close();
}

void LensCalibrationWizard::on_pbCapture_clicked()
{
    // Samples are committed only by Next, so this drops what the last uncommitted shot added:
    // pressing Capture twice in one step is a retry, not a second view.
    calibration.RevertSamples();
    CameraCap* cap = Cap();
    // The button is disabled only if the request was taken; otherwise no picture would come to
    // enable it again.
    if (cap && cap->Capture(true)) {
        ui->pbCapture->setText(tr("Capturing image..."));
        ui->pbCapture->setEnabled(false);
    }
}

void LensCalibrationWizard::on_pbAlignCamera_clicked()
{
    if (!alignAvailable)
        return;
    // Set before accepting, because the accepted handlers run inside accept() and should already
    // see the request. A refused calibration clears it again.
    alignRequested = true;
    if (!AcceptIfUsable())
        alignRequested = false;
}

// Decides whether the result may be stored. A preset has no captures behind it, so the solved flag
// and the average error are not asked of it, but its matrices have to pass the same shape and
// number checks.
bool LensCalibrationWizard::CalibrationUsable() const
{
    if (!fromPreset && !calibration.isCalibrated)
        return false;
    // The solve from all pictures must fit them as well as each had to.
    if (!fromPreset && !(calibration.averageError <= kLcwScoreLimit))
        return false;
    const cv::Mat& k = calibration.cameraMatrix;
    const cv::Mat& d = calibration.distortionMatrix;
    if (k.rows != 3 || k.cols != 3 || !LcwFinite(k))
        return false;
    // OpenCV's fisheye model uses four coefficients and the ordinary one here at most five, in a
    // single column.
    if (d.cols != 1 || d.rows < 4 || d.rows > 5 || !LcwFinite(d))
        return false;
    return true;
}

bool LensCalibrationWizard::AcceptIfUsable()
{
    // On refusal the dialog stays open, so the user can go back and capture again.
    if (!CalibrationUsable()) {
        MessageBoxWarning(tr("Calibration not usable"),
                          tr("The captured pictures did not give a usable lens calibration, so nothing was stored.\n\n"
                             "Click Back and capture the pattern again, or Cancel to keep the current calibration."),
                          false, false, this);
        return false;
    }
    accept();
    return true;
}

// Stores the result and releases the camera. The lens data is written only if there is a profile
// and the protocol also implements LensDataHolder; the cast gives null for one that does not.
void LensCalibrationWizard::on_LensCalibrationWizard_accepted()
{
    if (profile) {
        calibration.WriteJson(profile);
        if (protocol) {
            const QString name = protocol->GetName();
            if (name == QLatin1String(kLcwTarnix2) || name == QLatin1String(kLcwTarnixPro) || name == QLatin1String(kLcwILaser))
                if (auto* holder = dynamic_cast<LensDataHolder*>(protocol))
                    holder->WriteLensData();
        }
    }
    // An exception while the camera stops is only logged, so that the two events below still go
    // out.
    try {
        if (CameraCap* cap = Cap())
            cap->Stop();
        readyForCapture(false);
    } catch (...) {
        qDebug().noquote() << "camera close error";
    }
    // Sent last, so that a listener reading the profile finds the new calibration.
    SendLaserEvent(LaserEventId::DeviceChanged);
    SendLaserEvent(LaserEventId::CameraChanged);
}

// ---- pictures ----------------------------------------------------------------------------

void LensCalibrationWizard::readyForCapture(bool ready)
{
    // Readiness controls Next on the first page and Capture on the second; the last page ignores
    // it. The preset list is filled again because the resolution may have become known only now.
    const int page = ui->stackedWidget->currentIndex();
    if (page == 0) {
        ui->pbNext->setEnabled(ready);
        FillPresetList();
    } else if (page == 1) {
        ui->pbCapture->setEnabled(ready);
    }
}

// Takes a finished picture, adds it to the calibration and decides whether Next may be pressed. A
// request id seen just before means the same picture came twice: it is not processed again, and
// only the button is restored.
void LensCalibrationWizard::processCapturedImage(int requestId, QImage picture)
{
    if (requestId == lastRequestId) {
        ui->pbCapture->setText(tr("Capture", "Capture calibration image button"));
        ui->pbCapture->setEnabled(true);
        return;
    }
    ui->pbCapture->setText(tr("Processing image..."));
    ui->pbCapture->repaint();
    lastRequestId = requestId;
    const bool rotate = Rotate90();
    const int w = rotate ? picture.height() : picture.width();
    const int h = rotate ? picture.width() : picture.height();
    // The first step starts from nothing, so sets left by an earlier attempt do not mix into the
    // new solve.
    if (calibration.captureIndex == 0)
        calibration.ClearSamples();
    QImage undistorted;
    bool found = false;
    int count = 0;
    const float score = calibration.ProcessCalibrationImage(picture, undistorted, found, count, rotate,
                                                            ui->cbHoneycombCheck->isChecked());
    QString status;
    if (calibration.patternKind == CameraCalibration::CircleGrid) {
        status = found ? tr("Pattern found", "circle pattern detected") : tr("Pattern NOT found", "circle pattern not detected");
        // The noise result replaces either text, whether or not the pattern was found.
        if (score == CameraCalibration::kScoreNoisy)
            status = tr("Noisy image (honeycomb visible?)");
    } else {
        status = found ? tr("%1 Markers found", "calibration pattern detected").arg(count)
                       : tr("Pattern NOT found", "calibration pattern not detected");
    }
    QString line = tr("Image %1 (%2 x %3) %4", "Calibration feedback - capture index, width x height, pattern status)")
                       .arg(calibration.acceptedImages)
                       .arg(w)
                       .arg(h)
                       .arg(status);
    // Steps 0 and 1 are not scored; step 2, the third view, is the first that is. An outlier is
    // reported with its score even before that.
    const bool scored = calibration.captureIndex + 1 >= kLcwViewsBeforeScore;
    if (found && !scored && score != CameraCalibration::kScoreOutlier) {
        line += tr(" - Pattern taken; the score follows from more pictures - Click Next");
        ui->pbNext->setText(tr("Next", "advance to the next capture"));
        ui->pbNext->setEnabled(true);
    } else if (found) {
        line += ScoreText(score);
        if (score <= kLcwScoreLimit) {
            ui->pbNext->setText(tr("Next", "advance to the next capture"));
            ui->pbNext->setEnabled(true);
        }
    } else {
        line += tr(" - try again");
        // From step 5 on the button is left alone, since it may be offering Skip, which a failed
        // attempt need not take away.
        if (calibration.captureIndex <= 4)
            ui->pbNext->setEnabled(false);
    }
    // A picture that left no usable solve (an outlier withdraws its sets and
    // leaves the record unsolved) takes the Skip away until a good capture.
    if (!CalibrationUsable() && ui->pbNext->text() == tr("Skip", "Skip this calibration step"))
        ui->pbNext->setEnabled(false);
    ui->lblCaptureStatus->setText(line);
    qDebug().noquote() << line;
    // The corrected preview makes sense only after a solve; until then the previous contents of
    // the label stay.
    if (calibration.isCalibrated && !undistorted.isNull()) {
        const QSize size = rotate ? QSize(300, 400) : QSize(400, 300);
        ui->lblCapResult->setPixmap(QPixmap::fromImage(undistorted.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    }
    ui->pbCapture->setText(tr("Capture", "Capture calibration image button"));
    ui->pbCapture->setEnabled(true);
}

// Uses the same limit as the check that enables Next, so text and button agree: 0.42 is "Great",
// 0.5 up to and including 10 "Not bad", and 10.01 asks for another try.
QString LensCalibrationWizard::ScoreText(float score)
{
    QString text = QStringLiteral(" - Score: ") + QString::number(double(score), 'f', 2);
    if (score > kLcwScoreLimit)
        return text + tr(" - try again");
    return text + (score < 0.5f ? tr(" - Great! Click Next") : tr(" - Not bad! Click Next"));
}

// The picture itself arrives through processCapturedImage(), so the file saved along with it is
// not needed and is removed.
void LensCalibrationWizard::imageSaved(int, QString fileName)
{
    if (!fileName.isEmpty() && QFile::exists(fileName))
        QFile::remove(fileName);
}

void LensCalibrationWizard::on_label_8_linkActivated(const QString& link)
{
    OpenUrl(QUrl(link));
}

void LensCalibrationWizard::on_cbHoneycombCheck_stateChanged(int)
{
    // The capture reads the check box itself.
}
