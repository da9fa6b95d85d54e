#pragma once

#include <QString>

// The decimal digits of a text read as one number, everything else dropped:
// "115,200" gives 115200. No digits, or more than an int holds, gives 0.
int DigitsToInt(const QString& text);
