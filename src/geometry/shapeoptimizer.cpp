/*
 * Hands the collected sources to an owned ShapeSmoother at each run and reads the outcome back
 * from that same object afterwards.
 */
#include "geometry/shapeoptimizer.h"

#include "geometry/shapesmoother.h"

ShapeOptimizer::ShapeOptimizer() : smoother(std::make_unique<ShapeSmoother>()) {}

ShapeOptimizer::~ShapeOptimizer() = default;

bool ShapeOptimizer::Run(float smoothDistance, float arcTolerance, float lineTolerance)
{
    smoother->inputs = sources;
    return smoother->Apply(smoothDistance, arcTolerance, lineTolerance);
}

QVector<Shape*> ShapeOptimizer::Results() const { return smoother->results; }
