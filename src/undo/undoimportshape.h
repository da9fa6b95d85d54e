#pragma once

#include <QPair>
#include <QVector>
#include <memory>
#include <vector>

#include "undo/undonode.h"

class ArrayShape;
class Document;
class Shape;

// Puts imported or converted shapes into the document under a name the
// caller gives ("Cut Path", "Flatten Grid Array", "Add Guide Line"). Links
// among the new shapes (a text on a path, an image and its crop shape) enter
// the document's link map while the shapes stand; given an array, the
// shapes become its sources. The record owns the shapes while they are out.
class UndoImportShape : public UndoNode
{
public:
    // Takes the shapes over; they must not stand in the document yet.
    UndoImportShape(std::vector<std::unique_ptr<Shape>> shapes, const QString& name, ArrayShape* array);
    UndoImportShape(std::unique_ptr<Shape> shape, const QString& name, ArrayShape* array);
    ~UndoImportShape() override;

    QString GetName() const override { return name; }
    void Undo() override;
    void Redo() override;

    const QVector<Shape*>& GetShapes() const { return shapes; }

private:
    void CollectLinks(Shape* shape);

    Document* document;
    QVector<Shape*> shapes;
    std::vector<std::unique_ptr<Shape>> owned;  // the shapes while they are out
    QString name;
    QVector<QPair<Shape*, Shape*>> links;       // {user, used}
    ArrayShape* array;
    bool owns = true;
};
