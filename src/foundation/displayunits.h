#pragma once

#include <QString>

class QDoubleSpinBox;

// The unit pair in which the user sees lengths and speeds. Stored values are
// always millimetres and millimetres per second; widgets multiply by the
// factors for display and divide on entry.
//
// Modes: 0 mm, mm/sec; 1 mm, mm/min; 2 in, in/sec; 3 in, in/min;
// 4 in, mm/sec; 5 in, mm/min. Modes above 1 show lengths in inches.
struct DisplayUnits
{
    int mode = 0;
    float distanceFactor = 1.0f;
    float speedFactor = 1.0f;
    QString distanceLabel = QStringLiteral("mm");
    QString speedLabel = QStringLiteral("mm/sec");
    QString shortSpeedLabel = QStringLiteral("mm/s");

    // Stores the mode; for 0 to 5 also the factors and labels. Any other
    // mode keeps the previous factors and labels.
    void Set(int newMode);
};

// The units of the current application record (mode 0 values when none).
const DisplayUnits& CurrentDisplayUnits();

// SetDisplayUnits on the current application record; does nothing without one.
void SetDisplayUnits(int mode);

// Range and step in millimetres, shown in the current distance unit; the
// decimals grow so that the shown precision is no coarser than the metric one.
void SetupDistanceSpinBox(QDoubleSpinBox* box, float min, float max, float step, int decimals);

// The same for speeds in millimetres per second and the current speed unit.
void SetupSpeedSpinBox(QDoubleSpinBox* box, float min, float max, float step, int decimals);
