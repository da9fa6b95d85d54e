#include "geometry/shapewarper.h"

#include <QCoreApplication>

#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "document/shapetopath.h"

namespace {

// Fine enough that a flattened curve keeps its look after the warp.
constexpr float kWarpTolerance = 0.01f;

bool HoldsBitmap(Shape* shape)
{
    if (!shape)
        return false;
    if (shape->GetType() == ShapeType::Bitmap)
        return true;
    if (shape->GetType() == ShapeType::Group)
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            if (HoldsBitmap(c))
                return true;
    return false;
}

void MapTree(const ShapeWarper& warper, Shape* shape)
{
    if (!shape)
        return;
    // The copies are shapes of the design, not output made from a source.
    shape->sourceGroup = nullptr;
    if (shape->GetType() == ShapeType::Group) {
        static_cast<GroupShape*>(shape)->derivedCutPath = false;
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            MapTree(warper, c);
        shape->MarkGeometryDirty();
        return;
    }
    if (shape->GetType() != ShapeType::Path)
        return;
    auto* path = static_cast<PathShape*>(shape);
    for (int k = 0; k < path->verts.Size(); ++k) {
        PathVertex& v = path->verts.Edit(k);
        v.SetPos(warper.Map(v.Pos()));
        v.SetC0(warper.Map(v.C0()));
        v.SetC1(warper.Map(v.C1()));
    }
    path->MarkGeometryDirty();
}

Point2 Lerp(const Point2& a, const Point2& b, float t)
{
    return Point2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
}

} // namespace

void ShapeWarper::ResetCorners()
{
    corners[0] = Point2(bounds.x, bounds.y);
    corners[1] = Point2(bounds.x, bounds.y + bounds.h);
    corners[2] = Point2(bounds.x + bounds.w, bounds.y);
    corners[3] = Point2(bounds.x + bounds.w, bounds.y + bounds.h);
}

Point2 ShapeWarper::Map(const Point2& p) const
{
    const float u = bounds.w != 0.0f ? (p.x - bounds.x) / bounds.w : 0.0f;
    const float v = bounds.h != 0.0f ? (p.y - bounds.y) / bounds.h : 0.0f;
    return Lerp(Lerp(corners[0], corners[1], v), Lerp(corners[2], corners[3], v), u);
}

bool ShapeWarper::WarpShapes(QString* refusal)
{
    output.clear();
    for (Shape* s : sources) {
        if (HoldsBitmap(s)) {
            if (refusal)
                *refusal = QCoreApplication::translate("ShapeWarper", "Images cannot be warped yet. Please leave "
                                                                      "images out of the selection.");
            return false;
        }
    }
    for (Shape* s : sources) {
        std::unique_ptr<Shape> copy = ShapeToPath(s, kWarpTolerance);
        if (!copy)
            continue;
        MapTree(*this, copy.get());
        output.push_back(std::move(copy));
    }
    return true;
}
