/*
 * Defines the constructor, which passes the canvas to UITool, and a default destructor.
 */
#include "canvas/pathtreetool.h"

PathTreeTool::PathTreeTool(EditWindow* canvasWindow) : UITool(canvasWindow) {}

PathTreeTool::~PathTreeTool() = default;
