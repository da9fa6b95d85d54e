#pragma once

#include <QVector>

#include "text/kxfont.h"
#include "undo/undonode.h"

class TextShape;

// One property of a list of texts, set to one value; undo gives each text its
// own former value. Font, height and spacing changes of the same texts fold
// into one step, so scrolling through fonts or nudging the height in the text
// options leaves one step per property.
class UndoChangeTextProperty : public UndoNode
{
public:
    // The property kinds.
    enum Kind : int {
        Font = 0,
        Height = 1,
        LetterSpacing = 2,
        LineSpacing = 3,
        AlignH = 4,
        AlignV = 5,
        Bold = 6,
        Italic = 7,
        Weld = 8,
        BendDistort = 9,
        ForceCase = 10,
        Eval = 11,
        VariableOffset = 12,
        RightToLeft = 13,
    };

    // Kind 0; the font also goes to the recent-font list.
    UndoChangeTextProperty(const QVector<TextShape*>& shapes, const KXFont& font);
    // Kinds 1 to 3.
    UndoChangeTextProperty(const QVector<TextShape*>& shapes, float value, int kind);
    // Kinds 4, 5, 11 and 12.
    UndoChangeTextProperty(const QVector<TextShape*>& shapes, qint32 value, int kind);
    // Kinds 6 to 10 and 13.
    UndoChangeTextProperty(const QVector<TextShape*>& shapes, bool value, int kind);
    // A kind the chosen constructor does not handle records no shape, so the
    // record changes nothing.
    ~UndoChangeTextProperty() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;
    int GetMergeKind() const override { return UndoMergeKind::TextProperty; }
    bool MergeWith(UndoNode* previous) override;

    int GetKind() const { return kind; }
    const QVector<TextShape*>& GetShapes() const { return shapes; }

    static bool IsFloatKind(int kind) { return kind >= Height && kind <= LineSpacing; }
    static bool IsIntKind(int kind)
    {
        return kind == AlignH || kind == AlignV || kind == Eval || kind == VariableOffset;
    }
    static bool IsFlagKind(int kind)
    {
        return (kind >= Bold && kind <= ForceCase) || kind == RightToLeft;
    }

private:
    UndoChangeTextProperty(int kind);
    void Save(const QVector<TextShape*>& list);
    void Announce() const;

    int kind;
    QVector<TextShape*> shapes;
    QVector<KXFont> oldFonts;
    QVector<qint32> oldInts;   // integers and flags
    QVector<float> oldFloats;
    KXFont newFont;
    qint32 newInt = 0;         // integers and flags
    float newFloat = 0.0f;
};
