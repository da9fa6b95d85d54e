#pragma once

#include "foundation/matrix2x3.h"
#include "undo/undonode.h"

class Shape;
class TextShape;

// Places a text along a path ("Apply Path to Text"). The text keeps its
// position and drops its rotation, scale and shear; undo gives it back its
// transform and detaches it (and ties it again to a path it followed before).
class UndoApplyPathToText : public UndoNode
{
public:
    UndoApplyPathToText(TextShape* text, Shape* path);
    ~UndoApplyPathToText() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    void Notify();

    TextShape* text;
    Matrix2x3 savedTransform;
    Shape* path;
    Shape* formerPath;
};
