#pragma once

#include <QVector>
#include <memory>
#include <vector>

#include "undo/undonode.h"

class ArrayShape;
class CutSetting;
class Document;
class PathShape;
class Shape;

// Replaces a shape by paths of its outline ("Convert to Path"), one per
// piece, at its place in the drawing order and in the selection. A text
// converts with the current values of its variable text. Links follow: a
// text placed on a path is detached from it; a text that followed the
// converted shape follows the new path when there is exactly one; an image
// cropped by it loses its crop. In a virtual array the new paths take the
// shape's place among the sources. The record owns whichever side is out.
class UndoConvertToPath : public UndoNode
{
public:
    explicit UndoConvertToPath(Shape* shape);
    ~UndoConvertToPath() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

    QVector<PathShape*> GetNewPaths() const;

private:
    Document* document;
    Shape* shape;
    Shape* previous;
    CutSetting* setting;
    std::vector<std::unique_ptr<PathShape>> ownedPaths;  // while out
    QVector<PathShape*> newPaths;
    Shape* followedPath = nullptr;  // the path the converted text was placed on
    Shape* user = nullptr;          // the text or image depending on the shape
    ArrayShape* array = nullptr;
    int selectionIndex = -1;
    std::unique_ptr<Shape> ownedShape;  // while out
};
