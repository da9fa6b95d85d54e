#include "document/modelshape.h"

ModelShape::ModelShape() = default;

std::unique_ptr<Shape> ModelShape::Clone() const
{
    auto copy = std::make_unique<ModelShape>();
    copy->vertices = vertices;
    copy->halfWidth = halfWidth;
    copy->halfHeight = halfHeight;
    copy->CopyBaseFrom(*this);
    return copy;
}

void ModelShape::UpdateBounds()
{
    UpdateCornerBounds(halfWidth, halfHeight);
}

void ModelShape::NotifyParents()
{
    projectionsStale = true;
    Shape::NotifyParents();
}
