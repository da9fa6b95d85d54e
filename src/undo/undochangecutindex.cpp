/*
 * Puts shapes on the layer with a given index and makes that index current. The constructor
 * carries out the change at once through Redo; Redo and Undo both run Apply, which walks down to
 * the leaves of each shape it accepts. Going forward the walk notes every leaf's former index, and
 * going back it reads them by position, so both passes must meet the leaves in the same order.
 */
#include "undo/undochangecutindex.h"

#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/layerentry.h"
#include "document/layerlists.h"
#include "document/layerrefcounts.h"
#include "document/pathshape.h"
#include "foundation/laserevent.h"
#include "document/currentcutindex.h"

UndoChangeCutIndex::UndoChangeCutIndex(int previous, int index, const QVector<Shape*>& list, bool keep)
    : previousIndex(previous), newIndex(index), keepBitmaps(keep)
{
    for (Shape* s : list)
        if (s)
            shapes.append(s);
    Redo();
}

UndoChangeCutIndex::~UndoChangeCutIndex() = default;

QString UndoChangeCutIndex::GetName() const
{
    return QStringLiteral("Select new cut index");
}

void UndoChangeCutIndex::Redo()
{
    Apply(true);
}

void UndoChangeCutIndex::Undo()
{
    Apply(false);
}

void UndoChangeCutIndex::Apply(bool forward)
{
    SetCurrentCutIndex(forward ? newIndex : previousIndex);
    toolChange = false;
    int counter = 0;
    for (Shape* s : qAsConst(shapes)) {
        if (s->locked || s->GetType() == ShapeType::Array)
            continue;
        // The counts come off before the walk replaces the layer pointers and go back on after it,
        // so each adjustment sees the layers held at that moment.
        AdjustLayerRefCounts(s, -1);
        Walk(s, forward, counter);
        AdjustLayerRefCounts(s, 1);
    }
    SendLaserEvent(LaserEventId::CurrentLayerChanged);
    if (toolChange)
        SendLaserEvent(LaserEventId::SelectionChanged);
    // With no shapes only the current index changes, so the document is not reported as modified.
    if (!shapes.isEmpty()) {
        SendLaserEvent(LaserEventId::DocumentModified);
        SendLaserEvent(LaserEventId::LayerListChanged);
    }
}

void UndoChangeCutIndex::Walk(Shape* shape, bool forward, int& counter)
{
    const bool wasTool = shape->layer && shape->layer->IsTool();
    shape->MarkChanged();
    if (shape->GetType() == ShapeType::Group) {
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            Walk(c, forward, counter);
    } else {
        if (oldIndices.size() <= counter)
            oldIndices.resize(counter + 1);
        int target = 0;
        if (forward) {
            const LayerEntry* entry = shape->GetLayerEntry();
            oldIndices[counter] = entry ? entry->index : 0;
            target = newIndex;
        } else {
            target = oldIndices[counter];
        }
        const bool bitmap = shape->GetType() == ShapeType::Bitmap;
        if (!(keepBitmaps && bitmap)) {
            CutSetting* setting = GetCutSetting(target, bitmap);
            shape->layer = setting;
            if (PathShape* outline = shape->GetPath())
                outline->layer = setting;
        }
        // A bitmap that keeps its layer still uses up a slot: path, bitmap, path take slots 0, 1
        // and 2 in both directions.
        ++counter;
    }
    const bool isTool = shape->layer && shape->layer->IsTool();
    if (isTool != wasTool)
        toolChange = true;
    shape->MarkChanged();
}
