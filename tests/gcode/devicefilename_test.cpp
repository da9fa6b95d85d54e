/*
 * Checks which names may serve as a single file name on a device and how such a name is cut from a
 * host path. One test walks a table that pairs each name with a verdict and a piece of the refusal
 * text. The other passes paths through StemOf and hands two of the stems to IsSafe.
 */
#include "gcode/devicefilename.h"

#include <gtest/gtest.h>

TEST(DeviceFileName, OnePathElementOnly)
{
    struct Case
    {
        QString name;
        bool safe;
        const char* reasonPart;   // part of the refusal
    };
    const Case cases[] = {
        {QStringLiteral("job1"), true, ""},
        {QStringLiteral("Front panel v2.1"), true, ""},
        {QStringLiteral("a-b_c.d"), true, ""},
        {QString(32, QLatin1Char('x')), true, ""},
        {QString(), false, "empty"},
        {QString(33, QLatin1Char('x')), false, "longer than 32"},
        {QStringLiteral("a\nrm /jobs/b"), false, "U+000A"},
        {QStringLiteral("a\rb"), false, "U+000D"},
        {QStringLiteral("a\tb"), false, "U+0009"},
        {QStringLiteral("../etc"), false, "\"/\""},
        {QStringLiteral("a/b"), false, "\"/\""},
        {QStringLiteral("a\\b"), false, "\"\\\""},
        {QStringLiteral(".."), false, "\"..\""},
        {QStringLiteral("a..b"), false, "\"..\""},
        {QStringLiteral("."), false, "\".\""},
        {QStringLiteral("a;b"), false, "\";\""},
        {QStringLiteral("a&b"), false, "\"&\""},
        {QStringLiteral("M\u00fcller"), false, "\"\u00fc\""},
        {QStringLiteral("a%0Ab"), false, "\"%\""},
    };
    for (const Case& c : cases) {
        // The messages below print only the refusal text, so the trace is what tells which row
        // failed.
        SCOPED_TRACE(c.name.toStdString());
        const QString problem = DeviceFileName::Problem(c.name);
        EXPECT_EQ(DeviceFileName::IsSafe(c.name), c.safe) << problem.toStdString();
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.reasonPart))) << problem.toStdString();
    }
}

TEST(DeviceFileName, FirmwareStemIsTheBaseNameWithoutExtension)
{
    // Only the last extension goes: the dot in 2.3 survives while .bin is dropped.
    EXPECT_EQ(DeviceFileName::StemOf(QStringLiteral("/home/me/downloads/firmware-2.3.bin")), "firmware-2.3");
    EXPECT_EQ(DeviceFileName::StemOf(QStringLiteral("/tmp/../x/fw.bin")), "fw");
    EXPECT_EQ(DeviceFileName::StemOf(QStringLiteral("fw")), "fw");
    EXPECT_TRUE(DeviceFileName::IsSafe(DeviceFileName::StemOf(QStringLiteral("/a/b/fw_1.bin"))));
    // StemOf does not clean what it returns. The stem still holds the semicolon, so a caller has
    // to ask IsSafe afterwards.
    EXPECT_FALSE(DeviceFileName::IsSafe(DeviceFileName::StemOf(QStringLiteral("/a/b/fw;reboot.bin"))));
}
