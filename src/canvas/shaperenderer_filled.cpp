// Filled view (shapes gathered per layer, layers painted by priority) and
// the drawing of bitmaps through their display pixmaps.
#include "canvas/shaperenderer.h"

#include "document/arrayshape.h"
#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/groupshape.h"
#include "document/modelshape.h"
#include "document/pathshape.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
// Finds the bucket by layer pointer, so shapes without a layer share one bucket under null. A new
// bucket goes at the end, which keeps the buckets in first-met order; BucketsByPriority relies on
// that order for ties.
void AddEntry(std::vector<ShapeRenderer::LayerBucket>& buckets, Shape* shape, const Matrix2x3& m, bool selected,
              bool inGroup, bool isVirtual)
{
    CutSetting* layer = shape->layer;
    // Shapes of one layer usually come together: look at the last bucket first.
    auto it = buckets.rbegin();
    for (; it != buckets.rend(); ++it)
        if (it->layer == layer)
            break;
    ShapeRenderer::LayerBucket* bucket = nullptr;
    if (it != buckets.rend()) {
        bucket = &*it;
    } else {
        buckets.emplace_back();
        bucket = &buckets.back();
        bucket->layer = layer;
    }
    bucket->entries.push_back(ShapeRenderer::BucketEntry{shape, m, selected, inGroup, isVirtual});
}
}  // namespace

void ShapeRenderer::CollectLayerBuckets(Shape* first, const Matrix2x3& parent, int depth, bool selected,
                                        bool isVirtual)
{
    for (Shape* s = first; s; s = s->Next())
        CollectShapeBuckets(s, parent, depth, selected, isVirtual);
}

void ShapeRenderer::CollectShapeBuckets(Shape* s, const Matrix2x3& parent, int depth, bool selected, bool isVirtual)
{
    // Copies skip this test because the bounds come from the source shape alone and take no
    // account of the matrix that places the copy.
    if (!isVirtual && !s->GetBounds().Intersects(frame_.visibleWorld))
        return;
    // Selection is inherited: everything below a selected group counts as selected.
    const bool sel = selected || s->selected;
    const int type = s->GetType();
    if (LeftOut(sel, type))
        return;
    const Matrix2x3 m = s->transform.Multiply(parent);
    if (type == ShapeType::Group) {
        CollectLayerBuckets(static_cast<GroupShape*>(s)->FirstChild(), m, depth + 1, sel, isVirtual);
    } else if (type == ShapeType::Array) {
        auto* array = static_cast<ArrayShape*>(s);
        // Refreshed before the cell transforms are read below, so keep this order.
        array->Refresh(false);
        const QVector<QVector<Matrix2x3>> cells = array->GetCellTransforms();
        for (int row = 0; row < cells.size(); ++row) {
            for (int col = 0; col < cells[row].size(); ++col) {
                // The first cell gets no entries here. A 3 by 2 grid with two ungrouped sources
                // therefore adds (6 - 1) * 2 = 10 entries.
                if (row == 0 && col == 0)
                    continue;
                for (Shape* src : qAsConst(array->grid.sources)) {
                    // Same order as for plain shapes, own transform first and then the parent's,
                    // with the cell's placement last. A group source passes this product down as
                    // the parent of its children.
                    const Matrix2x3 ms = src->transform.Multiply(m).Multiply(cells[row][col]);
                    if (src->GetType() == ShapeType::Group)
                        CollectLayerBuckets(static_cast<GroupShape*>(src)->FirstChild(), ms, depth + 1, false,
                                            true);
                    else
                        AddEntry(buckets_, src, ms, false, depth > 0, true);
                }
            }
        }
    } else if (type == ShapeType::Model && !static_cast<ModelShape*>(s)->wireframe) {
        // Such a model is only counted; it gets no entry, so the filled view paints nothing for
        // it.
        ++shapesDrawn_;
    } else {
        // Only whether the shape is nested is kept, not how deep; the painting later passes depth
        // 1 or 0.
        AddEntry(buckets_, s, m, sel, depth > 0, isVirtual);
    }
}

// The pointers lead into buckets_, so collecting more shapes or clearing the buckets makes them
// invalid.
std::vector<ShapeRenderer::LayerBucket*> ShapeRenderer::BucketsByPriority()
{
    std::vector<LayerBucket*> order;
    order.reserve(buckets_.size());
    for (LayerBucket& b : buckets_)
        order.push_back(&b);
    // Every layer is painted; two layers of one priority (a file may carry
    // duplicates, unused layers all have -1) keep the order they were met in.
    std::stable_sort(order.begin(), order.end(), [](const LayerBucket* a, const LayerBucket* b) {
        // Shapes without a layer rank as priority 0. Buckets met as 2, none, -1, 2 are painted as
        // -1, none, 2, 2, with the two equal ones in their met order.
        const int pa = a->layer ? a->layer->priority : 0;
        const int pb = b->layer ? b->layer->priority : 0;
        return pa < pb;
    });
    return order;
}

void ShapeRenderer::ClearLayerBuckets()
{
    buckets_.clear();
}

// Each layer is finished before the next begins: fill, outlines, dashes over the copies, then
// bitmaps. A layer of higher priority number thus covers the earlier ones.
void ShapeRenderer::PaintFilledShapes(QPainter& p, Shape* first, const Matrix2x3& parent)
{
    ClearLayerBuckets();
    CollectLayerBuckets(first, parent, 0, false, false);
    const bool aa = frame_.antialiasing;
    for (LayerBucket* bucket : BucketsByPriority()) {
        const CutSetting* layer = bucket->layer;
        // A missing layer is treated as a line layer: stroked, never filled.
        const int cutType = layer ? layer->GetCutType() : CutType::Line;
        const bool image = cutType == CutType::Image;
        const bool fill = layer && layer->HasAnyFill() && !image;
        if (fill) {
            // The fill and the outlines drawn with it go unsmoothed; the hint is switched on again
            // before the stroke pass below.
            if (aa)
                p.setRenderHint(QPainter::Antialiasing, false);
            // These three are cleared together because fillShapes_ holds indices into ringStarts_,
            // which in turn holds indices into ringPoints_.
            ringPoints_.clear();
            ringStarts_.clear();
            fillShapes_.clear();
            for (const BucketEntry& e : bucket->entries) {
                PathShape* outline = e.shape->GetPath();
                // Open shapes are not filled, but they stay in the bucket and still get their
                // outline below.
                if (!e.shape->IsClosed() && !(outline && outline->IsSingleClosedLoop()))
                    continue;
                SetShapeTransform(e.matrix);
                FillShape f;
                f.firstRing = ringStarts_.size();
                const int firstPoint = ringPoints_.size();
                CollectRings(e.shape);
                f.endRing = ringStarts_.size();
                // A shape can yield no rings, for example when it is too small or its layer is
                // hidden. Leaving here also keeps the read of ringPoints_[firstPoint] below within
                // range.
                if (f.endRing == f.firstRing)
                    continue;
                qreal x0 = ringPoints_[firstPoint].x(), x1 = x0;
                qreal y0 = ringPoints_[firstPoint].y(), y1 = y0;
                for (int k = firstPoint + 1; k < ringPoints_.size(); ++k) {
                    x0 = std::min(x0, ringPoints_[k].x());
                    x1 = std::max(x1, ringPoints_[k].x());
                    y0 = std::min(y0, ringPoints_[k].y());
                    y1 = std::max(y1, ringPoints_[k].y());
                }
                f.bounds = QRectF(QPointF(x0, y0), QPointF(x1, y1));
                f.isVirtual = e.isVirtual;
                fillShapes_.push_back(f);
            }
            // front() is valid because AddEntry creates a bucket only together with its first
            // entry.
            const QColor colour = LayerColor(bucket->entries.front().shape);
            QColor ownColour = colour;
            if (layer == frame_.highlightedLayer)
                ownColour = HighlightColor();
            else if (!layer->doOutput)
                ownColour = FadedColor(colour);
            // The copies are filled in a second call, always in the faded colour, so originals and
            // copies do not cut even-odd holes into each other.
            FillRings(p, ownColour, false);
            FillRings(p, FadedColor(colour), true);
            for (const BucketEntry& e : bucket->entries) {
                // The transform is shared state and still belongs to the last shape gathered, so
                // it is set again before each outline.
                SetShapeTransform(e.matrix);
                PaintShapeOutline(p, e.shape, e.inGroup ? 1 : 0, e.selected, false);
            }
        }
        if (aa)
            p.setRenderHint(QPainter::Antialiasing, true);
        // Fill layers are stroked again over the fill when smoothing is on.
        const bool stroke = !image && (!layer || layer->HasLine() || layer->IsTool() || (aa && layer->HasAnyFill()));
        if (stroke) {
            for (const BucketEntry& e : bucket->entries) {
                SetShapeTransform(e.matrix);
                PaintShapeOutline(p, e.shape, e.inGroup ? 1 : 0, e.selected, false);
            }
        }
        // A separate loop after the strokes, so that no pen stroke of this layer covers the dashes
        // of a copy.
        for (const BucketEntry& e : bucket->entries) {
            if (!e.isVirtual)
                continue;
            SetShapeTransform(e.matrix);
            PaintShapeOutline(p, e.shape, e.inGroup ? 1 : 0, e.selected, true);
        }
        if (image) {
            for (const BucketEntry& e : bucket->entries) {
                SetShapeTransform(e.matrix);
                PaintBitmapShape(p, e.shape, 0, e.selected, e.isVirtual);
                ++shapesDrawn_;
            }
        }
    }
    dense_.Flush(p);
    ClearLayerBuckets();
}

// Moves the pending polyline into the ring arrays. Only the start is stored: rings of 4 and 3
// points give starts 0 and 4, and the second ends at the point count, 7. The polyline is emptied
// even when it is dropped.
void ShapeRenderer::FlushRing()
{
    // Fewer than three points enclose nothing.
    if (polyline_.size() >= 3) {
        ringStarts_.append(ringPoints_.size());
        ringPoints_ += polyline_;
        pointsDrawn_ += polyline_.size();
    }
    polyline_.clear();
}

// Appends to the ring arrays without clearing them, so callers can gather many shapes. The
// transform must be set first, and polyline_ is used as scratch.
void ShapeRenderer::CollectRings(Shape* shape)
{
    PathShape* outline = shape->GetPath();
    if (!outline || (shape->layer && shape->layer->hide))
        return;
    const float s = frame_.pixelsPerMm;
    const Rect2 b = shape->GetBounds();
    // Dropped only if both sides are at most 2 pixels. At 4 pixels per mm a 0.5 by 0.5 mm shape
    // goes, while one of 10 by 0.4 mm (40 by 1.6 pixels) stays, with its curves reduced to their
    // end points because `fine` needs both sides above 2.
    if (b.w * s <= 2.0f && b.h * s <= 2.0f)
        return;
    const bool fine = b.w * s > 2.0f && b.h * s > 2.0f;
    const auto& prims = outline->prims;
    const auto& verts = outline->verts;
    const int primCount = prims.Size();
    const int vertCount = verts.Size();
    int current = -1;
    polyline_.clear();
    for (int i = 0; i < primCount; ++i) {
        const PathPrim& pr = prims[i];
        // A primitive with an index out of range is passed over without touching `current`, so the
        // ring continues if the next one starts where the last valid one ended.
        if (pr.p0 < 0 || pr.p0 >= vertCount || pr.p1 < 0 || pr.p1 >= vertCount)
            continue;
        const PathVertex& a = verts[pr.p0];
        const PathVertex& e = verts[pr.p1];
        // A ring goes on while each primitive starts at the vertex where the previous one ended.
        // The initial -1 matches no valid index, so the first valid primitive always opens a ring.
        if (i == 0 || pr.p0 != current) {
            FlushRing();
            polyline_.append(Map(a.x, a.y));
        }
        if (pr.IsBezier()) {
            // The curve leaves its start vertex by that vertex's c0 and reaches its end vertex by
            // that vertex's c1.
            const QPointF c[4] = {Map(a.x, a.y), Map(a.c0x, a.c0y), Map(e.c1x, e.c1y), Map(e.x, e.y)};
            AppendBezier(nullptr, c, fine);
        } else {
            AppendLineEnd(Map(e.x, e.y));
        }
        current = pr.p1;
    }
    // No further primitive follows to close off the last ring.
    FlushRing();
}

// Borrows the ring arrays and empties them before and after, so it must not be called while
// PaintFilledShapes is gathering a layer's fill.
void ShapeRenderer::AddShapeToPath(QPainterPath& path, Shape* shape)
{
    ringPoints_.clear();
    ringStarts_.clear();
    CollectRings(shape);
    for (int r = 0; r < ringStarts_.size(); ++r) {
        const int from = ringStarts_[r];
        const int to = r + 1 < ringStarts_.size() ? ringStarts_[r + 1] : ringPoints_.size();
        path.moveTo(ringPoints_[from]);
        for (int k = from + 1; k < to; ++k)
            path.lineTo(ringPoints_[k]);
    }
    ringPoints_.clear();
    ringStarts_.clear();
}

namespace {
// Follows the links to the group's representative and shortens the chain on the way: with 3 -> 2
// -> 1 -> 0, looking up 3 relinks it to 1 and returns 0.
int FindRoot(std::vector<int>& parent, int i)
{
    while (parent[size_t(i)] != i) {
        parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        i = parent[size_t(i)];
    }
    return i;
}
}  // namespace

void ShapeRenderer::FillRings(QPainter& p, const QColor& colour, bool copies)
{
    std::vector<int> order;
    for (int i = 0; i < int(fillShapes_.size()); ++i)
        if (fillShapes_[size_t(i)].isVirtual == copies)
            order.push_back(i);
    if (order.empty())
        return;
    // The rings of one layer fill even-odd together, so that a shape inside
    // another leaves a hole. Only shapes whose bounds meet can interact:
    // those are gathered into one path, every other shape is filled alone,
    // which the rasteriser does many times faster than one huge path.
    std::sort(order.begin(), order.end(), [this](int a, int b) {
        return fillShapes_[size_t(a)].bounds.left() < fillShapes_[size_t(b)].bounds.left();
    });
    std::vector<int> parent(fillShapes_.size());
    for (size_t i = 0; i < parent.size(); ++i)
        parent[i] = int(i);
    std::vector<int> active;
    // Sweeps from left to right; `active` holds the shapes that may still reach the current one.
    // With x ranges 0..10, 5..15 and 12..20 at equal height, the second joins the first, then the
    // first is dropped (10 < 12) and the third joins the second. All three form one group though
    // the outer two never meet.
    for (int i : order) {
        const QRectF& bi = fillShapes_[size_t(i)].bounds;
        size_t keep = 0;
        for (int a : active) {
            const QRectF& ba = fillShapes_[size_t(a)].bounds;
            if (ba.right() < bi.left())
                continue;  // ends before this one and every later one starts
            // Compacts the list in place; `keep` never passes the element being read, and the
            // resize waits until the loop is over.
            active[keep++] = a;
            if (ba.top() <= bi.bottom() && bi.top() <= ba.bottom())
                parent[size_t(FindRoot(parent, a))] = FindRoot(parent, i);
        }
        active.resize(keep);
        active.push_back(i);
    }
    // Brings the members of a group next to each other for the loop below. FindRoot may shorten
    // chains during the sort, but it changes no root, so the comparison stays consistent.
    std::sort(order.begin(), order.end(),
              [&parent](int a, int b) { return FindRoot(parent, a) < FindRoot(parent, b); });

    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    auto ringEnd = [this](int r) { return r + 1 < ringStarts_.size() ? ringStarts_[r + 1] : ringPoints_.size(); };
    for (size_t k = 0; k < order.size();) {
        const int root = FindRoot(parent, order[k]);
        size_t end = k + 1;
        while (end < order.size() && FindRoot(parent, order[end]) == root)
            ++end;
        const FillShape& first = fillShapes_[size_t(order[k])];
        // A lone shape with several rings still needs a path, since its inner rings must cut
        // holes.
        if (end == k + 1 && first.endRing == first.firstRing + 1) {
            const int from = ringStarts_[first.firstRing];
            p.drawPolygon(ringPoints_.constData() + from, ringEnd(first.firstRing) - from, Qt::OddEvenFill);
        } else {
            QPainterPath path;
            path.setFillRule(Qt::OddEvenFill);
            for (size_t j = k; j < end; ++j) {
                const FillShape& f = fillShapes_[size_t(order[j])];
                for (int r = f.firstRing; r < f.endRing; ++r) {
                    const int from = ringStarts_[r];
                    path.moveTo(ringPoints_[from]);
                    for (int q = from + 1; q < ringEnd(r); ++q)
                        path.lineTo(ringPoints_[q]);
                }
            }
            p.drawPath(path);
        }
        k = end;
    }
    // The pen stays at NoPen, so whatever draws next has to set its own.
    p.setBrush(Qt::NoBrush);
}

void ShapeRenderer::PaintBitmapShape(QPainter& p, Shape* shape, int depth, bool selected, bool isVirtual)
{
    if (shape->GetType() != ShapeType::Bitmap)
        return;
    auto* bitmap = static_cast<BitmapShape*>(shape);
    const CutSetting* layer = shape->layer;
    PathShape* outline = bitmap->GetPath();
    if (!outline || !layer || layer->hide)
        return;

    const double w = 2.0 * bitmap->halfWidth;
    const double h = 2.0 * bitmap->halfHeight;
    bitmap->RefreshIfStale();
    // Fetched before the smaller pixmaps are looked at, because those are read directly as
    // members.
    const QPixmap& full = bitmap->GetDisplayPixmap(1.0f);  // rebuilds stale pixmaps
    if (!full.isNull() && w > 0.0 && h > 0.0) {
        p.save();
        // The image rectangle runs from (0, 0) to (w, h); the shift centres it on the shape's
        // origin before the shape's transform applies.
        const QTransform t = QTransform::fromTranslate(-w / 2.0, -h / 2.0) * shapeTransform_;
        // Screen pixels per image pixel along each image axis: the drawn
        // size decides, so a resized image picks its pixmap by what it shows.
        const double rowX = std::hypot(shapeTransform_.m11(), shapeTransform_.m12());
        const double rowY = std::hypot(shapeTransform_.m21(), shapeTransform_.m22());
        // With 4 widget pixels per shape unit, a width of 50 and an image 1000 pixels wide, sx is
        // 4 * 50 / 1000 = 0.2, which picks the quarter pixmap; below 0.125 it would be the eighth.
        // One small axis is enough.
        const double sx = rowX * w / full.width();
        const double sy = rowY * h / full.height();
        const QPixmap* pix = &full;
        if (sx <= 0.25 || sy < 0.25) {
            pix = (sx < 0.125 || sy < 0.125) ? &bitmap->eighthPixmap : &bitmap->quarterPixmap;
            // A reduced pixmap may be absent; the full one then stands in.
            if (pix->isNull())
                pix = &full;
        } else {
            p.setRenderHint(QPainter::SmoothPixmapTransform, sx < 1.0 || sy < 1.0);
        }
        // A layer without output is drawn at 0.2 for originals and copies alike; the 0.5 for
        // copies applies only to layers with output.
        const double opacity = layer->doOutput ? (isVirtual ? 0.5 : 1.0) : 0.2;
        // The highlighted layer's image is left out on even blink counts. The frame of a selected
        // bitmap is still drawn below.
        const bool blinkedOut = layer == frame_.highlightedLayer && frame_.blinkCount % 2 == 0;
        if (!blinkedOut) {
            p.setOpacity(opacity);
            // `t` already includes the view, so it replaces the painter's transform. The restore
            // must follow before the frame is drawn, as its points are mapped to widget pixels
            // already.
            p.setTransform(t);
            // The target is the same size whichever pixmap was chosen; only the source rectangle
            // differs.
            p.drawPixmap(QRectF(0, 0, w, h), *pix, QRectF(pix->rect()));
        }
        p.restore();
    }

    if (!selected)
        return;
    // Width 0 makes a cosmetic pen, one pixel wide at any zoom.
    QPen pen(layer == frame_.highlightedLayer ? HighlightColor() : LayerColor(shape), 0);
    pen.setStyle(depth > 0 ? Qt::DashDotLine : Qt::DashLine);
    pen.setDashOffset(frame_.antsOffset);
    p.setPen(pen);
    const auto& prims = outline->prims;
    const auto& verts = outline->verts;
    const int vertCount = verts.Size();
    int current = -1;
    polyline_.clear();
    for (int i = 0; i < prims.Size(); ++i) {
        const PathPrim& pr = prims[i];
        // Only straight edges are drawn. A skipped primitive leaves `current` alone, so an edge
        // that does not continue from the last drawn one starts a new polyline.
        if (pr.IsBezier() || pr.p0 < 0 || pr.p0 >= vertCount || pr.p1 < 0 || pr.p1 >= vertCount)
            continue;
        if (polyline_.isEmpty() || pr.p0 != current) {
            FlushPolyline(p);
            polyline_.append(Map(verts[pr.p0].x, verts[pr.p0].y));
        }
        AppendLineEnd(Map(verts[pr.p1].x, verts[pr.p1].y));
        current = pr.p1;
    }
    FlushPolyline(p);
}
