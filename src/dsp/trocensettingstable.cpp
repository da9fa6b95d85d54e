/*
 * Describes the Trocen controller's settings as constant data, in arrays tied together by number.
 * The editor's rows carry an id: a plain id is a register listed in kTrocenRegisters, and an id
 * built as register << 16 | bits stands for a part of a control word, described in kTrocenFields.
 * The group rows hold 0, -1 or -2 and have no register. A new setting therefore needs its row and
 * a matching register or field entry. TrocenSettingsTable hands the arrays out as one table.
 */
#include "dsp/trocensettingstable.h"

namespace {

// The number is the stored value, the text what the editor shows. The entry with the null text
// marks the end, so it must stay last, and its 0 is no choice of its own. The pulse edge rows of
// X, Y, Z and U share this list.
const DspChoice kTrocenEdgeChoices[] = {{0, "Falling Edge"}, {1, "Rising Edge"}, {0, nullptr}};
// Shared by the keypad direction, limit switch polarity and homing direction rows of the four
// axes, so a changed text shows up in twelve rows.
const DspChoice kTrocenSignChoices[] = {{0, "Negative"}, {1, "Positive"}, {0, nullptr}};

// The editor's rows in order. "Limit Trigger" and "Invert Keypad Direction"
// stand for bits of the X control word that no read reports, so they are
// never shown and never written.
const DspSettingRow kTrocenRows[] = {
    {"User Settings", 0, FirmwareSettingGroup, 0, 0, 0, nullptr, DspScope::All},
    {"Idle speed (mm/s)", 5, FirmwareSettingDouble, 0, 1000, 3, nullptr, DspScope::All},
    {"Start speed (mm/s)", 513, FirmwareSettingDouble, 0, 1000, 3, nullptr, DspScope::All},
    {"Min acceleration (mm/s^2)", 521, FirmwareSettingDouble, 0, 10000, 3, nullptr, DspScope::All},
    {"Idle acceleration (mm/s^2)", 522, FirmwareSettingDouble, 0, 100000, 3, nullptr, DspScope::All},
    {"Cutting acceleration (mm/s^2)", 514, FirmwareSettingDouble, 0, 100000, 3, nullptr, DspScope::All},
    {"Engraving acceleration (mm/s^2)", 549, FirmwareSettingDouble, 0, 100000, 3, nullptr, DspScope::All},
    {"Idle jerk limit (mm/s^3)", 532, FirmwareSettingDouble, 0, 10000000, 3, nullptr, DspScope::All},
    {"Cutting jerk limit (mm/s^3)", 529, FirmwareSettingDouble, 0, 10000000, 3, nullptr, DspScope::All},
    {"Speed factor", 530, FirmwareSettingDouble, 0.1, 5, 1, nullptr, DspScope::All},
    {"X/Y homing speed (mm/s)", 12, FirmwareSettingDouble, 0.1, 1000, 3, nullptr, DspScope::All},
    {"Z homing speed (mm/s)", 112, FirmwareSettingDouble, 0.1, 1000, 3, nullptr, DspScope::All},
    {"U homing speed (mm/s)", 113, FirmwareSettingDouble, 0.1, 1000, 3, nullptr, DspScope::All},
    {"Z axis speed (mm/s)", 259, FirmwareSettingDouble, 0.1, 1000, 3, nullptr, DspScope::All},
    {"U axis speed (mm/s)", 260, FirmwareSettingDouble, 0.1, 1000, 3, nullptr, DspScope::All},
    {"Keypad move speed (mm/s)", 257, FirmwareSettingDouble, 0.1, 1000, 3, nullptr, DspScope::All},
    {"Frame move speed (mm/s)", 1402, FirmwareSettingDouble, 0.1, 1000, 3, nullptr, DspScope::All},
    {"Frame cut speed (mm/s)", 1403, FirmwareSettingDouble, 0.1, 1000, 3, nullptr, DspScope::All},
    {"Manufacturer Settings", -2, FirmwareSettingGroup, 0, 0, 0, nullptr, DspScope::All},
    {"X Axis Settings", -1, FirmwareSettingGroup, 0, 0, 0, nullptr, DspScope::All},
    {"X Pulse Edge", (32 << 16) | 0x2000, FirmwareSettingEnum, 0, 0, 0, kTrocenEdgeChoices, DspScope::All},
    {"X Keypad Direction", (32 << 16) | 0x1000, FirmwareSettingEnum, 0, 0, 0, kTrocenSignChoices, DspScope::All},
    {"X Limit Switch Polarity", (32 << 16) | 0x400, FirmwareSettingEnum, 0, 0, 0, kTrocenSignChoices, DspScope::All},
    {"X Homing Direction", (32 << 16) | 0x200, FirmwareSettingEnum, 0, 0, 0, kTrocenSignChoices, DspScope::All},
    {"Limit Trigger", (32 << 16) | 6, FirmwareSettingBool, 0, 0, 0, nullptr, DspScope::All},
    {"Invert Keypad Direction", (32 << 16) | 5, FirmwareSettingBool, 0, 0, 0, nullptr, DspScope::All},
    {"X Step length (um)", 33, FirmwareSettingDouble, 0, 1000, 6, nullptr, DspScope::All},
    {"X Max Speed (mm/sec)", 35, FirmwareSettingDouble, 0, 10000, 3, nullptr, DspScope::All},
    {"X Start Speed (mm/sec)", 36, FirmwareSettingDouble, 0, 1000, 3, nullptr, DspScope::All},
    {"X Max Accel (mm/sec^2)", 37, FirmwareSettingDouble, 0, 100000, 3, nullptr, DspScope::All},
    {"X Range (mm)", 38, FirmwareSettingDouble, 0, 10000, 3, nullptr, DspScope::All},
    {"Y Axis Settings", -1, FirmwareSettingGroup, 0, 0, 0, nullptr, DspScope::All},
    {"Y Pulse Edge", (48 << 16) | 0x2000, FirmwareSettingEnum, 0, 0, 0, kTrocenEdgeChoices, DspScope::All},
    {"Y Keypad Direction", (48 << 16) | 0x1000, FirmwareSettingEnum, 0, 0, 0, kTrocenSignChoices, DspScope::All},
    {"Y Limit Switch Polarity", (48 << 16) | 0x400, FirmwareSettingEnum, 0, 0, 0, kTrocenSignChoices, DspScope::All},
    {"Y Homing Direction", (48 << 16) | 0x200, FirmwareSettingEnum, 0, 0, 0, kTrocenSignChoices, DspScope::All},
    {"Y Step length (um)", 49, FirmwareSettingDouble, 0, 1000, 6, nullptr, DspScope::All},
    {"Y Max Speed (mm/sec)", 51, FirmwareSettingDouble, 0, 10000, 3, nullptr, DspScope::All},
    {"Y Start Speed (mm/sec)", 52, FirmwareSettingDouble, 0, 1000, 3, nullptr, DspScope::All},
    {"Y Max Accel (mm/sec^2)", 53, FirmwareSettingDouble, 0, 100000, 3, nullptr, DspScope::All},
    {"Y Range (mm)", 54, FirmwareSettingDouble, 0, 10000, 3, nullptr, DspScope::All},
    {"Z Axis Settings", -1, FirmwareSettingGroup, 0, 0, 0, nullptr, DspScope::All},
    {"Z Pulse Edge", (64 << 16) | 0x2000, FirmwareSettingEnum, 0, 0, 0, kTrocenEdgeChoices, DspScope::All},
    {"Z Keypad Direction", (64 << 16) | 0x1000, FirmwareSettingEnum, 0, 0, 0, kTrocenSignChoices, DspScope::All},
    {"Z Limit Switch Polarity", (64 << 16) | 0x400, FirmwareSettingEnum, 0, 0, 0, kTrocenSignChoices, DspScope::All},
    {"Z Homing Direction", (64 << 16) | 0x200, FirmwareSettingEnum, 0, 0, 0, kTrocenSignChoices, DspScope::All},
    {"Z Step length (um)", 65, FirmwareSettingDouble, 0, 1000, 6, nullptr, DspScope::All},
    {"Z Max Speed (mm/sec)", 67, FirmwareSettingDouble, 0, 10000, 3, nullptr, DspScope::All},
    {"Z Start Speed (mm/sec)", 68, FirmwareSettingDouble, 0, 1000, 3, nullptr, DspScope::All},
    {"Z Max Accel (mm/sec^2)", 69, FirmwareSettingDouble, 0, 100000, 3, nullptr, DspScope::All},
    {"Z Range (mm)", 70, FirmwareSettingDouble, 0, 10000, 3, nullptr, DspScope::All},
    {"U Axis Settings", -1, FirmwareSettingGroup, 0, 0, 0, nullptr, DspScope::All},
    {"U Pulse Edge", (80 << 16) | 0x2000, FirmwareSettingEnum, 0, 0, 0, kTrocenEdgeChoices, DspScope::All},
    {"U Keypad Direction", (80 << 16) | 0x1000, FirmwareSettingEnum, 0, 0, 0, kTrocenSignChoices, DspScope::All},
    {"U Limit Switch Polarity", (80 << 16) | 0x400, FirmwareSettingEnum, 0, 0, 0, kTrocenSignChoices, DspScope::All},
    {"U Homing Direction", (80 << 16) | 0x200, FirmwareSettingEnum, 0, 0, 0, kTrocenSignChoices, DspScope::All},
    {"U Step length (um)", 81, FirmwareSettingDouble, 0, 1000, 6, nullptr, DspScope::All},
    {"U Max Speed (mm/sec)", 83, FirmwareSettingDouble, 0, 10000, 3, nullptr, DspScope::All},
    {"U Start Speed (mm/sec)", 84, FirmwareSettingDouble, 0, 1000, 3, nullptr, DspScope::All},
    {"U Max Accel (mm/sec^2)", 85, FirmwareSettingDouble, 0, 100000, 3, nullptr, DspScope::All},
    {"U Range (mm)", 86, FirmwareSettingDouble, 0, 10000, 3, nullptr, DspScope::All},
};

// The first two numbers are the ends of a register range, both included: 35 to 38 covers the X
// speed, start speed, acceleration and range rows. The last is the scale, which goes with the
// decimals of the row: three decimals have 1000, six have 1000000 and the single one of the speed
// factor has 10. A speed of 12.5 thus stands as 12500, a step length of 5 as 5000000. If a row's
// decimals change, its scale must change too. The four Word entries are the axis control words,
// whose rows come from kTrocenFields.
const DspRegisterCodec kTrocenRegisters[] = {
    {5, 5, DspWordCodec::Scaled, 1000},
    {12, 12, DspWordCodec::Scaled, 1000},
    {35, 38, DspWordCodec::Scaled, 1000},
    {51, 54, DspWordCodec::Scaled, 1000},
    {67, 70, DspWordCodec::Scaled, 1000},
    {83, 86, DspWordCodec::Scaled, 1000},
    {112, 113, DspWordCodec::Scaled, 1000},
    {257, 257, DspWordCodec::Scaled, 1000},
    {259, 260, DspWordCodec::Scaled, 1000},
    {513, 514, DspWordCodec::Scaled, 1000},
    {521, 522, DspWordCodec::Scaled, 1000},
    {529, 529, DspWordCodec::Scaled, 1000},
    {532, 532, DspWordCodec::Scaled, 1000},
    {549, 549, DspWordCodec::Scaled, 1000},
    {1402, 1403, DspWordCodec::Scaled, 1000},
    {33, 33, DspWordCodec::Scaled, 1000000},
    {49, 49, DspWordCodec::Scaled, 1000000},
    {65, 65, DspWordCodec::Scaled, 1000000},
    {81, 81, DspWordCodec::Scaled, 1000000},
    {530, 530, DspWordCodec::Scaled, 10},
    {32, 32, DspWordCodec::Word, 1},
    {48, 48, DspWordCodec::Word, 1},
    {64, 64, DspWordCodec::Word, 1},
    {80, 80, DspWordCodec::Word, 1},
};

// Each entry ties one bit of a control word to a row: the register, the row's id, then the mask.
// The id is built from the other two, 32 << 16 | 0x2000 = 2105344 for the X pulse edge, and must
// equal the id in kTrocenRows. 0x2000 is bit 13, 0x1000 bit 12, 0x400 bit 10 and 0x200 bit 9; a
// single bit is why these rows offer two choices. The axis words lie 16 registers apart and use
// the same four masks.
const DspFieldCodec kTrocenFields[] = {
    {32, (32 << 16) | 0x2000, 0x2000, 0, true},
    {32, (32 << 16) | 0x1000, 0x1000, 0, true},
    {32, (32 << 16) | 0x400, 0x400, 0, true},
    {32, (32 << 16) | 0x200, 0x200, 0, true},
    {48, (48 << 16) | 0x2000, 0x2000, 0, true},
    {48, (48 << 16) | 0x1000, 0x1000, 0, true},
    {48, (48 << 16) | 0x400, 0x400, 0, true},
    {48, (48 << 16) | 0x200, 0x200, 0, true},
    {64, (64 << 16) | 0x2000, 0x2000, 0, true},
    {64, (64 << 16) | 0x1000, 0x1000, 0, true},
    {64, (64 << 16) | 0x400, 0x400, 0, true},
    {64, (64 << 16) | 0x200, 0x200, 0, true},
    {80, (80 << 16) | 0x2000, 0x2000, 0, true},
    {80, (80 << 16) | 0x1000, 0x1000, 0, true},
    {80, (80 << 16) | 0x400, 0x400, 0, true},
    {80, (80 << 16) | 0x200, 0x200, 0, true},
};

// The same four registers that kTrocenRegisters marks as Word, in the order X, Y, Z, U. A control
// word added there belongs in this list as well.
const int kTrocenWordOrder[] = {32, 48, 64, 80};

// Filled by position, each array followed by its length, so the order must match the members of
// DspSettingsTable. DspCount takes the lengths from the arrays, so adding or removing an entry
// needs no change here.
const DspSettingsTable kTrocenTable = {
    kTrocenRows,   DspCount(kTrocenRows),   kTrocenRegisters, DspCount(kTrocenRegisters),
    kTrocenFields, DspCount(kTrocenFields), kTrocenWordOrder, DspCount(kTrocenWordOrder)};

} // namespace

// The arrays have internal linkage, so this is the way in for other code. The table is static, so
// the reference stays valid while the program runs.
const DspSettingsTable& TrocenSettingsTable() { return kTrocenTable; }
