/*
 * Halves the given size, passes the corner radius on unchanged and leaves insertion, undo and redo
 * to the base class.
 */
#include "undo/undocreaterect.h"

#include "document/rectshape.h"

UndoCreateRect::UndoCreateRect(const Point2& centre, const Point2& size, int layerIndex, float cornerRadius)
{
    Place(std::make_unique<RectShape>(size.x / 2.0f, size.y / 2.0f, cornerRadius), centre, layerIndex);
}

UndoCreateRect::~UndoCreateRect() = default;

QString UndoCreateRect::GetName() const
{
    return QStringLiteral("Create Rect");
}
