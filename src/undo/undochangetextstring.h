#pragma once

#include <QString>

#include "undo/undonode.h"

class TextShape;

// A new string for one text. It never folds with another record, but a
// deletion of the same text right after it may absorb it.
class UndoChangeTextString : public UndoNode
{
public:
    UndoChangeTextString(TextShape* text, const QString& newText);
    ~UndoChangeTextString() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;
    int GetMergeKind() const override { return UndoMergeKind::TextString; }

    TextShape* GetTextShape() const { return text; }
    const QString& GetOldText() const { return oldText; }
    const QString& GetNewText() const { return newText; }

private:
    void Apply(const QString& value);

    TextShape* text;
    QString oldText;
    QString newText;
};
