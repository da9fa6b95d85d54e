// Outline view: every shape stroked with its layer's pen, curves flattened
// to the screen tolerance and consecutive segments drawn as one polyline.
#include "canvas/shaperenderer.h"

#include "document/arrayshape.h"
#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/groupshape.h"
#include "document/layerentry.h"
#include "document/modelshape.h"
#include "document/pathshape.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// Points of one frame the painter strokes itself before the rest goes to
// the dense strokes' picture, and the pixels along them: a few milliseconds
// of its work either way (long lines cost the painter by their pixels).
constexpr int kPainterPointShare = 20000;
constexpr double kPainterLengthShare = 500000.0;

bool IsToolLayer(const CutSetting* layer)
{
    return layer && layer->GetCutType() == CutType::Tool;
}
}  // namespace

QColor ShapeRenderer::LayerColor(const Shape* shape)
{
    const LayerEntry* entry = shape->GetLayerEntry();
    return entry && entry->color.isValid() ? entry->color : QColor(Qt::black);
}

QColor ShapeRenderer::FadedColor(const QColor& c) const
{
    const int b = 2 * frame_.backgroundGrey;
    return QColor((c.red() + b) / 3, (c.green() + b) / 3, (c.blue() + b) / 3);
}

QColor ShapeRenderer::HighlightColor() const
{
    return (frame_.blinkCount % 2) != 0 ? QColor(Qt::black) : QColor(Qt::white);
}

void ShapeRenderer::ResetCounters()
{
    pointsDrawn_ = 0;
    shapesDrawn_ = 0;
    painterPoints_ = 0;
    painterLength_ = 0.0;
    denseStrokes_ = 0;
    drawn_.left = drawn_.top = std::numeric_limits<double>::infinity();
    drawn_.right = drawn_.bottom = -std::numeric_limits<double>::infinity();
}

void ShapeRenderer::SetShapeTransform(const Matrix2x3& world)
{
    shapeTransform_ = ComposeWithQTransform(world, frame_.view);
}

QPointF ShapeRenderer::Map(float x, float y) const
{
    const QTransform& t = shapeTransform_;
    return QPointF(x * t.m11() + y * t.m21() + t.dx(), x * t.m12() + y * t.m22() + t.dy());
}

void ShapeRenderer::PaintShapeList(QPainter& p, Shape* first, const Matrix2x3& parent, int depth, bool selected,
                                   bool isVirtual)
{
    for (Shape* s = first; s; s = s->Next()) {
        if (!isVirtual && !s->GetBounds().Intersects(frame_.visibleWorld))
            continue;
        const bool sel = selected || s->selected;
        if (LeftOut(sel, s->GetType()))
            continue;
        const Matrix2x3 m = s->transform.Multiply(parent);
        switch (s->GetType()) {
        case ShapeType::Group:
            PaintShapeList(p, static_cast<GroupShape*>(s)->FirstChild(), m, depth + 1, sel, isVirtual);
            break;
        case ShapeType::Bitmap:
            SetShapeTransform(m);
            PaintBitmapShape(p, s, depth, sel, isVirtual);
            ++shapesDrawn_;
            break;
        case ShapeType::Array:
            PaintArrayCopies(p, s, m, depth);
            break;
        case ShapeType::Model:
            if (!static_cast<ModelShape*>(s)->wireframe) {
                ++shapesDrawn_;
                break;
            }
            Q_FALLTHROUGH();
        default:
            SetShapeTransform(m);
            ++shapesDrawn_;
            PaintShapeOutline(p, s, depth, sel, false);
            if (isVirtual)
                PaintShapeOutline(p, s, depth, sel, true);
            break;
        }
        if (frame_.debugDrawing && frame_.debugBoundingBox)
            PaintDebugBounds(p, s);
    }
}

bool ShapeRenderer::LeftOut(bool selected, int type) const
{
    switch (frame_.pass) {
    case Pass::Unselected:
        return selected;
    case Pass::Selected:
        return !selected && type != ShapeType::Group;
    case Pass::All:
        break;
    }
    return false;
}

void ShapeRenderer::PaintArrayCopies(QPainter& p, Shape* shape, const Matrix2x3& m, int depth)
{
    auto* array = static_cast<ArrayShape*>(shape);
    array->Refresh(false);
    const QVector<QVector<Matrix2x3>> cells = array->GetCellTransforms();
    // The first cell shows the sources themselves, drawn where they are.
    for (int row = 0; row < cells.size(); ++row) {
        for (int col = 0; col < cells[row].size(); ++col) {
            if (row == 0 && col == 0)
                continue;
            const Matrix2x3& cell = cells[row][col];
            for (Shape* src : qAsConst(array->grid.sources)) {
                const Matrix2x3 ms = src->transform.Multiply(m).Multiply(cell);
                if (src->GetType() == ShapeType::Group) {
                    PaintShapeList(p, static_cast<GroupShape*>(src)->FirstChild(), ms, depth + 1, false, true);
                } else if (src->GetType() == ShapeType::Bitmap) {
                    SetShapeTransform(ms);
                    PaintBitmapShape(p, src, depth, false, true);
                } else {
                    SetShapeTransform(ms);
                    PaintShapeOutline(p, src, depth, false, false);
                    PaintShapeOutline(p, src, depth, false, true);
                }
            }
        }
    }
}

void ShapeRenderer::PaintDebugBounds(QPainter& p, Shape* shape)
{
    const Rect2 b = shape->GetBounds();
    QPolygonF box;
    for (const Point2& c : b.GetCorners())
        box.append(frame_.view.map(QPointF(c.x, c.y)));
    box.append(box.first());
    p.setPen(QPen(QColor(192, 0, 192, 128), 0));
    p.drawPolyline(box);
    const QString text = shape->spareIndex != 0
                             ? QStringLiteral("%1 (%2)").arg(shape->sourceIndex).arg(quint32(shape->spareIndex), 0, 16)
                             : QString::number(shape->sourceIndex);
    const Point2 c = b.Center();
    p.drawText(frame_.view.map(QPointF(c.x, c.y)), text);
}

QPen ShapeRenderer::OutlinePen(Shape* shape, int depth, bool selected, bool overlay) const
{
    const CutSetting* layer = shape->layer;
    const QColor colour = LayerColor(shape);
    if (overlay) {
        // Black over light layer colours, white over dark ones.
        QPen pen(colour.value() <= 80 ? QColor(Qt::white) : QColor(Qt::black), 0);
        pen.setDashPattern({20, 20});
        return pen;
    }
    const bool tool = IsToolLayer(layer);
    QColor c;
    if (layer && layer == frame_.highlightedLayer)
        c = HighlightColor();
    else if (!layer || tool || layer->doOutput)
        c = colour;
    else
        c = FadedColor(colour);
    bool reversed = false;
    if (selected) {
        // The dashes run along the outline's cutting direction.
        const PathShape* outline = shape->GetPath();
        reversed = outline && outline->cutDirection == 1;
    }
    OutlinePenKey key;
    key.colour = c.rgba();
    key.kind = (tool ? 1 : 0) | (selected ? 2 : 0) | (selected && depth > 0 ? 4 : 0) | (reversed ? 8 : 0);
    key.offset = selected ? frame_.antsOffset : 0.0f;
    if (key == lastPenKey_)
        return lastPen_;
    QPen pen(c, 0);
    if (tool)
        pen.setDashPattern({3, 1});
    if (selected) {
        if (tool)
            pen.setDashPattern(depth > 0 ? QVector<qreal>{3, 1, 1, 1, 1, 1} : QVector<qreal>{3, 1});
        else
            pen.setDashPattern(depth > 0 ? QVector<qreal>{7.5, 2.5, 2.5, 2.5, 2.5, 2.5} : QVector<qreal>{7.5, 2.5});
        pen.setDashOffset(reversed ? frame_.antsOffset : -frame_.antsOffset);
    }
    lastPenKey_ = key;
    lastPen_ = pen;
    return pen;
}

void ShapeRenderer::PaintShapeOutline(QPainter& p, Shape* shape, int depth, bool selected, bool overlay)
{
    PathShape* outline = shape->GetPath();
    const CutSetting* layer = shape->layer;
    if (!outline || (layer && layer->hide))
        return;
    const bool tool = IsToolLayer(layer);
    const bool aaOff = !overlay && tool && frame_.antialiasing;
    if (aaOff)
        p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(OutlinePen(shape, depth, selected, overlay));

    const float s = frame_.pixelsPerMm;
    const Rect2 b = shape->GetBounds();
    if (b.w * s <= 1.0f && b.h * s <= 1.0f) {
        // Below a pixel the outline is one dot at the middle of its bounds,
        // placed through this drawing's transform so that array copies get
        // their own dot.
        Matrix2x3 world;
        shape->GetWorldMatrix(world);
        const Point2 local = world.Inverted().Map(b.Center());
        p.setRenderHint(QPainter::Antialiasing, frame_.antialiasing);
        p.drawPoint(Map(local.x, local.y));
        ++pointsDrawn_;
        return;
    }
    const bool fine = b.w * s > 2.0f && b.h * s > 2.0f;

    const auto& prims = outline->prims;
    const auto& verts = outline->verts;
    const int primCount = prims.Size();
    const int vertCount = verts.Size();
    int current = -1;
    polyline_.clear();
    for (int i = 0; i < primCount; ++i) {
        const PathPrim& pr = prims[i];
        if (pr.p0 < 0 || pr.p0 >= vertCount || pr.p1 < 0 || pr.p1 >= vertCount)
            continue;
        const PathVertex& a = verts[pr.p0];
        const PathVertex& e = verts[pr.p1];
        if (i == 0 || pr.p0 != current) {
            FlushPolyline(p);
            polyline_.append(Map(a.x, a.y));
        }
        if (pr.IsBezier()) {
            if (fine) {
                const QPointF c[4] = {Map(a.x, a.y), Map(a.c0x, a.c0y), Map(e.c1x, e.c1y), Map(e.x, e.y)};
                AppendBezier(&p, c, true);
            } else {
                polyline_.append(Map(e.x, e.y));
            }
        } else {
            AppendLineEnd(Map(e.x, e.y));
        }
        if (frame_.debugDrawing && frame_.debugClosingPrim && pr.p1 != pr.p0 + 1) {
            FlushPolyline(p);
            const QPen keep = p.pen();
            p.setPen(QPen(QColor(255, 0, 255, 128), 3));
            p.drawLine(Map(a.x, a.y), Map(e.x, e.y));
            p.setPen(keep);
        }
        current = pr.p1;
    }
    FlushPolyline(p);

    if (layer && layer->previewTabsActive && (b.w * s > 3.0f || b.h * s > 3.0f))
        PaintTabs(p, shape);
    if (aaOff)
        p.setRenderHint(QPainter::Antialiasing, frame_.antialiasing);
}

void ShapeRenderer::PaintTabs(QPainter& p, Shape* shape)
{
    const QVector<Point2> tabs = shape->GetTabs(false, false);
    if (tabs.isEmpty())
        return;
    const bool manual = shape->tabPreview ? shape->previewManualTabs : shape->manualTabs;
    const QPen keep = p.pen();
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(manual ? QColor(255, 0, 0, 96) : QColor(0, 255, 0, 96));
    for (const Point2& t : tabs)
        p.drawEllipse(Map(t.x, t.y), 5.0, 5.0);
    p.setBrush(Qt::NoBrush);
    p.setPen(keep);
}

void ShapeRenderer::AppendLineEnd(const QPointF& q)
{
    // Points closer than half a pixel add nothing but cost.
    if (polyline_.isEmpty()) {
        polyline_.append(q);
        return;
    }
    const QPointF d = q - polyline_.last();
    if (std::fabs(d.x()) + std::fabs(d.y()) >= 0.5)
        polyline_.append(q);
}

void ShapeRenderer::AppendBezier(QPainter* p, const QPointF c[4], bool fine)
{
    qreal x0 = c[0].x(), x1 = c[0].x(), y0 = c[0].y(), y1 = c[0].y();
    for (int k = 1; k < 4; ++k) {
        x0 = std::min(x0, c[k].x());
        x1 = std::max(x1, c[k].x());
        y0 = std::min(y0, c[k].y());
        y1 = std::max(y1, c[k].y());
    }
    const QRectF& w = frame_.visibleWidget;
    const bool visible = !(x1 < w.left() || x0 > w.right() || y1 < w.top() || y0 > w.bottom());
    if (!visible || !fine) {
        // A curve off the screen is not flattened: the line restarts at its
        // end (a path keeps its sub-path and only takes the end point).
        if (p && !visible)
            FlushPolyline(*p);
        polyline_.append(c[3]);
        return;
    }
    // Flattened into scratch memory and appended at once: appended point by
    // point, the list's checks cost as much as the flattening (millions of
    // points for a large design's frame).
    if (flatScratch_.size() < std::size_t(kMostFlatPoints))
        flatScratch_.resize(kMostFlatPoints);
    QPointF* const first = flatScratch_.data();
    QPointF* const last = SubdivideBezier(c, 0, first);
    const int n = int(last - first);
    const int at = polyline_.size();
    polyline_.resize(at + n + 1);
    QPointF* const to = polyline_.data() + at;
    std::copy(first, last, to);
    to[n] = c[3];
    if (p && frame_.debugDrawing && frame_.debugBezierPoints) {
        const QPen keep = p->pen();
        p->setPen(QPen(QColor(255, 0, 255, 128), 3));
        p->drawPoint(c[0]);
        p->drawPoint(c[3]);
        p->setPen(keep);
    }
}

#if defined(__SSE2__)
namespace {

// The subdivision below on points held one to a vector register (x in the
// low lane, y in the high): lane by lane a vector sum or product is the very
// double the single one is, and a halving is the division by two.
QPointF* SubdivideBezierLanes(__m128d p0, __m128d p1, __m128d p2, __m128d p3, int depth, double tol2, QPointF* out)
{
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d a = _mm_mul_pd(_mm_add_pd(p0, p1), half);
    const __m128d b = _mm_mul_pd(_mm_add_pd(p1, p2), half);
    const __m128d d = _mm_mul_pd(_mm_add_pd(p2, p3), half);
    const __m128d ab = _mm_mul_pd(_mm_add_pd(a, b), half);
    const __m128d bd = _mm_mul_pd(_mm_add_pd(b, d), half);
    const __m128d mid = _mm_mul_pd(_mm_add_pd(ab, bd), half);
    const __m128d dev = _mm_sub_pd(mid, _mm_mul_pd(_mm_add_pd(p0, p3), half));
    const __m128d dev2 = _mm_mul_pd(dev, dev);
    bool split = _mm_cvtsd_f64(dev2) + _mm_cvtsd_f64(_mm_unpackhi_pd(dev2, dev2)) > tol2;
    if (!split && depth == 0) {
        const __m128d chord = _mm_sub_pd(p3, p0);
        const __m128d chord2 = _mm_mul_pd(chord, chord);
        split = _mm_cvtsd_f64(chord2) + _mm_cvtsd_f64(_mm_unpackhi_pd(chord2, chord2)) > 2.0 * tol2;
    }
    if (!split) {
        _mm_storeu_pd(reinterpret_cast<double*>(out), mid);
        return out + 1;
    }
    if (depth >= 10)
        return out;
    out = SubdivideBezierLanes(p0, a, ab, mid, depth + 1, tol2, out);
    _mm_storeu_pd(reinterpret_cast<double*>(out), mid);
    ++out;
    return SubdivideBezierLanes(mid, bd, d, p3, depth + 1, tol2, out);
}

} // namespace
#endif

QPointF* ShapeRenderer::SubdivideBezier(const QPointF c[4], int depth, QPointF* out) const
{
    const double tol2 = frame_.flatness;
#if defined(__SSE2__)
    static_assert(sizeof(QPointF) == 2 * sizeof(double), "a point is its two coordinates");
    return SubdivideBezierLanes(_mm_setr_pd(c[0].x(), c[0].y()), _mm_setr_pd(c[1].x(), c[1].y()),
                                _mm_setr_pd(c[2].x(), c[2].y()), _mm_setr_pd(c[3].x(), c[3].y()), depth, tol2, out);
#else
    const QPointF a = (c[0] + c[1]) / 2.0;
    const QPointF b = (c[1] + c[2]) / 2.0;
    const QPointF d = (c[2] + c[3]) / 2.0;
    const QPointF ab = (a + b) / 2.0;
    const QPointF bd = (b + d) / 2.0;
    const QPointF mid = (ab + bd) / 2.0;
    const QPointF chordMid = (c[0] + c[3]) / 2.0;
    const QPointF dev = mid - chordMid;
    const double dev2 = dev.x() * dev.x() + dev.y() * dev.y();
    bool split = dev2 > tol2;
    if (!split && depth == 0) {
        // An S curve has its midpoint on the chord: a long chord is still
        // split once so that it is not drawn as a straight line.
        const QPointF chord = c[3] - c[0];
        split = chord.x() * chord.x() + chord.y() * chord.y() > 2.0 * tol2;
    }
    if (!split) {
        *out++ = mid;
        return out;
    }
    if (depth >= 10)
        return out;
    const QPointF left[4] = {c[0], a, ab, mid};
    const QPointF right[4] = {mid, bd, d, c[3]};
    out = SubdivideBezier(left, depth + 1, out);
    *out++ = mid;
    return SubdivideBezier(right, depth + 1, out);
#endif
}

bool ShapeRenderer::TakeDenseStroke(QPainter& p)
{
    polylineLength_ = 0.0;
    if (polyline_.size() < 2)
        return false;
    if (p.compositionMode() != QPainter::CompositionMode_SourceOver || !p.transform().isIdentity() ||
        p.hasClipping() || !p.device() || p.device()->width() != int(frame_.visibleWidget.width()) ||
        p.device()->height() != int(frame_.visibleWidget.height()))
        return false;
    // Past the painter's share of the frame every plain outline goes to the
    // picture, however short: thousands of them cost the painter seconds.
    // The picture lies over what the painter drew, so once it holds an
    // outline every later one follows it there: a later shape stays over
    // an earlier one.
    if (painterPoints_ <= kPainterPointShare && painterLength_ <= kPainterLengthShare && dense_.IsEmpty()) {
        polylineLength_ = DenseStrokes::PixelLength(polyline_.constData(), polyline_.size());
        if (!dense_.IsDense(polylineLength_))
            return false;
    }
    // Outlines of one layer share the painter's pen: it is converted once.
    const QPen& current = p.pen();
    const bool antialiased = p.testRenderHint(QPainter::Antialiasing);
    if (lastDenseState_ < 0 || antialiased != lastDenseAntialiased_ || !(current == lastDenseFrom_)) {
        lastDenseState_ = DenseStrokes::PenFor(current, antialiased, lastDensePen_) ? 1 : 0;
        lastDenseFrom_ = current;
        lastDenseAntialiased_ = antialiased;
    }
    if (lastDenseState_ == 0)
        return false;
    dense_.Add(polyline_.constData(), polyline_.size(), lastDensePen_, &drawn_);
    ++denseStrokes_;
    return true;
}

void ShapeRenderer::FinishStrokes(QPainter& p)
{
    dense_.Flush(p);
}

void ShapeRenderer::FlushPolyline(QPainter& p)
{
    if (polyline_.isEmpty())
        return;
    pointsDrawn_ += polyline_.size();
    // The dense strokes widen the drawn bounds as they copy the points.
    if (TakeDenseStroke(p)) {
        polyline_.clear();
        return;
    }
    for (const QPointF& q : qAsConst(polyline_)) {
        drawn_.left = std::min(drawn_.left, q.x());
        drawn_.right = std::max(drawn_.right, q.x());
        drawn_.top = std::min(drawn_.top, q.y());
        drawn_.bottom = std::max(drawn_.bottom, q.y());
    }
    if (polyline_.size() == 1)
        p.drawPoint(polyline_.first());
    else
        p.drawPolyline(polyline_.constData(), polyline_.size());
    painterPoints_ += polyline_.size();
    painterLength_ += polylineLength_;
    polyline_.clear();
}

QRectF ShapeRenderer::DrawnBounds() const
{
    if (drawn_.left > drawn_.right || drawn_.top > drawn_.bottom)
        return QRectF();
    return QRectF(QPointF(drawn_.left, drawn_.top), QPointF(drawn_.right, drawn_.bottom));
}
