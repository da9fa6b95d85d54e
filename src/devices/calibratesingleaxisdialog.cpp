/*
 * Computes a corrected axis scale live while the user types. Each setter or spin box slot stores
 * its input in a member and calls Recompute, which refreshes the result and its display.
 */
#include "devices/calibratesingleaxisdialog.h"

#include "ui_calibratesingleaxisdialog.h"

CalibrateSingleAxisDialog::CalibrateSingleAxisDialog(QWidget* parent)
    : QDialog(parent), form(std::make_unique<Ui::CalibrateSingleAxisDialog>())
{
    form->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    form->lblTitle->clear();
}

CalibrateSingleAxisDialog::~CalibrateSingleAxisDialog() = default;

void CalibrateSingleAxisDialog::SetTitle(const QString& text)
{
    form->lblTitle->setText(text);
}

void CalibrateSingleAxisDialog::SetCurrentValue(double value)
{
    currentValue = value;
    form->sbCurrent->setValue(value);
    Recompute();
}

void CalibrateSingleAxisDialog::on_sbRequested_valueChanged(double value)
{
    requestedSize = value;
    Recompute();
}

void CalibrateSingleAxisDialog::on_sbMeasured_valueChanged(double value)
{
    measuredSize = value;
    Recompute();
}

// The result comes from the stored members, not from the spin boxes: requested 100, measured 80
// and current 40 give 100 / 80 x 40 = 50.
void CalibrateSingleAxisDialog::Recompute()
{
    // A measured size of 0 gives 0, which callers take as "nothing to apply".
    adjustedValue = measuredSize == 0.0 ? 0.0 : requestedSize / measuredSize * currentValue;
    form->sbAdjusted->setValue(adjustedValue);
}
