/*
 * Halves the given size, passes the side count on unchanged and leaves insertion, undo and redo to
 * the base class.
 */
#include "undo/undocreatepolygon.h"

#include "document/polygonshape.h"

UndoCreatePolygon::UndoCreatePolygon(const Point2& centre, const Point2& size, int layerIndex, int sides)
{
    Place(std::make_unique<PolygonShape>(size.x / 2.0f, size.y / 2.0f, sides), centre, layerIndex);
}

UndoCreatePolygon::~UndoCreatePolygon() = default;

QString UndoCreatePolygon::GetName() const
{
    return QStringLiteral("Create Polygon");
}
