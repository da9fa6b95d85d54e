/*
 * Expands one top-level item into the shapes it stands for and puts each through the same two
 * tests, framing first and bounds second. The results add to the caller's containers, so several
 * calls can share them.
 */
#include "machine/framingshapes.h"

#include "document/arrayshape.h"
#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/shape.h"

namespace {

bool Frames(const Shape* s)
{
    if (s->IsLayerOutput())
        return true;
    return s->layer && s->layer->IsTool() && s->layer->frame;
}

// Leaves that do not frame are skipped before the bounds test and so cannot raise someOutside. The
// flag is set but not cleared here.
void Consider(Shape* item, bool fromArray, const Rect2& area, QList<Shape*>& inside, QSet<Shape*>& generated,
              bool& someOutside)
{
    QList<Shape*> leaves;
    if (item->GetType() == ShapeType::Group) {
        for (Shape* leaf : static_cast<GroupShape*>(item)->GetLeafShapes())
            leaves.append(leaf);
    } else {
        leaves.append(item);
    }
    for (Shape* s : leaves) {
        if (!Frames(s))
            continue;
        if (area.ContainsRect(s->GetBounds())) {
            inside.append(s);
            if (fromArray)
                generated.insert(s);
        } else {
            someOutside = true;
        }
    }
}

} // namespace

void CollectFramingShapes(Shape* topLevel, const Rect2& area, QList<Shape*>& inside, QSet<Shape*>& generated,
                          std::vector<std::unique_ptr<Shape>>& deleteLater, bool& someOutside)
{
    if (topLevel->GetType() != ShapeType::Array) {
        Consider(topLevel, false, area, inside, generated, someOutside);
        return;
    }
    std::vector<std::unique_ptr<Shape>> copies = static_cast<ArrayShape*>(topLevel)->TakeGeneratedShapes();
    for (std::unique_ptr<Shape>& copy : copies) {
        Consider(copy.get(), true, area, inside, generated, someOutside);
        // Moving the unique_ptr leaves the shape at its address, so the raw pointers just stored
        // in inside and generated stay valid while deleteLater lives.
        deleteLater.push_back(std::move(copy));
    }
}
