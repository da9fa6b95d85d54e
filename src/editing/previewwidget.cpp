/*
 * Paints a list of shapes into a back buffer in time slices and turns mouse input into panning,
 * zooming and a drag rectangle. SetShapes counts the drawing items; each paint resumes at
 * nextShape and nextPrim until drawn reaches total, and the timer asks for further paints while
 * items remain. A pan or zoom goes through RestartDrawing, because one pass is drawn under one
 * transform. The counting in SetShapes and the loop in paintEvent have to be changed together,
 * since drawing stops by the count.
 */
#include "editing/previewwidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "document/bitmapshape.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/curvemath.h"
#include "foundation/prefault.h"
#include "services/preferences.h"

namespace {

// Null when there is no application state. Callers then fall back to no mirroring, antialiasing on
// and a wheel that is not inverted.
const Preferences* Prefs()
{
    const AppState* app = AppState::Current();
    return app ? app->preferences.get() : nullptr;
}

QPointF Map(const QTransform& t, const Point2& p)
{
    return t.map(QPointF(double(p.x), double(p.y)));
}

} // namespace

PreviewWidget::PreviewWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PreviewWidget"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("Form"));
    timer.setInterval(SliceMs);
    // update() only requests a paint, so requests that pile up while a slice is drawn merge into
    // one.
    connect(&timer, &QTimer::timeout, this, [this]() { update(); });
}

// The list pointer is kept and total is set only here, so the list must outlive its display, and a
// change to its contents needs another call.
void PreviewWidget::SetShapes(const QList<Shape*>* list, bool fit)
{
    shapes = list;
    // Count with the same exact comparison the drawing uses, so the drawn
    // count always reaches the total.
    total = 0;
    // The same start as lastPoint at the beginning of a pass. Two joined segments from (10, 0)
    // count one move and two segments, 3 items; from (0, 0) they count 2, here and in paintEvent
    // alike.
    Point2 previousEnd(0.0f, 0.0f);
    bool any = false;
    if (shapes) {
        for (Shape* shape : *shapes) {
            if (!shape)
                continue;
            const Rect2 b = shape->GetBounds();
            if (!any)
                bounds = b;
            else
                bounds.IncludeRect(b);
            any = true;
            if (shape->GetType() != ShapeType::Path)
                continue;
            const PathShape* path = static_cast<PathShape*>(shape);
            for (const PathPrim& prim : path->prims) {
                const Point2 start = path->verts[prim.p0].Pos();
                if (start != previousEnd)
                    ++total;
                // A prim whose two indices are equal has no segment and leaves previousEnd alone,
                // as paintEvent leaves lastPoint; a move to it still counts.
                if (prim.p0 != prim.p1) {
                    ++total;
                    previousEnd = path->verts[prim.p1].Pos();
                }
            }
        }
    }
    // An empty list gets a 100 by 100 frame but leaves viewInitialised false, so the first list
    // with a shape is fitted even without fit. Fitting does not touch zoom.
    if (fit || !viewInitialised) {
        if (!any)
            bounds = Rect2(0.0f, 0.0f, 100.0f, 100.0f);
        viewWidth = bounds.w;
        viewHeight = bounds.h;
        viewCentre = bounds.Center();
        if (any)
            viewInitialised = true;
    }
    RestartDrawing();
}

void PreviewWidget::RestartDrawing()
{
    // Only the progress is reset here. Clearing passStarted makes the next paint wipe the buffer
    // and compute the transform again.
    drawn = 0;
    nextShape = 0;
    nextPrim = 0;
    passStarted = false;
    UpdateTimer();
    update();
}

void PreviewWidget::UpdateTimer()
{
    // Repaint only while outlines remain to be drawn.
    const bool pending = shapes && !shapes->isEmpty() && (drawn < total || !passStarted);
    // A pass that has not started counts as pending even with no items: a lone bitmap has total 0,
    // and without this the timer would not run and listDrawn would not be emitted for it.
    if (pending && !timer.isActive())
        timer.start();
    else if (!pending)
        timer.stop();
}

void PreviewWidget::UpdateViewTransform()
{
    // The lower bound keeps the division finite for flat bounds, such as those of a horizontal
    // line.
    const double vw = std::max(double(viewWidth), 1e-6);
    const double vh = std::max(double(viewHeight), 1e-6);
    // The smaller ratio lets the whole frame fit. A 400 by 300 widget with a 100 by 100 frame at
    // zoom 0.92 gives min(3.68, 2.76) = 2.76 pixels per unit.
    const double s = std::min(width() / vw * double(zoom), height() / vh * double(zoom));
    const Preferences* prefs = Prefs();
    const double sx = prefs && prefs->MirrorX ? -s : s;
    const double sy = prefs && prefs->MirrorY ? s : -s;
    // QTransform applies the left factor first: the view centre goes to the origin, is scaled,
    // then moves to the middle of the widget. Without mirroring sy is negative, because shape y
    // grows upwards and widget y downwards.
    viewTransform = QTransform::fromTranslate(-double(viewCentre.x), -double(viewCentre.y))
        * QTransform::fromScale(sx, sy) * QTransform::fromTranslate(width() * 0.5, height() * 0.5);
    inverseTransform = viewTransform.inverted();
    // Shape units per pixel, 1 / 2.76 = 0.36 in the example above; the absolute value drops the
    // sign that MirrorX brings in.
    pixelSize = float(std::abs(inverseTransform.m11()));
}

Point2 PreviewWidget::ToShape(const QPointF& p) const
{
    const QPointF q = inverseTransform.map(p);
    return Point2(float(q.x()), float(q.y()));
}

void PreviewWidget::DrawBitmap(QPainter& painter, BitmapShape* bitmap)
{
    const QTransform kept = painter.transform();
    const double keptOpacity = painter.opacity();
    if (drawBitmapUntransformed)
        painter.setTransform(viewTransform);
    else
        painter.setTransform(bitmap->transform.ToQTransform() * viewTransform);
    painter.setOpacity(bitmapOpacity / 255.0);
    // Has to come before the pixmap and image are fetched, so that both are taken after the reset.
    if (bitmap->displayStale)
        bitmap->ResetProcessedImage();
    const QPixmap& pixmap = bitmap->GetDisplayPixmap(1.0f);
    // The pixmap is stretched over the pixel size of the source image, or of the processed one if
    // there is no source, so the area covered does not depend on the pixmap's own resolution.
    const QImage& image = bitmap->sourceImage.isNull() ? bitmap->processedImage : bitmap->sourceImage;
    const QSize size = image.isNull() ? pixmap.size() : image.size();
    if (!pixmap.isNull())
        painter.drawPixmap(QRectF(0, 0, size.width(), size.height()), pixmap, QRectF(pixmap.rect()));
    painter.setTransform(kept);
    painter.setOpacity(keptOpacity);
}

void PreviewWidget::paintEvent(QPaintEvent*)
{
    if (buffer.isNull() || buffer.size() != size()) {
        buffer = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        // Fresh pages, about to be filled whole: present at once rather than
        // a fault each (the first paint runs while the first trace does).
        if (!buffer.isNull())
            PrefaultForWriting(buffer.bits(), size_t(buffer.sizeInBytes()));
        // A new buffer holds nothing of the earlier slices, so a resize starts the pass over.
        drawn = 0;
        nextShape = 0;
        nextPrim = 0;
        passStarted = false;
    }
    const bool empty = !shapes || shapes->isEmpty();
    // A widget without area has no buffer; passStarted stays false, so the pass begins once there
    // is one.
    if (buffer.isNull())
        return;
    // Done once per pass: later slices add to what is in the buffer, so a fill would erase them
    // and a new transform would not line up with them.
    if (!passStarted || empty) {
        buffer.fill(palette().color(QPalette::Window));
        UpdateViewTransform();
        lastPoint = Point2(0.0f, 0.0f);
        passStarted = true;
    }
    {
        // The enclosing block ends this painter before the buffer is drawn onto the widget.
        QPainter painter(&buffer);
        const Preferences* prefs = Prefs();
        painter.setRenderHint(QPainter::Antialiasing, !prefs || prefs->Antialiasing);
        // A lone bitmap gives total 0, which keeps the loop below from running, so it is drawn
        // here. The nextShape test keeps later paints of the pass from laying a translucent bitmap
        // over itself again.
        if (!empty && shapes->size() == 1 && shapes->first() && shapes->first()->GetType() == ShapeType::Bitmap
            && nextShape == 0) {
            DrawBitmap(painter, static_cast<BitmapShape*>(shapes->first()));
            nextShape = 1;
        }
        QElapsedTimer clock;
        clock.start();
        const QPen linePen(lineColour);
        // With no list, stop is true from the start, which also keeps the loop condition from
        // dereferencing a null shapes.
        bool stop = empty || drawn >= total;
        while (!stop && nextShape < shapes->size()) {
            Shape* shape = shapes->at(nextShape);
            if (shape && shape->GetType() == ShapeType::Bitmap && nextPrim == 0) {
                DrawBitmap(painter, static_cast<BitmapShape*>(shape));
            } else if (shape && shape->GetType() == ShapeType::Path) {
                const PathShape* path = static_cast<PathShape*>(shape);
                while (nextPrim < path->prims.Size()) {
                    const PathPrim& prim = path->prims[nextPrim];
                    const PathVertex& a = path->verts[prim.p0];
                    const PathVertex& b = path->verts[prim.p1];
                    // The move is counted although it draws nothing, to keep step with total.
                    if (a.Pos() != lastPoint)
                        ++drawn;
                    if (drawn >= total) {
                        stop = true;
                        break;
                    }
                    ++nextPrim;
                    if (prim.p0 != prim.p1) {
                        const QPointF p0 = Map(viewTransform, a.Pos());
                        if (showPoints)
                            painter.fillRect(QRectF(p0.x() - 2, p0.y() - 2, 4, 4), lineColour);
                        painter.setPen(linePen);
                        // The control points are mapped first, so the curve is flattened in widget
                        // pixels and not in shape units.
                        if (prim.IsBezier()) {
                            QVector<Point2> flat;
                            const QPointF c0 = Map(viewTransform, a.C0());
                            const QPointF c1 = Map(viewTransform, b.C1());
                            const QPointF p3 = Map(viewTransform, b.Pos());
                            FlattenBezier(Point2(float(p0.x()), float(p0.y())), Point2(float(c0.x()), float(c0.y())),
                                          Point2(float(c1.x()), float(c1.y())), Point2(float(p3.x()), float(p3.y())),
                                          0.5f, flat);
                            QVector<QPointF> line;
                            line.reserve(flat.size());
                            for (const Point2& p : flat)
                                line.append(QPointF(double(p.x), double(p.y)));
                            painter.drawPolyline(line.constData(), line.size());
                        } else {
                            painter.drawLine(p0, Map(viewTransform, b.Pos()));
                        }
                        ++drawn;
                        lastPoint = b.Pos();
                    }
                    // Checked after the item is drawn and nextPrim has advanced, so even a slow
                    // paint makes progress and the next one does not repeat the item.
                    if (drawn >= total || clock.elapsed() > SliceMs) {
                        stop = true;
                        break;
                    }
                }
                // A stop inside a path keeps both indices for the next paint. A stop after its
                // last prim falls through, so the next paint begins with the following shape.
                if (stop && nextPrim < path->prims.Size())
                    break;
            }
            ++nextShape;
            nextPrim = 0;
        }
    }
    QPainter out(this);
    out.drawImage(0, 0, buffer);
    // Drawn on the widget and not into the buffer, so the rectangle can follow the mouse without
    // the outlines being redrawn.
    if (dragRectEnabled && dragRectShown) {
        const QPointF a = Map(viewTransform, dragRect.Min());
        const QPointF b = Map(viewTransform, dragRect.Max());
        out.setPen(QPen(QColor(255, 0, 0, 128)));
        out.setBrush(Qt::NoBrush);
        out.drawRect(QRectF(a, b).normalized());
        const QPointF corners[4] = {a, b, QPointF(a.x(), b.y()), QPointF(b.x(), a.y())};
        for (const QPointF& c : corners)
            out.fillRect(QRect(int(c.x()) - 3, int(c.y()) - 3, 6, 6), QColor(0, 0, 0, 128));
    }
    // listDrawn marks the change from running to stopped; a repaint of a finished list finds the
    // timer idle and emits nothing.
    const bool wasDrawing = timer.isActive();
    UpdateTimer();
    if (wasDrawing && !timer.isActive())
        emit listDrawn();
}

void PreviewWidget::mousePressEvent(QMouseEvent* event)
{
    lastMouse = event->pos();
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        panning = true;
        return;
    }
    if (event->button() != Qt::LeftButton || !dragRectEnabled)
        return;
    const Point2 p = ToShape(event->localPos());
    const Point2 o = ToShape(QPointF(0, 0));
    const Point2 one = ToShape(QPointF(1, 1));
    // The length of one pixel's diagonal in shape units, so the grab radius of 5 steps below is
    // about 7 pixels at any zoom.
    const float step = std::hypot(one.x - o.x, one.y - o.y);
    anchor = p;
    if (dragRect.w > 0.0f || dragRect.h > 0.0f) {
        const Rect2& r = dragRect;
        const Point2 corners[4] = {Point2(r.x, r.y + r.h), Point2(r.x + r.w, r.y + r.h), Point2(r.x, r.y),
                                   Point2(r.x + r.w, r.y)};
        // Grabbing a corner anchors the opposite one, so the drag resizes the rectangle. Corner 0
        // (left, y + h) pairs with corner 3 (right, y).
        const Point2 opposite[4] = {corners[3], corners[2], corners[1], corners[0]};
        for (int i = 0; i < 4; ++i) {
            if (std::hypot(p.x - corners[i].x, p.y - corners[i].y) < 5.0f * step) {
                anchor = opposite[i];
                break;
            }
        }
    }
    current = p;
    dragging = true;
    dragRectShown = false;
    update();
}

void PreviewWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (panning) {
        const QPoint d = event->pos() - lastMouse;
        lastMouse = event->pos();
        const Preferences* prefs = Prefs();
        Point2 move(float(d.x()), float(d.y()));
        if (prefs)
            move = prefs->MirrorPoint(move);
        // The centre moves against the mouse so that the shapes follow it: 10 pixels to the right
        // at 0.36 units per pixel shift it by -3.6. The y sign is opposite because the axis is
        // flipped.
        viewCentre.x -= move.x * pixelSize;
        viewCentre.y += move.y * pixelSize;
        RestartDrawing();
        return;
    }
    if (dragging) {
        current = ToShape(event->localPos());
        dragRect = Rect2::FromPoints(anchor, current);
        dragRectShown = true;
        update();
    }
}

void PreviewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        panning = false;
        return;
    }
    if (event->button() == Qt::LeftButton && dragging) {
        dragging = false;
        emit dragRectChanged();
    }
}

void PreviewWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        zoom = 0.92f;
        viewCentre = bounds.Center();
        RestartDrawing();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void PreviewWidget::wheelEvent(QWheelEvent* event)
{
    const Preferences* prefs = Prefs();
    int delta = event->angleDelta().y();
    if (prefs && prefs->InvertMouseZoom)
        delta = -delta;
    wheelAccumulator += delta;
    // Small deltas add up until they make a step of 40, and the signed remainder is kept. A usual
    // notch of 120 gives n = 3, a factor of 1.176; -120 gives 0.85, its inverse.
    const int n = wheelAccumulator / 40;
    wheelAccumulator %= 40;
    if (n == 0)
        return;
    const double f = n >= 0 ? std::pow(1.1764705, n / 3.0) : std::pow(0.85, -n / 3.0);
    // The transform is otherwise set only when a pass starts, so it is brought up to date before
    // the cursor position is mapped.
    UpdateViewTransform();
    const Point2 p = ToShape(event->position());
    // Keeps the point under the cursor in place. With p.x = 10, centre 0 and f = 1.25 the centre
    // becomes 2: the distance of 8 at 1.25 times the scale looks like 10 before.
    viewCentre = Point2(float(p.x - (p.x - viewCentre.x) / f), float(p.y - (p.y - viewCentre.y) / f));
    zoom = std::clamp(float(zoom * f), 0.001f, 5000.0f);
    RestartDrawing();
}
