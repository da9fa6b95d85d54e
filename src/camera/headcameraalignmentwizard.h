#pragma once

#include "camera/cameracalibration.h"
#include "camera/headcamerawizardhooks.h"
#include "foundation/point2.h"
#include "foundation/rect2.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>

#include <opencv2/core.hpp>

#include <climits>
#include <memory>

namespace Ui {
class HeadCameraAlignmentWizard;
}
class CutSetting;
class DeviceProfile;
class Shape;

// Measures a camera that rides on the laser head: it engraves a small grid
// target (page 0), lets the user bring it into the picture and click its
// centre and two labelled crossings, derives the camera's scale, rotation
// and offset from the laser, then four corner markers give a perspective
// correction (page 1). Next at the last step writes the results into the
// device.
class HeadCameraAlignmentWizard : public QDialog
{
    Q_OBJECT

public:
    explicit HeadCameraAlignmentWizard(QWidget* parent = nullptr, HeadCameraWizardHooks hooks = {});
    ~HeadCameraAlignmentWizard() override;

    void SetDeviceProfile(DeviceProfile* profile) { device = profile; }
    void SetCameraId(const QString& id) { cameraId = id; }

    // The results so far, for the window's checks and the tests.
    int Page() const { return page; }
    int Step() const { return step; }
    float ScaleX() const { return scaleX; }
    float ScaleY() const { return scaleY; }
    float OffsetX() const { return offsetX; }
    float OffsetY() const { return offsetY; }
    float Rotation() const { return rotation; }
    float CornerX() const { return cornerX; }
    float CornerY() const { return cornerY; }
    bool PerspectiveReady() const { return perspectiveReady; }
    const cv::Mat& Perspective() const { return perspective; }
    const QList<Shape*>& TargetShapes() const { return targetShapes; }
    const QList<CutSetting*>& TargetSettings() const { return targetSettings; }
    const Rect2& TargetBounds() const { return targetBounds; }
    Ui::HeadCameraAlignmentWizard* Form() const { return ui.get(); }

    void BuildTarget();
    void ClearTarget();

public slots:
    void doCapture_timer();
    void on_pbNext_clicked();
    void on_pbFrameAlign_clicked();
    void on_pbPreview_clicked();
    void on_pbStartAlign_clicked();
    void on_pbBack_clicked();
    void on_cbCameras_currentIndexChanged(int index);
    // Says under the camera list why there is no picture (no camera, or the
    // chosen one cannot be opened, started or read).
    void ShowCameraProblem();
    void on_image_doubleClicked(QPointF& point);
    void readyForCapture(bool ready);
    void imageSaved(int id, QString fileName);
    void processCapturedImage(int requestId, QImage image);
    void on_pbYRear_clicked();
    void on_pbYFront_clicked();
    void on_pbRight_clicked();
    void on_pbLeft_clicked();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void FillCameraList();
    void StopCamera();
    void EnterPage(int page);
    bool EnterStep();
    void ShowHeightControls();
    void OutputTarget(int mode);
    void Jog(float dx, float dy);
    // Step 6's work: scale, offset, rotation, the head move and the corners.
    // False (with a message) when the clicked points give no scale.
    bool MeasureCamera();
    // Step 7's work: the perspective from the four markers; false (with a
    // message) when they give none.
    bool ComputePerspective();
    Point2 FirstMarker() const;
    void SetMarkers(const QVector<QPointF>& markers);
    float WorkWidth() const;
    float WorkHeight() const;

    std::unique_ptr<Ui::HeadCameraAlignmentWizard> ui;
    HeadCameraWizardHooks hooks;
    DeviceProfile* device = nullptr;  // not owned
    QString cameraId;

    // Page 0.
    bool enableZ = false;
    bool relativeZOnly = false;
    QList<Shape*> targetShapes;         // owned
    QList<CutSetting*> targetSettings;  // owned
    Rect2 targetBounds;

    CameraCalibration calibration;
    int page = 0;
    int lastImageId = INT_MAX;
    bool logCaptureSize = true;
    int step = 0;
    Point2 P0, P1, P2, Q1, Q2;
    float cornerX = 0;
    float cornerY = 0;
    cv::Mat perspective;
    bool perspectiveReady = false;
    float offsetX = 0;
    float offsetY = 0;
    float scaleX = 0;
    float scaleY = 0;
    float resolutionX = 0;
    float resolutionY = 0;
    float rotation = 0;
    bool capturing = false;
    bool ready = false;
    QImage picture;
    int captureTimer = 0;
};
