#pragma once

#include <memory>

#include "undo/undonode.h"

class TextShape;

// The text dialog closed with OK: the text takes the whole edited state; the
// record keeps full copies of the text before and after.
class UndoEditTextShape : public UndoNode
{
public:
    UndoEditTextShape(TextShape* target, TextShape* edited);
    ~UndoEditTextShape() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    void Apply(const TextShape& state);

    TextShape* target;
    std::unique_ptr<TextShape> oldState;
    std::unique_ptr<TextShape> newState;
};
