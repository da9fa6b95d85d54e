#pragma once

#include "camera/cameradockhost.h"

#include <QObject>

class MainWindow;

// The main window as the camera panel sees it: the canvas's overlay, the
// Capture Camera Image action, the job origin and the window's camera
// actions. A child of the window.
class CameraDockAdapter : public QObject, public CameraDockHost
{
    Q_OBJECT

public:
    explicit CameraDockAdapter(MainWindow* window);

    BitmapShape* CameraOverlayShape() override;
    void SetCameraOverlay(std::unique_ptr<BitmapShape> overlay) override;
    void SetCameraOverlayOpacity(float opacity) override;
    void RepaintCanvas() override;
    void SetCaptureCameraImageEnabled(bool on) override;
    void SelectCutOrigin(int mode, bool checkController) override;
    bool CanTraceBitmap() const override;
    void TraceBitmapShape(BitmapShape* shape) override;
    QAction* WindowAction(const char* objectName) override;
    bool MoveHeadTo(float x, float y) override;
    QWidget* DialogParent() override;

private:
    MainWindow* window_;
};
