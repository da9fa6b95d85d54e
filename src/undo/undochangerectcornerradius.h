/*
 * Holds the old and new corner radius of one rectangle, on top of the merging base class.
 */
#pragma once

#include "undo/undochangeshapeparameter.h"

class RectShape;

// The corner radius of a rectangle; 0 clears it.
class UndoChangeRectCornerRadius : public UndoChangeShapeParameter
{
public:
    UndoChangeRectCornerRadius(RectShape* rect, float radius);
    ~UndoChangeRectCornerRadius() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

protected:
    void TakeOldValue(const UndoChangeShapeParameter& previous) override;

private:
    void Apply(float radius);

    // Stays 0 for a null rectangle; a merge replaces it with the earlier record's value.
    float oldRadius = 0.0f;
    float newRadius;
};
