/*
 * Moves shapes between this record and the document, and in and out of their arrays on the way.
 * The raw pointers in shapes stay for the life of the record, while owned is filled only when the
 * document does not hold the shapes. The owns flag tells which side has them, so a repeated Undo
 * or Redo does nothing.
 */
#include "undo/undoaddnewshapes.h"

#include <QCoreApplication>
#include <algorithm>

#include "document/arrayshape.h"
#include "document/document.h"
#include "foundation/laserevent.h"
#include "undo/undocontext.h"

UndoAddNewShapes::UndoAddNewShapes(std::vector<std::unique_ptr<Shape>> newShapes, ArrayShape* toArray)
    : document(UndoContext::CurrentDocument())
    , owned(std::move(newShapes))
    , array(toArray)
{
    // Nulls go first, so that shapes[i] and owned[i] name the same shape, which Redo depends on.
    owned.erase(std::remove(owned.begin(), owned.end(), nullptr), owned.end());
    for (const auto& s : owned)
        shapes.append(s.get());
    Redo();
}

// An initializer list would have to copy the unique_ptr, so the vector of one is filled by hand.
UndoAddNewShapes::UndoAddNewShapes(std::unique_ptr<Shape> shape, ArrayShape* toArray)
    : UndoAddNewShapes(
          [&shape] {
              std::vector<std::unique_ptr<Shape>> one;
              one.push_back(std::move(shape));
              return one;
          }(),
          toArray)
{
}

UndoAddNewShapes::~UndoAddNewShapes() = default;

QString UndoAddNewShapes::GetName() const
{
    return QCoreApplication::translate("UndoAddNewShapes", "Add new shapes", "undo name for 'Add new shapes'");
}

void UndoAddNewShapes::Redo()
{
    if (!document || !owns)
        return;
    // Each owner array is noted once and bound after all its shapes are back, not once per shape.
    QVector<ArrayShape*> owners;
    for (size_t i = 0; i < owned.size(); ++i) {
        Shape* s = shapes[int(i)];
        if (!array && s->arrayOwner) {
            if (!owners.contains(s->arrayOwner))
                owners.append(s->arrayOwner);
            s->arrayOwner->AddSource(s, true, false);
        }
        document->AddShape(std::move(owned[i]), true);
    }
    owned.clear();
    if (array) {
        array->AddSources(shapes);
        array->BindSources();
    } else {
        for (ArrayShape* owner : owners)
            owner->BindSources();
    }
    owns = false;
    SendLaserEvent(LaserEventId::DocumentModified);
    SendLaserEvent(LaserEventId::LayerListChanged);
}

void UndoAddNewShapes::Undo()
{
    if (!document || owns)
        return;
    for (Shape* s : shapes) {
        if (array) {
            array->RemoveSource(s, true);
            s->arrayOwner = nullptr;
        } else if (s->arrayOwner) {
            // The owner pointer stays, so that Redo finds the array again.
            s->arrayOwner->RemoveSource(s, true);
        }
        // Taking the shapes back in list order keeps owned aligned with shapes for the next Redo.
        owned.push_back(document->RemoveShape(s, true));
    }
    UndoContext::Deselect(shapes);
    owns = true;
    SendLaserEvent(LaserEventId::DocumentModified);
    SendLaserEvent(LaserEventId::LayerListChanged);
}
