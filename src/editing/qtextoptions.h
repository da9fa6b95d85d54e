#pragma once

#include <QFrame>
#include <QVector>

#include <functional>
#include <memory>

#include "document/textshape.h"
#include "text/kxfont.h"

class Shape;
namespace Ui {
class QTextOptions;
}

// The text options strip: font, height, style switches, spacing, alignment,
// variable-text mode and offset. It always holds a complete set of options.
// Bound to selected texts it shows the first one's options and writes every
// change back, as one undo record over all of them (or directly, for a
// working copy); unbound, its options are those of the next new text. While
// the font list is open the highlighted font is previewed on the bound texts
// and withdrawn when the list closes.
class QTextOptions : public QFrame
{
    Q_OBJECT

public:
    explicit QTextOptions(QWidget* parent = nullptr);
    ~QTextOptions() override;

    // Binds one text (null, another kind of shape or a text whose font is
    // missing: none, and the bar is disabled).
    void SetShape(::Shape* shape, bool undoable);
    // Binds the texts among the shapes, as undoable changes.
    void SetShapes(const QVector<::Shape*>& shapes);
    void UpdateUI();
    // The height box in inches for the inch display modes, else millimetres.
    void UpdateUnits();
    void SetFontByName(const QString& name);
    // The default font (by name) and height of new texts.
    void SetDefaultFont(const QString& name, double heightMm);
    // A new text with the bar's options, not yet in the document; always
    // "Normal" text whatever mode the bar shows.
    std::unique_ptr<TextShape> CreateTextShape() const;
    void RefreshShapes();
    void Retranslate();
    // Narrow enough for a toolbar on a small screen: what does not fit is
    // cut off at the right instead of widening the window past the screen.
    QSize minimumSizeHint() const override;

    const KXFont& Font() const { return font; }
    float Height() const { return height; }
    const QVector<TextShape*>& BoundShapes() const { return textShapes; }
    bool IsUndoable() const { return undoable; }

    // Whether the keyboard's input language writes right to left; tests
    // replace it.
    std::function<bool()> inputIsRightToLeft;

private slots:
    void on_sbHeight_editingFinished();
    void on_sbLetterSpacing_editingFinished();
    void on_sbLineSpacing_editingFinished();
    void on_cbHAlign_currentIndexChanged(int index);
    void on_cbVAlign_currentIndexChanged(int index);
    void onFontHighlighted(const QString& text);
    void on_cbBold_clicked(bool checked);
    void on_cbItalic_clicked(bool checked);
    void on_cbWeld_clicked(bool checked);
    void on_cbDistort_clicked(bool checked);
    void on_cbRTL_clicked(bool checked);
    void on_cbEvalType_currentIndexChanged(int index);
    void on_sbVariableOffset_valueChanged(int value);
    void on_fcFont_popupStateChanged(bool shown);
    void onCurrentFontChanged(const KXFont& f);
    void on_cbForceUpperCase_clicked(bool checked);

private:
    void ReadFieldsFromShape(const TextShape& t);
    void ReadFieldsFromControls();
    void ApplyFloat(int kind, float value);
    void ApplyInt(int kind, qint32 value);
    void ApplyFlag(int kind, bool value);
    void ApplyFont(const QVector<TextShape*>& shapes, const KXFont& f, bool record);
    void ChangeSpacing(class QDoubleSpinBox* box, float& field, int kind, double factor);
    static bool EnableRTL();
    double HeightFactor() const; // shown units per millimetre

    std::unique_ptr<Ui::QTextOptions> ui;
    bool updating = false;
    QVector<TextShape*> textShapes;
    bool undoable = true;
    KXFont font;
    QVector<KXFont> savedFonts;
    float height = 25.0f;
    float letterSpacing = 0.0f;
    float lineSpacing = 0.0f;
    qint32 hAlign = 1;
    qint32 vAlign = 1;
    qint32 evalType = 0;
    bool bold = false;
    bool italic = false;
    bool weld = true;
    bool distort = false;
    bool rtl = false;
    bool upperCase = false;
    qint32 variableOffset = 0;
    bool popupOpen = false;
    bool inches = false;
};
