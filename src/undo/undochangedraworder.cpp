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
    chosen.reserve(list.size());
    for (Shape* s : list)
        if (s && document && document->ContainsShape(s))
            chosen.insert(s);
    Redo();
}

UndoChangeDrawOrder::~UndoChangeDrawOrder() = default;

QString UndoChangeDrawOrder::GetName() const
{
    return forward ? QStringLiteral("Move selection forward") : QStringLiteral("Move selection back");
}

void UndoChangeDrawOrder::MoveAfter(Shape* shape, Shape* after)
{
    moves.append(Move{shape, shape->Prev()});
    document->InsertShapeAfter(document->RemoveShape(shape, false), false, after);
}

QVector<Shape*> UndoChangeDrawOrder::ChosenInOrder() const
{
    QVector<Shape*> out;
    out.reserve(chosen.size());
    for (Shape* s = document->GetFirstShape(); s && out.size() < chosen.size(); s = s->Next())
        if (chosen.contains(s))
            out.append(s);
    return out;
}

void UndoChangeDrawOrder::StepForward()
{
    // From the front: a shape that moved past its unchosen successor leaves
    // that successor behind the chosen shapes before it, which follow.
    for (Shape* s = document->GetLastShape(); s;) {
        Shape* before = s->Prev();
        if (chosen.contains(s)) {
            Shape* next = s->Next();
            if (next && !chosen.contains(next))
                MoveAfter(s, next);
        }
        s = before;
    }
}

void UndoChangeDrawOrder::StepBack()
{
    for (Shape* s = document->GetFirstShape(); s;) {
        Shape* after = s->Next();
        if (chosen.contains(s)) {
            Shape* previous = s->Prev();
            if (previous && !chosen.contains(previous))
                MoveAfter(s, previous->Prev());
        }
        s = after;
    }
}

void UndoChangeDrawOrder::ToFront()
{
    const QVector<Shape*> inOrder = ChosenInOrder();
    // The chosen shapes already at the front stay; the others go just
    // behind them, after the frontmost unchosen shape.
    Shape* anchor = document->GetLastShape();
    int staying = 0;
    while (anchor && chosen.contains(anchor)) {
        anchor = anchor->Prev();
        ++staying;
    }
    Shape* after = anchor;
    for (int i = 0; i < inOrder.size() - staying; ++i) {
        MoveAfter(inOrder[i], after);
        after = inOrder[i];
    }
}

void UndoChangeDrawOrder::ToBack()
{
    const QVector<Shape*> inOrder = ChosenInOrder();
    // The chosen shapes already at the back stay; the others follow them.
    Shape* after = nullptr;
    int staying = 0;
    for (Shape* s = document->GetFirstShape(); s && chosen.contains(s); s = s->Next()) {
        after = s;
        ++staying;
    }
    for (int i = staying; i < inOrder.size(); ++i) {
        MoveAfter(inOrder[i], after);
        after = inOrder[i];
    }
}

void UndoChangeDrawOrder::Redo()
{
    moves.clear();
    if (!document || chosen.isEmpty())
        return;
    if (forward && toEnd)
        ToFront();
    else if (forward)
        StepForward();
    else if (toEnd)
        ToBack();
    else
        StepBack();
    if (!moves.isEmpty())
        SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoChangeDrawOrder::Undo()
{
    if (!document || moves.isEmpty())
        return;
    // Every move was a removal and an insertion; taking them back newest
    // first finds each saved predecessor where it stood before that move.
    for (int i = moves.size() - 1; i >= 0; --i)
        document->InsertShapeAfter(document->RemoveShape(moves[i].shape, false), false, moves[i].previous);
    SendLaserEvent(LaserEventId::ShapesModified);
}
