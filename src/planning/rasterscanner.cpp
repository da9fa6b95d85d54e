/*
 * Works out where parallel scan lines cross a list of shapes and has the Emit methods turn the
 * crossings into raster output. Scan sets up a frame in which the lines run level,
 * AddShapeCrossings fills one sorted row of crossings per line from outlines or bitmaps, and the
 * rows are then read in pairs, each pair being a stretch to burn. The rows and the line positions
 * are shared by these steps, have the same length and are released when the scan ends. Failures
 * come back as false with a reason in lastError.
 */
#include "planning/rasterscanner.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/sublayer.h"
#include "foundation/appstate.h"
#include "foundation/prefault.h"
#include "geometry/pathtree.h"
#include "geometry/shapegrid.h"
#include "geometry/spatialquery.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

// More scan lines than this cannot be a real job (10 m at 2.5 micrometres);
// it only comes from a broken interval and would exhaust memory.
constexpr double MaxLineCount = 4'000'000.0;

bool IsImageLayer(const Shape* s)
{
    return s && s->layer && s->layer->IsImage();
}

// The group all shapes were made from, or null when they differ.
Shape* CommonOwner(const QVector<Shape*>& shapes)
{
    // Needs a list with at least one shape; Scan has already returned for an empty one.
    Shape* owner = shapes.first()->sourceGroup;
    for (Shape* s : shapes)
        if (s->sourceGroup != owner)
            return nullptr;
    return owner;
}

} // namespace

RasterScanner::RasterScanner() = default;

RasterScanner::~RasterScanner()
{
    // A path still held in the member is deleted here, and likewise at the start of the next Scan,
    // so pointers to it must not be used past either.
    delete outputPath;
}

void RasterScanner::SetProgress(QProgressDialog* dialog, int base, int range)
{
    progress = dialog;
    progressBase = base;
    progressRange = range;
}

void RasterScanner::MoveProgress(int done, int total)
{
    // Maps the work done onto this scan's share of the bar: with base 50 and range 25, 2 of 5
    // gives 60. The product is taken in 64 bits because 3,000,000 times 1000 would overflow an
    // int.
    if (progress && total > 0)
        progress->setValue(progressBase + int(qint64(done) * progressRange / total));
}

// Returns true with no output path for an empty list or when renderOnly is set, so callers must
// test outputPath even after success. After false, lastError holds the reason and outputPath is
// null.
bool RasterScanner::Scan(const QVector<Shape*>& list, float angleDegrees, float lineInterval, float overscanLength,
                         bool bidirectional, bool grouped, float joinGap)
{
    lastError.clear();
    delete outputPath;
    outputPath = nullptr;
    if (list.isEmpty())
        return true;
    for (Shape* s : list)
        if (!s) {
            lastError = QStringLiteral("Raster scan of a missing shape");
            return false;
        }

    // Owns the single outlines cut from compound paths. Declared ahead of the query built from
    // them, so they outlive it.
    std::vector<std::unique_ptr<PathShape>> splitPieces;
    // Only ramp output looks up nearby edges: the 96 x 96 grid of cell sets
    // is made for it alone, not for every scan.
    std::unique_ptr<SpatialQuery> query;
    bool ok = true;
    try {
        shapes = list;
        overscan = overscanLength;
        gap = joinGap;
        imageYOffset = 0.0f;

        // A lone pass-through bitmap is scanned square to its pixel rows,
        // one line per row.
        if (shapes.size() == 1 && shapes.first()->GetType() == ShapeType::Bitmap && shapes.first()->layer
            && shapes.first()->layer->passThrough) {
            auto* bitmap = static_cast<BitmapShape*>(shapes.first());
            // Rounds to the nearest quarter turn: 30 degrees becomes 0 and 100 becomes 90.
            angleDegrees = float(std::round(double(angleDegrees) / 90.0) * 90.0);
            Matrix2x3 world = bitmap->GetWorldMatrix();
            world.Rotate(float(double(angleDegrees) * Pi / 180.0));
            Rect2 outline;
            bool started = false;
            if (PathShape* p = bitmap->GetPath())
                for (const PathVertex& v : p->verts) {
                    const Point2 q = world.Map(v.Pos());
                    if (!started)
                        outline = Rect2::FromPoint(q);
                    else
                        outline.IncludePoint(q);
                    started = true;
                }
            const QImage image = bitmap->GetProcessedImage();
            const double turn = double(world.Decompose().angle) * 180.0 / Pi;
            // World includes both the bitmap's own rotation and the scan's. On a quarter turn the
            // image's columns lie along the scan lines, so an 800 x 600 image needs 800 lines, not
            // 600. The interval given by the caller is replaced: 50 mm over 500 pixels makes 0.1
            // mm.
            const bool quarter = std::abs(std::abs(turn) - 90.0) <= 1e-4;
            const int pixels = quarter ? image.width() : image.height();
            lineInterval = pixels > 0 ? outline.h / float(pixels) : 0.0f;
        }

        // Written as a negation so that a value that is not a number fails too; an interval of 0
        // from a bitmap without pixels also ends here.
        if (!(lineInterval > 0.0f) || !std::isfinite(lineInterval)) {
            lastError = QStringLiteral("Cannot rasterize with a scan line interval of %1 mm")
                            .arg(QString::number(double(lineInterval)));
            return false;
        }
        interval = lineInterval;
        angle = float(double(angleDegrees) * Pi / 180.0);
        // Tested in degrees, where quarter turns are exact; the same angles in float radians are
        // rounded.
        horizontal = angleDegrees == 0.0f || std::abs(angleDegrees) == 180.0f;
        vertical = std::abs(angleDegrees) == 90.0f || std::abs(angleDegrees) == 270.0f;

        const Rect2 bounds = Joined(shapes.first()) ? JoinedBounds(static_cast<PathShape*>(shapes.first()))
                                                    : ShapeListBounds(shapes);
        centre = bounds.Center();
        // Moves the centre of the shapes to the origin and turns them, so that every scan line has
        // a constant y. The corners of the bounds are mapped next to get the extent there: 100 x
        // 50 turned by 90 degrees spans y from -50 to 50.
        scanMatrix = Matrix2x3::FromTranslation(-centre);
        scanMatrix.Rotate(angle);
        const auto corners = bounds.GetCorners();
        rotatedBounds = Rect2::FromPoint(scanMatrix.Map(corners[0]));
        for (const Point2& c : corners)
            rotatedBounds.IncludePoint(scanMatrix.Map(c));

        top = rotatedBounds.y;
        bottom = top + rotatedBounds.h + interval;
        const double first = std::floor(double(top) / interval);
        const double last = std::ceil(double(bottom) / interval);
        // Checked while the numbers are still doubles, since converting one that does not fit into
        // an int is undefined.
        if (!std::isfinite(first) || !std::isfinite(last) || last - first + 1.0 > MaxLineCount) {
            lastError = QStringLiteral("Cannot rasterize: %1 mm lines over %2 mm need too many scan lines")
                            .arg(QString::number(double(interval)), QString::number(double(rotatedBounds.h)));
            return false;
        }
        firstLine = int(first);
        lastLine = int(last);
        lineCount = lastLine - firstLine + 1;
        crossings.assign(size_t(lineCount), {});
        linePositions.resize(size_t(lineCount));
        // Lines sit in the middle of their strips. With top -5, height 10 and interval 1, first is
        // -5 and last is 6, which makes 12 lines from -4.5 to 6.5. Each is computed from its
        // index, so rounding errors do not build up down the job, and the ascending order is what
        // the searches below rely on.
        for (int i = 0; i < lineCount; ++i)
            linePositions[size_t(i)] = float(first * interval + interval / 2.0 + double(i) * interval);

        QElapsedTimer timer;
        timer.start();
        for (Shape* s : shapes)
            AddShapeCrossings(s);
        const qint64 crossingTime = timer.elapsed();
        // A bitmap pass that could not run (no usable resolution) fails the
        // whole scan with its reason.
        if (!lastError.isEmpty()) {
            FreeScanData();
            return false;
        }

        if (!renderOnly) {
            Shape* firstShape = shapes.first();
            const bool imageLayer = IsImageLayer(firstShape);
            if (imageLayer) {
                // Undoes the scan matrix step by step, turning back first and then restoring the
                // centre, to bring output back to document coordinates.
                inverseMatrix = Matrix2x3();
                inverseMatrix.Rotate(-angle);
                inverseMatrix.Translate(centre);
            } else {
                inverseMatrix = scanMatrix.Inverted();
            }

            // These three fields are read by NewOutputPath and must be set before it is called.
            outputLayer = firstShape->layer;
            outputOwner = CommonOwner(shapes);
            outputAngle = angleDegrees;
            outputPath = NewOutputPath();
            int reserve = 0;
            // Two spare vertices per line on top of its crossings, and one prim for two vertices:
            // a line crossed 4 times reserves 6 vertices and 3 prims.
            for (const auto& row : crossings)
                reserve += int(row.size()) + 2;
            ReserveForWriting(outputPath->verts.Edit(), reserve);
            ReserveForWriting(outputPath->prims.Edit(), reserve / 2);

            timer.restart();
            float yOffset = 0.0f;
            bool ramp = false;
            float rampLength = 0.0f;
            if (imageLayer) {
                yOffset = -imageYOffset;
            } else if (firstShape->layer) {
                const SubLayer& sub = static_cast<const CutSetting*>(firstShape->layer)->GetSubLayer();
                rampLength = sub.rampLength;
                ramp = rampLength > 0.0f;
                if (ramp) {
                    query = std::make_unique<SpatialQuery>(96);
                    query->logTiming = AppState::DebugLogging;
                    if (progress)
                        progress->setLabelText(QStringLiteral("Rasterizing 'ramp mode' output..."));
                    if (sub.rampOuter) {
                        query->BuildTimed(shapes, SpatialQuery::Segments);
                    } else {
                        // Outermost outlines get no ramp: only the edges
                        // inside another outline slow the power down.
                        QVector<Shape*> pieces;
                        for (Shape* s : shapes) {
                            auto* path = s->GetType() == ShapeType::Path ? static_cast<PathShape*>(s) : nullptr;
                            // A compound path is split so that each of its outlines gets a nesting
                            // depth of its own. The index taken before the split marks where this
                            // path's pieces begin, as splitPieces collects those of all paths.
                            if (path && path->HasMultipleSubpaths()) {
                                const size_t before = splitPieces.size();
                                path->SplitSubpaths(splitPieces);
                                for (size_t k = before; k < splitPieces.size(); ++k) {
                                    splitPieces[k]->CopyBaseFrom(*path);
                                    pieces.append(splitPieces[k].get());
                                }
                            } else {
                                pieces.append(s);
                            }
                        }
                        PathTree tree;
                        tree.logTiming = AppState::DebugLogging;
                        tree.Build(pieces, false, false, true);
                        QVector<Shape*> inner;
                        for (Shape* s : pieces) {
                            const PathTreeNode* node = tree.shapeNodes.Value(s);
                            // Depth 0 is an outermost outline. For a ring, the outer circle is
                            // left out and the hole, at depth 1, is kept.
                            if (node && node->depth > 0)
                                inner.append(s);
                        }
                        query->BuildTimed(inner, SpatialQuery::Segments);
                        tree.Clear();
                    }
                }
            }

            // Only a lone image in dot mode is written as dots, and its crossings do not go
            // through the removal of short pairs.
            if (shapes.size() == 1 && imageLayer && firstShape->layer->ditherMode == ImageMode::DotMode) {
                EmitDots(outputPath, yOffset, bidirectional);
            } else {
                RemoveShortSegments();
                // The snake setting counts for grouped output alone, and that branch takes no
                // ramp.
                if (!grouped)
                    EmitLines(outputPath, yOffset, bidirectional, ramp, rampLength, query.get());
                else if (snake)
                    EmitSnake(yOffset, true);
                else
                    EmitRegions(yOffset, bidirectional, ramp, rampLength, query.get());
            }
            const qint64 outputTime = timer.elapsed();
            if (AppState::DebugLogging && (crossingTime > 0 || outputTime > 0))
                qDebug().noquote() << "Crossing time:" << crossingTime << "Output time:" << outputTime;
        }
    } catch (const std::bad_alloc&) {
        qDebug() << "Bad alloc in RasterScanner";
        lastError = QStringLiteral("Out of memory while rasterizing");
        ok = false;
    } catch (...) {
        qDebug() << "Unhandled exception in RasterScanner";
        lastError = QStringLiteral("Unexpected failure while rasterizing");
        ok = false;
    }
    if (!ok) {
        // A path left half written by an exception is dropped, so a failed scan leaves none
        // behind.
        delete outputPath;
        outputPath = nullptr;
    }
    query.reset();
    FreeScanData();
    return ok;
}

// The caller owns the result. The unique_ptr deletes the path if a step before the release throws.
PathShape* RasterScanner::NewOutputPath() const
{
    auto path = std::make_unique<PathShape>();
    path->layer = outputLayer;
    path->sourceGroup = outputOwner;
    path->SetOutputFlag(PathShape::IsRasterOutput, true);
    path->scanAngle = outputAngle;
    path->powerScale = 1.0f;
    return path.release();
}

void RasterScanner::AddShapeCrossings(Shape* shape)
{
    // Sized once: a merged fill holds the edges of thousands of outlines,
    // and a doubling list would copy them all again and again. Only edges
    // that meet a scan line are written, yet the whole reservation is made
    // present at once: making an unused page present costs a fraction of
    // a fault on a used one.
    std::vector<ScanEdge> edges;
    // Must cover what is collected below; too low a figure would only make the list grow again. In
    // a joined scan the appended outlines add to it.
    size_t bound = EdgeCountBound(shape);
    const bool joined = Joined(shape);
    if (joined)
        for (const PathShape* p : appendedPaths)
            bound += size_t(p->prims.Size());
    ReserveForWriting(edges, bound);
    if (joined)
        CollectJoinedEdges(static_cast<PathShape*>(shape), edges);
    else
        CollectEdges(shape, edges);
    // Also the way out for bitmaps, which have written their crossings directly and leave no
    // edges.
    if (edges.empty())
        return;
    std::sort(edges.begin(), edges.end(), [](const ScanEdge& a, const ScanEdge& b) {
        return a.lowerY < b.lowerY || (a.lowerY == b.lowerY && a.lowerX < b.lowerX);
    });
    size_t start = 0;
    for (int line = 0; line < lineCount; ++line) {
        const float y = linePositions[size_t(line)];
        // Passes the edges that end before this line. As the sort is by lower end, a finished edge
        // may still sit behind a longer one; the test inside the loop skips it.
        while (start < edges.size() && edges[start].upperY < y)
            ++start;
        for (size_t k = start; k < edges.size() && edges[k].lowerY <= y; ++k) {
            const ScanEdge& e = edges[k];
            // An edge counts at its upper end but not at its lower one. Where one edge spans 0 to
            // 2 and the next 2 to 5, the line at 2 crosses just the first, which keeps the
            // crossings in pairs. At a peak both edges count, at a valley neither.
            if (y > e.upperY || double(y) - e.lowerY < 1e-10)
                continue;
            const double t = (double(y) - e.lowerY) / (double(e.upperY) - e.lowerY);
            if (t < 0.0 || t > 1.0)
                continue;
            // Interpolates along the edge: from (0, 0) to (10, 4), the line at 1 has t = 0.25 and
            // crosses at x = 2.5.
            AddCrossing(float(e.lowerX + t * (double(e.upperX) - e.lowerX)), e.direction, e.value, line);
        }
    }
}

// An upper limit, not a count: curves, level edges and edges between two lines are included
// although CollectPathEdges skips them. Bitmaps count as 0 because they produce no edges.
size_t RasterScanner::EdgeCountBound(const Shape* shape)
{
    if (shape->GetType() == ShapeType::Group) {
        size_t n = 0;
        for (const Shape* c = static_cast<const GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            n += EdgeCountBound(c);
        return n;
    }
    if (shape->GetType() != ShapeType::Path)
        return 0;
    return size_t(static_cast<const PathShape*>(shape)->prims.Size());
}

void RasterScanner::CollectEdges(Shape* shape, std::vector<ScanEdge>& edges)
{
    switch (shape->GetType()) {
    case ShapeType::Group:
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            CollectEdges(c, edges);
        return;
    case ShapeType::Path:
        break;
    case ShapeType::Bitmap: {
        // Bitmaps add crossings of their own instead of edges.
        auto* bitmap = static_cast<BitmapShape*>(shape);
        // A bitmap without a layer is treated as thresholded. Grayscale and dot modes share one
        // scan, and the remaining modes use the other.
        const int mode = bitmap->layer ? bitmap->layer->ditherMode : int(ImageMode::Threshold);
        if (mode == ImageMode::Grayscale || mode == ImageMode::DotMode)
            ScanGrayBitmap(bitmap);
        else
            ScanBitmap(bitmap);
        return;
    }
    default:
        return;
    }
    auto* path = static_cast<PathShape*>(shape);
    // A single straight edge crosses a line at most once and so cannot form a pair.
    if (path->prims.Size() < 2)
        return;
    CollectPathEdges(*path, path->GetWorldMatrix().Multiply(scanMatrix), edges);
}

// Appended paths take part only when the scan was given exactly one shape, that shape is a path,
// and it is the one asked about. In other scans they are ignored.
bool RasterScanner::Joined(const Shape* shape) const
{
    return !appendedPaths.empty() && shapes.size() == 1 && shape == shapes.first()
        && shape->GetType() == ShapeType::Path;
}

Rect2 RasterScanner::JoinedBounds(PathShape* path) const
{
    // Point by point in the order of the whole outline's prims, from its
    // first vertex, as the outline's own bounds are made: the centre of the
    // scan, and so every scan line, lies exactly where it would for one path.
    const Matrix2x3 w = path->GetWorldMatrix();
    const PathShape* first = path;
    // When the leading path has no vertices, the first appended one that has any supplies the
    // starting point.
    for (size_t k = 0; first->verts.IsEmpty() && k < appendedPaths.size(); ++k)
        first = appendedPaths[k];
    if (first->verts.IsEmpty())
        return Rect2();
    Rect2 bounds = Rect2::FromPoint(w.Map(first->verts[0].Pos()));
    auto include = [&](const PathShape& p) {
        for (const PathPrim& prim : p.prims) {
            bounds.IncludePoint(w.Map(p.verts[prim.p0].Pos()));
            bounds.IncludePoint(w.Map(p.verts[prim.p1].Pos()));
        }
    };
    include(*path);
    for (const PathShape* p : appendedPaths)
        include(*p);
    return bounds;
}

void RasterScanner::CollectJoinedEdges(PathShape* path, std::vector<ScanEdge>& edges)
{
    size_t prims = size_t(path->prims.Size());
    for (const PathShape* p : appendedPaths)
        prims += size_t(p->prims.Size());
    // Counted over all the pieces together, since one outline may be spread over several paths and
    // a piece with a single prim still closes it.
    if (prims < 2)
        return;
    // The leading path's world matrix is applied to the appended paths as well, so their vertices
    // must be in its local coordinates.
    const Matrix2x3 toScan = path->GetWorldMatrix().Multiply(scanMatrix);
    CollectPathEdges(*path, toScan, edges);
    for (const PathShape* p : appendedPaths)
        CollectPathEdges(*p, toScan, edges);
}

void RasterScanner::CollectPathEdges(const PathShape& path, const Matrix2x3& toScan, std::vector<ScanEdge>& edges)
{
    for (const PathPrim& prim : path.prims) {
        // Curves are passed over, so outlines must be flattened to straight prims beforehand or
        // they leave gaps in the fill.
        if (prim.IsBezier())
            continue;
        const PathVertex& v0 = path.verts[prim.p0];
        const Point2 a = toScan.Map(v0.Pos());
        const Point2 b = toScan.Map(path.verts[prim.p1].Pos());
        // A level edge has no height to interpolate over; the division by it in AddShapeCrossings
        // would fail. Its neighbours supply the crossings.
        if (std::abs(double(a.y) - b.y) < 1e-10)
            continue;
        const bool rising = a.y < b.y;
        const Point2& lo = rising ? a : b;
        const Point2& hi = rising ? b : a;
        // An edge between two neighbouring scan lines crosses none: most
        // edges of finely flattened curves are like that, and a merged fill
        // has hundreds of thousands of them.
        const auto line = std::lower_bound(linePositions.begin(), linePositions.end(), lo.y);
        // With lines at 0.05 and 0.15, an edge from 0.06 to 0.14 finds 0.15 first, which is above
        // its upper end, so it is dropped.
        if (line == linePositions.end() || *line > hi.y)
            continue;
        ScanEdge e;
        e.lowerX = lo.x;
        e.lowerY = lo.y;
        e.upperX = hi.x;
        e.upperY = hi.y;
        // Taken from the vertex where the prim starts, whichever end is lower. The direction
        // records which way the prim ran, which swapping the ends would otherwise lose.
        e.value = v0.c0x;
        e.direction = rising ? 1 : -1;
        edges.push_back(e);
    }
}

void RasterScanner::AddCrossing(float x, int direction, float value, int line)
{
    if (line < 0 || line >= lineCount || line >= int(crossings.size())) {
        qDebug() << "boom";
        return;
    }
    std::vector<ScanCrossing>& row = crossings[size_t(line)];
    const ScanCrossing c{x, direction, value};
    // Keeps the row in ScanCrossing's own order at every insertion, so shapes can be added one
    // after another in any order and their crossings still interleave. An equal crossing goes
    // behind those already there.
    row.insert(std::upper_bound(row.begin(), row.end(), c), c);
}

void RasterScanner::RemoveShortSegments()
{
    for (auto& row : crossings) {
        // Goes from the last pair to the first so that erasing does not shift pairs still to be
        // looked at. With 5 crossings it tests pairs 2-3 and 0-1 and leaves the odd last one
        // alone.
        for (int k = int(row.size()) / 2 - 1; k >= 0; --k) {
            const size_t a = size_t(2 * k);
            if (std::abs(row[a + 1].x - row[a].x) < MinSegmentWidth)
                row.erase(row.begin() + std::ptrdiff_t(a), row.begin() + std::ptrdiff_t(a) + 2);
        }
    }
}

void RasterScanner::FreeScanData()
{
    // Swapping with an empty vector gives the memory back at once, where clear would keep the
    // capacity until the next scan.
    std::vector<std::vector<ScanCrossing>>().swap(crossings);
    std::vector<float>().swap(linePositions);
}
