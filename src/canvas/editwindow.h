#pragma once

#include <QWidget>

// The design canvas (object name "ewEdit"). For now a plain white surface
// that holds the place of the canvas in the main window; it takes input
// method events and keeps the id of the tool the window gave it.
class EditWindow : public QWidget
{
    Q_OBJECT

public:
    explicit EditWindow(QWidget* parent = nullptr);
    ~EditWindow() override;

    // The tool in use: 0 none, else the window's tool id.
    void SetTool(int toolId) { toolId_ = toolId; }
    int ToolId() const { return toolId_; }

    // The process-wide canvas: the main window's, null without one.
    static EditWindow* Current();
    static void SetCurrent(EditWindow* canvas);

private:
    int toolId_ = 0;
};
