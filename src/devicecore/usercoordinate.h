#pragma once

#include <QString>

// A head position the user saved for a device (millimetres).
struct UserCoordinate
{
    QString Name;
    float XPos = 0;
    float YPos = 0;
    float ZPos = 0;
    bool IncludeZ = false;
};
