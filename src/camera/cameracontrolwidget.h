#pragma once

#include "camera/cameracalibration.h"
#include "camera/headcameramosaic.h"
#include "foundation/matrix2x3.h"

#include <QDockWidget>
#include <QImage>
#include <QSize>
#include <QString>

#include <opencv2/core.hpp>

#include <climits>
#include <memory>

namespace Ui {
class CameraControlWidget;
}
class QTimer;
class CameraCap;
class CameraDockHost;
class DeviceProfile;
class HeadCameraCapture;
class Protocol;
struct KXCamInfo;

// The dock "Camera Control": chooses the device's camera, shows its state
// and its exposure and brightness controls, and lays the corrected camera
// picture under the design ("Update Overlay") with the user's size and
// position adjustments, kept per device.
class CameraControlWidget : public QDockWidget
{
    Q_OBJECT

public:
    explicit CameraControlWidget(QWidget* parent = nullptr);
    ~CameraControlWidget() override;

    // The window the panel works for; without one the overlay, the capture
    // action and the origin are left alone.
    void SetHost(CameraDockHost* host);

    void SelectCameraById(const QString& id);
    QString GetSelectedCameraId() const;
    // Listing the cameras loads the capture back-ends, which the window's
    // start need not wait for: while the list is held (the window is being
    // built), a camera to select is remembered, and when the hold ends it is
    // selected, or a panel already on screen is listed. Without a camera to
    // select the list is made when the panel is first shown or its camera
    // box opened.
    void HoldCameraList(bool hold);
    // Lists the cameras again when a list was made or the panel is on
    // screen; otherwise the list still waits for the panel.
    void RefreshCameraList();
    bool CameraListMade() const { return cameraListed; }
    void CloseCamera();
    void OpenSelectedCamera();
    void UpdateCalibrationStatus();
    void UpdateOverlay();
    void BuildOverheadOverlay(QSize capturedSize);
    void ApplyOverlayAdjustments();
    void LoadCameraSettings();

    // For the window's checks and the tests.
    const CameraCalibration& Calibration() const { return calibration; }
    bool CapturePending() const { return capturePending; }
    bool TraceAfterCapture() const { return traceAfterCapture; }
    int LastImageId() const { return lastImageId; }
    const Matrix2x3& OverlayBase() const { return overlayBase; }
    bool IsHeadCamera() const { return isHeadCamera; }
    float CameraScale() const { return cameraScale; }
    float CameraOffsetX() const { return cameraOffsetX; }
    float CameraOffsetY() const { return cameraOffsetY; }
    float CameraResolutionX() const { return cameraResolutionX; }
    float CameraResolutionY() const { return cameraResolutionY; }
    Ui::CameraControlWidget* Form() const { return ui.get(); }

    // The head-mounted camera's mosaic: the head is driven over the capture
    // rectangle and the stills are joined under the design.
    void CaptureHeadCameraOverlay();
    void MoveToFocusHeight();
    void ShowOverlayImage(const QImage& image, const Point2& centre, bool intermediate);
    bool HeadCaptureRunning() const;
    // The mosaic of the run under way; null between runs.
    const HeadCameraMosaic* HeadMosaic() const;
    // The mosaic and tile count of the last finished run.
    const QImage& LastHeadMosaic() const { return lastHeadMosaic; }
    int LastHeadTiles() const { return lastHeadTiles; }

signals:
    void headCaptureFinished();

public slots:
    void on_cbCamera_currentIndexChanged(int index);
    void readyForCapture(bool ready);
    void processCapturedImage(int requestId, QImage img);
    void imageSaved(int id, QString filename);
    void on_pbUpdateOverlay_clicked();
    void on_cbCamera_popupShown();
    void on_cbFade_stateChanged(int state);
    void on_pbTrace_clicked();
    void on_sbWidth_valueChanged(double value);
    void on_sbHeight_valueChanged(double value);
    void on_sbXShift_valueChanged(double value);
    void on_sbYShift_valueChanged(double value);
    void on_cbShowBackground_stateChanged(int state);
    void on_pbSave_clicked();
    void DisplayCameraError();
    // The panel's status line for the camera: what keeps it from working
    // (no camera found, cannot be opened and why, format or pictures
    // refused); empty clears it.
    void ShowCameraStatus(const QString& text);
    void DisplayCaptureError(QString errorString);
    void on_CameraControlWidget_customContextMenuRequested(const QPoint& pos);
    void on_actionExport_Camera_Settings_triggered();
    void on_actionImport_Camera_Settings_triggered();
    void on_hsExposure_valueChanged(int value);
    void on_cbAutoExposure_stateChanged(int state);
    void on_hsBrightness_valueChanged(int value);
    void on_cbAutoBrightness_stateChanged(int state);

private:
    // Shown and not a tab behind another panel (those are moved out of
    // sight rather than hidden).
    bool OnScreen() const;
    void OpenCamera(const KXCamInfo& info);
    void ConnectCapture(bool on);
    void SetCaptureButtons(bool enabled);
    // "No camera found" once the list was filled without a camera, else empty.
    QString ListStatus() const;
    // Machines that hold the camera calibration themselves.
    static bool KeepsLensData(const QString& protocolName, bool writes);
    static CameraCap* Cap();
    static DeviceProfile* Device();
    static Protocol* CurrentProtocol();
    void HeadCaptureTick();
    void HeadCaptureStep();
    void SendHeadTo(int index);
    void NextHeadPosition(bool haveTile);
    void AddHeadTile(const HeadCameraMosaic::Position& at);
    void FinishHeadCapture(const QString& why);

    std::unique_ptr<Ui::CameraControlWidget> ui;
    CameraDockHost* host = nullptr;
    CameraCalibration calibration;
    bool isHeadCamera = false;
    float cameraScale = 1.0f;
    float cameraResolutionX = 640.0f;
    float cameraResolutionY = 480.0f;
    float cameraOffsetX = 0.0f;
    float cameraOffsetY = 0.0f;
    bool fillingControls = false;
    bool captureConnected = false;
    bool cameraListed = false;  // the camera list was filled at least once
    bool listHeld = false;
    QString heldCameraId;       // selected when the hold ends

    // The overlay.
    cv::Mat correctedFrame;
    QSize capturedSize;
    int lastImageId = INT_MAX;
    bool capturePending = false;
    bool traceAfterCapture = false;
    Matrix2x3 overlayBase;
    // The mirroring a picture shown as it is gets from its transform (it
    // comes before the user's stretch and shift); none for a mirrored one.
    Matrix2x3 overlayFlip;

    // The head-mounted camera's capture.
    std::unique_ptr<HeadCameraCapture> headRun;
    QTimer* headTick = nullptr;  // a child, made with the first run
    bool inHeadTick = false;
    QImage tileImage;
    QImage lastHeadMosaic;
    int lastHeadTiles = 0;
};
