#pragma once

#include <QVector>

// One variable of the G-code template engine: the value the caller gives,
// a one-shot override, and the value last written, so that a word whose
// value has not changed can be left out.
struct TemplateValue {
    float value = 0;          // lengths in millimetres, speeds in mm/s
    bool isSet = false;
    float overrideValue = 0;  // written whatever the state; relative moves
    bool overrideSet = false;
    float lastValue = 0;      // the value last written
    bool lastSet = false;     // lastValue is valid
};

// Indexed by variable index.
using GCodeTemplateValues = QVector<TemplateValue>;

// Output values closer than this are the same on the machine.
constexpr float kOutputValueTolerance = 0.0025f;

// True when a and b differ by less than the output tolerance.
bool NearlyEqual(float a, float b);

// True when the value last written for the variable at index is known and
// lies within the output tolerance of x. An index outside the list has no
// last value.
bool MatchesLastValue(const GCodeTemplateValues& values, int index, float x);
