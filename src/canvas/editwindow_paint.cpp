// Painting of one canvas frame: background, grid, work-area outline, origin
// marker and edge labels, then the shapes, markers and the tool's overlay,
// drawn into a retained back buffer.
#include "canvas/printandcuttargets.h"
#include "canvas/editwindow.h"

#include "canvas/canvasstate.h"
#include "document/document.h"
#include "document/shape.h"
#include "foundation/displayunits.h"
#include "foundation/selectionservice.h"
#include "foundation/appstate.h"
#include "controller/protocol.h"
#include "services/preferences.h"

#include <QBackingStore>
#include <QDebug>
#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace {
// Processor time of this thread: what a frame cost, whatever else the
// machine was doing meanwhile.
double ThreadCpuMs()
{
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0)
        return 0.0;
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

bool InchModes()
{
    const int mode = CurrentDisplayUnits().mode;
    return mode >= 2 && mode <= 5;
}

// Lines from `from` to `to` (world) at every multiple of `step`; the index
// loop ends even when the step is too small to move a float.
template <typename F>
void ForEachMultiple(double from, double to, double step, F draw)
{
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(from) || !std::isfinite(to))
        return;
    const double first = std::ceil(from / step - 1e-9);
    const double last = std::floor(to / step + 1e-9);
    if (last - first > 100000.0)
        return;
    for (double i = first; i <= last; i += 1.0)
        draw(i * step);
}

// A picture of `size` laid over the memory of `memory`, which is replaced
// by a larger one only when the canvas grows. A picture of a new size in
// new memory is megabytes of fresh pages, each paid for with a page fault
// as it is first drawn: a canvas made narrower (the layer list widened
// beside it) draws its next frame in the memory it had.
QImage PictureOver(QImage& memory, const QSize& size)
{
    const QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    const qsizetype line = qsizetype(size.width()) * 4;
    if (memory.isNull() || memory.sizeInBytes() < line * size.height())
        memory = QImage(size, format);
    return QImage(memory.bits(), size.width(), size.height(), line, format);
}

}  // namespace

void EditWindow::paintEvent(QPaintEvent* event)
{
    // A widget without area has nothing to show (and no buffer to draw into).
    if (width() <= 0 || height() <= 0 || printing_)
        return;
    QPainter out(this);
    // A picture taken of the canvas (a grab, a render) rather than the
    // window's own frame shows the design as it is now, whether or not
    // anyone said it changed.
    const QPaintEngine* engine = out.paintEngine();
    QBackingStore* store = backingStore();
    const bool ownFrame = engine && store && engine->paintDevice() == store->paintDevice();
    if (!ownFrame)
        designDirty_ = true;
    Preferences* prefs = CanvasPreferences();
    backgroundGrey_ = prefs && prefs->DarkBackground ? 72 : 248;
    UpdateViewTransform();
    const QRect area = event->rect() & rect();
    const DesignKey key = CurrentDesignKey();
    if (designDirty_ || !(key == designKey_) || designPicture_.size() != size()) {
        if (ownFrame && ShowScaledPicture(key)) {
            // The design is walked for the new view in the next frame, once
            // this one is on the screen; while the view is being dragged,
            // once the drag ends (every move would take a walk of the
            // design on this thread, and the next move would wait for it).
            if (!dragging_)
                QWidget::update();
        } else {
            PaintDesign();
            designKey_ = key;
            designDirty_ = false;
            scaledShown_ = false;
            scaledFrom_ = QImage();
            marksDirty_ = rect();
            // Only part of the window was asked for: the rest follows.
            if (area != rect())
                QWidget::update();
        }
    }
    if (!marksDirty_.isEmpty()) {
        PaintMarks(marksDirty_ & rect());
        marksDirty_ = QRect();
    }
    if (backBuffer_.size() != size())
        backBuffer_ = PictureOver(backMemory_, size());
    {
        QPainter p(&backBuffer_);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(area.topLeft(), markedPicture_, area);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setClipRect(area);
        p.setFont(font());
        if (prefs && prefs->Antialiasing)
            p.setRenderHint(QPainter::Antialiasing, true);
        PaintOverlays(p);
    }
    out.drawImage(area.topLeft(), backBuffer_, area);
    LogViewPlacement();
    NoteDrawn();
    emit FramePainted();
}

// A page point (x, y) in millimetres shows at window pixel
// (left + sx * x + dx, top + sy * y + dy): the line lets a person (or a
// script driving the window) find a shape on the screen from its page
// coordinates, on any screen size, font or dock layout. Logged as it was
// painted, so a layout change that moved the canvas is in it too.
void EditWindow::LogViewPlacement()
{
    if (!AppState::DebugLogging.load())
        return;
    const QPoint at = window() ? mapTo(window(), QPoint(0, 0)) : QPoint(0, 0);
    const QString line = QStringLiteral("Canvas view: left %1 top %2 sx %3 sy %4 dx %5 dy %6")
                             .arg(at.x())
                             .arg(at.y())
                             .arg(view_.m11(), 0, 'f', 6)
                             .arg(view_.m22(), 0, 'f', 6)
                             .arg(view_.dx(), 0, 'f', 3)
                             .arg(view_.dy(), 0, 'f', 3);
    if (line == loggedPlacement_)
        return;
    loggedPlacement_ = line;
    qDebug().noquote() << line;
}

ShapeRenderer::Frame EditWindow::RendererFrame(ShapeRenderer::Pass pass)
{
    const QPointF c0 = inverse_.map(QPointF(0, 0));
    const QPointF c1 = inverse_.map(QPointF(width(), height()));
    visibleWorld_ = QRectF(c0, c1).normalized();
    Preferences* prefs = CanvasPreferences();
    AppState* app = AppState::Current();

    ShapeRenderer::Frame frame;
    frame.view = view_;
    frame.visibleWorld = Rect2(float(visibleWorld_.x()), float(visibleWorld_.y()), float(visibleWorld_.width()),
                               float(visibleWorld_.height()));
    frame.visibleWidget = QRectF(0, 0, width(), height());
    frame.backgroundGrey = backgroundGrey_;
    const float tolerance = prefs ? prefs->DisplayTolerance : 1.0f;
    frame.flatness = tolerance * tolerance;
    frame.pixelsPerMm = float(std::fabs(view_.m11()));
    frame.antsOffset = antsOffset_;
    frame.highlightedLayer = highlightedLayer_;
    frame.blinkCount = blinkCount_;
    frame.antialiasing = prefs && prefs->Antialiasing;
    if (app) {
        frame.debugDrawing = app->debugDrawing;
        frame.debugBezierPoints = app->debugBezierPoints;
        frame.debugBoundingBox = app->debugBoundingBox;
        frame.debugClosingPrim = app->debugClosingPrim;
    }
    frame.pass = pass;
    return frame;
}

void EditWindow::PaintDesign()
{
    ++designRenders_;
    if (designPicture_.size() != size())
        designPicture_ = PictureOver(designMemory_, size());
    designPicture_.fill(QColor(backgroundGrey_, backgroundGrey_, backgroundGrey_));
    QPainter p(&designPicture_);
    p.setFont(font());
    Preferences* prefs = CanvasPreferences();
    AppState* app = AppState::Current();
    renderer_.SetFrame(RendererFrame(ShapeRenderer::Pass::Unselected));
    renderer_.ResetCounters();

    // An opaque camera picture lies under the grid.
    if (cameraOverlay_ && overlayOpacity_ == 1.0f)
        PaintCameraOverlay(p);

    p.setTransform(view_);
    PaintGrid(p);

    const QSizeF area = RealWorkArea();
    QPen outline(Qt::black, 0);
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0, 0, std::trunc(area.width()), std::trunc(area.height())));

    p.resetTransform();
    PaintOriginMarker(p);

    if (prefs && prefs->Antialiasing)
        p.setRenderHint(QPainter::Antialiasing, true);
    // A translucent one lies over the grid and under the shapes.
    if (cameraOverlay_ && overlayOpacity_ != 1.0f)
        PaintCameraOverlay(p);
    PaintEdgeLabels(p);
    // The print-and-cut circles lie under the shapes, which are drawn over them.
    if (app && app->printAndCutTargets)
        app->printAndCutTargets->PaintOverlay(p, view_);

    PaintShapes(p, renderer_);
}

bool EditWindow::ShowScaledPicture(const DesignKey& key)
{
    // Only a view moved or resized over a design whose outlines took the
    // workers (walking it takes the window's thread a while): its last
    // picture, moved and scaled to the new view, is shown at once, once
    // (as often as the view moves while it is dragged).
    if ((scaledShown_ && !dragging_) || markedPicture_.isNull() ||
        (renderer_.DenseStrokesTaken() == 0 && marksRenderer_.DenseStrokesTaken() == 0))
        return false;
    DesignKey same = key;
    same.size = designKey_.size;
    same.view = designKey_.view;
    bool invertible = false;
    const QTransform back = designKey_.view.inverted(&invertible);
    if (!invertible || !(same == designKey_))
        return false;
    // Always from the picture of the walked view: a picture moved twice
    // would have lost what the first move left out.
    if (!scaledShown_)
        scaledFrom_ = markedPicture_;
    QImage scaled(size(), QImage::Format_ARGB32_Premultiplied);
    scaled.fill(QColor(backgroundGrey_, backgroundGrey_, backgroundGrey_));
    {
        QPainter p(&scaled);
        p.setTransform(back * view_);
        p.drawImage(0, 0, scaledFrom_);
    }
    markedPicture_ = std::move(scaled);
    marksDirty_ = QRect();
    scaledShown_ = true;
    return true;
}

void EditWindow::PaintMarks(const QRect& area)
{
    // The selected shapes over the kept picture of the others; the dashes
    // move by redrawing these alone.
    if (markedPicture_.size() != size() || area == rect()) {
        ++marksRenders_;
        // Into memory already drawn in (PictureOver): a new copy for every
        // changed design would be fresh pages each time.
        if (markedPicture_.size() != size())
            markedPicture_ = PictureOver(markedMemory_, size());
        DenseStrokes::CopyPicture(markedPicture_, designPicture_);
    } else {
        QPainter copy(&markedPicture_);
        copy.setCompositionMode(QPainter::CompositionMode_Source);
        copy.drawImage(area.topLeft(), designPicture_, area);
    }
    QPainter p(&markedPicture_);
    if (area != rect())
        p.setClipRect(area);
    p.setFont(font());
    Preferences* prefs = CanvasPreferences();
    if (prefs && prefs->Antialiasing)
        p.setRenderHint(QPainter::Antialiasing, true);
    marksRenderer_.SetFrame(RendererFrame(ShapeRenderer::Pass::Selected));
    marksRenderer_.ResetCounters();
    const double cpuBefore = ThreadCpuMs();
    PaintShapes(p, marksRenderer_);
    // Moving dashes cost a frame of the selection every tick: a selection
    // too large for the painter (or a large picture among it) keeps its
    // dashes still.
    antsStill_ = marksRenderer_.DenseStrokesTaken() > 0 || marksRenderer_.PointsDrawn() > kMovingAntsPoints ||
                 ThreadCpuMs() - cpuBefore > kMovingAntsMs;
    const QRectF drawn = marksRenderer_.DrawnBounds();
    if (area == rect())
        antsRect_ = drawn.isEmpty() ? QRect() : drawn.toAlignedRect().adjusted(-8, -8, 8, 8) & rect();
}

void EditWindow::PaintOverlays(QPainter& p)
{
    PaintCrosshair(p);
    PaintLaserMarker(p);
    PaintJobOriginMarker(p);
    // The active tool's overlay comes after everything of the design.
    PaintTool(p);
    PaintDebugStatistics(p);
    PaintDrawingNote(p);
}

void EditWindow::PaintDrawingNote(QPainter& p)
{
    if (!DesignPicturePending() && !scaledShown_)
        return;
    // Said in a corner while a large design is still being drawn, so that
    // an empty bed is not taken for an empty design.
    const QString text = tr("Drawing the design...");
    const QFontMetrics metrics(font());
    const QRect box(8, height() - 2 * metrics.height() - 12, metrics.horizontalAdvance(text) + 16,
                    metrics.height() + 8);
    p.save();
    p.resetTransform();
    p.setPen(QPen(QColor(96, 96, 96), 0));
    p.setBrush(QColor(255, 255, 220));
    p.drawRect(box);
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

EditWindow::DesignKey EditWindow::CurrentDesignKey() const
{
    DesignKey key;
    key.size = size();
    key.view = view_;
    key.grey = backgroundGrey_;
    AppState* s = AppState::Current();
    if (s) {
        key.document = s->document.get();
        key.workArea = QSizeF(s->workArea.width, s->workArea.height);
        key.targets = s->printAndCutTargets.get();
        if (const PrintAndCutTargets* t = s->printAndCutTargets.get()) {
            for (const PrintAndCutTargets::Target* m : {&t->First(), &t->Second()}) {
                if (m->valid)
                    key.targetMarks += QStringLiteral("%1 %2 %3 %4 %5 %6;")
                                           .arg(m->centre.x)
                                           .arg(m->centre.y)
                                           .arg(m->bounds.x)
                                           .arg(m->bounds.y)
                                           .arg(m->bounds.w)
                                           .arg(m->bounds.h);
                else
                    key.targetMarks += QLatin1Char('-');
            }
            key.targetMarks += QLatin1Char(t->alignWithScaling ? 'S' : '.');
            key.targetMarks += QLatin1Char(t->alignWithoutScaling ? 'U' : '.');
        }
        if (s->document) {
            for (Shape* shape = s->document->GetFirstShape(); shape; shape = shape->Next()) {
                ++key.shapes;
                key.shapeHash = key.shapeHash * 1099511628211ull ^ quintptr(shape);
            }
        }
        if (s->selection) {
            for (Shape* shape : s->selection->GetSelectionList()) {
                ++key.selected;
                key.selectionHash = key.selectionHash * 1099511628211ull ^ quintptr(shape);
            }
        }
        key.debug = (s->debugDrawing ? 1 : 0) | (s->debugBezierPoints ? 2 : 0) | (s->debugBoundingBox ? 4 : 0) |
                    (s->debugClosingPrim ? 8 : 0);
    }
    if (Preferences* prefs = CanvasPreferences()) {
        key.filled = prefs->FilledView;
        key.antialiasing = prefs->Antialiasing;
        key.tolerance = prefs->DisplayTolerance;
        key.gridShade = prefs->GetGridShade();
        key.gridSpacing = prefs->GetGridSpacing();
        key.centreCross = prefs->ShowCenterCross;
        key.units = prefs->GetUnits();
    }
    key.displayUnits = CurrentDisplayUnits().mode;
    key.galvo = CanvasGalvoProtocol();
    key.highlighted = highlightedLayer_;
    key.blink = blinkCount_;
    key.overlay = cameraOverlay_.get();
    key.overlayOpacity = overlayOpacity_;
    key.font = font().key();
    return key;
}

bool EditWindow::DesignKey::operator==(const DesignKey& o) const
{
    return size == o.size && view == o.view && grey == o.grey && document == o.document && shapes == o.shapes &&
           shapeHash == o.shapeHash && selected == o.selected && selectionHash == o.selectionHash &&
           workArea == o.workArea && targets == o.targets && targetMarks == o.targetMarks && debug == o.debug && filled == o.filled &&
           antialiasing == o.antialiasing && tolerance == o.tolerance && gridShade == o.gridShade &&
           gridSpacing == o.gridSpacing && centreCross == o.centreCross && units == o.units &&
           displayUnits == o.displayUnits && galvo == o.galvo && highlighted == o.highlighted &&
           blink == o.blink && overlay == o.overlay && overlayOpacity == o.overlayOpacity && font == o.font;
}

void EditWindow::NoteDrawn()
{
    const bool pending = DesignPicturePending() || scaledShown_;
    if (pending) {
        drawingNoted_ = true;
        return;
    }
    if (!drawingNoted_)
        return;
    drawingNoted_ = false;
    // Scripts and people reading the log see when a large design is on the
    // screen whole.
    if (AppState::DebugLogging.load())
        qDebug().noquote() << QStringLiteral("Canvas drawn: %1 shapes").arg(ShapesDrawn());
}

void EditWindow::PaintGrid(QPainter& p)
{
    Preferences* prefs = CanvasPreferences();
    const int shade = prefs ? prefs->GetGridShade() : 224;
    const bool centreCross = prefs && prefs->ShowCenterCross;
    const bool dark = prefs && prefs->DarkBackground;
    drawnGridStep_ = 0.0f;
    if (shade == 255 && !centreCross)
        return;
    // Over an opaque camera picture the grid only shows faintly.
    const int alpha = cameraOverlay_ && overlayOpacity_ == 1.0f ? 32 : 255;
    int g = shade;
    if (dark)
        g = 72 + (2 * shade - 496) / 3;
    const int b = backgroundGrey_;
    const double e = std::max(0.05f, prefs ? prefs->GetGridSpacing() : 10.0f);
    const int minorCount = InchModes() ? 8 : 10;
    const double pxPerMm = std::fabs(view_.m11());
    const double pitch = e * pxPerMm;

    const QSizeF area = RealWorkArea();
    const double x1 = std::min(area.width(), visibleWorld_.right());
    const double y1 = std::min(area.height(), visibleWorld_.bottom());
    const double x0 = std::max(0.0, std::trunc(visibleWorld_.left() / e) * e);
    const double y0 = std::max(0.0, std::trunc(visibleWorld_.top() / e) * e);

    if (shade != 255) {
        if (pitch > 60.0) {
            const double t = std::min((pitch - 60.0) / 120.0, 1.0);
            const int m = (b + g) / 2;
            const int grey = t >= 1.0 ? m : static_cast<int>(std::lround(b + (m - b) * t));
            const int a = t >= 1.0 ? alpha : static_cast<int>(std::lround(10 + (alpha - 10) * t));
            p.setPen(QPen(QColor(grey, grey, grey, a), 0));
            const double minor = e / minorCount;
            ForEachMultiple(x0, x1, minor, [&](double x) { p.drawLine(QPointF(x, y0), QPointF(x, y1)); });
            ForEachMultiple(y0, y1, minor, [&](double y) { p.drawLine(QPointF(x0, y), QPointF(x1, y)); });
        }
        // Lines closer than 2 pixels only smear the bed and cost a frame each;
        // draw every 2^k-th line instead.
        double step = e;
        while (step * pxPerMm < 2.0 && std::isfinite(step) && step < 1e9)
            step *= 2.0;
        drawnGridStep_ = static_cast<float>(step);
        p.setPen(QPen(QColor(g, g, g, alpha), 0));
        ForEachMultiple(x0, x1, step, [&](double x) { p.drawLine(QPointF(x, y0), QPointF(x, y1)); });
        ForEachMultiple(y0, y1, step, [&](double y) { p.drawLine(QPointF(x0, y), QPointF(x1, y)); });
    }
    if (centreCross) {
        QPen pen(dark ? Qt::white : Qt::black, 0);
        pen.setDashPattern({5, 5});
        p.setPen(pen);
        const double W = area.width();
        const double H = area.height();
        p.drawLine(QPointF(W / 2, y0 - std::trunc(0.1 * H)), QPointF(W / 2, y1 + std::trunc(0.1 * H)));
        p.drawLine(QPointF(x0 - std::trunc(0.1 * W), H / 2), QPointF(x1 + std::trunc(0.1 * W), H / 2));
    }
}

void EditWindow::PaintOriginMarker(QPainter& p)
{
    Preferences* prefs = CanvasPreferences();
    const bool mx = prefs && prefs->MirrorX;
    const bool my = prefs && prefs->MirrorY;
    const QPointF o = view_.map(QPointF(0, 0));
    const double sx = mx ? -1 : 1;
    const double sy = my ? 1 : -1;
    p.setPen(QPen(QColor(112, 64, 64), 0));
    p.setBrush(QColor(192, 0, 0));
    if (!CanvasGalvoProtocol())
        p.drawRect(QRectF(o.x(), o.y(), 6 * sx, 6 * sy));
    const QSizeF area = RealWorkArea();
    if (area.width() * zoom_ > 20)
        p.drawText(QPointF(o.x() + 28 * sx - 2, o.y() + 4 - 6 * sy), QStringLiteral("X"));
    if (area.height() * zoom_ > 20)
        p.drawText(QPointF(o.x() - 2 - 5 * sx, o.y() + 3 + 28 * sy), QStringLiteral("Y"));
    p.setBrush(Qt::NoBrush);
}

void EditWindow::PaintEdgeLabels(QPainter& p)
{
    Preferences* prefs = CanvasPreferences();
    p.setPen(QPen(QColor(130, 130, 130), 0));
    double c = std::max(0.05f, prefs ? prefs->GetGridSpacing() : 10.0f);
    double d = c * std::fabs(view_.m11());
    const int units = prefs ? prefs->GetUnits() : 0;
    const double target = units == 0 || units == 1 ? 50.0 : 50.8;
    if (!(d > 0.0) || !std::isfinite(d))
        return;
    while (target > d) {
        d *= 2;
        c *= 2;
    }
    while (2 * target < d) {
        d /= 2;
        c /= 2;
    }
    if (!(c > 0.0) || !std::isfinite(c))
        return;
    const double k = InchModes() ? 1.0 / 25.4 : 1.0;
    const int decimals = c * k >= 2 ? 0 : (c * k >= 0.2 ? 1 : 2);
    const int w = width();
    const int h = height();
    const double startX = std::trunc(visibleWorld_.left() / c) * c;
    ForEachMultiple(startX, visibleWorld_.right(), c, [&](double v) {
        const double x = view_.map(QPointF(v, 0)).x();
        if (x < 0 || x > w)
            return;
        const QString text = QString::number(v * k, 'f', decimals);
        p.drawText(QRectF(x - 32, 4, 64, 64), Qt::AlignHCenter | Qt::AlignTop, text);
        p.drawText(QRectF(x - 32, h - 4 - 64, 64, 64), Qt::AlignHCenter | Qt::AlignBottom, text);
    });
    const double startY = std::trunc(visibleWorld_.top() / c) * c;
    ForEachMultiple(startY, visibleWorld_.bottom(), c, [&](double v) {
        const double y = view_.map(QPointF(0, v)).y();
        if (y < 0 || y > h)
            return;
        const QString text = QString::number(v * k, 'f', decimals);
        p.drawText(QRectF(4, y - 32, 64, 64), Qt::AlignLeft | Qt::AlignVCenter, text);
        p.drawText(QRectF(w - 4 - 64, y - 32, 64, 64), Qt::AlignRight | Qt::AlignVCenter, text);
    });
}
