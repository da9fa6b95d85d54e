/*
 * Moves shapes from the document into one new group and back. Construction works out which shapes
 * to move and which array the group joins, then Redo moves them; later undos and redos reuse that
 * list. The pointer ownedGroup tells which side the group is on: Redo runs only while it is set,
 * and Undo only while it is empty.
 */
#include "undo/undogroupshapes.h"

#include "document/arrayshape.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/textshape.h"
#include "foundation/laserevent.h"
#include "undo/undocontext.h"

UndoGroupShapes::UndoGroupShapes(const QVector<Shape*>& shapes)
    : document(UndoContext::CurrentDocument())
    , ownedGroup(std::make_unique<GroupShape>())
{
    group = ownedGroup.get();

    QVector<Shape*> gathered;
    auto gather = [&gathered](Shape* s) {
        if (s && !gathered.contains(s))
            gathered.append(s);
    };
    // Linked partners are gathered ahead of the given shapes; gather skips duplicates, so a
    // partner that was also given is listed once.
    for (Shape* s : shapes) {
        if (!s)
            continue;
        if (s->GetType() == ShapeType::Text && s->usesOther)
            gather(static_cast<TextShape*>(s)->followPath);
        else if (s->usedByOther)
            gather(s->usedBy);
    }
    for (Shape* s : shapes)
        gather(s);

    // Shapes in no array don't count: with two shapes from one array and a loose one, the group
    // joins that array; with sources from two arrays it joins neither.
    QVector<ArrayShape*> arrays;
    for (Shape* s : shapes)
        if (s && s->arrayOwner && !arrays.contains(s->arrayOwner))
            arrays.append(s->arrayOwner);

    // Only top-level shapes of the document can be moved into the group.
    for (Shape* s : gathered)
        if (!s->locked && document && document->ContainsShape(s))
            entries.append({nullptr, s, s->transform, s->arrayOwner});

    if (arrays.size() == 1)
        commonArray = arrays.first();
    Redo();
}

UndoGroupShapes::~UndoGroupShapes() = default;

QString UndoGroupShapes::GetName() const
{
    return QStringLiteral("Group shapes");
}

void UndoGroupShapes::Redo()
{
    if (!document || !ownedGroup)
        return;
    for (Entry& e : entries) {
        // Read just before removal, when earlier entries are already gone. In D, A, B, grouping A
        // then B saves D for both; undo works backwards, putting B after D and then A after D,
        // which gives D, A, B again.
        e.previous = e.shape->Prev();
        group->AddChild(document->RemoveShape(e.shape, false), false);
        if (e.array) {
            e.array->RemoveSource(e.shape, true);
            e.shape->arrayOwner = nullptr;
        }
    }
    if (commonArray) {
        commonArray->AddSource(group, true, false);
        group->arrayOwner = commonArray;
        commonArray->MarkGeometryDirty();
        commonArray->Refresh(true);
    }
    group->MarkGeometryDirty();
    document->AddShape(std::move(ownedGroup), false);
    UndoContext::SetSelection({group});
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoGroupShapes::Undo()
{
    if (!document || ownedGroup)
        return;
    if (commonArray) {
        group->arrayOwner = nullptr;
        commonArray->RemoveSource(group, true);
    }
    std::unique_ptr<Shape> taken = document->RemoveShape(group, false);
    ownedGroup.reset(static_cast<GroupShape*>(taken.release()));

    QVector<Shape*> selection;
    for (int i = entries.size() - 1; i >= 0; --i) {
        Entry& e = entries[i];
        std::unique_ptr<Shape> shape = group->RemoveChild(e.shape, false);
        // The transform saved at construction goes back, whatever happened to the shape inside the
        // group.
        e.shape->SetTransform(e.transform);
        e.shape->arrayOwner = e.array;
        if (e.array) {
            e.array->AddSource(e.shape, true, false);
            e.array->MarkGeometryDirty();
        }
        document->InsertShapeAfter(std::move(shape), false, e.previous);
        e.previous = nullptr;
        selection.append(e.shape);
    }
    UndoContext::SetSelection(selection);
    SendLaserEvent(LaserEventId::ShapesModified);
}
