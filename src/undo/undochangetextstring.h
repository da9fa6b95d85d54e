#pragma once

#include <QString>

#include "undo/undotextstringedit.h"

class TextShape;

// A new string for one text. It never folds with another record, but a
// deletion of the same text right after it may absorb it.
class UndoChangeTextString : public UndoTextStringEdit
{
public:
    UndoChangeTextString(TextShape* text, const QString& newText);
    ~UndoChangeTextString() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;
    Shape* GetEditedText() const override;
    QString GetNewText() const override { return newText; }

    TextShape* GetTextShape() const { return text; }
    const QString& GetOldText() const { return oldText; }

private:
    void Apply(const QString& value);

    TextShape* text;
    QString oldText;
    QString newText;
};
