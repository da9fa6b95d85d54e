#pragma once

#include <QDockWidget>

// The camera control panel. Until its work is built it shows
// only that it is not available yet.
class CameraControlWidget : public QDockWidget
{
    Q_OBJECT

public:
    explicit CameraControlWidget(QWidget* parent = nullptr);

    // Whether a camera is open. Until the camera work is built none ever is,
    // and the window keeps its capture command disabled.
    bool HasCamera() const { return false; }
    // Captures a camera image into the design; false, and nothing captured,
    // without an open camera.
    bool CaptureImage() { return HasCamera(); }
};
