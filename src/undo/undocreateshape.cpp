/*
 * Moves one shape back and forth between the document and the held pointer, whose state tells Undo
 * and Redo which side owns it. The plain pointer keeps naming the shape after ownership has passed
 * to the document.
 */
#include "undo/undocreateshape.h"

#include "document/document.h"
#include "document/layerlists.h"
#include "document/shape.h"
#include "foundation/laserevent.h"
#include "undo/undocontext.h"

UndoCreateShape::~UndoCreateShape() = default;

void UndoCreateShape::Place(std::unique_ptr<Shape> created, const Point2& centre, int layerIndex)
{
    shape = created.get();
    // An index outside the vector-layer list leaves the shape without a
    // layer rather than on the first one.
    const QList<CutSetting*> layers = GetCutSettingList(false);
    shape->layer = layerIndex >= 0 && layerIndex < layers.size() ? layers.at(layerIndex) : nullptr;
    Matrix2x3 m;
    m.SetTranslation(centre);
    shape->SetTransform(m);
    held = std::move(created);
    // The first insertion is an ordinary redo; with no current document it returns early and the
    // shape stays in held.
    Redo();
}

void UndoCreateShape::Redo()
{
    Document* doc = UndoContext::CurrentDocument();
    if (!doc || !held)
        return;
    doc->AddShape(std::move(held), true);
    SendLaserEvent(LaserEventId::DocumentModified);
    SendLaserEvent(LaserEventId::LayerListChanged);
}

void UndoCreateShape::Undo()
{
    Document* doc = UndoContext::CurrentDocument();
    // A filled held means the shape is already out.
    if (!doc || held)
        return;
    held = doc->RemoveShape(shape, true);
    SendLaserEvent(LaserEventId::DocumentModified);
    SendLaserEvent(LaserEventId::LayerListChanged);
}
