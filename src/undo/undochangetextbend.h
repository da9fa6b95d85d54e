#pragma once

#include "undo/undonode.h"

class TextShape;

// Bends a text (or clears its bend) with two parameters. The drag updates of
// the bend handle of one text fold into one step.
class UndoChangeTextBend : public UndoNode
{
public:
    UndoChangeTextBend(TextShape* text, bool bend, float bendX, float bendY);
    ~UndoChangeTextBend() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;
    int GetMergeKind() const override { return UndoMergeKind::TextBend; }
    // Takes over the former state of an earlier bend record of the same text
    // only: a bend of another text stays its own step.
    bool MergeWith(UndoNode* previous) override;

    TextShape* GetTextShape() const { return text; }

private:
    void Apply(bool bend, float x, float y);

    TextShape* text;
    bool oldBend = false;
    bool newBend;
    float oldX = 0.0f;
    float oldY = 0.0f;
    float newX;
    float newY;
};
