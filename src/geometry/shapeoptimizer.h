#pragma once

#include <QVector>

#include <memory>

class Shape;
class ShapeSmoother;

// What the Optimize Shapes dialog asks of the path smoother: source paths
// in, and after a run the shapes that replaced them in the design. A run
// undoes nothing itself; the dialog undoes the previous run first.
class ShapeOptimizer
{
public:
    ShapeOptimizer();
    virtual ~ShapeOptimizer();
    ShapeOptimizer(const ShapeOptimizer&) = delete;
    ShapeOptimizer& operator=(const ShapeOptimizer&) = delete;

    void AddSource(Shape* shape) { sources.append(shape); }
    const QVector<Shape*>& Sources() const { return sources; }

    // Distances in millimetres; 0 skips smoothing, and a fit with tolerance
    // 0 still runs. False at once without sources; otherwise the sources
    // are replaced by their optimised copies as one undo group "Smooth /
    // Optimize shapes" and true is returned.
    virtual bool Run(float smoothDistance, float arcTolerance, float lineTolerance);
    // The shapes that replaced the sources in the last run; empty before a
    // run or after one that changed nothing.
    virtual QVector<Shape*> Results() const;

protected:
    QVector<Shape*> sources;  // not owned

private:
    std::unique_ptr<ShapeSmoother> smoother;
};
