/*
 * Runs the camera panel: it lists cameras, opens the chosen one through the shared CameraCap, and
 * keeps buttons, sliders, status text and per-device settings in step with it. A change in the
 * camera box leads to OpenCamera or CloseCamera, and opening also loads the device's settings.
 * CameraCap, profile and protocol are looked up through AppState at each use and may be null.
 * While fillingControls is set, the box and slider slots return early, so code can change the
 * controls without commanding the camera.
 */
#include "camera/cameracontrolwidget.h"

#include "camera/cameracap.h"
#include "camera/cameradockhost.h"
#include "camera/headcameracapture.h"
#include "controller/lensdataholder.h"
#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/pendingfeature.h"
#include "ui_cameracontrolwidget.h"

#include <QDebug>
#include <QCursor>
#include <QMenu>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The machines that keep the camera calibration on their own card.
const char* const kCcwTarnix2 = "Tarnix 2 / Core";
const char* const kCcwTarnixPro = "Tarnix Pro";
const char* const kCcwILaser = "iLaser";

// The item data as a camera entry; item data of another kind counts as an
// entry without identifier.
KXCamInfo CcwInfo(const QVariant& data)
{
    if (data.canConvert<KXCamInfo>())
        return data.value<KXCamInfo>();
    return KXCamInfo();
}

} // namespace

CameraControlWidget::CameraControlWidget(QWidget* parent)
    : QDockWidget(parent), ui(std::make_unique<Ui::CameraControlWidget>())
{
    ui->setupUi(this);
    ui->pbSave->setEnabled(true);
    ui->pbTrace->setEnabled(false);
    ui->pbUpdateOverlay->setEnabled(false);
    // These stay hidden until OpenCamera finds that the camera reports a range for them.
    for (QWidget* w : {static_cast<QWidget*>(ui->cbAutoExposure), static_cast<QWidget*>(ui->cbAutoBrightness),
                       static_cast<QWidget*>(ui->hsExposure), static_cast<QWidget*>(ui->hsBrightness)}) {
        w->setEnabled(false);
        w->setVisible(false);
    }
    // Adding the first entry moves the box from index -1 to 0, which would otherwise run the index
    // slot as if the user had chosen "None".
    fillingControls = true;
    ui->cbCamera->addItem(tr("None"));
    fillingControls = false;
    // Shown, or its tab brought to the front: the first time, the cameras
    // are listed.
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible && !listHeld && !cameraListed)
            on_cbCamera_popupShown();
    });
}

CameraControlWidget::~CameraControlWidget()
{
    // The window around may already be half gone: the camera is stopped
    // and let go without telling it.
    host = nullptr;
    if (headRun && headRun->dialog)
        delete headRun->dialog;
    headRun.reset();
    // Disconnected before Stop, so that signals raised while stopping do not reach a
    // half-destroyed panel.
    ConnectCapture(false);
    if (CameraCap* cap = Cap())
        cap->Stop();
}

void CameraControlWidget::SetHost(CameraDockHost* h)
{
    host = h;
    // A null host is accepted and detaches the panel; the other methods check host before using
    // it.
    if (host) {
        host->SetCaptureCameraImageEnabled(false);
        const QString tip = tr("Capture then trace the captured camera image");
        ui->pbTrace->setToolTip(host->CanTraceBitmap() ? tip : tip + QStringLiteral(" - ") + PendingFeatureToolTip());
    }
}

CameraCap* CameraControlWidget::Cap()
{
    AppState* app = AppState::Current();
    return app ? app->cameraCap.get() : nullptr;
}

DeviceProfile* CameraControlWidget::Device()
{
    AppState* app = AppState::Current();
    return app ? static_cast<DeviceProfile*>(app->deviceProfile) : nullptr;
}

Protocol* CameraControlWidget::CurrentProtocol()
{
    AppState* app = AppState::Current();
    return app ? app->protocol.get() : nullptr;
}

// Loading asks with writes false and saving with writes true. The name must match exactly, and the
// caller still checks that the protocol is a LensDataHolder.
bool CameraControlWidget::KeepsLensData(const QString& name, bool writes)
{
    if (name == QLatin1String(kCcwTarnix2) || name == QLatin1String(kCcwTarnixPro))
        return true;
    // The iLaser gives its lens data back but is not written on saving.
    return !writes && name == QLatin1String(kCcwILaser);
}

// ---- the camera list ---------------------------------------------------------------------

void CameraControlWidget::on_cbCamera_popupShown()
{
    fillingControls = true;
    QComboBox* box = ui->cbCamera;
    int oldIndex = std::max(0, box->currentIndex());
    const QString oldId = CcwInfo(box->currentData()).id;
    // Without the blocker, clearing and refilling the box would report index changes, and the open
    // camera would be closed and reopened on each refresh.
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItem(tr("None"));
    CameraCap* cap = Cap();
    if (cap)
        cap->ListCameras();
    // Two candidates are tracked: oldIndex, the old position while it still holds the same camera,
    // and found, the place where the old identifier turned up.
    int found = oldIndex;
    bool openVanished = !oldId.isEmpty();
    if (cap) {
        for (const KXCamInfo& info : cap->Cameras()) {
            const int k = box->count();
            if (info.id == oldId) {
                found = k;
                openVanished = false;
            }
            // With B selected at 2, a new list C, A, B puts A at 2, so oldIndex is dropped and
            // found becomes 3. If two cameras share an identifier, the old position wins and the
            // selection does not jump to the twin.
            if (k == oldIndex && info.id != oldId)
                oldIndex = -1;
            box->addItem(info.name, QVariant::fromValue(info));
        }
    }
    if (oldIndex >= box->count())
        oldIndex = -1;
    // Must be set before ListStatus, which returns an empty text until the cameras have been
    // listed.
    cameraListed = true;
    const QString listStatus = ListStatus();
    // The status is touched only to set or clear the "No camera found" text, so a refresh does not
    // wipe a problem reported by the open camera.
    if (!listStatus.isEmpty() || ui->lblStatus->text() == tr("No camera found"))
        ShowCameraStatus(listStatus);
    // A camera that left the list is no longer the one the panel names:
    // "None" is selected and the camera closed, rather than leaving the
    // previous position selected over another camera.
    if (openVanished) {
        // Signals are blocked here, so the index slot does not run: the camera must be closed
        // explicitly below, and the device's LastCamera keeps its identifier.
        box->setCurrentIndex(0);
        fillingControls = false;
        if (AppState::DebugLogging)
            qDebug().noquote() << "Camera no longer listed:" << oldId;
        CloseCamera();
        return;
    }
    box->setCurrentIndex(oldIndex >= 0 ? oldIndex : found);
    fillingControls = false;
}

void CameraControlWidget::on_cbCamera_currentIndexChanged(int index)
{
    if (fillingControls || index < 0)
        return;
    const QVariant data = ui->cbCamera->itemData(index);
    DeviceProfile* device = Device();
    // Only the "None" entry carries no item data. Choosing it also makes the device forget its
    // camera.
    if (!data.isValid()) {
        CloseCamera();
        ShowCameraStatus(ListStatus());
        if (device)
            device->LastCamera.clear();
        return;
    }
    const KXCamInfo info = CcwInfo(data);
    OpenCamera(info);
    // Remembered whether or not the camera opened, since OpenCamera reports failure only through
    // the status text.
    if (device)
        device->LastCamera = info.id;
}

QString CameraControlWidget::GetSelectedCameraId() const
{
    if (ui->cbCamera->currentIndex() < 0)
        return QString();
    return CcwInfo(ui->cbCamera->currentData()).id;
}

void CameraControlWidget::HoldCameraList(bool hold)
{
    if (hold == listHeld)
        return;
    listHeld = hold;
    if (hold)
        return;
    // listHeld is already false here, so SelectCameraById does not store the identifier again. The
    // exchange empties heldCameraId before the selection runs, so a later release does not repeat
    // it.
    if (!heldCameraId.isEmpty())
        SelectCameraById(std::exchange(heldCameraId, QString()));
    else if (OnScreen() && !cameraListed)
        on_cbCamera_popupShown();
}

void CameraControlWidget::RefreshCameraList()
{
    // A panel that has neither listed cameras nor been on screen is skipped; its first showing
    // makes the list.
    if (!listHeld && (cameraListed || OnScreen()))
        on_cbCamera_popupShown();
}

bool CameraControlWidget::OnScreen() const
{
    // Qt can count a widget as visible although it lies wholly to the left of or above its
    // parent's origin, so the right and bottom edges are tested as well.
    return isVisible() && geometry().right() >= 0 && geometry().bottom() >= 0;
}

void CameraControlWidget::SelectCameraById(const QString& id)
{
    QComboBox* box = ui->cbCamera;
    // The device's camera is chosen once the window is up.
    if (listHeld && !cameraListed) {
        heldCameraId = id;
        // An empty identifier replaces the remembered one and is carried out at once, since
        // closing the camera needs no list.
        if (!id.isEmpty())
            return;
    }
    if (id.isEmpty()) {
        // Setting the index the box already has emits nothing, so the slot is called directly to
        // close the camera.
        if (box->currentIndex() == 0)
            on_cbCamera_currentIndexChanged(0);
        else
            box->setCurrentIndex(0);
        LoadCameraSettings();
        return;
    }
    // The camera stays open, but the device may be another one, so its settings are loaded afresh
    // and the collected calibration samples dropped.
    if (box->currentIndex() >= 0 && id == GetSelectedCameraId()) {
        LoadCameraSettings();
        calibration.ClearSamples();
        return;
    }
    on_cbCamera_popupShown();
    for (int i = 0; i < box->count(); ++i) {
        if (CcwInfo(box->itemData(i)).id == id) {
            if (AppState::DebugLogging)
                qDebug().noquote() << "Setting camera to " << id;
            // The index slot opens the camera, and OpenCamera loads the settings, so nothing more
            // is needed on this path.
            box->setCurrentIndex(i);
            return;
        }
    }
    qDebug().noquote() << "Unable to find camera" << id;
    CloseCamera();
    // "None" is selected without running the slot, so LastCamera is not cleared and the camera can
    // be chosen again once it is back. The settings are still loaded, as they belong to the device
    // and not to the camera.
    fillingControls = true;
    box->setCurrentIndex(0);
    fillingControls = false;
    LoadCameraSettings();
}

// ---- opening and closing ------------------------------------------------------------------

void CameraControlWidget::ConnectCapture(bool on)
{
    CameraCap* cap = Cap();
    // The flag keeps connections single; connecting twice would deliver each captured picture
    // twice.
    if (!cap || on == captureConnected)
        return;
    if (on) {
        connect(cap, &CameraCap::readyForCapture, this, &CameraControlWidget::readyForCapture);
        connect(cap, &CameraCap::processCapturedImage, this, &CameraControlWidget::processCapturedImage);
        connect(cap, &CameraCap::imageSaved, this, &CameraControlWidget::imageSaved);
        connect(cap, &CameraCap::displayCaptureError, this, &CameraControlWidget::DisplayCaptureError);
        connect(cap, &CameraCap::cameraProblem, this, &CameraControlWidget::ShowCameraStatus);
    } else {
        disconnect(cap, &CameraCap::readyForCapture, this, &CameraControlWidget::readyForCapture);
        disconnect(cap, &CameraCap::processCapturedImage, this, &CameraControlWidget::processCapturedImage);
        disconnect(cap, &CameraCap::imageSaved, this, &CameraControlWidget::imageSaved);
        disconnect(cap, &CameraCap::displayCaptureError, this, &CameraControlWidget::DisplayCaptureError);
        disconnect(cap, &CameraCap::cameraProblem, this, &CameraControlWidget::ShowCameraStatus);
    }
    captureConnected = on;
}

void CameraControlWidget::OpenCamera(const KXCamInfo& info)
{
    CloseCamera();
    lastImageId = -1;
    // Connected before opening, so that signals raised during the opening already arrive.
    ConnectCapture(true);
    CameraCap* cap = Cap();
    // The camera's success implies that cap is not null, which the SetResolution call further down
    // relies on.
    const bool opened = cap && cap->OpenCameraById(info.id, ui->swPreviewStack);
    LoadCameraSettings();

    fillingControls = true;
    int minimum = 0, maximum = 0, value = 0;
    bool manual = false;
    const bool exposure = cap && cap->GetExposureRange(minimum, maximum, value, manual);
    ui->cbAutoExposure->setVisible(exposure);
    ui->hsExposure->setVisible(exposure);
    ui->cbAutoExposure->setEnabled(exposure);
    // The slider stays disabled because automatic mode is ticked below; clearing the tick enables
    // it.
    ui->hsExposure->setEnabled(false);
    if (exposure) {
        // The range goes first, because a slider clamps its value to the current range: 150 set
        // under an old range of 0 to 99 would end as 99.
        ui->hsExposure->setRange(minimum, maximum);
        ui->hsExposure->setValue(value);
        // Automatic at first, whatever mode the camera reports.
        ui->cbAutoExposure->setChecked(true);
    }
    const bool brightness = cap && cap->GetBrightnessRange(minimum, maximum, value, manual);
    ui->cbAutoBrightness->setVisible(brightness);
    ui->hsBrightness->setVisible(brightness);
    ui->cbAutoBrightness->setEnabled(brightness);
    ui->hsBrightness->setEnabled(false);
    if (brightness) {
        ui->hsBrightness->setRange(minimum, maximum);
        ui->hsBrightness->setValue(value);
        ui->cbAutoBrightness->setChecked(true);
    }
    fillingControls = false;

    if (opened)
        cap->SetResolution();
    calibration.ClearSamples();
    // Said now, whether the camera opened or not; later trouble (pictures
    // that cannot be read) arrives through cameraProblem.
    ShowCameraStatus(cap ? cap->Problem() : tr("No camera found"));
}

void CameraControlWidget::OpenSelectedCamera()
{
    // Reopens the current entry without going through the index slot, so LastCamera stays as it
    // is.
    OpenCamera(CcwInfo(ui->cbCamera->currentData()));
}

void CameraControlWidget::SetCaptureButtons(bool enabled)
{
    ui->pbUpdateOverlay->setEnabled(enabled);
    // Tracing also needs a host that can trace bitmaps, so this button can stay disabled while the
    // others are enabled.
    ui->pbTrace->setEnabled(enabled && host && host->CanTraceBitmap());
    ui->pbSave->setEnabled(enabled);
    if (host)
        host->SetCaptureCameraImageEnabled(enabled);
}

void CameraControlWidget::CloseCamera()
{
    // Stopping comes before the buttons are disabled, so a ready signal delivered during Stop
    // cannot leave them enabled. OpenCamera runs this too, even with no camera open.
    if (CameraCap* cap = Cap())
        cap->Stop();
    // Cancels a waiting trace, so that it is not carried over to the next camera.
    traceAfterCapture = false;
    UpdateCalibrationStatus();
    SetCaptureButtons(false);
    ConnectCapture(false);
}

void CameraControlWidget::readyForCapture(bool ready)
{
    SetCaptureButtons(ready);
    UpdateCalibrationStatus();
}

// ---- per-device settings --------------------------------------------------------------------

void CameraControlWidget::LoadCameraSettings()
{
    DeviceProfile* device = Device();
    if (!device)
        return;
    Protocol* protocol = CurrentProtocol();
    // Lens data is restored before the calibration is read, so that ReadJson sees whatever the
    // restore puts into the profile. Keep this order.
    if (protocol && KeepsLensData(protocol->GetName(), false))
        if (auto* holder = dynamic_cast<LensDataHolder*>(protocol))
            holder->RestoreLensData();
    calibration.ReadJson(device);
    UpdateCalibrationStatus();

    // Four numbers, else all four boxes start from zero; each box clamps.
    QList<double> adjust;
    // A list of another length is ignored as a whole, so a box cannot pick up a value meant for
    // its neighbour.
    const bool four = device->GetDoubleList(QStringLiteral("backgroundAdjust"), adjust) && adjust.size() == 4;
    QDoubleSpinBox* boxes[] = {ui->sbWidth, ui->sbHeight, ui->sbXShift, ui->sbYShift};
    for (int i = 0; i < 4; ++i) {
        const float v = four ? float(adjust[i]) : 0.0f;
        boxes[i]->setValue(std::isfinite(v) ? double(v) : 0.0);
    }

    // Reset before reading, so that an entry the getters leave unwritten does not keep the
    // previous device's value. The default offset is the centre of the default picture: 640 / 2 =
    // 320 and 480 / 2 = 240.
    isHeadCamera = false;
    cameraScale = 1.0f;
    cameraOffsetX = 320.0f;
    cameraOffsetY = 240.0f;
    cameraResolutionX = 640.0f;
    cameraResolutionY = 480.0f;
    device->GetBool(QStringLiteral("isHeadCamera"), isHeadCamera);
    device->GetFloat(QStringLiteral("cameraScale"), cameraScale);
    device->GetFloat(QStringLiteral("cameraOffsetX"), cameraOffsetX);
    device->GetFloat(QStringLiteral("cameraOffsetY"), cameraOffsetY);
    device->GetFloat(QStringLiteral("cameraResolutionX"), cameraResolutionX);
    device->GetFloat(QStringLiteral("cameraResolutionY"), cameraResolutionY);
}

void CameraControlWidget::UpdateCalibrationStatus()
{
    const QString sep = QStringLiteral(": ");
    auto sizeText = [this] {
        if (calibration.cameraSizeX == 0 && calibration.cameraSizeY == 0)
            return tr("unknown resolution");
        return QStringLiteral("%1x%2").arg(calibration.cameraSizeX).arg(calibration.cameraSizeY);
    };
    QString text;
    CameraCap* cap = Cap();
    // For a 1280x720 camera with an aligned calibration made at 640x480, the lines are
    // "Resolution: 1280x720", "Calibrated: 640x480" and "Aligned". If the sizes match, the last
    // two become "Calibrated, Aligned". With no active camera and no calibration the tooltip is
    // empty.
    if (cap && cap->IsActive()) {
        int w = 0, h = 0;
        cap->GetResolution(w, h);
        text = tr("Resolution") + sep + QStringLiteral("%1x%2").arg(w).arg(h) + QLatin1Char('\n');
        if (!calibration.isCalibrated)
            text += tr("Not Calibrated,") + QLatin1Char(' ');
        else if (calibration.cameraSizeX == w && calibration.cameraSizeY == h)
            text += tr("Calibrated,") + QLatin1Char(' ');
        else
            text += tr("Calibrated") + sep + sizeText() + QLatin1Char('\n');
        text += calibration.hasInversePerspective ? tr("Aligned") : tr("Not Aligned");
    } else if (calibration.isCalibrated) {
        text = tr("Calibrated") + sep + sizeText();
        if (calibration.hasInversePerspective)
            text += QLatin1Char('\n') + tr("Aligned");
    } else if (calibration.hasInversePerspective) {
        text = tr("Aligned");
    }
    ui->cbCamera->setToolTip(text);
}

void CameraControlWidget::on_pbSave_clicked()
{
    DeviceProfile* device = Device();
    if (!device)
        return;
    QList<double> values;
    // The order width, height, X shift, Y shift must match the one in LoadCameraSettings, since
    // the list carries no names. Values pass through float there as well.
    for (const QDoubleSpinBox* box : {ui->sbWidth, ui->sbHeight, ui->sbXShift, ui->sbYShift})
        values << double(float(box->value()));
    device->SetDoubleList(QStringLiteral("backgroundAdjust"), values);
    SendLaserEvent(LaserEventId::DeviceChanged);
    Protocol* protocol = CurrentProtocol();
    // Asked with writes true, so the iLaser is left out here although its lens data is restored on
    // loading.
    if (protocol && KeepsLensData(protocol->GetName(), true))
        if (auto* holder = dynamic_cast<LensDataHolder*>(protocol))
            holder->WriteLensData();
}

// ---- exposure and brightness ------------------------------------------------------------------

void CameraControlWidget::on_hsExposure_valueChanged(int value)
{
    if (fillingControls)
        return;
    if (AppState::DebugLogging)
        qDebug().noquote() << "set exposure to" << value;
    // The second argument selects manual mode, so moving the slider takes exposure out of
    // automatic.
    if (CameraCap* cap = Cap())
        cap->SetExposure(value, true);
}

void CameraControlWidget::on_cbAutoExposure_stateChanged(int state)
{
    if (fillingControls)
        return;
    const bool automatic = state != 0;
    ui->hsExposure->setEnabled(!automatic);
    // Switching to manual sends the slider's present value, so the camera and the slider agree
    // from the start. In automatic mode the value goes along with the manual flag off.
    if (CameraCap* cap = Cap())
        cap->SetExposure(ui->hsExposure->value(), !automatic);
}

void CameraControlWidget::on_hsBrightness_valueChanged(int value)
{
    if (fillingControls)
        return;
    if (AppState::DebugLogging)
        qDebug().noquote() << "set brightness to" << value;
    if (CameraCap* cap = Cap())
        cap->SetBrightness(value, true);
}

void CameraControlWidget::on_cbAutoBrightness_stateChanged(int state)
{
    if (fillingControls)
        return;
    const bool automatic = state != 0;
    ui->hsBrightness->setEnabled(!automatic);
    // Works as for exposure: the slider's value is sent with the manual flag set when the tick is
    // cleared.
    if (CameraCap* cap = Cap())
        cap->SetBrightness(ui->hsBrightness->value(), !automatic);
}

// ---- menu -------------------------------------------------------------------------------------

void CameraControlWidget::on_CameraControlWidget_customContextMenuRequested(const QPoint&)
{
    QMenu menu(this);
    auto add = [&](const char* name) {
        // Without a host, or when the host has no action of that name, the entry is left out of
        // the menu.
        if (QAction* a = host ? host->WindowAction(name) : nullptr)
            menu.addAction(a);
    };
    add("actionCamera_Chooser");
    if (Device()) {
        menu.addSeparator();
        menu.addAction(ui->actionExport_Camera_Settings);
        menu.addAction(ui->actionImport_Camera_Settings);
        menu.addSeparator();
        add("actionCalibrate_Camera");
        add("actionCalibrate_Camera_Alignment");
    }
    // The cursor position is used because the slot's point is relative to the widget, while exec
    // expects screen coordinates. It returns once the menu is closed, so a local menu is enough.
    menu.exec(QCursor::pos());
}

// The camera settings files are in cameracontrolwidget_files.cpp.

void CameraControlWidget::DisplayCameraError() {}

void CameraControlWidget::ShowCameraStatus(const QString& text)
{
    // Repeated reports of the same text end here, so the log gets one line per change.
    if (ui->lblStatus->text() == text)
        return;
    ui->lblStatus->setText(text);
    if (!text.isEmpty())
        qDebug().noquote() << "Camera panel:" << text;
}

QString CameraControlWidget::ListStatus() const
{
    CameraCap* cap = Cap();
    // Before the first listing an empty camera list means nothing yet, so no text is given.
    return cameraListed && (!cap || cap->Cameras().empty()) ? tr("No camera found") : QString();
}
