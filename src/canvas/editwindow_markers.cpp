// The canvas's markers (cross-hair, laser head, job origin), the camera
// overlay, the hand-over to the shape renderer and the 100 ms animation
// tick that moves selected outlines and the layer highlight.
#include "canvas/editwindow.h"

#include "canvas/canvasstate.h"
#include "document/bitmapshape.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/selectionservice.h"
#include "controller/protocol.h"
#include "services/preferences.h"

#include <QApplication>
#include <QPainter>
#include <QTimerEvent>

#include <cmath>

// Holds what the canvas shows around and over the design, and decides how much each change costs
// to repaint. The update overloads set designDirty_ first, so the next frame walks the whole
// design again; changes that touch only the overlays call QWidget::update and keep the design
// picture. Between the two, the animation tick adds the selection's rectangle to marksDirty_, so
// the selected shapes alone are redrawn. The Paint methods run inside a frame, after view_ has
// been set, and the markers map their world points through it and draw in window pixels.
void EditWindow::SetLaserPosition(float x, float y)
{
    laserPosition_ = QPointF(x, y);
    // The marker lies over the kept picture of the design.
    if (showLaser_)
        QWidget::update();
}

void EditWindow::SetShowLaserPosition(bool on)
{
    showLaser_ = on;
    // Repaints in both directions: a marker switched off also has to vanish from the last frame.
    QWidget::update();
}

void EditWindow::SetCameraOverlay(std::unique_ptr<BitmapShape> overlay)
{
    cameraOverlay_ = std::move(overlay);
    // A null overlay is accepted and reported as false, just as ClearCameraOverlay does.
    emit CameraOverlayChanged(cameraOverlay_ != nullptr);
    // The overlay is painted into the design picture, so the design has to be marked stale, not
    // just the window.
    update();
}

void EditWindow::ClearCameraOverlay()
{
    cameraOverlay_.reset();
    emit CameraOverlayChanged(false);
    update();
}

void EditWindow::SetCameraOverlayOpacity(float opacity)
{
    // Two values are compared exactly when painting: 0 skips the picture, 1 puts it under the
    // grid, and others put it over the grid.
    overlayOpacity_ = opacity;
    update();
}

void EditWindow::SetHighlightedLayer(const CutSetting* layer)
{
    highlightedLayer_ = layer;
    // The count drops by one per tick and the tenth tick clears the layer, so a highlight lasts
    // about a second. A null layer ends it at once.
    blinkCount_ = layer ? 10 : 0;
    update();
}

void EditWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == animationTimer_.timerId()) {
        AnimationTick();
        return;
    }
    QWidget::timerEvent(event);
}

void EditWindow::AnimationTick()
{
    AppState* s = AppState::Current();
    if (!s || !s->document)
        return;
    QWidget* mainWindow = s->MainWidget.load();
    if (!mainWindow)
        return;
    // The query is optional; a canvas without one counts as not generating.
    if (hostQueries_.generatingJob && hostQueries_.generatingJob())
        return;
    // A modal box (Trace Image, a file dialog) covers the canvas and holds
    // the user's attention: the dashes wait for it rather than repaint the
    // selection under it.
    if (const QWidget* modal = QApplication::activeModalWidget(); modal && modal != window())
        return;
    if (s->selection && !s->selection->GetSelectionList().IsEmpty() && !antsStill_) {
        antsOffset_ += 1.0f;
        if (antsOffset_ > 100.0f)
            antsOffset_ = 0.0f;
        // Behind another window the dashes move at half the rate.
        if (!mainWindow->isActiveWindow() && (int(antsOffset_) % 2) != 0)
            return;
        // Only the selection is drawn again, over the kept picture of the
        // rest of the design.
        if (!antsRect_.isEmpty()) {
            // Added to what is already waiting, since several ticks can pass before the next paint
            // event empties the region.
            marksDirty_ |= antsRect_;
            QWidget::update(antsRect_);
        }
    }
    // The early return above skips this too: while dashes move in an inactive window, the
    // highlight counts down at half rate.
    if (highlightedLayer_) {
        if (--blinkCount_ <= 0) {
            blinkCount_ = 0;
            highlightedLayer_ = nullptr;
        }
        // The layer and the count are part of the design key, so a plain repaint is enough to get
        // the design drawn with the new state.
        QWidget::update();
    }
}

void EditWindow::update()
{
    // QWidget::update is not virtual: a call through a QWidget pointer, or one written as
    // QWidget::update, leaves this flag alone.
    designDirty_ = true;
    QWidget::update();
}

void EditWindow::update(const QRect& area)
{
    designDirty_ = true;
    QWidget::update(area);
}

void EditWindow::update(const QRegion& area)
{
    designDirty_ = true;
    QWidget::update(area);
}

void EditWindow::update(int x, int y, int w, int h)
{
    designDirty_ = true;
    QWidget::update(x, y, w, h);
}

void EditWindow::PaintCameraOverlay(QPainter& p)
{
    if (!cameraOverlay_ || overlayOpacity_ == 0.0f)
        return;
    BitmapShape& shape = *cameraOverlay_;
    const QPixmap& pixmap = shape.GetDisplayPixmap(1.0f);
    const double w = 2.0 * shape.halfWidth;
    const double h = 2.0 * shape.halfHeight;
    if (pixmap.isNull() || !(w > 0.0) || !(h > 0.0))
        return;
    p.save();
    p.setOpacity(overlayOpacity_);
    // Applied from left to right: the picture is centred on its own origin, placed by the shape's
    // matrix, then brought to the window.
    p.setTransform(QTransform::fromTranslate(-w / 2.0, -h / 2.0) * shape.GetWorldMatrix().ToQTransform() * view_);
    p.drawPixmap(QRectF(0, 0, w, h), pixmap, QRectF(pixmap.rect()));
    p.restore();
}

void EditWindow::PaintShapes(QPainter& p, ShapeRenderer& renderer)
{
    AppState* s = AppState::Current();
    if (!s || !s->document)
        return;
    // PaintDesign and PaintMarks both come through here; the frame set on the renderer beforehand
    // decides whether the unselected or the selected shapes are drawn.
    Preferences* prefs = CanvasPreferences();
    if (prefs && prefs->FilledView)
        renderer.PaintFilledShapes(p, s->document->GetFirstShape(), Matrix2x3::Identity);
    else
        renderer.PaintShapeList(p, s->document->GetFirstShape(), Matrix2x3::Identity, 0, false, false);
    renderer.FinishStrokes(p);
}

void EditWindow::PaintCrosshair(QPainter& p)
{
    Preferences* prefs = CanvasPreferences();
    if (!hasCursor_ || !prefs || !prefs->ShowFullSpanCursor)
        return;
    QPen pen(QColor(128, 128, 128), 1);
    pen.setDashPattern({3, 3});
    p.setPen(pen);
    const QPointF c = view_.map(lastCursor_);
    p.drawLine(QPointF(0, c.y()), QPointF(5000, c.y()));
    p.drawLine(QPointF(c.x(), 0), QPointF(c.x(), 5000));
}

void EditWindow::PaintLaserMarker(QPainter& p)
{
    if (!showLaser_ || CanvasGalvoProtocol())
        return;
    Preferences* prefs = CanvasPreferences();
    const double sx = prefs && prefs->MirrorX ? -1 : 1;
    const double sy = prefs && prefs->MirrorY ? 1 : -1;
    const QPointF q = view_.map(laserPosition_);
    p.setPen(QPen(QColor(255, 0, 0, 128), 0));
    p.setBrush(QColor(128, 0, 0, 128));
    // Mirroring changes the corner the square starts from, not its place: with q.x() at 100 it
    // runs from 98 to 102 or from 102 back to 98.
    p.drawRect(QRectF(q.x() - 2 * sx, q.y() - 2 * sy, 4 * sx, 4 * sy));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, 128), 0));
    p.drawLine(QPointF(q.x(), q.y() - 6), QPointF(q.x(), q.y() - 12));
    p.drawLine(QPointF(q.x(), q.y() + 6), QPointF(q.x(), q.y() + 12));
    p.drawLine(QPointF(q.x() - 6, q.y()), QPointF(q.x() - 12, q.y()));
    p.drawLine(QPointF(q.x() + 6, q.y()), QPointF(q.x() + 12, q.y()));
}

void EditWindow::PaintJobOriginMarker(QPainter& p)
{
    // The job origin mode is the main window's; a canvas without one has
    // no job to mark.
    if (CanvasGalvoProtocol() || !hostQueries_.cutOrigin)
        return;
    Preferences* prefs = CanvasPreferences();
    const int mode = hostQueries_.cutOrigin();
    Point2 origin(0.0f, 0.0f);
    // Mode 2 keeps the marker at the page's zero point. Other modes use the anchor point of the
    // output's bounds, or of the whole work area when there is no output.
    if (mode != 2) {
        Rect2 bounds;
        const bool any = hostQueries_.outputBounds && hostQueries_.outputBounds(bounds);
        if (!any) {
            const QSizeF area = RealWorkArea();
            bounds = Rect2(0.0f, 0.0f, float(area.width()), float(area.height()));
        }
        origin = prefs ? prefs->GetAnchorPoint(bounds) : bounds.Center();
    }
    const QPointF c = view_.map(QPointF(origin.x, origin.y));
    p.setPen(QPen(QColor(64, 112, 64), 0));
    p.setBrush(QColor(0, 192, 0, 128));
    p.drawRect(QRectF(c.x() - 4, c.y() - 4, 8, 8));
    p.setBrush(Qt::NoBrush);
}

void EditWindow::PaintDebugStatistics(QPainter& p)
{
    AppState* s = AppState::Current();
    if (!s || !s->debugDrawing)
        return;
    // The tool's overlay is painted just before with the same painter, so the transform is reset
    // to keep the text in its corner.
    p.resetTransform();
    p.setPen(QPen(Qt::black, 0));
    p.drawText(QPointF(20, 20), QStringLiteral("Points: %1").arg(PointsDrawn()));
    p.drawText(QPointF(20, 40), QStringLiteral("Shapes: %1").arg(ShapesDrawn()));
}
