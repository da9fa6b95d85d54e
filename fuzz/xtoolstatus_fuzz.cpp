// libFuzzer target: any line as an xTool status reply, through the reader of
// the head position. It aborts when a line without a position changes the
// values, or when a value taken is not a finite number.

#include <QByteArray>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gcode/xtoolstatusline.h"

namespace {

// Far longer than any status line a machine sends.
constexpr size_t kMaxInput = 4096;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const QByteArray line(reinterpret_cast<const char*>(data), int(size));
    const float before[4] = {11.0f, 22.0f, 33.0f, 44.0f};
    float out[4] = {before[0], before[1], before[2], before[3]};
    const bool read = ReadXToolStatusPosition(line, out);
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(out[i]))
            std::abort();
        if (!read && out[i] != before[i])
            std::abort(); // a line without a position changes nothing
    }
    if (read && !line.toLower().contains("pos:"))
        std::abort();
    return 0;
}
