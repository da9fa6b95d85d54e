#pragma once

#include <QVector>
#include <memory>
#include <vector>

class PathShape;
class Shape;

// Smooths paths with a moving average of eight samples along their length
// (Smooth / Optimize shapes), then optionally replaces runs of segments by
// arcs and by fitted curves. The smoothed sub-paths are kept between runs,
// so that a dialog moving only the arc or curve slider does not smooth
// again; a new smoothing distance smooths anew.
class ShapeSmoother {
public:
    ShapeSmoother();
    ~ShapeSmoother();
    ShapeSmoother(const ShapeSmoother&) = delete;
    ShapeSmoother& operator=(const ShapeSmoother&) = delete;

    // Distances in millimetres. A negative arc or line tolerance skips that
    // fitting; a smoothing distance of 0 (or below) skips smoothing. False
    // only without inputs; otherwise the results replace the inputs as one
    // undo step "Smooth / Optimize shapes". An input that gives no path (a
    // bitmap, an empty shape) stays in the document.
    bool Apply(float smoothDistance, float arcTolerance, float lineTolerance);

    // Smooths one flat sub-path in place with the window `distance`. An
    // open path runs its window out to its own end point.
    static void SmoothSubpath(PathShape& path, float distance);

    QVector<Shape*> inputs;  // not owned
    std::vector<std::unique_ptr<PathShape>> smoothed;
    QVector<Shape*> smoothedFrom;  // the input of each smoothed sub-path
    // The output of the last run; owned by the undo records once pushed.
    QVector<Shape*> results;
    float smoothedDistance = 0.0f;
    // Microseconds of the last run's smoothing step (0 when it reused the
    // kept sub-paths), as the debug line reports it.
    qint64 lastSmoothMicros = 0;

private:
    // Results kept here when there is no history to hand them to.
    std::vector<std::unique_ptr<Shape>> unpushed;
};
