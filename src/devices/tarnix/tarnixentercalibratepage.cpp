/*
 * Carries the focus offset between the profile and the two boxes: read into both on arrival,
 * averaged and written back on going forwards.
 */
#include "devices/tarnix/tarnixentercalibratepage.h"

#include <QDoubleSpinBox>

#include "devicecore/deviceprofile.h"

namespace {
const QString kCalibrationOffsetKey = QStringLiteral("CalibrationZOffset");
}

TarnixEnterCalibratePage::TarnixEnterCalibratePage(QWidget* parent) : QWizardPage(parent) {}

void TarnixEnterCalibratePage::SetBoxes(QDoubleSpinBox* v, QDoubleSpinBox* h)
{
    vertical = v;
    horizontal = h;
}

// Readings of 1 and 2.5 give 1.75.
float TarnixEnterCalibratePage::Average(double v, double h) { return (float(v) + float(h)) / 2.0f; }

void TarnixEnterCalibratePage::initializePage()
{
    float offset = 0.0f;
    if (device)
        device->GetFloat(kCalibrationOffsetKey, offset);
    if (vertical)
        vertical->setValue(offset);
    if (horizontal)
        horizontal->setValue(offset);
}

// Accepts whatever the boxes hold; with no profile or no boxes nothing is stored and the wizard
// still goes on.
bool TarnixEnterCalibratePage::validatePage()
{
    if (device && vertical && horizontal)
        device->SetFloat(kCalibrationOffsetKey, Average(vertical->value(), horizontal->value()));
    return true;
}
