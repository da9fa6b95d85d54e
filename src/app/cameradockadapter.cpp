/*
 * Passes the camera panel's calls on to the main window, its edit canvas or its machine control,
 * so the panel depends only on the CameraDockHost interface. The sole state is the window pointer,
 * used without a null check, so the window must exist at construction; as its QObject child, the
 * adapter is deleted along with it.
 */
#include "app/cameradockadapter.h"

#include "app/mainwindow.h"
#include "canvas/editwindow.h"
#include "document/bitmapshape.h"
#include "machine/core_machinecontrol.h"
#include "ui_mainwindow.h"

#include <QAction>

CameraDockAdapter::CameraDockAdapter(MainWindow* window) : QObject(window), window_(window) {}

BitmapShape* CameraDockAdapter::CameraOverlayShape() { return window_->Form()->ewEdit->CameraOverlayShape(); }

// The overlay is taken by value, so the caller's pointer is already empty when this returns.
void CameraDockAdapter::SetCameraOverlay(std::unique_ptr<BitmapShape> overlay)
{
    window_->Form()->ewEdit->SetCameraOverlay(std::move(overlay));
}

void CameraDockAdapter::SetCameraOverlayOpacity(float opacity)
{
    window_->Form()->ewEdit->SetCameraOverlayOpacity(opacity);
}

void CameraDockAdapter::RepaintCanvas() { window_->Form()->ewEdit->update(); }

void CameraDockAdapter::SetCaptureCameraImageEnabled(bool on) { window_->SetCaptureCameraImageEnabled(on); }

void CameraDockAdapter::SelectCutOrigin(int mode, bool checkController) { window_->SelectCutOrigin(mode, checkController); }

bool CameraDockAdapter::CanTraceBitmap() const { return true; }
void CameraDockAdapter::TraceBitmapShape(BitmapShape* shape) { window_->TraceImage(shape); }

// Searches the window's whole child tree at run time: a renamed action still compiles, but the
// result is then null.
QAction* CameraDockAdapter::WindowAction(const char* objectName)
{
    return window_->findChild<QAction*>(QString::fromLatin1(objectName));
}

bool CameraDockAdapter::MoveHeadTo(float x, float y)
{
    Core_MachineControl* control = window_->MachineControl();
    // Without a machine control there is no head to move, which the panel sees as a failed move.
    if (!control)
        return false;
    QPointF point(static_cast<double>(x), static_cast<double>(y));
    return control->MoveTo(point);
}

QWidget* CameraDockAdapter::DialogParent() { return window_; }
