#include <gtest/gtest.h>

#include "machine/jobname.h"

TEST(JobName, CountsTheLastRunOfDigitsUpKeepingOrWideningItsWidth)
{
    const struct {
        const char* name;
        const char* next;
    } cases[] = {
        {"JOB007", "JOB008"},
        {"a99", "a100"},            // widened: "a00" would be a name used before
        {"9", "10"},
        {"x9y9", "x9y10"},          // only the last run counts
        {"12x", "13x"},             // digits need not end the name
        {"cut-099.gc", "cut-100.gc"},
        {"a0", "a1"},
        {"00000000000000000000099", "00000000000000000000100"}, // beyond any integer type
        {"name", "name"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IncrementNumberInName(c.name), QByteArray(c.next)) << c.name;
}
