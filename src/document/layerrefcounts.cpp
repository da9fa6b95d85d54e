/*
 * Walks a shape tree and shifts the use counts that its leaves hold on their layers.
 */
#include "document/layerrefcounts.h"

#include <QDebug>

#include "document/cutsetting.h"
#include "document/groupshape.h"

void AdjustLayerRefCounts(Shape* shape, int delta)
{
    if (!shape)
        return;
    if (shape->GetType() == ShapeType::Group) {
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            AdjustLayerRefCounts(c, delta);
        return;
    }
    if (shape->GetType() == ShapeType::Array || !shape->layer)
        return;

    CutSetting* layer = shape->layer;
    layer->useCount += delta;
    if (layer->useCount < 0)
        qDebug().noquote() << "Cut RefCount < 0";
    // Only a decrease resets the priority: 1 plus -1 gives 0 and sets -1, while -1 plus 1 also
    // gives 0 but keeps it.
    if (delta < 0 && layer->useCount == 0)
        layer->priority = -1;
    if (LayerEntry* entry = layer->GetLayerEntry()) {
        entry->useCount += delta;
        if (entry->useCount < 0)
            qDebug().noquote() << "Layer RefCount < 0";
    }
}
