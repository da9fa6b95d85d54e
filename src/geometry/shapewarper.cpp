/*
 * Warps shapes through a four-corner bilinear map. WarpShapes checks the rectangle and sends each
 * source to WarpShape, which takes groups and multi-part outlines apart by recursion, passes
 * outline points through the world matrix and then Map, and hands pictures to WarpBitmap. Pictures
 * are worked backwards: for each target pixel the workers look up the source pixels that land
 * there, each worker in its own bands of rows. The rectangle and corners are shared by all of this
 * and must be set before the call.
 */
#include "geometry/shapewarper.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

#include "document/bitmapshape.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/matrix2x3.h"
#include "geometry/bilinearsampling.h"

using BilinearSampling::AllocateTarget;
using BilinearSampling::GreyRows;
using BilinearSampling::MakeResult;
using BilinearSampling::PixelMean;
using BilinearSampling::PlanTarget;
using BilinearSampling::QuadArea2;
using BilinearSampling::Solve;
using BilinearSampling::SourcePixel;
using BilinearSampling::SourcePixels;

// Keeps its own QImage handle, which shares the source pixels instead of copying them, but only a
// raw pointer to the target, so the target image must outlive the run.
WarpMap_Worker::WarpMap_Worker(const QImage& sourceImage, uchar* bits, int width, int height, qsizetype stride,
                               const Point2 quad[4], int first, int step)
    : source(sourceImage), targetBits(bits), targetWidth(width), targetHeight(height), targetStride(stride),
      firstRow(first), rowStep(step)
{
    for (int i = 0; i < 4; ++i)
        q[i] = quad[i];
}

void WarpMap_Worker::run()
{
    const int sw = source.width();
    const int sh = source.height();
    const uchar* sourceBits = source.constBits();
    const qsizetype sourceStride = source.bytesPerLine();
    const bool grey = source.format() == QImage::Format_Grayscale8;
    // The cell: P00 = q0, P10 = q1, P01 = q3, P11 = q2.
    const Point2 ex = q[1] - q[0];
    const Point2 ey = q[3] - q[0];
    // A point of the cell is q0 + s * ex + t * ey + s * t * g, with s and t from 0 to 1. At s = t
    // = 1 the sum comes to q2; for a parallelogram g is zero.
    const Point2 g = q[0] - q[1] - q[3] + q[2];
    // Bands of rows dealt in turn: a band's rows read neighbouring source
    // rows, which stay in this core's cache from one row to the next, and
    // the band is greyed while it is still there.
    for (int band = firstRow; qint64(band) * WarpBandRows < targetHeight; band += rowStep) {
        // With 100 rows and 4 workers there are 7 bands: worker 0 takes rows 0 to 15 and 64 to 79,
        // worker 2 takes rows 32 to 47 and the short band 96 to 99.
        const int bandStart = band * WarpBandRows;
        const int bandEnd = std::min(targetHeight, bandStart + WarpBandRows);
        for (int py = bandStart; py < bandEnd; ++py) {
            auto* line = reinterpret_cast<QRgb*>(targetBits + qsizetype(py) * targetStride);
            for (int px = 0; px < targetWidth; ++px) {
                PixelMean mean;
                for (int b = 0; b < 2; ++b) {
                    for (int a = 0; a < 2; ++a) {
                        const Point2 sample(float(px) + 0.33f + 0.33f * float(a) - q[0].x,
                                            float(py) + 0.33f + 0.33f * float(b) - q[0].y);
                        float s = 0.0f, t = 0.0f;
                        // Negative values must go before the casts: int() cuts towards zero, so s
                        // * sw = -0.4 would become column 0 and smear the picture's edge outwards.
                        // The upper ends are tested on the integers below.
                        if (!Solve(sample, ex, ey, g, s, t) || s < 0.0f || t < 0.0f)
                            continue;
                        const int sx = int(s * float(sw));
                        const int sy = int(t * float(sh));
                        if (sx >= sw || sy >= sh)
                            continue;
                        mean.Add(SourcePixel(sourceBits, sourceStride, grey, sx, sy));
                    }
                }
                // Every pixel of the row is written: outside the picture
                // it is transparent.
                line[px] = mean.n ? mean.Value() : 0u;
            }
        }
        if (greyRows && !greyFailed)
            greyFailed = !GreyRows(targetBits, targetWidth, bandEnd, targetStride, bandStart, 1);
    }
    finished.store(true, std::memory_order_release);
}

void ShapeWarper::ResetCorners()
{
    corners[0] = Point2(rect.x, rect.y);
    corners[1] = Point2(rect.x, rect.y + rect.h);
    corners[2] = Point2(rect.x + rect.w, rect.y);
    corners[3] = Point2(rect.x + rect.w, rect.y + rect.h);
}

// Point (50, 25) in a rectangle of 100 x 50 at the origin has u = v = 0.5. With only corner 3
// moved, from (100, 50) to (120, 50), left is (0, 25), right is (110, 25) and the result is (55,
// 25). u and v are not clamped, so points outside the rectangle are extrapolated. The caller must
// rule out a width or height of 0, as WarpShapes does.
Point2 ShapeWarper::Map(const Point2& p) const
{
    const float u = (p.x - rect.x) / rect.w;
    const float v = (p.y - rect.y) / rect.h;
    const Point2 left = corners[0] + (corners[1] - corners[0]) * v;
    const Point2 right = corners[2] + (corners[3] - corners[2]) * v;
    return left + (right - left) * u;
}

bool ShapeWarper::WarpShapes(bool bitmaps, QString* refusal)
{
    warpBitmaps = bitmaps;
    results.clear();
    warpedSources.clear();
    bitmapRefusal.clear();
    // The negated comparisons turn NaN away as well. The check comes after the clearing, so a
    // refused call leaves no results of an earlier one.
    if (!(rect.w > 0.0f) || !(rect.h > 0.0f) || !std::isfinite(rect.w) || !std::isfinite(rect.h)) {
        if (refusal)
            *refusal = QCoreApplication::translate("ShapeWarper", "The shapes have no width or height to warp.");
        return false;
    }
    for (Shape* s : qAsConst(sources)) {
        if (std::unique_ptr<Shape> r = WarpShape(s)) {
            results.push_back(std::move(r));
            warpedSources.append(s);
        }
    }
    if (refusal)
        *refusal = bitmapRefusal;
    return true;
}

std::unique_ptr<Shape> ShapeWarper::WarpShape(Shape* shape)
{
    if (!shape)
        return nullptr;
    switch (shape->GetType()) {
    case ShapeType::Group: {
        auto group = std::make_unique<GroupShape>();
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            if (std::unique_ptr<Shape> r = WarpShape(c))
                group->AddChild(std::move(r), false);
        return group;
    }
    case ShapeType::Array:
        return nullptr;
    case ShapeType::Bitmap:
        return warpBitmaps ? std::unique_ptr<Shape>(WarpBitmap(static_cast<BitmapShape*>(shape))) : nullptr;
    default:
        break;
    }
    PathShape* outline = shape->GetPath();
    if (!outline)
        return nullptr;
    const Matrix2x3 world = shape->GetWorldMatrix();
    if (outline->HasMultipleSubpaths()) {
        std::vector<std::unique_ptr<PathShape>> pieces;
        // Each piece is a single sub-path, so the recursion goes one level deep and ends in the
        // code below.
        outline->SplitSubpaths(pieces);
        auto group = std::make_unique<GroupShape>();
        for (std::unique_ptr<PathShape>& piece : pieces) {
            // The pieces stand in for the shape: its place and its layer.
            piece->layer = shape->layer;
            piece->transform = world;
            if (std::unique_ptr<Shape> r = WarpShape(piece.get()))
                group->AddChild(std::move(r), false);
        }
        return group;
    }
    auto result = std::make_unique<PathShape>();
    result->layer = shape->layer;
    result->prims.Replace(outline->prims.Items());
    result->startVertex = outline->startVertex;
    result->cutDirection = outline->cutDirection;
    QVector<PathVertex> verts;
    verts.reserve(outline->verts.Size());
    for (const PathVertex& v : outline->verts) {
        PathVertex w = v;
        // The world matrix comes first, then the warp, so the result needs no transform of its
        // own. Control points go through the same map as the ends; as a bilinear map is not affine
        // in general, the inside of a curve follows the warp only approximately.
        w.SetPos(Map(world.Map(v.Pos())));
        w.SetC0(Map(world.Map(v.C0())));
        w.SetC1(Map(world.Map(v.C1())));
        verts.append(w);
    }
    result->verts.Replace(std::move(verts));
    result->MarkGeometryDirty();
    return result;
}

std::unique_ptr<BitmapShape> ShapeWarper::WarpBitmap(BitmapShape* bitmap)
{
    PathShape* outline = bitmap ? bitmap->GetPath() : nullptr;
    if (!outline || outline->verts.Size() != 4)
        return nullptr;
    const float w = 2.0f * bitmap->halfWidth;
    const float h = 2.0f * bitmap->halfHeight;
    const Matrix2x3 world = bitmap->GetWorldMatrix();
    const Point2 o[4] = {Point2(w / 2, -h / 2), Point2(-w / 2, -h / 2), Point2(-w / 2, h / 2), Point2(w / 2, h / 2)};
    // Puts the corners in the order the workers expect: (-w/2, -h/2), (w/2, -h/2), (w/2, h/2),
    // (-w/2, h/2) before mapping. Exchanging two of them would mirror or twist the picture.
    Point2 q[4] = {Map(world.Map(o[1])), Map(world.Map(o[0])), Map(world.Map(o[3])), Map(world.Map(o[2]))};
    const double area2 = QuadArea2(q[0], q[1], q[2], q[3]);

    QImage source = SourcePixels(*bitmap);
    if (source.isNull())
        return nullptr;
    float minX = q[0].x, minY = q[0].y, maxX = q[0].x, maxY = q[0].y;
    for (const Point2& p : q) {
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
    if (!PlanTarget(source.width(), source.height(), area2, spanX, spanY, k, tw, th, bitmapRefusal)
        || !AllocateTarget(tw, th, target, bitmapRefusal)) {
        qWarning().noquote() << "Warp refused a picture:" << bitmapRefusal;
        return nullptr;
    }
    const bool logging = AppState::DebugLogging.load();
    if (logging) {
        qDebug().noquote() << "Src area:" << double(source.width()) * source.height() << "Dest area:" << area2
                           << "scale:" << k;
        qDebug().noquote() << "srcSize:" << source.width() << "x" << source.height() << "dstSize:" << tw << "x" << th;
    }
    Point2 pixels[4];
    // Moves the quadrilateral into target pixels: its smallest x and y become 0, and k is the
    // number of pixels per document unit. With minX = 10 and k = 4, an x of 35 lands at 100.
    for (int i = 0; i < 4; ++i)
        pixels[i] = Point2(float((double(q[i].x) - minX) * k), float((double(q[i].y) - minY) * k));

    QElapsedTimer timer;
    timer.start();
    // Taken once, before any thread starts: the non-const bits() may detach the image, so the
    // workers get the pointer and do not call it themselves.
    uchar* bits = target.bits();
    const int workers = std::max(1, std::min(workerCount, 16));
    std::vector<std::unique_ptr<WarpMap_Worker>> pool;
    for (int i = 0; i < workers; ++i) {
        pool.push_back(std::make_unique<WarpMap_Worker>(source, bits, tw, th, target.bytesPerLine(), pixels, i,
                                                        workers));
        pool.back()->SetGreyRows(true);
    }
    for (int i = 1; i < workers; ++i)
        pool[size_t(i)]->start(QThread::InheritPriority);
    pool[0]->run();
    bool greyFailed = pool[0]->GreyFailed();
    for (int i = 1; i < workers; ++i) {
        // Each started thread must be waited for before its flags are read and before pool.clear()
        // destroys it, as destroying a running QThread ends the program.
        pool[size_t(i)]->wait();
        if (!pool[size_t(i)]->Finished())
            qWarning() << "A resampling worker ended early";
        greyFailed = greyFailed || pool[size_t(i)]->GreyFailed();
    }
    if (logging)
        qDebug().noquote() << "uSec:" << timer.nsecsElapsed() / 1000;
    pool.clear();
    source = QImage();
    // A worker whose greying fails still resamples its other bands but leaves them in colour. Such
    // bands among grey ones would mix two layouts in one image, so a single failure refuses the
    // whole picture.
    if (greyFailed) {
        bitmapRefusal = QCoreApplication::translate("ShapeWarper",
                                                    "There is not enough memory for the changed picture (%1 x %2 pixels).")
                            .arg(tw)
                            .arg(th);
        qWarning().noquote() << "Warp refused a picture:" << bitmapRefusal;
        return nullptr;
    }

    const Point2 centre((minX + maxX) / 2.0f, (minY + maxY) / 2.0f);
    return MakeResult(std::move(target), spanX, spanY, centre, bitmap->layer, true);
}
