#pragma once

#include <QWidget>

#include <memory>

#include "document/textshape.h"
#include "text/fontregistry.h"

class QComboBox;
class QDoubleSpinBox;

// The text options bar on the "Text Options" toolbar: font and height of new
// and selected text. Disabled until a text shape is bound to it.
class QTextOptions : public QWidget
{
    Q_OBJECT

public:
    explicit QTextOptions(QWidget* parent = nullptr);

    void SetDefaultFont(const QString& name, double heightMm);
    // Right-to-left new texts when the input language writes that way
    // (the preference "EnableRTL").
    void SetEnableRTL(bool on) { enableRtl_ = on; }
    QString FontName() const;
    // The height in millimetres, whatever unit the box shows.
    double FontHeight() const;
    void Refresh();
    // Shows the height in the current display units' distance unit (the
    // height itself stays).
    void UpdateUnits();

    // A new text with the bar's font and height.
    std::unique_ptr<TextShape> CreateTextShape() const
    {
        auto text = std::make_unique<TextShape>();
        ApplyToNewText(*text);
        return text;
    }
    // (Defined here, in the callers that link the shapes: this library
    // stays below the document model.)
    void ApplyToNewText(TextShape& text) const
    {
        // A registered font carries everything its layout needs (an SHX
        // font its glyphs); an unknown name is kept as a system family.
        text.font = FontRegistry::FindFont(FontName());
        if (text.font.IsNull())
            text.font = KXFont(0, FontName());
        text.height = float(FontHeight());
        text.rightToLeft = RightToLeftInput();
    }
    // Binds the bar to one text (none unbinds it): loads its font and
    // height and enables the bar unless the text's font is missing. The bar
    // keeps no pointer to the text.
    void SetShape(TextShape* text, bool existing)
    {
        if (text)
            Bind(text->font.FamilyName, text->height, !text->fontMissing, existing);
        else
            Unbind();
    }
    void Bind(const QString& family, float heightMm, bool editable, bool existing);
    void Unbind();
    // New texts run right to left: "EnableRTL" is on and the input
    // language writes that way.
    bool RightToLeftInput() const;
    bool Bound() const { return bound_; }
    bool BoundExisting() const { return boundExisting_; }

private:
    QComboBox* font_ = nullptr;
    QDoubleSpinBox* height_ = nullptr;
    double factor_ = 1.0; // shown value per millimetre
    bool enableRtl_ = false;
    bool bound_ = false;
    bool boundExisting_ = false;
};
