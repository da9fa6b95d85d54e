/*
 * Edits one scan offset entry in display units. Stored values are multiplied by the unit factors
 * on showing and divided by them on OK, so both directions must use the same factors.
 */
#include "devices/reverseintervalitementry.h"

#include "ui_reverseintervalitementry.h"

#include "foundation/displayunits.h"

ReverseIntervalItemEntry::ReverseIntervalItemEntry(QWidget* parent)
    : QDialog(parent), form(std::make_unique<Ui::ReverseIntervalItemEntry>())
{
    // This also connects on_buttonBox_accepted by its name, so the slot and the button box must be
    // renamed together.
    form->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const DisplayUnits& units = CurrentDisplayUnits();
    SetupSpeedSpinBox(form->sbSpeed, 0, 3000, 10, 1);
    SetupDistanceSpinBox(form->sbLineShift, -30, 30, 0.25f, 3);
    SetupDistanceSpinBox(form->sbStartOffset, -30, 30, 0.25f, 3);
    form->lblSpeedUnits->setText(units.shortSpeedLabel);
    form->lblShiftUnits->setText(units.distanceLabel);
    form->lblStartOffsetUnits->setText(units.distanceLabel);
}

ReverseIntervalItemEntry::~ReverseIntervalItemEntry() = default;

void ReverseIntervalItemEntry::showEvent(QShowEvent* event)
{
    // The boxes are filled here, so SetEntry has to come before the dialog is shown.
    const DisplayUnits& units = CurrentDisplayUnits();
    form->sbSpeed->setValue(double(entry.Speed * units.speedFactor));
    form->sbLineShift->setValue(double(entry.LineShift * units.distanceFactor));
    form->sbStartOffset->setValue(double(entry.StartAdjust * units.distanceFactor));
    QDialog::showEvent(event);
}

void ReverseIntervalItemEntry::on_buttonBox_accepted()
{
    const DisplayUnits& units = CurrentDisplayUnits();
    entry.Speed = float(form->sbSpeed->value()) / units.speedFactor;
    // With a distance factor of 0.1, a stored 5 is shown as 0.5 and comes back as 5.
    entry.LineShift = float(form->sbLineShift->value()) / units.distanceFactor;
    entry.StartAdjust = float(form->sbStartOffset->value()) / units.distanceFactor;
}
