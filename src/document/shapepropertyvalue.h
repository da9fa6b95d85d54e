#pragma once

#include <QVector>
#include <QtGlobal>

class Shape;

// How a numbered shape property is edited and which accessors carry it:
// Bool and Int through the integer operations, Float and Length (millimetres)
// through the float operations.
namespace PropertyKind {
enum : qint32 {
    Bool = 0,
    Int = 1,
    Float = 2,
    Length = 3,
};
} // namespace PropertyKind

// One property value with its kind.
struct ShapePropertyValue
{
    qint32 kind = PropertyKind::Int;
    qint32 intValue = 0;     // for Bool and Int
    float floatValue = 0.0f; // for Float and Length

    bool IsFloat() const { return kind != PropertyKind::Bool && kind != PropertyKind::Int; }
    static ShapePropertyValue FromInt(qint32 v, qint32 k = PropertyKind::Int) { return {k, v, 0.0f}; }
    static ShapePropertyValue FromFloat(float v, qint32 k = PropertyKind::Float) { return {k, 0, v}; }
};

// Whether every shape of the list has the value at the index (true for an
// empty list). Groups are compared for the common indices together with
// every shape below them.
bool AllShapesHavePropertyValue(int index, const ShapePropertyValue& value, const QVector<Shape*>& shapes);
