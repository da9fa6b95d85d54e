#pragma once

#include <array>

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

// Number of variables of the template language, indexed by variable index
// (0 x, 1 y, 2 z, 3 rotary, 4-6 probes, 7 speed, 8 power, 9 dwell, 10 tool,
// 11 the engine's absolute-mode flag, 12 freq, 13 qpulse).
constexpr int kTemplateValueCount = 14;

// The values that fill a template block's variables, owned by the caller and
// passed to every expansion; the last values make optional words modal from
// one block to the next. Always holds all 14 entries, so an index of the
// language can never fall outside it.
class GCodeTemplateValues
{
public:
    enum Index { X = 0, Y = 1, Z = 2, Rotary = 3, Speed = 7, Power = 8, Dwell = 9, Tool = 10,
                 AbsoluteFlag = 11 };

    int size() const { return kTemplateValueCount; }
    TemplateValue& operator[](int index) { return entries[index]; }
    const TemplateValue& operator[](int index) const { return entries[index]; }
    const TemplateValue& at(int index) const { return entries[index]; }

    // Every field of every entry to zero or false: values and last values.
    void Clear();
    // Entry 7 when set, else 0.
    float GetSpeed() const;
    // Entry 1 or 2: the pending override when useOverride, else the value
    // when set; 0 otherwise.
    float GetY(bool useOverride) const;
    float GetZ(bool useOverride) const;
    // Entries 0 and 1: into the override slot when useOverride, else the value.
    void SetXY(float x, float y, bool useOverride);
    void SetSpeed(float speed);
    void SetPower(float power);
    // Entry 3: the second slot (the override) when second, else the value.
    void SetA(float a, bool second);

private:
    std::array<TemplateValue, kTemplateValueCount> entries{};
};

// Output values closer than this are the same on the machine.
constexpr float kOutputValueTolerance = 0.0025f;

// True when a and b differ by less than the output tolerance.
bool NearlyEqual(float a, float b);

// True when the value last written for the variable at index is known and
// lies within the output tolerance of x. An index outside the list has no
// last value.
bool MatchesLastValue(const GCodeTemplateValues& values, int index, float x);
