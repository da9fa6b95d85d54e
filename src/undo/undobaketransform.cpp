/*
 * Applies a path's transform to its vertices and keeps what is needed to reverse that. The
 * constructor bakes directly, and the baked flag limits Undo and Redo to paths that really
 * changed.
 */
#include "undo/undobaketransform.h"

#include <QCoreApplication>

#include "foundation/laserevent.h"

UndoBakeTransform::UndoBakeTransform(PathShape* bakedPath)
    : path(bakedPath)
{
    if (!path)
        return;
    savedTransform = path->transform;
    if (savedTransform.IsIdentity())
        return;
    baked = true;
    // Copied before baking: restoring the stored vertices is exact, where applying an inverse
    // matrix would round.
    savedVertices = path->verts;
    path->BakeTransform(0);
    SendLaserEvent(LaserEventId::ShapesModified);
}

UndoBakeTransform::~UndoBakeTransform() = default;

QString UndoBakeTransform::GetName() const
{
    return QCoreApplication::translate("UndoBakeTransform", "Bake transform", "undo name for 'Bake vertex transforms'");
}

void UndoBakeTransform::Redo()
{
    if (baked)
        path->BakeTransform(0);
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoBakeTransform::Undo()
{
    if (baked) {
        path->verts = savedVertices;
        path->SetTransform(savedTransform);
    }
    SendLaserEvent(LaserEventId::ShapesModified);
}
