#include "document/shapetosubpaths.h"

#include "document/pathshape.h"

// Runs the shape's own flattening with an identity matrix, so no extra transform is added.
void ShapeToSubpaths(Shape* shape, std::vector<std::unique_ptr<PathShape>>& out, float tolerance,
                     bool mayShareLists)
{
    if (shape)
        shape->AppendFlatSubpaths(out, tolerance, Matrix2x3::Identity, mayShareLists);
}
