#pragma once

#include <QVector>

#include "document/shapepropertyvalue.h"
#include "undo/undonode.h"

class Shape;

// Sets one numbered property of a shape and, for a group, of every shape
// below it; undo gives each shape its own former value.
class UndoChangeShapeProperties : public UndoNode
{
public:
    UndoChangeShapeProperties(Shape* shape, int propertyIndex, const ShapePropertyValue& value,
                              bool sendEvents);
    ~UndoChangeShapeProperties() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

    int GetShapeCount() const { return shapes.size(); }

private:
    void Record(Shape* shape);
    void Apply(Shape* shape, const ShapePropertyValue& value) const;
    void Announce() const;

    QVector<Shape*> shapes;
    QVector<ShapePropertyValue> oldValues;
    int index;
    bool sendEvents;
    ShapePropertyValue newValue;
};
