#pragma once

#include <QWidget>

#include <memory>

#include "document/textshape.h"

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
    double FontHeight() const;
    void Refresh();

    // A new text with the bar's font and height.
    std::unique_ptr<TextShape> CreateTextShape() const
    {
        auto text = std::make_unique<TextShape>();
        ApplyToNewText(*text);
        return text;
    }
    void ApplyToNewText(TextShape& text) const;
    // Binds the bar to one text (none unbinds it): loads its font and
    // height and enables the bar unless the text's font is missing. The bar
    // keeps no pointer to the text.
    void SetShape(TextShape* text, bool existing);
    bool Bound() const { return bound_; }
    bool BoundExisting() const { return boundExisting_; }

private:
    QComboBox* font_ = nullptr;
    QDoubleSpinBox* height_ = nullptr;
    bool enableRtl_ = false;
    bool bound_ = false;
    bool boundExisting_ = false;
};
