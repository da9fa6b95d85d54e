#pragma once

#include <QVector>
#include <memory>
#include <vector>

#include "document/shapecloner.h"
#include "foundation/matrix2x3.h"
#include "undo/undonode.h"

class Document;
class Shape;

// "Mirror Across Line": keeps the given shapes and adds mirrored copies.
// The copies are made with ShapeCloner, so that a copied text follows the
// copy of its path (copied along when it was not given) rather than the
// original; the copies' links stand in the document's link map only while
// the copies stand in the document. The record owns the copies while they
// are out.
class UndoMirrorShapes : public UndoNode
{
public:
    UndoMirrorShapes(const QVector<Shape*>& shapes, const Matrix2x3& mirror);
    ~UndoMirrorShapes() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

    const QVector<Shape*>& GetCopies() const { return copies; }

private:
    Document* document;
    ShapeCloner cloner;
    QVector<Shape*> copies;
    std::vector<std::unique_ptr<Shape>> owned;  // the copies while they are out
};
