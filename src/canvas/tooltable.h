#pragma once

#include <memory>

class EditWindow;
class UITool;

// The class made for each tool id (1 to 22). Ids whose tool is not part of
// this build, and ids outside the range, give no tool.
class ToolTable
{
public:
    static std::unique_ptr<UITool> Create(int toolId, EditWindow* canvas);
};
