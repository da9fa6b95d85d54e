/*
 * Rotates the shapes when the record is made, and keeps two parallel lists: the shapes it turned
 * and the transforms they had. Undo pairs these by index and then empties them, so the next redo
 * saves afresh.
 */
#include "undo/undorotateshapes.h"

#include "document/shape.h"
#include "foundation/laserevent.h"

namespace {

bool Skipped(const Shape* s)
{
    return !s || s->locked || (s->GetType() == ShapeType::Text && s->usesOther);
}

} // namespace

UndoRotateShapes::UndoRotateShapes(const QVector<Shape*>& list, float radians, const Point2& about)
    : centre(about)
    , angle(radians)
    , shapes(list)
{
    Redo();
}

UndoRotateShapes::~UndoRotateShapes() = default;

QString UndoRotateShapes::GetName() const
{
    return QStringLiteral("Rotate Selection");
}

void UndoRotateShapes::Redo()
{
    changed.clear();
    savedTransforms.clear();
    for (Shape* s : shapes) {
        // A shape listed twice is turned once; a second pass would double its angle.
        if (Skipped(s) || changed.contains(s))
            continue;
        changed.append(s);
        savedTransforms.append(s->transform);
        Matrix2x3 m = s->transform;
        // The centre goes to the origin for the turn: with centre (10, 0) and half a turn, (12, 0)
        // becomes (2, 0), (-2, 0), then (8, 0).
        m.Translate({-centre.x, -centre.y});
        m.Rotate(angle);
        m.Translate(centre);
        s->SetTransform(m);
    }
    SendLaserEvent(LaserEventId::ShapesModified);
    SendLaserEvent(LaserEventId::ToolRefresh);
}

void UndoRotateShapes::Undo()
{
    for (int i = 0; i < changed.size(); ++i)
        changed[i]->SetTransform(savedTransforms[i]);
    changed.clear();
    savedTransforms.clear();
    SendLaserEvent(LaserEventId::ShapesModified);
    SendLaserEvent(LaserEventId::ToolRefresh);
}
