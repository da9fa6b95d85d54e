/*
 * Lays out a row of font and height widgets that supply the settings of new text and show those of
 * a bound one. The widgets themselves are the only store of both values: SetDefaultFont and
 * SetShape write them, ApplyToNewText reads them.
 */
#include "text/qtextoptions.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLabel>
#include <QLocale>

#include "foundation/widgets/pendingfeature.h"

QTextOptions::QTextOptions(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("textOptionsBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->addWidget(new QLabel(tr("Font"), this));
    font_ = new QComboBox(this);
    font_->setMinimumWidth(100);
    font_->setMaximumWidth(160);
    layout->addWidget(font_);
    layout->addWidget(new QLabel(tr("Height"), this));
    height_ = new QDoubleSpinBox(this);
    // The box clamps what it is given, so a text 0.05 mm high shows as 0.1.
    height_->setRange(0.1, 1000);
    height_->setDecimals(2);
    height_->setSuffix(QStringLiteral(" mm"));
    layout->addWidget(height_);
    setToolTip(PendingFeatureToolTip());
}

void QTextOptions::SetDefaultFont(const QString& name, double heightMm)
{
    // This also drops the families that SetShape added for earlier texts.
    font_->clear();
    font_->addItem(name);
    height_->setValue(heightMm);
}

QString QTextOptions::FontName() const { return font_->currentText(); }

double QTextOptions::FontHeight() const { return height_->value(); }

void QTextOptions::Refresh() { update(); }

void QTextOptions::ApplyToNewText(TextShape& text) const
{
    text.font = KXFont(0, FontName());
    text.height = float(FontHeight());
    bool rtl = false;
    if (enableRtl_) {
        const QInputMethod* im = QGuiApplication::inputMethod();
        // Without an input method the default locale decides the direction.
        rtl = (im ? im->locale() : QLocale()).textDirection() == Qt::RightToLeft;
    }
    text.rightToLeft = rtl;
}

void QTextOptions::SetShape(TextShape* text, bool existing)
{
    bound_ = text != nullptr;
    boundExisting_ = existing && bound_;
    if (text) {
        if (!text->font.FamilyName.isEmpty()) {
            // In a box that is not editable, setCurrentText selects only an entry that exists, so
            // an unknown family is added first.
            if (font_->findText(text->font.FamilyName) < 0)
                font_->addItem(text->font.FamilyName);
            font_->setCurrentText(text->font.FamilyName);
        }
        // A height of 0 or less leaves the box at its previous value.
        if (text->height > 0.0f)
            height_->setValue(double(text->height));
    }
    setEnabled(text && !text->fontMissing);
}
