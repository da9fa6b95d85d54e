/*
 * Keeps the heights before and after an edit, so undo and redo write whole values rather than a
 * difference.
 */
#pragma once

#include "undo/undonode.h"

// The document's material height in millimetres.
class UndoEditMaterialHeight : public UndoNode
{
public:
    UndoEditMaterialHeight(float newHeight, float oldHeight);
    ~UndoEditMaterialHeight() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    void Apply(float height);

    float oldHeight;
    float newHeight;
};
