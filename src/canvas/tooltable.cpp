#include "canvas/tooltable.h"

#include "canvas/ellipsetool.h"
#include "canvas/linetool.h"
#include "canvas/nodeedittool.h"
#include "canvas/pathtreetool.h"
#include "canvas/polygontool.h"
#include "canvas/recttool.h"
#include "canvas/selectiontool.h"
#include "canvas/viewdragtool.h"

std::unique_ptr<UITool> ToolTable::Create(int toolId, EditWindow* canvas)
{
    switch (toolId) {
    case 1:
        return std::make_unique<SelectionTool>(canvas);
    case 2:
        return std::make_unique<LineTool>(canvas);
    case 3:
        return std::make_unique<RectTool>(canvas);
    case 4:
        return std::make_unique<EllipseTool>(canvas);
    case 5:
        return std::make_unique<PolygonTool>(canvas);
    case 10:
        return std::make_unique<ViewDragTool>(canvas);
    case 11:
        return std::make_unique<NodeEditTool>(canvas);
    case 22:
        return std::make_unique<PathTreeTool>(canvas);
    default:
        return nullptr;
    }
}
