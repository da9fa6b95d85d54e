// libFuzzer target: any line as a GRBL controller's build-options reply,
// through the reader of its planner depth. It aborts when a depth is taken
// that the line does not spell out: a number from 1 to the reader's maximum
// between the first comma and the next comma or closing bracket.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gcode/grblbuildoptions.h"

namespace {

// Far longer than any reply line a controller sends.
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
    int blocks = -1;
    const GrblBuildOptions::Field field = GrblBuildOptions::ReadPlannerBlocks(line, blocks);
    const int first = line.indexOf(',');
    if ((first < 0) != (field == GrblBuildOptions::Field::Absent))
        std::abort();
    if (field != GrblBuildOptions::Field::Read) {
        if (blocks != -1)
            std::abort(); // nothing is taken from a line that is not read
        return 0;
    }
    if (blocks < 1 || blocks > GrblBuildOptions::kMaxPlannerBlocks)
        std::abort();
    // The digits after the first comma, leading zeros allowed, and the
    // comma or bracket that ends them.
    const QByteArray rest = line.mid(first + 1);
    int digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
        ++digits;
    if (digits == 0 || digits >= rest.size() || (rest[digits] != ',' && rest[digits] != ']'))
        std::abort();
    bool ok = false;
    if (rest.left(digits).toInt(&ok) != blocks || !ok)
        std::abort();
    return 0;
}
