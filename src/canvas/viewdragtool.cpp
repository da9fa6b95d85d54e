/*
 * Construction only hands the canvas to UITool, which refreshes shared cursor settings.
 */
#include "canvas/viewdragtool.h"

ViewDragTool::ViewDragTool(EditWindow* canvasWindow) : UITool(canvasWindow) {}

ViewDragTool::~ViewDragTool() = default;
