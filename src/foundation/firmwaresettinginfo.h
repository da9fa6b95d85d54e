#pragma once

#include <QString>
#include <QVector>

// One choice of a choice row: the value it stands for and its text.
struct FirmwareSettingEnumItem {
    int Value = 0;
    QString Text;
};

// How a controller setting is shown and edited.
enum FirmwareSettingType {
    FirmwareSettingBool = 0,
    FirmwareSettingInt = 1,
    FirmwareSettingDouble = 2,
    FirmwareSettingEnum = 3,
    FirmwareSettingGroup = 4,
    FirmwareSettingText = 5,
};

// One row of a controller-settings table: a group heading or one setting.
// A value: a copy has choices of its own (changing one row never changes
// another), and a moved-from row is left with no choices.
struct FirmwareSettingInfo {
    int Id = 0;           // key in the settings map; group rows 0, -1 or -2
    QString Name;         // shown as it is
    int Type = FirmwareSettingBool;
    double Minimum = 0;   // whole and decimal numbers
    double Maximum = 0;
    int Decimals = 0;     // decimal numbers
    bool HasDefault = false;
    double DefaultValue = 0;
    QVector<FirmwareSettingEnumItem> EnumItems;  // choice rows only
};
