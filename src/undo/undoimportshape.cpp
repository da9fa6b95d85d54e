/*
 * Moves a set of new shapes into the document, with their links and array membership, and takes
 * them out again. The list shapes keeps plain pointers in a fixed order, while owned holds the
 * shapes only when they are out; the flag owns makes Redo and Undo take turns. Redo adds shapes
 * before links and Undo removes links before shapes, so both ends of a link are in the document
 * whenever the link is.
 */
#include "undo/undoimportshape.h"

#include <algorithm>

#include "document/arrayshape.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "foundation/laserevent.h"
#include "undo/undocontext.h"

UndoImportShape::UndoImportShape(std::vector<std::unique_ptr<Shape>> newShapes, const QString& recordName,
                                 ArrayShape* toArray)
    : document(UndoContext::CurrentDocument())
    , owned(std::move(newShapes))
    , name(recordName)
    , array(toArray)
{
    // Nulls must go before the loop below, which uses each shape unchecked.
    owned.erase(std::remove(owned.begin(), owned.end(), nullptr), owned.end());
    for (const auto& s : owned) {
        shapes.append(s.get());
        CollectLinks(s.get());
    }
    Redo();
}

UndoImportShape::UndoImportShape(std::unique_ptr<Shape> shape, const QString& recordName, ArrayShape* toArray)
    : UndoImportShape(
          [&shape] {
              // A unique_ptr can't be copied out of an initializer list, so the shape is moved
              // into the vector.
              std::vector<std::unique_ptr<Shape>> one;
              one.push_back(std::move(shape));
              return one;
          }(),
          recordName, toArray)
{
}

UndoImportShape::~UndoImportShape() = default;

void UndoImportShape::CollectLinks(Shape* shape)
{
    // Links are found from the used shape's side, so each pair is recorded once, even for shapes
    // deep inside groups.
    if (shape->usedByOther && shape->usedBy)
        links.append(qMakePair(shape->usedBy, shape));
    if (shape->GetType() == ShapeType::Group)
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            CollectLinks(c);
}

void UndoImportShape::Redo()
{
    if (!document || !owns)
        return;
    for (auto& s : owned)
        document->AddShape(std::move(s), true);
    owned.clear();
    if (array) {
        array->AddSources(shapes);
        array->BindSources();
    }
    for (const auto& link : links)
        document->LinkShapes(link.first, link.second);
    owns = false;
    SendLaserEvent(LaserEventId::DocumentModified);
    SendLaserEvent(LaserEventId::LayerListChanged);
}

void UndoImportShape::Undo()
{
    if (!document || owns)
        return;
    for (const auto& link : links)
        document->RemoveShapeLink(link.second);
    for (Shape* s : shapes) {
        if (array) {
            array->RemoveSource(s, true);
            s->arrayOwner = nullptr;
        }
        owned.push_back(document->RemoveShape(s, true));
    }
    UndoContext::Deselect(shapes);
    owns = true;
    SendLaserEvent(LaserEventId::DocumentModified);
    SendLaserEvent(LaserEventId::LayerListChanged);
}
