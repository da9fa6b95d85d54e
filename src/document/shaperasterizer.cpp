/*
 * Renders shapes into a transparent image at DPI resolution. RenderBitmap measures the shapes, has
 * SetupArea build the transform from document to pixels, and then draws either in list order or
 * layer by layer; in both cases Walk finds the leaves and their world matrices. Outlines and fills
 * flatten curves in pixel space. Two members carry state between the steps: shapeTransform must be
 * set before DrawOutline or DrawBitmap, and points is one buffer shared by outlines and fills,
 * empty between shapes.
 */
#include "document/shaperasterizer.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "document/arrayshape.h"
#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/layerentry.h"
#include "document/pathshape.h"

#include "foundation/appstate.h"
#include "foundation/preferencevalues.h"

void ShapeRasterizer::SetupArea(const Rect2& area)
{
    const AppState* state = AppState::Current();
    const PreferenceValues* prefs = state ? state->preferences.Values() : nullptr;
    const float tolerance = prefs ? prefs->DisplayTolerance : 1.0f;
    const bool mirrorX = prefs && prefs->MirrorX;
    const bool mirrorY = prefs && prefs->MirrorY;
    squaredTolerance = tolerance * tolerance;

    const float perMM = float(DPI) / 25.4f;
    // Rounding up can make the two sides differ in scale. With DPI 254 (10 pixels per mm) an area
    // of 20.05 by 10 gives 201 by 100 pixels and ratios of 10.025 and 10, of which 10 is taken.
    pixelWidth = std::ceil(perMM * area.w);
    pixelHeight = std::ceil(perMM * area.h);

    // The smaller of the two ratios keeps the whole rectangle in the
    // picture; a side of zero length puts no limit on it.
    float scale = perMM;
    if (area.w > 0.0f && area.h > 0.0f)
        scale = std::min(pixelWidth / area.w, pixelHeight / area.h);
    else if (area.w > 0.0f)
        scale = pixelWidth / area.w;
    else if (area.h > 0.0f)
        scale = pixelHeight / area.h;

    const Point2 centre = area.Center();
    // QTransform products apply from left to right: the area's centre moves to the origin, is
    // scaled, then moves to the middle of the picture. Y is negated unless mirrored, because pixel
    // rows count downwards.
    documentToPixel = QTransform::fromTranslate(-double(centre.x), -double(centre.y))
        * QTransform::fromScale(mirrorX ? -double(scale) : double(scale),
                                mirrorY ? double(scale) : -double(scale))
        * QTransform::fromTranslate(double(pixelWidth) * 0.5, double(pixelHeight) * 0.5);
    pixelToDocument = documentToPixel.inverted();

    const QPointF a = pixelToDocument.map(QPointF(0.0, 0.0));
    const QPointF b = pixelToDocument.map(QPointF(double(pixelWidth), double(pixelHeight)));
    // The flip swaps which corner has the smaller coordinates, so the rectangle is built from two
    // points, not from a corner and a size.
    pixelAreaDocument = Rect2::FromPoints(Point2(float(a.x()), float(a.y())),
                                          Point2(float(b.x()), float(b.y())));
    pixelRect = Rect2(0.0f, 0.0f, pixelWidth, pixelHeight);
}

Rect2 ShapeRasterizer::GetShapesBounds(const QList<Shape*>& shapes)
{
    Rect2 bounds;
    bool started = false;
    for (Shape* shape : shapes) {
        if (!shape)
            continue;
        const Rect2 b = shape->GetBounds();
        // The first rectangle replaces the default one; merging with it would pull the default
        // into the result.
        if (!started)
            bounds = b;
        else
            bounds.IncludeRect(b);
        started = true;
    }
    return bounds;
}

QImage ShapeRasterizer::RenderBitmap(const QList<Shape*>& shapes)
{
    documentBounds = GetShapesBounds(shapes);
    // A selection without width or height (a straight line along an axis)
    // still gets one pixel across.
    Rect2 area = documentBounds;
    const float onePixel = 25.4f / float(std::max(DPI, 1));
    if (area.w < onePixel) {
        // Widened on both sides so the line stays centred: at DPI 254 a pixel is 0.1 mm, and a
        // vertical line at x = 5 gets an area from 4.95 to 5.05. documentBounds keeps the measured
        // size.
        area.x -= (onePixel - area.w) * 0.5f;
        area.w = onePixel;
    }
    if (area.h < onePixel) {
        area.y -= (onePixel - area.h) * 0.5f;
        area.h = onePixel;
    }
    SetupArea(area);

    QImage image;
    // Compared as doubles, since converting a huge or NaN float to int is undefined. NaN fails
    // these tests, as does the zero size from a DPI of 0, and both end in the null image.
    const double fw = double(pixelWidth), fh = double(pixelHeight);
    // The limits are checked before anything is allocated.
    if (fw >= 1.0 && fh >= 1.0 && fw <= double(MaxSide) && fh <= double(MaxSide)
        && qint64(fw) * qint64(fh) <= maxPixels) {
        const int w = int(fw);
        const int h = int(fh);
        const qint64 pixels = qint64(w) * qint64(h);
        image = QImage(w, h, pixels > WidePixelLimit ? QImage::Format_ARGB4444_Premultiplied
                                                     : QImage::Format_ARGB32_Premultiplied);
    }
    // Also reached when QImage could not allocate its memory.
    if (image.isNull()) {
        qDebug() << "Unable to create bitmap buffer";
        return QImage();
    }
    image.fill(QColor(255, 255, 255, 0));
    const int dotsPerMetre = int(double(DPI) * 39.37008);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (RenderMode == Outlines)
        RenderInOrder(painter, shapes, Matrix2x3::Identity);
    else
        RenderByLayer(painter, shapes, Matrix2x3::Identity);
    painter.end();
    return image;
}

// Visits every leaf to draw: groups are opened, and a virtual array yields
// its instances (all but the sources' own place) of those of its sources
// that are in the rendered list. visit(shape, world matrix).
template <typename Visit>
void ShapeRasterizer::Walk(const QList<Shape*>& shapes, const Matrix2x3& parent, const QList<Shape*>& listed,
                           Visit&& visit)
{
    for (Shape* shape : shapes) {
        if (!shape)
            continue;
        const Matrix2x3 world = shape->transform.Multiply(parent);
        if (shape->GetType() == ShapeType::Group) {
            QList<Shape*> members;
            for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
                members.append(c);
            Walk(members, world, listed, visit);
        } else if (shape->GetType() == ShapeType::Array) {
            auto* array = static_cast<ArrayShape*>(shape);
            array->Refresh(false);
            const QVector<QVector<Matrix2x3>> cells = array->GetCellTransforms();
            // One flag for the whole array, not one per list: two lists of three transforms give
            // five instances of each source. The skipped place is drawn by the source itself, as a
            // member of the rendered list.
            bool first = true;
            for (const QVector<Matrix2x3>& list : cells) {
                for (const Matrix2x3& t : list) {
                    if (first) {
                        first = false;
                        continue;
                    }
                    for (Shape* source : array->sources) {
                        if (!source || !listed.contains(source))
                            continue;
                        // The cell transform goes last, so it moves the source after its placement
                        // in the parent.
                        const Matrix2x3 world2 = source->transform.Multiply(parent).Multiply(t);
                        if (source->GetType() == ShapeType::Group) {
                            QList<Shape*> members;
                            for (Shape* c = static_cast<GroupShape*>(source)->FirstChild(); c; c = c->Next())
                                members.append(c);
                            Walk(members, world2, listed, visit);
                        } else {
                            visit(source, world2);
                        }
                    }
                }
            }
        } else {
            visit(shape, world);
        }
    }
}

void ShapeRasterizer::DrawThrough(QPainter& painter, Shape* shape, const Matrix2x3& world)
{
    shapeTransform = ComposeWithQTransform(world, documentToPixel);
    if (shape->GetType() == ShapeType::Bitmap)
        DrawBitmap(painter, static_cast<BitmapShape*>(shape));
    else
        DrawOutline(painter, shape);
}

void ShapeRasterizer::RenderInOrder(QPainter& painter, const QList<Shape*>& shapes, const Matrix2x3& parent)
{
    Walk(shapes, parent, shapes, [&](Shape* shape, const Matrix2x3& world) { DrawThrough(painter, shape, world); });
}

void ShapeRasterizer::CollectByLayer(const QList<Shape*>& shapes, const Matrix2x3& parent)
{
    Walk(shapes, parent, shapes, [&](Shape* shape, const Matrix2x3& world) {
        // Shapes without a layer are left out here; they appear in outline mode alone.
        CutSetting* cut = shape->layer;
        if (!cut)
            return;
        entriesByCut[cut].emplace_back(shape, world);
        const LayerEntry* entry = cut->GetLayerEntry();
        // The second part of the key keeps an image setting and another setting with the same
        // index apart, so both are drawn.
        cutByLayer[LayerKey(entry ? entry->index : 0, cut->IsImage() ? 1 : 0)] = cut;
    });
}

void ShapeRasterizer::RenderByLayer(QPainter& painter, const QList<Shape*>& shapes, const Matrix2x3& parent)
{
    CollectByLayer(shapes, parent);
    for (const auto& layer : cutByLayer) {
        CutSetting* cut = layer.second;
        const std::vector<Entry>& entries = entriesByCut[cut];
        const bool fill = cut->HasFill();
        if ((RenderMode == FillAll && !cut->IsImage()) || fill) {
            // The closed shapes of the layer go into one path. With QPainterPath's default
            // odd-even rule a circle inside another leaves a hole, which filling shape by shape
            // would cover.
            QPainterPath area;
            for (const Entry& e : entries) {
                Shape* shape = e.first;
                if (shape->GetType() == ShapeType::Bitmap || !shape->IsClosed() || shape->IsLayerHidden())
                    continue;
                PathShape* path = shape->GetPath();
                if (!path)
                    continue;
                const QTransform t = ComposeWithQTransform(e.second, documentToPixel);
                int previousEnd = -1;
                const int count = path->verts.Size();
                for (const PathPrim& prim : path->prims) {
                    if (prim.p0 < 0 || prim.p1 < 0 || prim.p0 >= count || prim.p1 >= count)
                        continue;
                    const PathVertex& a = path->verts[prim.p0];
                    const PathVertex& b = path->verts[prim.p1];
                    const QPointF p0 = t.map(QPointF(double(a.x), double(a.y)));
                    // A new subpath starts where a piece does not continue the last one: pieces
                    // 0-1, 1-2, 5-6 move at 0 and 5. The initial -1 matches no valid index, so the
                    // first piece moves too.
                    if (prim.p0 != previousEnd)
                        area.moveTo(p0);
                    const QPointF p3 = t.map(QPointF(double(b.x), double(b.y)));
                    if (prim.IsBezier())
                        AddFillBezier(area, p0, t.map(QPointF(double(a.c0x), double(a.c0y))),
                                      t.map(QPointF(double(b.c1x), double(b.c1y))), p3);
                    else
                        area.lineTo(p3);
                    previousEnd = prim.p1;
                }
            }
            painter.fillPath(area, QBrush(colour));
            // A layer with its own fill is also outlined; one filled just because of FillAll is
            // not.
            if (fill) {
                for (const Entry& e : entries)
                    if (e.first->GetType() != ShapeType::Bitmap) {
                        shapeTransform = ComposeWithQTransform(e.second, documentToPixel);
                        DrawOutline(painter, e.first);
                    }
            }
        }
        if (RenderMode != FillAll && cut->HasLine()) {
            for (const Entry& e : entries)
                if (e.first->GetType() != ShapeType::Bitmap) {
                    shapeTransform = ComposeWithQTransform(e.second, documentToPixel);
                    DrawOutline(painter, e.first);
                }
        }
        if (cut->IsImage()) {
            for (const Entry& e : entries)
                if (e.first->GetType() == ShapeType::Bitmap) {
                    shapeTransform = ComposeWithQTransform(e.second, documentToPixel);
                    DrawBitmap(painter, static_cast<BitmapShape*>(e.first));
                }
        }
    }
    // Left in place, these entries would be drawn again by the next render.
    entriesByCut.clear();
    cutByLayer.clear();
}

void ShapeRasterizer::DrawOutline(QPainter& painter, Shape* shape)
{
    PathShape* path = shape->GetPath();
    if (!path)
        return;
    if (shape->layer && shape->IsLayerHidden())
        return;
    // Points are already in pixels, so the line is one pixel wide at every scale. Shapes without a
    // layer are drawn yellow.
    painter.setPen(QPen(shape->layer ? colour : QColor(255, 255, 0)));
    painter.setBrush(Qt::NoBrush);
    // Lets AddOutlineBezier end the running polyline at a curve outside the picture.
    outlinePainter = &painter;
    const QTransform& t = shapeTransform;
    const int count = path->verts.Size();
    int previousEnd = -1;
    for (const PathPrim& prim : path->prims) {
        if (prim.p0 < 0 || prim.p1 < 0 || prim.p0 >= count || prim.p1 >= count)
            continue;
        const PathVertex& a = path->verts[prim.p0];
        const PathVertex& b = path->verts[prim.p1];
        const QPointF p0 = t.map(QPointF(double(a.x), double(a.y)));
        if (prim.p0 != previousEnd) {
            FlushPolyline(painter);
            points.append(p0);
        }
        const QPointF p3 = t.map(QPointF(double(b.x), double(b.y)));
        if (prim.IsBezier())
            AddOutlineBezier(p0, t.map(QPointF(double(a.c0x), double(a.c0y))),
                             t.map(QPointF(double(b.c1x), double(b.c1y))), p3);
        else
            points.append(p3);
        previousEnd = prim.p1;
    }
    FlushPolyline(painter);
    outlinePainter = nullptr;
}

namespace {

bool MeetsRect(const QPointF& a, const QPointF& c0, const QPointF& c1, const QPointF& b, const Rect2& r)
{
    // Boxes the end and control points, not the curve itself, so a curve may pass and still miss
    // the picture. Touching an edge counts as meeting.
    const QRectF box = QRectF(a, b).normalized().united(QRectF(c0, c1).normalized());
    return box.right() >= double(r.x) && box.bottom() >= double(r.y) && box.left() <= double(r.Right())
        && box.top() <= double(r.Bottom());
}

double SquaredDistance(const QPointF& a, const QPointF& b)
{
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}

} // namespace

void ShapeRasterizer::AddOutlineBezier(const QPointF& a, const QPointF& c0, const QPointF& c1, const QPointF& b)
{
    if (MeetsRect(a, c0, c1, b, pixelRect)) {
        if (points.isEmpty() || points.constLast() != a)
            points.append(a);
        SubdivideBezier(a, c0, c1, b, true);
    } else if (outlinePainter) {
        // An off-picture curve is not drawn at all.
        FlushPolyline(*outlinePainter);
    }
    // Added in both cases, so after a skipped curve the next piece starts a new polyline from b.
    points.append(b);
}

void ShapeRasterizer::AddFillBezier(QPainterPath& path, const QPointF& a, const QPointF& c0, const QPointF& c1,
                                    const QPointF& b)
{
    // An off-picture curve becomes its chord, so the area stays closed.
    if (MeetsRect(a, c0, c1, b, pixelRect)) {
        // Borrows the buffer DrawOutline uses, which works because the area is complete before any
        // outline of the layer is begun.
        points.clear();
        SubdivideBezier(a, c0, c1, b, true);
        for (const QPointF& p : points)
            path.lineTo(p);
        points.clear();
    }
    path.lineTo(b);
}

void ShapeRasterizer::SubdivideBezier(const QPointF& p0, const QPointF& p1, const QPointF& p2, const QPointF& p3,
                                      bool firstLevel, int depth)
{
    // Halves the curve at its middle by repeated midpoints (de Casteljau) and adds just inner
    // points; the callers supply the ends. For (0,0), (0,10), (10,10), (10,0) mid is (5,7.5) and
    // the chord's middle (5,0): the squared distance 56.25 exceeds a tolerance of 1, so it splits.
    const QPointF m01 = (p0 + p1) * 0.5;
    const QPointF m12 = (p1 + p2) * 0.5;
    const QPointF m23 = (p2 + p3) * 0.5;
    const QPointF m012 = (m01 + m12) * 0.5;
    const QPointF m123 = (m12 + m23) * 0.5;
    const QPointF mid = (m012 + m123) * 0.5;
    const double tol = double(squaredTolerance);
    bool split = SquaredDistance(mid, (p0 + p3) * 0.5) > tol;
    // An even S-curve crosses its chord right at the middle and would pass as flat: (0,0), (0,10),
    // (10,-10), (10,0) has mid (5,0). So the first level splits whenever the ends are far enough
    // apart.
    if (firstLevel && SquaredDistance(p0, p3) > 2.0 * tol)
        split = true;
    if (split && depth < MaxDepth) {
        // Left half, middle, right half: this order keeps the points running along the curve.
        // MaxDepth bounds the recursion if the flatness test keeps failing.
        SubdivideBezier(p0, m01, m012, mid, false, depth + 1);
        points.append(mid);
        SubdivideBezier(mid, m123, m23, p3, false, depth + 1);
    } else {
        points.append(mid);
    }
}

void ShapeRasterizer::FlushPolyline(QPainter& painter)
{
    if (points.isEmpty())
        return;
    painter.drawPolyline(points.constData(), points.size());
    points.clear();
}

void ShapeRasterizer::DrawBitmap(QPainter& painter, BitmapShape* bitmap)
{
    if (bitmap->IsLayerHidden())
        return;
    const QTransform kept = painter.transform();
    bitmap->RefreshIfStale();
    const QPixmap& pixmap = bitmap->GetDisplayPixmap(1.0f);
    const double w = double(bitmap->halfWidth) * 2.0;
    const double h = double(bitmap->halfHeight) * 2.0;
    // The pixmap is drawn from a corner, while the shape's origin is at its centre, hence the
    // shift by half a size before shapeTransform.
    painter.setTransform(QTransform::fromTranslate(-double(bitmap->halfWidth), -double(bitmap->halfHeight))
                         * shapeTransform);
    painter.setOpacity(1.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!pixmap.isNull())
        painter.drawPixmap(QRectF(0.0, 0.0, w, h), pixmap, QRectF(pixmap.rect()));
    // Outlines drawn later pass pixel coordinates and need the painter's former transform back.
    painter.setTransform(kept);
}
