#pragma once

#include "canvas/editwindow.h"
#include "canvas/uitool.h"

// Brackets one call into the canvas tool. A tool may switch the tool while
// it runs (Escape sends the window back to the selection tool from inside
// the tool's key handler); the old tool is then only retired, and deleted
// once the outermost call has returned, so that it never runs on after its
// own deletion.
class EditWindow::ToolCall
{
public:
    explicit ToolCall(EditWindow* canvas) : canvas_(canvas) { ++canvas_->toolCallDepth_; }
    ~ToolCall()
    {
        if (--canvas_->toolCallDepth_ == 0)
            canvas_->retiredTools_.clear();
    }
    ToolCall(const ToolCall&) = delete;
    ToolCall& operator=(const ToolCall&) = delete;

private:
    EditWindow* canvas_;
};
