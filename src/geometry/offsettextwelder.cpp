#include "geometry/offsettextwelder.h"

#include "document/pathshape.h"
#include "geometry/offsetengine.h"

std::unique_ptr<Shape> OffsetTextWelder::Weld(PathShape& outline)
{
    OffsetEngine engine;
    engine.distance = 0.0f;
    engine.cornerStyle = 2;
    engine.unionByCluster = true;
    engine.inputs.append(&outline);
    engine.Compute(false, 1);
    return std::move(engine.result);
}
