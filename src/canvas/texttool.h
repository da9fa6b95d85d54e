#pragma once

#include "canvas/uitoolwithguides.h"

class TextShape;

// The text tool (id 6): a click on empty canvas starts a new text there, a
// click on a text edits it in place. Typed characters, input-method commits
// and Ctrl+V go in at the caret; Backspace, Delete, Return, Home, End and
// the arrows edit and move it. Ending the edit (a press elsewhere, Escape,
// the tool going) records it: a new text as one step "Create Text", each
// change of an existing one as its own "Edit Text" step, an emptied text as
// a deletion; a new text left empty leaves no trace.
//
// The edited text may leave the document behind the tool's back (Select
// All and Cut, an undo, a project opened): the tool then lets it go without
// recording anything, since a delete record owns it now.
class TextTool : public UIToolWithGuides
{
public:
    explicit TextTool(EditWindow* canvas);
    ~TextTool() override;

    void MousePress(const Point2& p) override;
    void DragUpdate() override {}
    void MouseMove(const Point2& p) override;
    void MouseRelease(const Point2& p) override;
    bool FinishOrCancel() override;
    // The document changed: a text that left it is let go.
    void Refresh() override;
    void Paint(QPainter& painter) override;
    bool KeyPress(QKeyEvent* event) override;
    bool InputMethod(const QString& text) override;
    const char* GetName() const override { return "Text"; }

    void EndEditing();

    // ---- read-outs ----------------------------------------------------------
    TextShape* Text() const { return text; }
    int Caret() const { return caret; }
    bool Existing() const { return existing; }
    // The caret in widget pixels (input methods place their window by it);
    // empty while no text is edited.
    QRect CaretRect();

private:
    // The new string of the text: recorded for an existing text, set
    // directly on a new one.
    void ApplyString(const QString& s);
    // False (and the text let go) when the edited text is no longer in the
    // document.
    bool TextStillThere();
    void LetGo();
    // The canvas's text-editing flag, and the window told.
    void SetEditingFlag(bool on);
    void CaretPage(Point2& bottom, Point2& top);

    Point2 clickPoint;
    int caret = 0;
    TextShape* text = nullptr;  // not owned while it stands in the document
    bool existing = false;
    bool pressPending = false;
    bool inOwnUndo = false;
};
