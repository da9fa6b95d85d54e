/*
 * Records old and new transforms for a list of shapes and sets the new ones when made. Undo and
 * redo both go through Apply, which pairs the member list of shapes with the given transforms by
 * index, so the two must match in length and order.
 */
#include "undo/undosetshapetransforms.h"

#include <QDebug>

#include "document/groupshape.h"
#include "foundation/laserevent.h"

UndoSetShapeTransforms::UndoSetShapeTransforms(const QVector<Shape*>& list, const QVector<Matrix2x3>& transforms,
                                               const QString& recordName)
    : name(recordName.isEmpty() ? QStringLiteral("Set shape positions") : recordName)
{
    const int count = qMin(list.size(), transforms.size());
    if (list.size() != transforms.size())
        qWarning().noquote() << QStringLiteral("UndoSetShapeTransforms: %1 shapes but %2 transforms; setting %3")
                                    .arg(list.size())
                                    .arg(transforms.size())
                                    .arg(count);
    for (int i = 0; i < count; ++i) {
        if (!list[i])
            continue;
        shapes.append(list[i]);
        newTransforms.append(transforms[i]);
        // Read before Apply changes anything, so a shape listed twice has its original transform
        // in both entries.
        oldTransforms.append(list[i]->transform);
    }
    Apply(newTransforms);
}

UndoSetShapeTransforms::~UndoSetShapeTransforms() = default;

void UndoSetShapeTransforms::Apply(const QVector<Matrix2x3>& transforms)
{
    QVector<Shape*> tops;
    for (int i = 0; i < shapes.size(); ++i) {
        Shape* s = shapes[i];
        s->SetTransform(transforms[i]);
        // Climbs to the outermost parent, which is collected once however many of its descendants
        // moved, and marked only after all transforms are set.
        Shape* top = s;
        while (top->parent)
            top = top->parent;
        if (!tops.contains(top))
            tops.append(top);
    }
    for (Shape* top : tops)
        top->MarkGeometryDirty();
    SendLaserEvent(LaserEventId::ToolRefresh);
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoSetShapeTransforms::Redo()
{
    Apply(newTransforms);
}

void UndoSetShapeTransforms::Undo()
{
    // The other way round, so that a shape listed twice gets its first
    // saved transform back.
    QVector<Shape*> reversedShapes(shapes.rbegin(), shapes.rend());
    QVector<Matrix2x3> reversedOld(oldTransforms.rbegin(), oldTransforms.rend());
    // Apply reads the member list, so it is reversed for this call to match `reversedOld`, then
    // swapped back to keep its pairing with `newTransforms`.
    std::swap(shapes, reversedShapes);
    Apply(reversedOld);
    std::swap(shapes, reversedShapes);
}
