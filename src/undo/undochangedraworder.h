#pragma once

#include <QSet>
#include <QVector>

#include "undo/undonode.h"

class Document;
class Shape;

// Moves a selection one step or all the way toward the front (forward, the
// tail of the document list) or the back, as one block: the shapes keep the
// drawing order they had among themselves, whatever order they were selected
// in. One step moves each run of neighbouring shapes past the one unchosen
// shape beyond it; to an end, the shapes gather there. A shape that is
// already where it would go stays, and a change that moves nothing records
// no move (GetShapeCount is 0). Each move saves the shape's former
// predecessor, and Undo takes the moves back newest first, so any selection
// returns exactly to the former order. Every step is linear in the shapes
// of the document.
class UndoChangeDrawOrder : public UndoNode
{
public:
    UndoChangeDrawOrder(const QVector<Shape*>& shapes, bool forward, bool toEnd);
    ~UndoChangeDrawOrder() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

    // The number of shapes the change moved.
    int GetShapeCount() const { return moves.size(); }

private:
    struct Move
    {
        Shape* shape = nullptr;
        Shape* previous = nullptr;  // its predecessor before the move
    };

    // Moves the shape after `after` (null: to the head), noting the move.
    void MoveAfter(Shape* shape, Shape* after);
    void StepForward();
    void StepBack();
    void ToFront();
    void ToBack();
    // The chosen shapes in drawing order.
    QVector<Shape*> ChosenInOrder() const;

    Document* document;
    bool forward;
    bool toEnd;
    QSet<const Shape*> chosen;
    QVector<Move> moves;
};
