/*
 * Rebuilds a shape tree as a tree of flattened paths by recursion. Groups and virtual arrays
 * become new groups filled with the converted members in their order, while the other types
 * flatten themselves through ToFlatPath. The matrix goes down unchanged through each level, so a
 * container adds no transform of its own here.
 */
#include "document/shapetopath.h"

#include "document/arrayshape.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"

namespace {

std::unique_ptr<GroupShape> NewDerivedGroup(const Shape& source)
{
    auto group = std::make_unique<GroupShape>();
    group->sourceGroup = source.parent;
    group->derivedCutPath = true;
    ++AppState::DerivedCutPathGroupCount;
    return group;
}

// Skips a null result, so a member that gave no path leaves no empty entry in the group. The
// geometry is marked dirty after each child because the group now covers more than before.
void Append(GroupShape& group, std::unique_ptr<Shape> child)
{
    if (!child)
        return;
    group.AddChild(std::move(child), false);
    group.MarkGeometryDirty();
}

} // namespace

std::unique_ptr<Shape> ShapeToPath(Shape* shape, float tolerance, const Matrix2x3& matrix)
{
    if (!shape)
        return nullptr;
    switch (shape->GetType()) {
    case ShapeType::Group: {
        std::unique_ptr<GroupShape> group = NewDerivedGroup(*shape);
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            Append(*group, ShapeToPath(c, tolerance, matrix));
        return group;
    }
    case ShapeType::Array: {
        auto* array = static_cast<ArrayShape*>(shape);
        std::unique_ptr<GroupShape> group = NewDerivedGroup(*shape);
        // The copies stay with the grid while they are converted; clearing
        // them also drops the document links their cloning made.
        array->Refresh(true);
        array->grid.GenerateCopies(array->selectedSourcesOnly);
        // The grid keeps ownership of the copies and only lends them here, so the conversion has
        // to finish before ClearCopies runs.
        for (const std::unique_ptr<Shape>& copy : array->grid.copies)
            Append(*group, ShapeToPath(copy.get(), tolerance, matrix));
        array->grid.ClearCopies();
        return group;
    }
    default:
        return shape->ToFlatPath(tolerance, matrix);
    }
}

std::unique_ptr<Shape> ShapeToPath(Shape* shape, float tolerance)
{
    return ShapeToPath(shape, tolerance, Matrix2x3::Identity);
}
