#pragma once

#include "camera/alignmentjobhooks.h"
#include "camera/cameracalibration.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QTimer>

#include <climits>
#include <functional>
#include <memory>

namespace Ui {
class CameraAlignmentWizard;
}
class DeviceProfile;
class Protocol;
class QShowEvent;

// "Camera Alignment Wizard": ties a fixed overhead camera to the machine
// bed. It burns a target of four numbered markers, captures one picture of
// it, lets the user double-click the marker centres in order and computes
// the perspective and scale that map camera pixels onto bed millimetres,
// stored in the device profile.
//
// The job side (the target project, Frame, Start, Stop and the head
// buttons) is in cameraalignmentwizard_job.cpp. Everything runs on the UI
// thread; the automatic capture of Tarnix 2 machines runs from a timer.
class CameraAlignmentWizard : public QDialog
{
    Q_OBJECT

public:
    enum Page { PageLens = 0, PageCamera, PageTarget, PageCapture, PageWaiting, PageMarkers, PageDone };

    explicit CameraAlignmentWizard(QWidget* parent = nullptr);
    ~CameraAlignmentWizard() override;

    // Set before exec(); none is owned.
    void SetDeviceProfile(DeviceProfile* profile) { deviceProfile = profile; }
    void SetProtocol(Protocol* p) { protocol = p; }
    void SetCameraId(const QString& id) { cameraId = id; }
    void SetJobHooks(AlignmentJobHooks hooks) { jobHooks = std::move(hooks); }

    // Opens the wizard the way the window's "Calibrate Camera Alignment"
    // does for a fixed camera: on the current device, protocol and the given
    // camera, run by `runModal` (exec() when empty). Returns its result.
    static int Run(QWidget* parent, const QString& cameraId, AlignmentJobHooks hooks,
                   const std::function<int(QDialog*)>& runModal = {});

    // The alignment scale shared by every run while the program runs (1.0:
    // adjacent markers 180 mm apart) and whether page 2 has chosen it.
    static float AlignmentScale();
    static void ResetAlignmentScale(); // tests: as at program start

    // The time source of the automatic capture (tests use a fake clock).
    void SetClock(std::function<qint64()> msecs) { clock = std::move(msecs); }

    void SetupPage();
    void FillCameraList();
    void StopCamera();
    void UpdateMarkerPrompt();
    bool LoadAlignmentTargets();
    bool PrepareAlignmentJob();
    // Moves the head to a bed point; x and y each -1, 0 or 1 (back is +Y).
    static void MoveToBedPoint(const AlignmentJobHooks& hooks, float x, float y);

    // For the window's checks and the tests.
    Ui::CameraAlignmentWizard* Form() const { return ui.get(); }
    const CameraCalibration& Calibration() const { return calibration; }
    const QImage& CapturedImage() const { return capturedImage; }
    bool IsTarnix2() const { return tarnix2; }
    bool TargetLoaded() const { return targetLoaded; }
    bool AutoCapturePending() const { return autoCapturePending; }
    bool AutoCaptureRunning() const { return autoStep != AutoIdle; }
    bool HeadMoved() const { return headMoved; }
    bool StillRequested() const { return stillRequested; }
    int AutoAttempts() const { return autoAttempts; }
    bool AutoArrived() const { return autoArrived; }
    int CurrentPage() const;
    void GoToPage(int page);
    // One step of the automatic capture; its timer calls it, and a test
    // steps it by hand on its own clock.
    void AutoTick();

public slots:
    void on_lvCameras_itemSelectionChanged();
    // Says on the camera page why there is no picture (no camera, or the
    // chosen one cannot be opened, started or read).
    void ShowCameraProblem();
    void showEvent(QShowEvent* event) override;
    void on_pbNext_clicked();
    void on_pbBack_clicked();
    void on_pbCancel_clicked();
    void readyForCapture(bool ready);
    void on_sbScale_valueChanged(int value);
    void on_pbFrame_clicked();
    void on_pbStart_clicked();
    void on_pbStop_clicked();
    void on_pbBL_clicked();
    void on_pbBM_clicked();
    void on_pbBR_clicked();
    void on_pbML_clicked();
    void on_pbMR_clicked();
    void on_pbFL_clicked();
    void on_pbFM_clicked();
    void on_pbFR_clicked();
    void on_pbCapture_clicked();
    void on_image_doubleClicked(QPointF& pt);
    void on_pbZoomIn_clicked();
    void on_pbZoomOut_clicked();
    void on_pbUndoLast_clicked();
    void AutoTarnixCapture();
    void imageSaved(int id, QString filename);
    void processCapturedImage(int requestId, QImage img);
    void on_CameraAlignmentWizard_accepted();
    void on_pb_YPos_clicked();
    void on_pb_XNeg_clicked();
    void on_pb_YNeg_clicked();
    void on_pb_XPos_clicked();
    void on_pbScale100_clicked();
    void on_pbScaleFill_clicked();

private:
    enum AutoStep { AutoIdle, AutoFirstQuery, AutoPolling };
    void FinishAutoCapture();
    bool QueryArrived(bool& arrived);
    void SetNext(bool enabled, const char* why = nullptr);
    void RequestStill();
    void ShowScale(float scale);
    // Machine controls that need a connected device, disabled without one.
    void UpdateMachineControls();
    void CleanUpTargets();

    std::unique_ptr<Ui::CameraAlignmentWizard> ui;
    DeviceProfile* deviceProfile = nullptr;
    Protocol* protocol = nullptr;
    QString cameraId;
    AlignmentJobHooks jobHooks;
    CameraCalibration calibration;
    QImage capturedImage;
    bool firstShowDone = false;
    bool targetLoaded = false;
    bool tarnix2 = false;
    bool autoCapturePending = false;
    bool headMoved = false;
    bool cameraReady = false;
    bool stillRequested = false;
    int lastImageId = INT_MAX;
    bool markersConnected = false;

    // The automatic capture: the same waits as a blocking loop would make,
    // taken from a timer so that the window stays live.
    AutoStep autoStep = AutoIdle;
    QTimer autoTimer;
    std::function<qint64()> clock;
    qint64 autoStart = 0;
    int autoAttempts = 0;
    bool autoArrived = false;
    float autoLastX = -10000.0f;
    float autoLastY = -10000.0f;
    float autoPrevX = -10000.0f;
    float autoPrevY = -10000.0f;
};
