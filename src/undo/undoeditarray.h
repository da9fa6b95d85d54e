#pragma once

#include <QString>
#include <QVector>
#include <memory>

#include "document/gridarray.h"
#include "undo/undonode.h"

class ArrayShape;
class Shape;

// The three edits of a virtual array: creating it, adding or removing source
// shapes, and changing its grid settings. The record owns the array while the
// array is out of the document: after undoing its creation, and after
// removing its last source.
class UndoEditArray : public UndoNode
{
public:
    // Creates the array (not yet in the document; its sources listed).
    explicit UndoEditArray(std::unique_ptr<ArrayShape> array);
    // Adds shapes to the array's sources, or removes them.
    UndoEditArray(ArrayShape* array, const QVector<Shape*>& shapes, bool remove);
    // New grid settings.
    UndoEditArray(ArrayShape* array, const GridArray& settings);
    ~UndoEditArray() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

    ArrayShape* GetArray() const { return array; }
    bool OwnsArray() const { return held != nullptr; }

private:
    void Announce() const;
    void SetSettings(const GridArray& settings);
    void PutArrayIn();
    void TakeArrayOut();

    bool create = false;
    bool parameters = false;
    QVector<Shape*> addedSources;
    QVector<Shape*> removedSources;
    // The sources the last redo actually added or removed: shapes that
    // belonged to another array, or to none, are left as they were by undo.
    QVector<Shape*> applied;
    ArrayShape* array;
    GridArray newSettings;
    GridArray oldSettings;
    QString name;
    std::unique_ptr<Shape> held; // the array while it is out of the document
};
