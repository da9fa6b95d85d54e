/*
 * Smooths shapes by averaging evenly spaced samples along their outlines, then fits arcs and
 * curves, and swaps the results for the inputs through the undo list. Apply flattens and smooths
 * the inputs into a kept set of sub-paths, clones from that set (or from the inputs when smoothing
 * is off), fits the clones and hands them to undo records. The kept set itself is not fitted, so a
 * later run with other tolerances starts from the same smoothed points. The raw pointers in
 * results rely on the undo records, or on unpushed when there is no undo list, to own the shapes.
 */
#include "geometry/shapesmoother.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "document/arrayshape.h"
#include "document/pathshape.h"
#include "document/pathwalker.h"
#include "document/shapetosubpaths.h"
#include "foundation/appstate.h"
#include "foundation/curvemath.h"
#include "undo/undoaddnewshapes.h"
#include "undo/undochangeselection.h"
#include "undo/undodeleteshapes.h"
#include "undo/undolist.h"

namespace {

// Sub-paths this short stay as they are.
constexpr double MinimumLength = 0.01;
// A new output point this near the line through the last two drops the
// middle one: straight stretches keep only their ends.
constexpr float CollinearDistance = 0.00005f;
// Bound on the samples of one sub-path, so that a tiny window on a long
// path cannot exhaust memory.
constexpr double MaximumSamples = 4.0e6;

// Adds its times to the two counters, so that the caller can total them over many shapes. A
// tolerance of 0 still runs its fit, a negative one skips it. Arcs go first, so the line fit works
// on what the arc fit left.
void FitPaths(Shape* shape, float arcTolerance, float lineTolerance, qint64& arcNs, qint64& lineNs)
{
    if (!shape || shape->GetType() != ShapeType::Path)
        return;
    auto* path = static_cast<PathShape*>(shape);
    QElapsedTimer t;
    t.start();
    if (arcTolerance >= 0.0f)
        path->FitArcs(arcTolerance);
    arcNs += t.nsecsElapsed();
    t.restart();
    if (lineTolerance >= 0.0f)
        path->LineFit(lineTolerance);
    lineNs += t.nsecsElapsed();
}

} // namespace

ShapeSmoother::ShapeSmoother() = default;
ShapeSmoother::~ShapeSmoother() = default;

void ShapeSmoother::SmoothSubpath(PathShape& path, float distance)
{
    const int primCount = path.prims.Size();
    if (primCount == 0 || !(distance > 0.0f))
        return;
    const double m = path.GetLength();
    if (!(m > MinimumLength) || !std::isfinite(m))
        return;
    // The window is at most a third of the length, and a step is an eighth of the window. A length
    // of 30 with a distance of 2 gives n = 120 steps of 0.25; a length of 3 with the same distance
    // cuts the window to 1 and gives n = 24. The second bound widens the window where needed to
    // hold n to about MaximumSamples.
    double d = std::min(double(distance), m / 3.0);
    d = std::max(d, 8.0 * m / MaximumSamples);
    const int n = int(8.0 * m / d + 0.5);
    const float s = float(d / 8.0);
    const Point2 start = path.verts[0].Pos();
    const Point2 end = path.verts[path.prims[primCount - 1].p1].Pos();
    const bool closed = end == start;

    PathWalker walker(&path);
    Point2 ring[8];
    if (!closed) {
        // Eight copies of the start pull the first means towards it, and the very first output is
        // the start itself.
        std::fill(std::begin(ring), std::end(ring), start);
    } else {
        // Fills slots 1 to 7 with the samples n - 8 to n - 2 and leaves the walker at sample n -
        // 1. The main loop puts that one in slot 0, so its first mean already spans the seam and
        // its n steps go once round the outline.
        walker.Advance(float(n - 8) * s);
        for (int k = 1; k < 8; ++k) {
            walker.GetPoint(ring[k]);
            walker.Advance(s);
        }
    }
    auto mean = [&ring]() {
        double x = 0.0, y = 0.0;
        for (const Point2& p : ring) {
            x += p.x;
            y += p.y;
        }
        return Point2(float(x / 8.0), float(y / 8.0));
    };

    QVector<Point2> out;
    out.reserve(n + 8);
    for (int i = 0; i < n; ++i) {
        // Slot i % 8 holds the oldest sample, so each write slides the window on by one step.
        walker.GetPoint(ring[i % 8]);
        const Point2 p = mean();
        const int k = out.size();
        if (i >= 2 && k >= 2 && DistancePointToLine(p, out[k - 2], out[k - 1]) < CollinearDistance)
            out.removeLast();
        out.append(p);
        walker.Advance(s);
    }
    if (!closed) {
        // The window runs out to the path's own end. The walker cannot give
        // it: after the last step it has wrapped round to the start.
        for (int k = 0; k < 8; ++k) {
            // Each turn swaps one more old sample for the end; after the eighth the ring holds
            // nothing else, and the last output is the end point itself.
            ring[(n + k) % 8] = end;
            out.append(mean());
        }
    }
    const int count = out.size();
    if (count <= 2)
        return;
    QVector<PathVertex> verts;
    verts.reserve(count);
    for (const Point2& p : out)
        verts.append(PathVertex::Line(p));
    QVector<PathPrim> prims;
    prims.reserve(count);
    for (int i = 0; i + 1 < count; ++i)
        prims.append(PathPrim{PathPrim::LineType, i, i + 1});
    if (closed)
        prims.append(PathPrim{PathPrim::LineType, count - 1, 0});
    path.verts.Replace(std::move(verts));
    path.prims.Replace(std::move(prims));
    path.startVertex = -1;
    path.SetCacheBits(Shape::ContentChangeBits | Shape::GeometryChangeBits);
}

bool ShapeSmoother::Apply(float smoothDistance, float arcTolerance, float lineTolerance)
{
    results.clear();
    unpushed.clear();
    lastSmoothMicros = 0;
    if (inputs.isEmpty())
        return false;
    const bool smoothing = smoothDistance > 0.0f;
    if (smoothing && smoothDistance != smoothedDistance) {
        QElapsedTimer timer;
        timer.start();
        smoothed.clear();
        smoothedFrom.clear();
        const float tolerance = PathShape::CurveTolerance() * 0.5f;
        for (Shape* input : inputs) {
            const size_t first = smoothed.size();
            ShapeToSubpaths(input, smoothed, tolerance);
            for (size_t k = first; k < smoothed.size(); ++k) {
                SmoothSubpath(*smoothed[k], smoothDistance);
                smoothed[k]->arrayOwner = input ? input->arrayOwner : nullptr;
                smoothedFrom.append(input);
            }
        }
        lastSmoothMicros = timer.nsecsElapsed() / 1000;
    }
    // A run without smoothing stores 0, which no smoothing distance equals, so the next smoothing
    // run starts afresh.
    smoothedDistance = smoothing ? smoothDistance : 0.0f;

    // Each source with the input it came from.
    QVector<std::pair<Shape*, Shape*>> sources;
    if (smoothing) {
        for (size_t k = 0; k < smoothed.size(); ++k)
            sources.append(std::make_pair<Shape*, Shape*>(smoothed[k].get(), smoothedFrom.value(int(k))));
    } else {
        for (Shape* input : inputs)
            sources.append(std::make_pair(input, input));
    }
    qint64 copyNs = 0, bakeNs = 0, arcNs = 0, lineNs = 0;
    std::vector<std::unique_ptr<Shape>> made;
    QVector<Shape*> replaced;
    QSet<Shape*> replacedSet;
    for (const auto& [source, input] : sources) {
        if (!source)
            continue;
        QElapsedTimer t;
        t.start();
        std::vector<std::unique_ptr<Shape>> copies;
        if (source->GetType() == ShapeType::Path) {
            // Works on a clone, so that the kept sub-path or the input stays as it was. The clone
            // takes the source's world matrix as its transform and has it baked into the points,
            // so the tolerances below apply at document scale.
            std::unique_ptr<Shape> copy = source->Clone();
            copyNs += t.nsecsElapsed();
            t.restart();
            auto* path = static_cast<PathShape*>(copy.get());
            path->SetTransform(source->GetWorldMatrix());
            path->BakeTransform(0);
            bakeNs += t.nsecsElapsed();
            copies.push_back(std::move(copy));
        } else {
            // Another kind of shape becomes its flat outlines in place, one
            // path per sub-path as smoothing makes them.
            std::vector<std::unique_ptr<PathShape>> flat;
            ShapeToSubpaths(source, flat, PathShape::CurveTolerance() * 0.5f);
            for (auto& f : flat)
                copies.push_back(std::move(f));
            copyNs += t.nsecsElapsed();
        }
        for (auto& copy : copies) {
            FitPaths(copy.get(), arcTolerance, lineTolerance, arcNs, lineNs);
            copy->arrayOwner = source->arrayOwner;
            results.append(copy.get());
            made.push_back(std::move(copy));
            // An input of three sub-paths gives three results but must be deleted only once; an
            // input that gave no copy does not get here.
            if (input && !replacedSet.contains(input)) {
                replacedSet.insert(input);
                replaced.append(input);
            }
        }
    }
    if (AppState::DebugLogging)
        qDebug().noquote() << "Smooth:" << lastSmoothMicros << "uS  Copy:" << copyNs / 1000
                           << "uS  Bake:" << bakeNs / 1000 << "uS  Arc:" << arcNs / 1000
                           << "uS  Line:" << lineNs / 1000 << "uS";

    AppState* state = AppState::Current();
    UndoList* undo = state ? state->undoList.get() : nullptr;
    if (!undo) {
        // Without an undo list the inputs stay where they are, and the new shapes live here until
        // the next Apply clears them.
        unpushed = std::move(made);
        return true;
    }
    undo->BeginGroup();
    undo->SetGroupName(QStringLiteral("Smooth / Optimize shapes"));
    // One record per owner array, in the order the arrays first appear.
    QVector<ArrayShape*> owners;
    for (const auto& s : made)
        if (!owners.contains(s->arrayOwner))
            owners.append(s->arrayOwner);
    for (ArrayShape* owner : owners) {
        std::vector<std::unique_ptr<Shape>> mine;
        // Shapes taken for an earlier owner are null by now, hence the test on s. A null owner
        // counts as an owner too and gathers the shapes without an array.
        for (auto& s : made)
            if (s && s->arrayOwner == owner)
                mine.push_back(std::move(s));
        undo->Push(std::make_unique<UndoAddNewShapes>(std::move(mine), owner));
    }
    undo->Push(std::make_unique<UndoChangeSelection>(results));
    // An input that gave nothing (a bitmap, an empty shape) stays.
    undo->Push(std::make_unique<UndoDeleteShapes>(replaced, false));
    undo->EndGroup();
    return true;
}
