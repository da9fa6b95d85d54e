#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include "foundation/point2.h"
#include "foundation/rect2.h"

class BitmapShape;
class Shape;

// A zoomable view of a bitmap with traced outlines over it. Outlines are
// drawn progressively into a back buffer, at most about 100 ms per paint, so
// a trace of many thousands of segments keeps the dialog responsive. With
// dragRectEnabled a left-button drag spans a rectangle in shape space.
class PreviewWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewWidget(QWidget* parent = nullptr);

    // Shows the list (owned by the caller). With fit, or before the view
    // was first set up, the view is fitted to the list's bounds.
    void SetShapes(const QList<Shape*>* shapes, bool fit);
    // The next paint starts again from the first shape.
    void RestartDrawing();

    // Drawing items of the list: a move wherever a prim starts away from
    // the previous end, and one item per segment.
    int TotalItems() const { return total; }
    int DrawnItems() const { return drawn; }
    bool IsDrawing() const { return timer.isActive(); }
    float Zoom() const { return zoom; }
    Point2 ViewCentre() const { return viewCentre; }
    const QTransform& ViewTransform() const { return viewTransform; }

    bool dragRectEnabled = false;
    bool dragRectShown = false;
    Rect2 dragRect;
    QColor lineColour = QColor(0, 0, 0, 255);
    int bitmapOpacity = 255;
    bool showPoints = false;
    bool drawBitmapUntransformed = false;

    // Longest a paint keeps drawing outlines.
    static constexpr int SliceMs = 100;

signals:
    void dragRectChanged();
    // A paint has put the last item of the list on the widget: the whole
    // list is shown.
    void listDrawn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void UpdateViewTransform();
    void DrawBitmap(QPainter& painter, BitmapShape* bitmap);
    Point2 ToShape(const QPointF& widgetPoint) const;
    void UpdateTimer();

    const QList<Shape*>* shapes = nullptr;
    float zoom = 0.92f;
    Point2 viewCentre;
    float viewWidth = 100.0f;
    float viewHeight = 100.0f;
    QTransform viewTransform;
    QTransform inverseTransform;
    float pixelSize = 1.0f;
    Rect2 bounds;
    bool viewInitialised = false;

    Point2 anchor;
    Point2 current;
    bool panning = false;
    bool dragging = false;
    QPoint lastMouse;

    QImage buffer;
    int total = 0;
    int drawn = 0;
    int nextShape = 0;
    int nextPrim = 0;
    Point2 lastPoint; // shape space: the end of the last drawn item
    bool passStarted = false;
    int wheelAccumulator = 0;
    QTimer timer;
};
