/*
 * Holds the old and new side count of one polygon, on top of the merging base class.
 */
#pragma once

#include "undo/undochangeshapeparameter.h"

class PolygonShape;

// The number of sides of a polygon.
class UndoChangePolygonSides : public UndoChangeShapeParameter
{
public:
    UndoChangePolygonSides(PolygonShape* polygon, int sides);
    ~UndoChangePolygonSides() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

protected:
    void TakeOldValue(const UndoChangeShapeParameter& previous) override;

private:
    void Apply(int sides);

    // Stays 0 for a null polygon; a merge replaces it with the earlier record's value.
    int oldSides = 0;
    int newSides;
};
