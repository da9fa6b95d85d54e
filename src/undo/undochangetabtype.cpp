/*
 * Switches a list of shapes to automatic or manual tabs, with one old type taken from the first
 * shape. The constructor saves what Undo needs and then calls Redo; both directions do nothing
 * when old and new type agree.
 */
#include "undo/undochangetabtype.h"

#include "document/shape.h"
#include "foundation/laserevent.h"

namespace {

bool ActiveListManual(const Shape* s)
{
    return s->tabPreview ? bool(s->previewManualTabs) : bool(s->manualTabs);
}

} // namespace

UndoChangeTabType::UndoChangeTabType(const QVector<Shape*>& list, int type)
    : newType(type ? 1 : 0)
{
    for (Shape* s : list)
        if (s)
            shapes.append(s);
    // Without shapes the old type stays equal to the new one, so Redo and Undo return early and
    // send no event.
    oldType = newType;
    if (!shapes.isEmpty())
        oldType = ActiveListManual(shapes.first()) ? 0 : 1;
    // Tab lists are needed only when Undo goes back to manual.
    if (oldType == 0)
        for (Shape* s : qAsConst(shapes))
            savedTabs.insert(s, s->tabs);
    Redo();
}

UndoChangeTabType::~UndoChangeTabType() = default;

QString UndoChangeTabType::GetName() const
{
    return QStringLiteral("Change tab type");
}

void UndoChangeTabType::Redo()
{
    if (oldType == newType)
        return;
    for (Shape* s : qAsConst(shapes)) {
        s->SetTabType(newType == 1);
        s->MarkChanged();
    }
    SendLaserEvent(LaserEventId::DocumentTouched);
}

void UndoChangeTabType::Undo()
{
    if (oldType == newType)
        return;
    for (Shape* s : qAsConst(shapes)) {
        s->SetTabType(oldType == 1);
        if (oldType == 0) {
            auto it = savedTabs.constFind(s);
            if (it != savedTabs.constEnd())
                s->SetTabs(it.value(), true);
        }
        s->MarkChanged();
    }
    SendLaserEvent(LaserEventId::DocumentTouched);
}
