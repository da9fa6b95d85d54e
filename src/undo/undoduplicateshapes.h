#pragma once

#include <QVector>
#include <memory>
#include <vector>

#include "document/shapecloner.h"
#include "undo/undonode.h"

class Shape;

// Copies of shapes put on top of the drawing order and selected. A copied
// text follows the copy of its path (and an image is cropped by the copy of
// its crop shape) when both were copied; those pairs stand in the document's
// link map while the copies stand in the document. Copies are never locked.
class UndoDuplicateShapes : public UndoNode
{
public:
    explicit UndoDuplicateShapes(const QVector<Shape*>& shapes);
    ~UndoDuplicateShapes() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

    // The top-level copies, in order.
    const QVector<Shape*>& GetCopies() const { return cloner.clones; }
    bool OwnsCopies() const { return !held.empty(); }

private:
    void PutIn();

    QVector<Shape*> duplicated;
    ShapeCloner cloner;
    std::vector<std::unique_ptr<Shape>> held; // the copies while they are out of the document
};
