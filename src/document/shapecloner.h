#pragma once

#include <QMap>
#include <QVector>
#include <memory>
#include <vector>

class Document;
class Shape;

// Copies a list of shapes (groups with their children) and re-creates among
// the copies the references that tie a text to the path it follows and an
// image to its crop shape. A referred-to shape missing from the list is
// copied along. Used by paste, duplicate, array copies and their undo records.
//
// Typical use: Clone, LinkReferences, TakeClones into the document,
// RegisterReferences; an undo calls UnregisterReferences, and dropping the
// record that still holds the copies calls Discard.
class ShapeCloner {
public:
    explicit ShapeCloner(Document* doc = nullptr) : document(doc) {}
    ~ShapeCloner();
    ShapeCloner(const ShapeCloner&) = delete;
    ShapeCloner& operator=(const ShapeCloner&) = delete;

    void Clone(const QVector<Shape*>& list, int variableOffset);
    void CloneOne(Shape* shape, int variableOffset);
    void LinkReferences();
    void RegisterReferences();
    void UnregisterReferences();
    // Unregisters, forgets the references and deletes every top-level copy
    // the cloner still owns; with removeFromDocument a copy that the document
    // holds is first taken out of it (layer use counts dropped) and deleted.
    void Discard(bool removeFromDocument);

    // Hands the top-level copies to the caller, in the order of `clones`,
    // which keeps listing them.
    std::vector<std::unique_ptr<Shape>> TakeClones();

    QVector<Shape*> clones;       // top-level copies, in the order of the completed list
    Document* document = nullptr; // whose link map follows the copies; not owned
    QMap<Shape*, int> indexOf;    // source shape to its number in the walk order
    QVector<Shape*> all;          // every copy in the walk order: all[indexOf[s]] copies s
    QVector<Shape*> referencing;  // copies that refer to another copy
    QVector<Shape*> referenced;   // what each of them refers to

private:
    std::vector<std::unique_ptr<Shape>> owned; // copies not yet handed over
};
