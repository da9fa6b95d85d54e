/*
 * Checks the numbers behind a file-writing progress display: steps of 262144 bytes and a label in
 * mebibytes, both rounded down.
 */
#include "machine/machinefileprogress.h"

#include <gtest/gtest.h>

TEST(MachineFileProgress, CountsWholeChunksAndWholeMebibytes)
{
    struct Case {
        qint64 written;
        qint64 size;
        int steps;
        int step;
        const char* label;
    };
    // 600 KiB holds 2.34 chunks and gives 2 steps; the 5 bytes beyond 3 MiB add none to its 12. An
    // empty file has 0 steps.
    const Case cases[] = {
        {600 * 1024, 600 * 1024, 2, 2, "Writing 0 of 0 Mb..."},
        {262144, 600 * 1024, 2, 1, "Writing 0 of 0 Mb..."},
        {0, 0, 0, 0, "Writing 0 of 0 Mb..."},
        {1048576, 3 * 1048576 + 5, 12, 4, "Writing 1 of 3 Mb..."},
        {256LL * 1048576, 256LL * 1048576, 1024, 1024, "Writing 256 of 256 Mb..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MachineFileProgress::Steps(c.size), c.steps) << c.size;
        EXPECT_EQ(MachineFileProgress::Step(c.written), c.step) << c.written;
        EXPECT_EQ(MachineFileProgress::Label(c.written, c.size), QString::fromLatin1(c.label));
    }
}
