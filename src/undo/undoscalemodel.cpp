/*
 * Scales a model when the record is made. Undo sets the saved matrix back instead of dividing by
 * the factors, so a factor of 0 can be undone too.
 */
#include "undo/undoscalemodel.h"

#include "document/modelshape.h"
#include "foundation/laserevent.h"

UndoScaleModel::UndoScaleModel(ModelShape* shape, float x, float y, float z)
    : values(x, y, z)
    , model(shape)
{
    Redo();
}

UndoScaleModel::~UndoScaleModel() = default;

QString UndoScaleModel::GetName() const
{
    return QStringLiteral("Scale Model");
}

void UndoScaleModel::Redo()
{
    if (model) {
        // Read on each redo, so undo returns to the matrix that stood just before the latest one.
        saved = model->GetTransform3D();
        Matrix3x4 m = saved;
        m.Scale(values);
        model->SetTransform3D(m);
    }
    SendLaserEvent(LaserEventId::ShapesModified);
    SendLaserEvent(LaserEventId::ToolRefresh);
}

void UndoScaleModel::Undo()
{
    if (model)
        model->SetTransform3D(saved);
    SendLaserEvent(LaserEventId::ShapesModified);
    SendLaserEvent(LaserEventId::ToolRefresh);
}
