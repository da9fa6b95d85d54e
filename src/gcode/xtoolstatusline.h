#pragma once

#include <QByteArray>

// The head position an xTool status line carries after "mpos:" or "wpos:"
// (either case): values 1 to 4 into x, y, z, a, each only when given and a
// finite number, so missing or garbled fields keep the previous values.
// False when the line names no position.
bool ReadXToolStatusPosition(const QByteArray& line, float out[4]);
