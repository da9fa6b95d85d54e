#pragma once

#include <QVector>

#include "undo/undonode.h"

class Shape;

// Moves shapes to another layer; a group moves every leaf inside it, and undo
// gives each leaf its own former layer back. Locked shapes and arrays stay.
class UndoChangeCutIndex : public UndoNode
{
public:
    // With keepBitmaps set (the new layer is a tool layer) bitmaps keep
    // their layer.
    UndoChangeCutIndex(int previousIndex, int newIndex, const QVector<Shape*>& shapes, bool keepBitmaps);
    ~UndoChangeCutIndex() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    void Apply(bool forward);
    void Walk(Shape* shape, bool forward, int& counter);

    int previousIndex;
    int newIndex;
    bool toolChange = false;
    bool keepBitmaps;
    QVector<Shape*> shapes;
    QVector<int> oldIndices; // one per leaf, in walk order
};
