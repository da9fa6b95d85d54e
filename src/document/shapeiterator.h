#pragma once

#include <QVector>

class Shape;

// Walks a chain of sibling shapes depth first (pre-order): a group comes
// before its children, its children before its next sibling. Descending into
// groups is chosen per step, so one walk may treat some groups as leaves.
class ShapeIterator {
public:
    explicit ShapeIterator(Shape* first) : current(first) {}

    Shape* Current() const { return current; }
    // Steps to the next shape; true while one remains.
    bool Next(bool descend);

private:
    Shape* current = nullptr;
    QVector<Shape*> pending; // siblings to resume with after a group's children; never null
};
