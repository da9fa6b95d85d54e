#pragma once

#include <QVector>
#include <memory>
#include <vector>

#include "undo/undonode.h"

class Document;
class Shape;

// Replaces shapes one for one under a name the caller gives: new shape i
// takes the place of old shape i in the drawing order, in the selection and
// among its array's sources. Layer use counts are left alone. The record owns
// whichever set is out of the document and sends no events (its callers do).
class UndoReplaceShapes : public UndoNode
{
public:
    // The old shapes stand in the document; the new ones are taken over. Lists
    // of unequal length are a caller's error: the shorter count is used (with
    // a debug warning) and the new shapes beyond it are dropped with the
    // record.
    UndoReplaceShapes(const QVector<Shape*>& oldShapes, std::vector<std::unique_ptr<Shape>> newShapes,
                      const QString& name);
    ~UndoReplaceShapes() override;

    QString GetName() const override { return name; }
    void Undo() override;
    void Redo() override;

    const QVector<Shape*>& GetNewShapes() const { return newShapes; }

private:
    // Swaps `from` out of the document for `to`; `out` receives what left.
    void Swap(const QVector<Shape*>& from, const QVector<Shape*>& to);

    Document* document;
    QVector<Shape*> oldShapes;
    QVector<Shape*> newShapes;
    std::vector<std::unique_ptr<Shape>> out;     // the set out of the document
    std::vector<std::unique_ptr<Shape>> unused;  // new shapes beyond the old count
    QString name;
    bool newIn = false;
};
