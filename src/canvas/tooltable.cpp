#include "canvas/tooltable.h"

#include "canvas/pathtreetool.h"
#include "canvas/selectiontool.h"
#include "canvas/viewdragtool.h"

std::unique_ptr<UITool> ToolTable::Create(int toolId, EditWindow* canvas)
{
    switch (toolId) {
    case 1:
        return std::make_unique<SelectionTool>(canvas);
    case 10:
        return std::make_unique<ViewDragTool>(canvas);
    case 22:
        return std::make_unique<PathTreeTool>(canvas);
    default:
        return nullptr;
    }
}
