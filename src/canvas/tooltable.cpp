/*
 * Turns a tool id into a newly built tool object, and is the one place here that ties the numbers
 * to the classes. The switch creates just the tool asked for and returns it as the base type
 * UITool.
 */
#include "canvas/tooltable.h"

#include "canvas/addtabstool.h"
#include "canvas/barcodetool.h"
#include "canvas/deformtool.h"
#include "canvas/ellipsetool.h"
#include "canvas/fillettool.h"
#include "canvas/linetool.h"
#include "canvas/measuretool.h"
#include "canvas/nodehighlighttool.h"
#include "canvas/nodeedittool.h"
#include "canvas/pathtreetool.h"
#include "canvas/polygontool.h"
#include "canvas/positionlasertool.h"
#include "canvas/recttool.h"
#include "canvas/scissortool.h"
#include "canvas/selectiontool.h"
#include "canvas/shapemakertool.h"
#include "canvas/slotresizertool.h"
#include "canvas/startpointstool.h"
#include "canvas/texttool.h"
#include "canvas/twopointrotatetool.h"
#include "canvas/viewdragtool.h"
#include "canvas/warptool.h"

// The caller owns the result and has to test it for null. Create a tool when it is actually chosen
// and not in advance, as a constructor may act at once: TwoPointRotateTool takes the current
// selection and shows its first message there.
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
    // The ids are fixed values shared with callers; renumbering a case would silently give them
    // another tool.
    case 6:
        return std::make_unique<TextTool>(canvas);
    case 7:
        return std::make_unique<PositionLaserTool>(canvas);
    case 8:
        return std::make_unique<FilletTool>(canvas);
    case 9:
        return std::make_unique<BarCodeTool>(canvas);
    case 10:
        return std::make_unique<ViewDragTool>(canvas);
    case 11:
        return std::make_unique<NodeEditTool>(canvas);
    case 12:
        return std::make_unique<NodeHighlightTool>(canvas);
    case 13:
        return std::make_unique<StartPointsTool>(canvas);
    case 14:
        return std::make_unique<TwoPointRotateTool>(canvas);
    case 15:
        return std::make_unique<WarpTool>(canvas);
    case 16:
        return std::make_unique<DeformTool>(canvas);
    case 17:
        return std::make_unique<ShapeMakerTool>(canvas);
    case 18:
        return std::make_unique<ScissorTool>(canvas);
    case 19:
        return std::make_unique<AddTabsTool>(canvas);
    case 20:
        return std::make_unique<MeasureTool>(canvas);
    case 21:
        return std::make_unique<SlotResizerTool>(canvas);
    case 22:
        return std::make_unique<PathTreeTool>(canvas);
    // Ids such as 0 or 23 end here and give a null pointer.
    default:
        return nullptr;
    }
}
