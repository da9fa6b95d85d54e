/*
 * Parses the second field of the build-options line digit by digit and sets the caller's count
 * only when the whole field holds up.
 */
#include "gcode/grblbuildoptions.h"

#include <algorithm>

GrblBuildOptions::Field GrblBuildOptions::ReadPlannerBlocks(const QByteArray& line, int& blocks)
{
    const int first = line.indexOf(',');
    if (first < 0)
        return Field::Absent;
    int value = 0;
    int i = first + 1;
    const int digitsFrom = i;
    // Capping at 65536 on each digit keeps a long number from overflowing, yet still fails the
    // range test below.
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        value = std::min(value * 10 + (line[i] - '0'), kMaxPlannerBlocks + 1);
    const bool ended = i < line.size() && (line[i] == ',' || line[i] == ']');
    if (i == digitsFrom || !ended || value < 1 || value > kMaxPlannerBlocks)
        return Field::Garbled;
    blocks = value;
    return Field::Read;
}
