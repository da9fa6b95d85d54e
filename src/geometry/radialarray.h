#pragma once

#include <QVector>

#include <memory>
#include <vector>

#include "foundation/point2.h"

class Shape;

// Places copies of source shapes around a centre at equal angular steps
// between a start and an end angle, optionally turning each copy with its
// position. It pushes no undo record: the Circular Array window shows the
// copies and keeps or discards them.
class RadialArray {
public:
    RadialArray() = default;
    ~RadialArray();
    RadialArray(const RadialArray&) = delete;
    RadialArray& operator=(const RadialArray&) = delete;

    // Appends one set of clones of the sources per angular step (the list is
    // not cleared first). A count below 1 makes no copies.
    void GenerateCopies();
    // Drops the copies' links from the current document's link map and
    // deletes them. The owner unlinks copies it has put into the document
    // (or takes them) first.
    void ClearCopies();
    // Hands the copies to the caller and empties the list.
    std::vector<std::unique_ptr<Shape>> TakeCopies();

    int count = 12;
    float startAngle = 0.0f; // degrees
    float endAngle = 360.0f;
    bool rotateCopies = true;
    // The centre of the last source's bounds is the centre of the array and
    // that shape is not copied (with two sources or more).
    bool useLastAsCenter = false;
    bool incVariableText = true;
    int incAmount = 1;
    Point2 centre;                              // document millimetres
    QVector<Shape*> sources;                    // not owned
    std::vector<std::unique_ptr<Shape>> copies; // owned until cleared or taken
};
