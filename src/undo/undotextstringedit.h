#pragma once

#include <QString>

#include "undo/undonode.h"

class Shape;

// What a record of a text's string change (merge kind TextString) tells the
// records that may absorb it: deleting a text whose string was just cleared
// folds the clearing into the deletion, so that one undo brings the text
// back with its former string. The text-string record derives from this.
class UndoTextStringEdit : public UndoNode
{
public:
    int GetMergeKind() const override { return UndoMergeKind::TextString; }
    // The text whose string the record changed.
    virtual Shape* GetEditedText() const = 0;
    // The string the record gave the text.
    virtual QString GetNewText() const = 0;
};
