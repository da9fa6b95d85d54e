#pragma once

#include <QString>

// Bounds on what a device file may bring: positions a device keeps, and
// characters of one position's name.
constexpr int kMaxUserCoords = 1000;
constexpr int kMaxUserCoordNameLength = 256;

// A head position the user saved for a device (millimetres).
struct UserCoordinate
{
    QString Name;
    float XPos = 0;
    float YPos = 0;
    float ZPos = 0;
    bool IncludeZ = false;
};
