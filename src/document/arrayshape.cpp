#include "document/arrayshape.h"

ArrayShape::ArrayShape() = default;

bool ArrayShape::IsClosed()
{
    for (Shape* s : sources)
        if (!s->IsClosed())
            return false;
    return true;
}

std::unique_ptr<Shape> ArrayShape::Clone() const
{
    auto copy = std::make_unique<ArrayShape>();
    copy->CopyBaseFrom(*this);
    copy->mirrorX = mirrorX;
    copy->mirrorY = mirrorY;
    copy->sources = sources;
    copy->refreshNeeded = true;
    return copy;
}

bool ArrayShape::IsLayerOutput() const
{
    for (Shape* s : sources)
        if (s->IsLayerOutput())
            return true;
    return false;
}

void ArrayShape::NotifyParents()
{
    refreshNeeded = true;
    Shape::NotifyParents();
}

void ArrayShape::UpdateBounds()
{
    bounds = Rect2();
    pathBounds = Rect2();
}
