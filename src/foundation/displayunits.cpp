/*
 * Holds the table of unit modes and applies it to the application record and to spin boxes. Set
 * copies one row's factors and labels; the two Setup functions scale their metric arguments by the
 * factor current at the call, so a box keeps its old range after a mode change until it is set up
 * again.
 */
#include "foundation/displayunits.h"

#include <QDoubleSpinBox>

#include <cmath>
#include <iterator>

#include "foundation/appstate.h"

namespace {

struct UnitMode
{
    float distanceFactor;
    float speedFactor;
    const char* distanceLabel;
    const char* speedLabel;
    const char* shortSpeedLabel;
};

// The floats nearest 1/25.4 and 60/25.4.
constexpr float kPerInch = float(1.0 / 25.4);
constexpr float kPerInchMinute = float(60.0 / 25.4);

// The index is the mode number, so the row order must stay; Set takes its valid range from the row
// count.
constexpr UnitMode kModes[] = {
    {1.0f, 1.0f, "mm", "mm/sec", "mm/s"},
    {1.0f, 60.0f, "mm", "mm/min", "mm/m"},
    {kPerInch, kPerInch, "in", "in/sec", "in/s"},
    {kPerInch, kPerInchMinute, "in", "in/min", "in/m"},
    {kPerInch, 1.0f, "in", "mm/sec", "mm/s"},
    {kPerInch, 60.0f, "in", "mm/min", "mm/m"},
};

} // namespace

void DisplayUnits::Set(int newMode)
{
    mode = newMode;
    if (newMode < 0 || newMode >= int(std::size(kModes)))
        return;
    const UnitMode& m = kModes[newMode];
    distanceFactor = m.distanceFactor;
    speedFactor = m.speedFactor;
    distanceLabel = QString::fromLatin1(m.distanceLabel);
    speedLabel = QString::fromLatin1(m.speedLabel);
    shortSpeedLabel = QString::fromLatin1(m.shortSpeedLabel);
}

const DisplayUnits& CurrentDisplayUnits()
{
    if (AppState* state = AppState::Current())
        return state->units;
    static const DisplayUnits metric;
    return metric;
}

void SetDisplayUnits(int mode)
{
    if (AppState* state = AppState::Current())
        state->units.Set(mode);
}

// Two decimals in inches: 100 * 25.4 = 2540, logarithm 3.4, so 4 decimals; in millimetres they
// stay 2.
void SetupDistanceSpinBox(QDoubleSpinBox* box, float min, float max, float step, int decimals)
{
    const float f = CurrentDisplayUnits().distanceFactor;
    // Lengths: the logarithm rounds up to the next whole digit. The decimals
    // go first: the box rounds its range to them.
    box->setDecimals(int(std::ceil(std::log10(std::pow(10.0f, float(decimals)) / f))));
    box->setMinimum(min * f);
    box->setMaximum(max * f);
    box->setSingleStep(step * f);
}

// Two decimals in in/sec: logarithm 3.4 is cut to 3. In mm/min 100 / 60 rounds up to 2, logarithm
// 0.3, so 0 decimals.
void SetupSpeedSpinBox(QDoubleSpinBox* box, float min, float max, float step, int decimals)
{
    const float f = CurrentDisplayUnits().speedFactor;
    // Speeds: the ratio rounds up before the logarithm, which is truncated.
    box->setDecimals(int(std::log10(std::ceil(std::pow(10.0f, float(decimals)) / f))));
    box->setMinimum(min * f);
    box->setMaximum(max * f);
    box->setSingleStep(step * f);
}
