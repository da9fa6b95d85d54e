/*
 * Moves the shapes when the record is made, saving each placement just before its move. Undo also
 * saves the placement it is about to replace, so a redo after it restores that state exactly
 * instead of adding the offset again.
 */
#include "undo/undosetshapepositions.h"

#include <QDebug>

#include "document/shape.h"
#include "foundation/laserevent.h"

UndoSetShapePositions::UndoSetShapePositions(const QVector<Shape*>& shapes, const QVector<Point2>& offsets)
{
    const int count = qMin(shapes.size(), offsets.size());
    if (shapes.size() != offsets.size())
        qWarning().noquote() << QStringLiteral("UndoSetShapePositions: %1 shapes but %2 offsets; moving %3")
                                    .arg(shapes.size())
                                    .arg(offsets.size())
                                    .arg(count);
    for (int i = 0; i < count; ++i)
        if (shapes[i])
            entries.append({shapes[i], offsets[i], {}, {}});
    // Saving and moving share one pass, so a shape listed twice has its first move included in its
    // second saved placement.
    for (Entry& e : entries) {
        e.before = UndoShapePlacement::Save(e.shape);
        e.shape->Translate(e.offset);
    }
    SendLaserEvent(LaserEventId::ToolRefresh);
    SendLaserEvent(LaserEventId::ShapesModified);
}

UndoSetShapePositions::~UndoSetShapePositions() = default;

QString UndoSetShapePositions::GetName() const
{
    return QStringLiteral("Set selection positions");
}

void UndoSetShapePositions::Redo()
{
    for (Entry& e : entries) {
        if (haveAfter)
            e.after.Restore(e.shape);
        else
            e.shape->Translate(e.offset);
    }
    SendLaserEvent(LaserEventId::ToolRefresh);
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoSetShapePositions::Undo()
{
    // Latest first, so that a shape listed twice ends as it was before both.
    for (int i = entries.size() - 1; i >= 0; --i) {
        // For a shape at 0 listed with offsets 1 and 2, undo saves 3 and then 1 on its way back to
        // 0; redo, running forwards, restores 1 and then 3.
        entries[i].after = UndoShapePlacement::Save(entries[i].shape);
        entries[i].before.Restore(entries[i].shape);
    }
    haveAfter = true;
    SendLaserEvent(LaserEventId::ToolRefresh);
    SendLaserEvent(LaserEventId::ShapesModified);
}
