/*
 * Turns a model when the record is made. Undo sets the whole saved matrix back, because turning by
 * the negated angles in the same axis order would not in general cancel the rotation.
 */
#include "undo/undorotatemodel.h"

#include "document/modelshape.h"
#include "foundation/laserevent.h"

UndoRotateModel::UndoRotateModel(ModelShape* shape, float x, float y, float z)
    : values(x, y, z)
    , model(shape)
{
    Redo();
}

UndoRotateModel::~UndoRotateModel() = default;

QString UndoRotateModel::GetName() const
{
    return QStringLiteral("Rotate Model");
}

void UndoRotateModel::Redo()
{
    if (model) {
        saved = model->GetTransform3D();
        Matrix3x4 m = saved;
        m.RotateDegrees(values);
        model->SetTransform3D(m);
    }
    // Both events go out even when the model is null.
    SendLaserEvent(LaserEventId::ShapesModified);
    SendLaserEvent(LaserEventId::ToolRefresh);
}

void UndoRotateModel::Undo()
{
    if (model)
        model->SetTransform3D(saved);
    SendLaserEvent(LaserEventId::ShapesModified);
    SendLaserEvent(LaserEventId::ToolRefresh);
}
