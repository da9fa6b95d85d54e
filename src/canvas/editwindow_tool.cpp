// The canvas's one tool: switching it, and the calls the main window makes
// into it.
#include "canvas/editwindow.h"

#include "canvas/editwindow_toolcall.h"
#include "canvas/editwindowhost.h"
#include "canvas/tooltable.h"
#include "canvas/uitool.h"
#include "foundation/appstate.h"

#include <QDebug>
#include <QPainter>

namespace {
bool ToolLogging() { return AppState::DebugLogging.load(); }
}  // namespace

// The order matters: the view drag of tool 10 is ended while toolId_ still holds the old id, then
// the old tool goes, and then the new one is built and activated. Choosing the current id again
// still rebuilds the tool.
void EditWindow::SetTool(int toolId)
{
    if (toolId_ == 10 && toolId != 10) {
        if (ToolLogging())
            qDebug() << "ReleaseViewDrag";
        if (leftClickViewDrag_) {
            if (ToolLogging())
                qDebug() << "-- turned off LeftClickViewDrag";
            leftClickViewDrag_ = false;
            setCursor(savedCursor_);
        }
    }
    toolId_ = toolId;
    if (tool_) {
        if (ToolLogging())
            qDebug() << "Releasing Tool:" << tool_->GetName();
        // A tool call is still on the stack, perhaps the old tool's own, so deleting the object
        // here would pull it from under running code. The move leaves tool_ null for the creation
        // below.
        if (toolCallDepth_ > 0)
            retiredTools_.push_back(std::move(tool_));
        tool_.reset();
    }
    if (toolCreator_)
        tool_ = toolCreator_(toolId, this);
    // Taken when no creator is set, or when the creator returns null for this id.
    if (!tool_)
        tool_ = ToolTable::Create(toolId, this);
    if (toolId == 10) {
        if (ToolLogging())
            qDebug() << "SetupViewDrag";
        // The flag keeps a repeated switch to 10 from saving the closed hand as the cursor to
        // restore later.
        if (!leftClickViewDrag_) {
            if (ToolLogging())
                qDebug() << "-- turned on LeftClickViewDrag";
            leftClickViewDrag_ = true;
            savedCursor_ = cursor();
            setCursor(Qt::ClosedHandCursor);
        }
    }
    if (tool_) {
        UpdateToolViewRect();
        AppState* app = AppState::Current();
        // Until there is a main widget, the tool exists but is not activated.
        if (app && app->MainWidget.load()) {
            if (ToolLogging())
                qDebug() << "Created Tool:" << tool_->GetName();
            ToolCall call(this);
            tool_->Activated();
        }
    }
    update();
}

void EditWindow::RequestToolMode(int mode)
{
    if (host_)
        host_->SetToolMode(mode);
    else
        SetTool(mode);
}

void EditWindow::UpdateToolViewRect()
{
    if (tool_)
        tool_->viewRect = QRectF(geometry());
}

void EditWindow::CancelToolAction()
{
    if (!tool_)
        return;
    {
        ToolCall call(this);
        tool_->FinishOrCancel();
    }
    update();
}

void EditWindow::ToolDragUpdate()
{
    if (!tool_)
        return;
    {
        ToolCall call(this);
        tool_->DragUpdate();
    }
    update();
}

void EditWindow::ToolRefresh()
{
    if (tool_) {
        ToolCall call(this);
        tool_->Refresh();
    }
    update();
    if (hasCursor_)
        ShowCursorPosition(lastCursor_);
}

bool EditWindow::ForwardTextToTool(const QString& text)
{
    // Text goes to tool 6 alone; with another tool, or none, the result is false.
    if (!tool_ || toolId_ != 6)
        return false;
    ToolCall call(this);
    return tool_->InputMethod(text);
}

void EditWindow::PaintTool(QPainter& p)
{
    if (!tool_)
        return;
    // A tool such as the fillet tool maps its points to widget pixels itself, so a transform left
    // on the painter would be applied on top of that.
    p.save();
    p.resetTransform();
    {
        ToolCall call(this);
        tool_->Paint(p);
    }
    p.restore();
}
