#pragma once

#include <memory>

class BitmapShape;
class QAction;
class QWidget;

// What the camera panel asks of the window around it: the canvas's camera
// overlay, the capture action, the job origin and the tracing of a picture.
// The main window implements it; the panel never includes a window header.
class CameraDockHost
{
public:
    virtual ~CameraDockHost() = default;

    // The canvas's overlay shape, null without one; the canvas owns it.
    virtual BitmapShape* CameraOverlayShape() = 0;
    virtual void SetCameraOverlay(std::unique_ptr<BitmapShape> overlay) = 0;
    virtual void SetCameraOverlayOpacity(float opacity) = 0;
    virtual void RepaintCanvas() = 0;

    virtual void SetCaptureCameraImageEnabled(bool on) = 0;
    virtual void SelectCutOrigin(int mode, bool checkController) = 0;

    // Whether pictures can be traced yet; TraceBitmapShape opens the trace
    // dialog on the shape and adds the traced paths as one undo step.
    virtual bool CanTraceBitmap() const = 0;
    virtual void TraceBitmapShape(BitmapShape* shape) = 0;

    // A window action the panel's context menu offers ("Camera Selection
    // Help", "Calibrate Camera Lens", "Calibrate Camera Alignment"); null
    // when the window has none of that name.
    virtual QAction* WindowAction(const char* objectName) = 0;

    // For a camera that rides on the head: moves the head to a point of the
    // work area (mm) through the window's machine control; false when no
    // move was sent.
    virtual bool MoveHeadTo(float x, float y)
    {
        (void)x;
        (void)y;
        return false;
    }
    // The parent of the panel's progress dialogs.
    virtual QWidget* DialogParent() { return nullptr; }
};
