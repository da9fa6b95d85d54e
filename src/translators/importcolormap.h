#pragma once

#include <QColor>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QVector>
#include <QtGlobal>

class Shape;

// One colour of an import: its shapes in registration order and the layer
// chosen for it (-1 while none).
struct ImportColorGroup {
    quint8 red = 0;
    quint8 green = 0;
    quint8 blue = 0;
    qint32 layerIndex = -1;
    QVector<Shape*> shapes;
    // Shapes the reader keeps as records until later (AddRecord).
    qint64 records = 0;
    // The layer AssignLayers gave the group's shapes (-1 before, or none).
    qint32 givenLayer = -1;
};

// The colours met while one file is read. Readers register every shape they
// keep under its colour; at the end AssignLayers gives each colour a layer:
// the layer of the matching colour where there is one (never the same one to
// two colours), else a free layer. The map never owns the shapes. While a
// shape is registered its colorGroupTag holds its group index + 1.
class ImportColorMap
{
public:
    void AddShape(const QColor& color, Shape* shape);
    // Counts a shape the reader keeps as a record and makes later, under its
    // colour, as AddShape would register it: answers the colour's group, whose
    // givenLayer after AssignLayers is the record's layer.
    int AddRecord(const QColor& color);
    // Undoes a registration of a shape the reader discards (the caller
    // deletes it); its tag stays.
    void RemoveShape(const QColor& color, Shape* shape);
    // Registers a copy made by Shape::Clone, which kept the source's tag:
    // groups register every descendant; shapes with tag 0 are left out.
    void AddClonedShape(Shape* shape);
    // Files a copy in the same group as the registered shape it was copied
    // from; false when the source is not registered.
    bool AddCopyOf(const Shape* source, Shape* copy);
    // Forgets a shape and, for a group, every shape below it, wherever they
    // are registered. Costs the trees and the colours they touch, once.
    void ForgetTree(Shape* shape);
    void ForgetTrees(const QVector<Shape*>& roots);
    // Forgets many shapes (not groups) at once, in one pass over the groups.
    void ForgetShapes(const QSet<Shape*>& shapes);
    // Gives every group its layer and every registered shape the cut setting
    // of that layer (the image list's for bitmaps); tags go back to 0.
    void AssignLayers();

    bool IsRegistered(const Shape* shape) const { return shapeIndex.contains(const_cast<Shape*>(shape)); }
    const QVector<ImportColorGroup>& Groups() const { return groups; }

    QMap<QRgb, int> colorIndex;
    QHash<Shape*, int> shapeIndex;
    QVector<ImportColorGroup> groups;

private:
    void Enter(Shape* shape, int group);
    // The colour's group, made on its first use.
    int GroupOf(const QColor& color);
};
