/*
 * Halves the given size into the ellipse's two radii and leaves insertion, undo and redo to the
 * base class.
 */
#include "undo/undocreateellipse.h"

#include "document/ellipseshape.h"

UndoCreateEllipse::UndoCreateEllipse(const Point2& centre, const Point2& size, int layerIndex)
{
    Place(std::make_unique<EllipseShape>(size.x / 2.0f, size.y / 2.0f), centre, layerIndex);
}

UndoCreateEllipse::~UndoCreateEllipse() = default;

QString UndoCreateEllipse::GetName() const
{
    return QStringLiteral("Create Ellipse");
}
