#pragma once

#include <QVector>
#include <memory>
#include <vector>

#include "document/shapecloner.h"
#include "foundation/point2.h"
#include "undo/undonode.h"

class Shape;

// Copies of shapes read from the clipboard, moved by an offset, put on top of
// the drawing order and selected; undo brings back the selection of before.
// Pasted copies are never locked.
class UndoPasteShapes : public UndoNode
{
public:
    UndoPasteShapes(const QVector<Shape*>& shapes, const Point2& offset);
    ~UndoPasteShapes() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

    const QVector<Shape*>& GetCopies() const { return cloner.clones; }

private:
    void PutIn();

    ShapeCloner cloner;
    QVector<Shape*> previousSelection;
    std::vector<std::unique_ptr<Shape>> held; // the copies while they are out of the document
};
