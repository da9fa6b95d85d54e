#include "undo/undochangedraworder.h"

#include "document/document.h"
#include "document/shape.h"
#include "foundation/laserevent.h"
#include "undo/undocontext.h"

UndoChangeDrawOrder::UndoChangeDrawOrder(const QVector<Shape*>& list, bool forwardMove, bool toEndMove)
    : document(UndoContext::CurrentDocument())
    , forward(forwardMove)
    , toEnd(toEndMove)
{
    for (Shape* s : list) {
        if (!s || shapes.contains(s) || !document || !document->ContainsShape(s))
            continue;
        // A shape already at the end it would move to stays out of the record.
        if (forward ? s->Next() != nullptr : s->Prev() != nullptr)
            shapes.append(s);
    }
    previous.fill(nullptr, shapes.size());
    Redo();
}

UndoChangeDrawOrder::~UndoChangeDrawOrder() = default;

QString UndoChangeDrawOrder::GetName() const
{
    return forward ? QStringLiteral("Move selection forward") : QStringLiteral("Move selection back");
}

void UndoChangeDrawOrder::MoveAfter(Shape* shape, Shape* after)
{
    document->InsertShapeAfter(document->RemoveShape(shape, false), false, after);
}

void UndoChangeDrawOrder::Redo()
{
    if (!document)
        return;
    for (int i = 0; i < shapes.size(); ++i) {
        Shape* s = shapes[i];
        previous[i] = s->Prev();
        if (forward && toEnd) {
            if (s != document->GetLastShape()) {
                std::unique_ptr<Shape> taken = document->RemoveShape(s, false);
                document->InsertShapeAfter(std::move(taken), false, document->GetLastShape());
            }
        } else if (forward) {
            if (Shape* successor = s->Next())
                MoveAfter(s, successor);
        } else if (toEnd) {
            MoveAfter(s, nullptr);
        } else if (Shape* predecessor = s->Prev()) {
            MoveAfter(s, predecessor->Prev());
        }
    }
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoChangeDrawOrder::Undo()
{
    if (!document)
        return;
    // Every move was a removal and an insertion; taking them back newest
    // first finds each saved predecessor where it stood before that move.
    for (int i = shapes.size() - 1; i >= 0; --i)
        MoveAfter(shapes[i], previous[i]);
    SendLaserEvent(LaserEventId::ShapesModified);
}
