/*
 * Bends shapes by sending document points through a cubic patch laid over a rectangle.
 * DeformShapes checks the rectangle, then hands every source to DeformShape, which recurses into
 * groups and split subpaths, cuts outlines into short curves and moves each vertex with its two
 * handles. Pictures go through DeformBitmap instead: the patch is evaluated on a grid of cell
 * corners, a target is sized from the deformed area, and workers fill it by solving backwards from
 * target pixel to source pixel. The rectangle and control points must be set first and stay
 * unchanged meanwhile.
 */
#include "geometry/deformmap.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

#include "document/bitmapshape.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/bezier.h"
#include "foundation/curvemath.h"
#include "foundation/matrix2x3.h"
#include "geometry/bilinearsampling.h"

using BilinearSampling::AllocateTarget;
using BilinearSampling::MakeResult;
using BilinearSampling::PixelMean;
using BilinearSampling::PlanTarget;
using BilinearSampling::QuadArea2;
using BilinearSampling::Solve;
using BilinearSampling::SourcePixel;
using BilinearSampling::SourcePixels;

namespace {


// Chord length of a curve walked in one constant parameter step: the step
// starts at 1/3 and is halved while the curve strays 0.01 or more from the
// chord of two steps.
double MeasureBezier(const Bezier& b)
{
    // The probe covers the first two steps from the start of the curve, and the step it settles on
    // serves the whole length. After twelve halvings h is 1/12288, which limits the walk below to
    // about that many chords.
    float h = 1.0f / 3.0f;
    for (int halvings = 0; halvings < 12; ++halvings) {
        const Point2 a = b.PointAt(0.0f);
        const Point2 m = b.PointAt(h);
        const Point2 e = b.PointAt(2.0f * h);
        const Point2 chord = e - a;
        const float len = chord.Length();
        // Cross product over chord length is the distance of m from the chord's line. A chord of
        // zero length would divide by zero, so the distance from a is taken instead.
        const float off = len > 0.0f ? std::fabs(chord.Cross(m - a)) / len : (m - a).Length();
        if (off < 0.01f)
            break;
        h *= 0.5f;
    }
    double total = 0.0;
    Point2 prev = b.p0;
    for (float t = h; ; t += h) {
        // Half a step of slack keeps rounding in t from adding a sliver or missing the end; the
        // final chord goes to p3 itself. With h = 1/3 the stops are 1/3, 2/3 and p3.
        const bool last = t >= 1.0f - h * 0.5f;
        const Point2 p = last ? b.p3 : b.PointAt(t);
        total += double((p - prev).Length());
        prev = p;
        if (last)
            break;
    }
    return total;
}

// Grows a vertex list and the primitives that index it. The caller passes on the index that
// StartAt or the previous AddBezier returned, so neighbouring pieces share one vertex.
struct PathBuilder {
    QVector<PathVertex> verts;
    QVector<PathPrim> prims;

    int StartAt(const Point2& a)
    {
        // A start within about 0.03 mm of the last vertex (squared distance below 0.001) reuses
        // it, which joins consecutive primitives; a larger gap begins a new vertex.
        if (!verts.isEmpty()) {
            const PathVertex& last = verts.last();
            const Point2 d = last.Pos() - a;
            if (d.LengthSquared() < 0.001f)
                return verts.size() - 1;
        }
        verts.append(PathVertex::Line(a));
        return verts.size() - 1;
    }
    void AddLine(int from, const Point2& b)
    {
        verts.append(PathVertex::Line(b));
        prims.append(PathPrim{PathPrim::LineType, from, verts.size() - 1});
    }
    int AddBezier(int from, const Bezier& c)
    {
        // A curve's first handle is kept on its start vertex as C0 and its second on its end
        // vertex as C1, so a vertex between two curves carries one handle of each.
        verts[from].SetC0(c.c1);
        PathVertex end = PathVertex::Line(c.p3);
        end.SetC1(c.c2);
        verts.append(end);
        prims.append(PathPrim{PathPrim::BezierType, from, verts.size() - 1});
        return verts.size() - 1;
    }
};

} // namespace

DeformMap_Worker::DeformMap_Worker(const QImage& sourceImage, uchar* bits, int width, int height, qsizetype stride,
                                   const Point2* cornerGrid, int first, int step)
    : source(sourceImage), targetBits(bits), targetWidth(width), targetHeight(height), targetStride(stride),
      grid(cornerGrid), firstRow(first), rowStep(step)
{
}

// Walks each cell's bounding box in the target and solves where in the cell each sample point
// lies. That position picks the source pixel, so stretching the picture leaves no gaps between
// pixels.
void DeformMap_Worker::run()
{
    const int sw = source.width();
    const int sh = source.height();
    const uchar* sourceBits = source.constBits();
    const qsizetype sourceStride = source.bytesPerLine();
    const bool grey = source.format() == QImage::Format_Grayscale8;
    // This worker's rows start transparent: what no cell covers stays so.
    for (int py = firstRow; py < targetHeight; py += rowStep)
        std::fill_n(reinterpret_cast<QRgb*>(targetBits + qsizetype(py) * targetStride), targetWidth, 0u);
    auto at = [this](int column, int row) { return grid[column * GridSide + row]; };
    for (int r = 0; r < Cells; ++r) {
        for (int c = 0; c < Cells; ++c) {
            const Point2 p00 = at(c, r), p10 = at(c + 1, r), p01 = at(c, r + 1), p11 = at(c + 1, r + 1);
            const float minX = std::min(std::min(p00.x, p10.x), std::min(p01.x, p11.x));
            const float maxX = std::max(std::max(p00.x, p10.x), std::max(p01.x, p11.x));
            const float minY = std::min(std::min(p00.y, p10.y), std::min(p01.y, p11.y));
            const float maxY = std::max(std::max(p00.y, p10.y), std::max(p01.y, p11.y));
            // Clipped to the target, with x1 and y1 exclusive; a cell whose box lies outside gives
            // empty loops.
            const int x0 = std::max(0, int(std::floor(minX)));
            const int x1 = std::min(targetWidth, int(std::ceil(maxX)));
            const int y0 = std::max(0, int(std::floor(minY)));
            const int y1 = std::min(targetHeight, int(std::ceil(maxY)));
            const Point2 ex = p10 - p00;
            const Point2 ey = p01 - p00;
            const Point2 g = p00 - p10 - p01 + p11;
            // Only this worker's rows of the target.
            const int start = y0 + ((firstRow - y0) % rowStep + rowStep) % rowStep;
            // With y0 = 10, firstRow = 1 and rowStep = 4, start is 13, the first row from y0 on
            // that leaves remainder 1. Adding rowStep before the second remainder is needed
            // because C++ gives -9 % 4 as -1.
            for (int py = start; py < y1; py += rowStep) {
                auto* line = reinterpret_cast<QRgb*>(targetBits + qsizetype(py) * targetStride);
                for (int px = x0; px < x1; ++px) {
                    PixelMean mean;
                    // Four samples at 0.33 and 0.66 of the pixel in both directions, taken
                    // relative to p00 as Solve expects.
                    for (int b = 0; b < 2; ++b) {
                        for (int a = 0; a < 2; ++a) {
                            const Point2 q(float(px) + 0.33f + 0.33f * float(a) - p00.x,
                                           float(py) + 0.33f + 0.33f * float(b) - p00.y);
                            float s = 0.0f, t = 0.0f;
                            // The upper bounds are exclusive so that a sample on the edge between
                            // two cells, s = 1 in one and s = 0 in the next, is not claimed by
                            // both.
                            if (!Solve(q, ex, ey, g, s, t) || s < 0.0f || s >= 1.0f || t < 0.0f || t >= 1.0f)
                                continue;
                            // Cell number plus position inside it, as a fraction of the picture: c
                            // = 16 and s = 0.5 in a source 640 wide give 16.5 / 32 * 640 = 330.
                            const int sx = int((float(c) + s) / float(Cells) * float(sw));
                            const int sy = int((float(r) + t) / float(Cells) * float(sh));
                            // In the last cell c + s can round up to 32 in float, which would
                            // index one past the edge.
                            if (sx < 0 || sy < 0 || sx >= sw || sy >= sh)
                                continue;
                            mean.Add(SourcePixel(sourceBits, sourceStride, grey, sx, sy));
                        }
                    }
                    // The mean covers this cell's hits alone, so where cells meet or fold over
                    // each other the one walked last decides the pixel. Without hits the pixel
                    // keeps what it had.
                    if (mean.n)
                        line[px] = mean.Value();
                }
            }
        }
    }
    finished.store(true, std::memory_order_release);
}

// Handles spaced at thirds make a cubic Bezier linear in its parameter, which is why this grid
// maps points onto themselves. A rect 30 wide starting at 0 gets columns at 0, 10, 20 and 30.
void DeformMap::ResetControlPoints()
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            controlPoints[4 * i + j] = Point2(rect.x + rect.w * float(i) / 3.0f, rect.y + rect.h * float(j) / 3.0f);
}

// Each row of four control points is first reduced to one point at u; those four points then form
// the curve evaluated at v.
Point2 DeformMap::MapPoint(float u, float v) const
{
    Point2 column[4];
    for (int j = 0; j < 4; ++j)
        column[j] = BezierPointAt(controlPoints[j], controlPoints[4 + j], controlPoints[8 + j], controlPoints[12 + j], u);
    return BezierPointAt(column[0], column[1], column[2], column[3], v);
}

// Divides by both sides of rect, so neither may be zero. DeformShapes checks this; whoever calls
// the other methods directly must see to it. Points outside rect give parameters outside 0 to 1,
// which are not clamped here.
Point2 DeformMap::MapDocumentPoint(const Point2& p) const
{
    return MapPoint((p.x - rect.x) / rect.w, (p.y - rect.y) / rect.h);
}

bool DeformMap::DeformShapes(bool bitmaps, QString* refusal)
{
    deformBitmaps = bitmaps;
    results.clear();
    deformedSources.clear();
    bitmapRefusal.clear();
    buildNanos = 0;
    deformNanos = 0;
    // Written as a negated comparison so that NaN is refused too.
    if (!(rect.w > 0.0f) || !(rect.h > 0.0f) || !std::isfinite(rect.w) || !std::isfinite(rect.h)) {
        if (refusal)
            *refusal = QCoreApplication::translate("DeformMap", "The shapes have no width or height to deform.");
        return false;
    }
    // A source without a result is entered in neither list, which keeps the two in step index by
    // index.
    for (Shape* s : qAsConst(sources)) {
        if (std::unique_ptr<Shape> r = DeformShape(s)) {
            results.push_back(std::move(r));
            deformedSources.append(s);
        }
    }
    if (AppState::DebugLogging.load()) {
        qDebug().noquote() << "build:" << buildNanos / 1000;
        qDebug().noquote() << "deform:" << deformNanos / 1000;
    }
    // One string serves the whole run, and the return value stays true even when a picture was
    // left out.
    if (refusal)
        *refusal = bitmapRefusal;
    return true;
}

// Returns a new shape owned by the caller, or null for what is not deformed: arrays, pictures
// unless asked for, and shapes without an outline. A group comes back as a group, even when none
// of its children gave a result.
std::unique_ptr<Shape> DeformMap::DeformShape(Shape* shape)
{
    if (!shape)
        return nullptr;
    switch (shape->GetType()) {
    case ShapeType::Group: {
        auto group = std::make_unique<GroupShape>();
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            if (std::unique_ptr<Shape> r = DeformShape(c))
                group->AddChild(std::move(r), false);
        return group;
    }
    case ShapeType::Array:
        return nullptr;
    case ShapeType::Bitmap:
        return deformBitmaps ? std::unique_ptr<Shape>(DeformBitmap(static_cast<BitmapShape*>(shape))) : nullptr;
    default:
        break;
    }
    PathShape* outline = shape->GetPath();
    if (!outline)
        return nullptr;
    // Each subpath is deformed on its own and the pieces are returned as a group. They are still
    // in the shape's coordinates, so each takes over its world matrix and layer before the
    // recursion reads them.
    if (outline->HasMultipleSubpaths()) {
        std::vector<std::unique_ptr<PathShape>> pieces;
        outline->SplitSubpaths(pieces);
        const Matrix2x3 world = shape->GetWorldMatrix();
        auto group = std::make_unique<GroupShape>();
        for (std::unique_ptr<PathShape>& piece : pieces) {
            piece->layer = shape->layer;
            piece->transform = world;
            if (std::unique_ptr<Shape> r = DeformShape(piece.get()))
                group->AddChild(std::move(r), false);
        }
        return group;
    }
    QElapsedTimer timer;
    timer.start();
    // A tenth of width plus height, at least 0.5 mm: a 100 x 60 rectangle gives 16 mm, a 2 x 2 one
    // gives 0.5 rather than 0.4.
    const float maxLength = std::max(0.5f, (rect.w + rect.h) / 10.0f);
    // The outline of a shape that is not a path is in the shape's own
    // coordinates, so the shape's world matrix places it.
    std::unique_ptr<PathShape> result = Subdivide(outline, shape->GetWorldMatrix(), maxLength);
    result->layer = shape->layer;
    buildNanos += timer.nsecsElapsed();
    timer.restart();

    QVector<PathVertex> verts = result->verts.Items();
    for (PathVertex& v : verts) {
        const Point2 x = v.Pos();
        const Point2 p = MapDocumentPoint(x);
        // Turns a handle by as much as the patch turns its direction at the vertex. A probe 0.125
        // from the vertex gives the local direction; mapping the handle's end alone would give a
        // chord across the bend, not the tangent.
        auto moveControl = [&](const Point2& c) {
            const Point2 d = c - x;
            const Point2 g = d.ScaledToLength(0.125f);
            const float a1 = std::atan2(g.y, g.x);
            const Point2 q = MapDocumentPoint(x + g);
            const float a2 = std::atan2(q.y - p.y, q.x - p.x);
            // The difference may leave the range -pi to pi, which does no harm as only its sine
            // and cosine are used.
            const float phi = a2 - a1;
            // The new length is the distance between the mapped vertex and the mapped handle end,
            // so handles stretch along with the patch.
            const float len = (MapDocumentPoint(c) - p).Length();
            const Point2 dd = d.ScaledToLength(len);
            const float cs = std::cos(phi), sn = std::sin(phi);
            return p + Point2(dd.x * cs - dd.y * sn, dd.x * sn + dd.y * cs);
        };
        v.SetC0(moveControl(v.C0()));
        v.SetC1(moveControl(v.C1()));
        v.SetPos(p);
    }
    result->verts.Replace(std::move(verts));
    result->MarkGeometryDirty();
    deformNanos += timer.nsecsElapsed();
    return result;
}

std::unique_ptr<PathShape> DeformMap::SubdividePath(PathShape* path, float maxLength)
{
    return Subdivide(path, path ? path->GetWorldMatrix() : Matrix2x3(), maxLength);
}

std::unique_ptr<PathShape> DeformMap::Subdivide(PathShape* path, const Matrix2x3& world, float maxLength)
{
    // A null path yields an empty path, not null, so callers can use the result unchecked.
    auto result = std::make_unique<PathShape>();
    if (!path)
        return result;
    const int vertexCount = path->verts.Size();
    PathBuilder out;
    for (const PathPrim& prim : path->prims) {
        if (prim.p0 < 0 || prim.p1 < 0 || prim.p0 >= vertexCount || prim.p1 >= vertexCount)
            continue;
        const PathVertex& va = path->verts[prim.p0];
        const PathVertex& vb = path->verts[prim.p1];
        const Point2 a = world.Map(va.Pos());
        const Point2 b = world.Map(vb.Pos());
        int from = out.StartAt(a);
        if (prim.IsBezier()) {
            // World matrices are affine, so mapping the four control points maps the whole curve.
            Bezier curve(a, world.Map(va.C0()), world.Map(vb.C1()), b);
            const double length = MeasureBezier(curve);
            // The negated test also keeps a curve of NaN length whole, before that length could
            // reach the integer conversion below.
            if (!(length > maxLength)) {
                out.AddBezier(from, curve);
                continue;
            }
            // A length of 50 with maxLength 16 gives 4 pieces. The cap is applied before the
            // conversion to int, and a curve that reaches it gets pieces longer than maxLength.
            const int n = int(std::min(std::ceil(length / maxLength), double(PathShape::MaxSubdivisions)));
            float previous = 0.0f;
            for (int k = 1; k < n; ++k) {
                const float tk = float(k) / float(n);
                // The curve left over runs from 0 to 1 again after each cut, so the next cut is
                // rescaled to it: for n = 4 the splits are at 1/4, 1/3 and 1/2.
                const BezierSplit split = curve.Split((tk - previous) / (1.0f - previous));
                from = out.AddBezier(from, split.First());
                curve = split.Second();
                previous = tk;
            }
            out.AddBezier(from, curve);
            continue;
        }
        const float length = (b - a).Length();
        // With maxLength 16, a line under 4 mm stays a line, one from 4 to 16 becomes a single
        // curve and longer ones are divided. Handles are what let a straight piece bend.
        if (length < maxLength / 4.0f) {
            out.AddLine(from, b);
        } else {
            const int n = length <= maxLength
                ? 1
                : int(std::min(std::ceil(double(length) / maxLength), double(PathShape::MaxSubdivisions)));
            for (int k = 0; k < n; ++k) {
                const Point2 s = Point2::Lerp(a, b, float(k) / float(n));
                // The last piece ends on b itself, so interpolation rounding cannot open a gap to
                // the next primitive.
                const Point2 e = k + 1 == n ? b : Point2::Lerp(a, b, float(k + 1) / float(n));
                from = out.AddBezier(from, Bezier(s, Point2::Lerp(s, e, 0.33f), Point2::Lerp(s, e, 0.66f), e));
            }
        }
    }
    // A path that ends where it began closes on its first vertex.
    if (out.verts.size() > 2 && !out.prims.isEmpty() && out.verts.first().Pos().IsNear(out.verts.last().Pos())
        && out.prims.last().p1 == out.verts.size() - 1) {
        // The first vertex takes over the incoming handle before the duplicate goes. Removing the
        // last vertex is sound because only the last primitive refers to it, and that one now ends
        // at 0.
        const int last = out.verts.size() - 1;
        out.verts[0].SetC1(out.verts[last].C1());
        out.prims.last().p1 = 0;
        out.verts.removeLast();
    }
    result->verts.Replace(std::move(out.verts));
    result->prims.Replace(std::move(out.prims));
    result->MarkGeometryDirty();
    return result;
}

// Null when the outline does not have four vertices, there are no pixels, or the target is
// refused; in the last case bitmapRefusal holds the reason.
std::unique_ptr<BitmapShape> DeformMap::DeformBitmap(BitmapShape* bitmap)
{
    PathShape* outline = bitmap ? bitmap->GetPath() : nullptr;
    if (!outline || outline->verts.Size() != 4)
        return nullptr;
    const float w = 2.0f * bitmap->halfWidth;
    const float h = 2.0f * bitmap->halfHeight;
    const Matrix2x3 world = bitmap->GetWorldMatrix();
    const Point2 w0 = world.Map(Point2(w / 2, -h / 2));
    const Point2 w1 = world.Map(Point2(-w / 2, -h / 2));
    const Point2 w2 = world.Map(Point2(-w / 2, h / 2));
    const Point2 w3 = world.Map(Point2(w / 2, h / 2));
    // Here i runs down the height and j across the width. Storing at j * side + i matches the
    // worker's lookup: column 1, row 2 is entry 35.
    constexpr int side = DeformMap_Worker::GridSide;
    std::vector<Point2> grid(size_t(side * side));
    for (int i = 0; i < side; ++i) {
        const float s = float(i) / float(DeformMap_Worker::Cells);
        const Point2 left = w1 + (w2 - w1) * s;
        const Point2 right = w0 + (w3 - w0) * s;
        for (int j = 0; j < side; ++j) {
            const float t = float(j) / float(DeformMap_Worker::Cells);
            grid[size_t(j * side + i)] = MapDocumentPoint(left + (right - left) * t);
        }
    }
    // Summed cell by cell in square millimetres, before the grid is turned into pixels. Each cell
    // counts as positive, so folded parts add to the area rather than cancel.
    double area2 = 0.0;
    for (int i = 0; i < DeformMap_Worker::Cells; ++i)
        for (int j = 0; j < DeformMap_Worker::Cells; ++j)
            area2 += QuadArea2(grid[size_t(j * side + i)], grid[size_t((j + 1) * side + i)],
                               grid[size_t((j + 1) * side + i + 1)], grid[size_t(j * side + i + 1)]);

    QImage source = SourcePixels(*bitmap);
    if (source.isNull())
        return nullptr;
    float minX = grid[0].x, minY = grid[0].y, maxX = grid[0].x, maxY = grid[0].y;
    for (const Point2& p : grid) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    const double spanX = double(maxX) - minX;
    const double spanY = double(maxY) - minY;
    double k = 0.0;
    int tw = 0, th = 0;
    QImage target;
    // AllocateTarget needs the size PlanTarget has just set, so the order matters.
    if (!PlanTarget(source.width(), source.height(), area2, spanX, spanY, k, tw, th, bitmapRefusal)
        || !AllocateTarget(tw, th, target, bitmapRefusal)) {
        qWarning().noquote() << "Deform refused a picture:" << bitmapRefusal;
        return nullptr;
    }
    const bool logging = AppState::DebugLogging.load();
    if (logging) {
        qDebug().noquote() << "Src area:" << double(source.width()) * source.height() << "Dest area:" << area2
                           << "scale:" << k;
        qDebug().noquote() << "srcSize:" << source.width() << "x" << source.height() << "dstSize:" << tw << "x" << th;
    }
    // From millimetres to target pixels, with the bounding box corner at 0: for minX = 10 and k =
    // 4, x = 12.5 becomes 10. The area and spans above had to be taken first.
    for (Point2& p : grid)
        p = Point2(float((double(p.x) - minX) * k), float((double(p.y) - minY) * k));

    QElapsedTimer timer;
    timer.start();
    // QImage::bits may detach and copy, so it is called once here, before the threads start
    // writing through the pointer.
    uchar* bits = target.bits();
    // At least one, since the count is also the row step and the workers take remainders by it.
    const int workers = std::max(1, std::min(workerCount, 16));
    std::vector<std::unique_ptr<DeformMap_Worker>> pool;
    for (int i = 0; i < workers; ++i)
        pool.push_back(std::make_unique<DeformMap_Worker>(source, bits, tw, th, target.bytesPerLine(), grid.data(),
                                                          i, workers));
    for (int i = 1; i < workers; ++i)
        pool[size_t(i)]->start(QThread::InheritPriority);
    // The first share runs on the calling thread, so only workers - 1 threads are started.
    pool[0]->run();
    // Every thread must have ended before the pool, grid and target go away: the workers hold bare
    // pointers into the last two, and destroying a running QThread aborts the program.
    for (int i = 1; i < workers; ++i) {
        pool[size_t(i)]->wait();
        if (!pool[size_t(i)]->Finished())
            qWarning() << "A resampling worker ended early";
    }
    if (logging)
        qDebug().noquote() << "uSec:" << timer.nsecsElapsed() / 1000;

    // The minima and maxima are still in document millimetres, so this is the middle of the
    // deformed outline's bounding box. The rows did not go through GreyRows, hence greyDone stays
    // false.
    const Point2 centre((minX + maxX) / 2.0f, (minY + maxY) / 2.0f);
    return MakeResult(std::move(target), spanX, spanY, centre, bitmap->layer);
}
