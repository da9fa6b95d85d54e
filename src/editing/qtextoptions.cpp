#include "editing/qtextoptions.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLabel>
#include <QLocale>

#include "foundation/displayunits.h"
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
    height_->setRange(0.1, 1000);
    height_->setDecimals(2);
    height_->setSuffix(QStringLiteral(" mm"));
    layout->addWidget(height_);
    setToolTip(PendingFeatureToolTip());
}

void QTextOptions::SetDefaultFont(const QString& name, double heightMm)
{
    font_->clear();
    font_->addItem(name);
    height_->setValue(heightMm * factor_);
}

QString QTextOptions::FontName() const { return font_->currentText(); }

double QTextOptions::FontHeight() const { return height_->value() / factor_; }

void QTextOptions::UpdateUnits()
{
    const DisplayUnits& units = CurrentDisplayUnits();
    const double mm = FontHeight();
    factor_ = double(units.distanceFactor) > 0.0 ? double(units.distanceFactor) : 1.0;
    const bool inches = units.mode > 1;
    height_->setDecimals(inches ? 3 : 2);
    height_->setRange(0.1 * factor_, 1000.0 * factor_);
    height_->setSuffix(QLatin1Char(' ') + units.distanceLabel);
    height_->setValue(mm * factor_);
}

void QTextOptions::Refresh() { update(); }

bool QTextOptions::RightToLeftInput() const
{
    if (!enableRtl_)
        return false;
    const QInputMethod* im = QGuiApplication::inputMethod();
    return (im ? im->locale() : QLocale()).textDirection() == Qt::RightToLeft;
}

void QTextOptions::Bind(const QString& family, float heightMm, bool editable, bool existing)
{
    bound_ = true;
    boundExisting_ = existing;
    if (!family.isEmpty()) {
        if (font_->findText(family) < 0)
            font_->addItem(family);
        font_->setCurrentText(family);
    }
    if (heightMm > 0.0f)
        height_->setValue(double(heightMm));
    setEnabled(editable);
}

void QTextOptions::Unbind()
{
    bound_ = false;
    boundExisting_ = false;
    setEnabled(false);
}
