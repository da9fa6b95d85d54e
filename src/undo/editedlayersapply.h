#pragma once

#include <QString>
#include <QVector>

class CutSetting;
class Document;
class UndoList;

// Turns the layer settings editor's edited copies into undo records: one
// group for the whole edit, a single-field record per small change, a whole
// replacement for a large one, plus the records of the shapes' tabs. Each
// layer then holds its copy.
class EditedLayersApply
{
public:
    // `layers` and `edited` pair up by position. Returns the number of
    // layers that changed; nothing is pushed when none did. The shapes of a
    // layer are those of `document` on the layer's slot (none without one).
    static int Apply(const QVector<CutSetting*>& layers, const QVector<CutSetting>& edited, Document* document,
                     UndoList& undo, const QString& groupName);
};
