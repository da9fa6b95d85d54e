#pragma once

#include <QVector>

class ArrayShape;
class Shape;

// What a selection means for the array commands: the one array it belongs
// to, the selected shapes that are not in any array (to add) and the
// selected members of that array (to remove).
struct ArraySelection
{
    ArrayShape* array = nullptr;
    QVector<Shape*> toAdd;
    QVector<Shape*> toRemove;
};

// True when the selection belongs to exactly one array: some selected shape
// is that array or one of its members, and no selected shape belongs to
// another array.
bool AnalyseArraySelection(const QVector<Shape*>& selection, ArraySelection& out);
