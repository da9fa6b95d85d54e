#pragma once

#include "canvas/boxtool.h"

// The barcode tool (id 9): drags out a square (with Ctrl centred on the
// press point), puts a provisional barcode of that size into the document
// and opens the barcode dialog on it; the dialog's result decides whether it
// stays (one step "Create Bar Code") or goes. While another tool dialog is
// open no barcode is made, so that one dialog never replaces another and
// strands its shape. The tool keeps no reference to the barcode.
class BarCodeTool : public BoxTool
{
public:
    explicit BarCodeTool(EditWindow* canvas);
    ~BarCodeTool() override;

    void MousePress(const Point2& p) override;
    void MouseRelease(const Point2& p) override;
    bool KeyPress(QKeyEvent* event) override { return EscapeToSelectionKeyPress(event); }
    const char* GetName() const override { return "BarCode"; }

protected:
    std::unique_ptr<UndoNode> CreateRecord(int) const override { return nullptr; }
    void PaintOutline(QPainter& painter, const QPointF& a, const QPointF& b) const override;
    bool ForcesSquare() const override { return true; }
    int IdleCursor() const override { return ToolCursor::BarCode; }

private:
    void ShowToolHint();
};
