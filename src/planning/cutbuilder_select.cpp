#include "document/shape.h"
#include "foundation/appstate.h"
#include "planning/cutbuilder.h"

void CutBuilder::SelectOpenShapes(const QVector<Shape*>& open)
{
    // Without an undo list there is no selection to change.
    Q_UNUSED(open);
}
