/*
 * Checks two string orderings against tables of pairs: VersionCompare by its exact return value,
 * NaturalCompare by the sign of its result. The natural ordering is tried with and without its
 * third argument, then used as a std::sort predicate.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>

#include "foundation/stringcompare.h"

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

} // namespace

TEST(VersionCompare, Table)
{
    struct Case {
        const char* a;
        const char* b;
        // 1 and -1 tell which side has the larger number at the first difference, while -2 means
        // the part counts differ. Since -2 comes back in both directions ("1.7" against "1.7.0"
        // and the reverse), negating a result does not swap the operands. A part that is empty or
        // not a number counts as 0.
        int expected;
    } cases[] = {
        {"1.7.10", "1.7.9", 1},  {"2.0.0", "10.0.0", -1}, {"1.7", "1.7.0", -2},   {"1.7.0", "1.7", -2},
        {"1.7.x", "1.7.0", 0},   {"1.7.0", "1.7.0", 0},   {"1.8.0", "1.7.99", 1}, {"0.9.9", "1.0.0", -1},
        {"1.2.3.4", "1.2.3", -2}, {"1..3", "1.0.3", 0},   {"", "1.0.0", -2},      {"abc", "abc", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected)
            << c.a << " vs " << c.b;
}

TEST(NaturalCompare, Table)
{
    struct Case {
        const char* a;
        const char* b;
        int expected; // sign
    } cases[] = {
        {"Item 2", "Item 10", -1},
        {"Item 10", "Item 2", 1},
        {"a007", "a7", -1}, // equal value, longer run first
        {"a7", "a007", 1},
        {"abc", "ABC", 0},
        {"Item", "Item 1", -1},
        {"Item 1", "Item", 1},
        {"x99999999999", "x5", -1}, // too large for 32 bits reads as 0
        {"x2147483647", "x2147483646", 1},
        {"file9b", "file10a", -1},
        {"a1b2", "a1b10", -1},
        {"b", "a", 1},
        {"", "", 0},
        {"", "a", -1},
        {"Zeta", "alpha", 1},
        {"a10", "a10", 0},
    };
    for (const Case& c : cases) {
        const QString a = QString::fromUtf8(c.a);
        const QString b = QString::fromUtf8(c.b);
        EXPECT_EQ(Sign(NaturalCompare(a, b)), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(Sign(NaturalCompare(a, b, true)), c.expected) << c.a << " vs " << c.b << " (locale)";
    }
}

TEST(NaturalCompare, NonAsciiDigitsAndCase)
{
    // Arabic-Indic digits are digits too: "٢" (2) before "١٠" (10).
    EXPECT_LT(NaturalCompare(QString::fromUtf8("n\u0662"), QString::fromUtf8("n\u0661\u0660")), 0);
    // Case never matters, beyond ASCII too.
    EXPECT_EQ(NaturalCompare(QString::fromUtf8("éclair 3"), QString::fromUtf8("ÉCLAIR 3")), 0);
    EXPECT_EQ(NaturalCompare(QString::fromUtf8("éclair 3"), QString::fromUtf8("ÉCLAIR 3"), true), 0);
}

TEST(NaturalCompare, SortsALibraryList)
{
    // "Item 02" precedes "item 2" because, for equal values, the longer digit run goes first. No
    // two names here compare equal, so std::sort, which is not stable, has one possible result.
    QStringList names{"Item 10", "item 2", "Item 1", "Item", "Item 02", "Box 3"};
    std::sort(names.begin(), names.end(),
              [](const QString& x, const QString& y) { return NaturalCompare(x, y) < 0; });
    EXPECT_EQ(names, (QStringList{"Box 3", "Item", "Item 1", "Item 02", "item 2", "Item 10"}));
}
