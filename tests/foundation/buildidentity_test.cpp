// Versions in order, and what the build says about itself.
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "foundation/appversion.h"
#include "foundation/productinfo.h"

namespace {

TEST(BuildIdentity, VersionsParseAndOrder)
{
    struct Parsed {
        const char* text;
        int major, minor, patch, channel;
        double build;
    };
    // The numbers are major, minor, patch, channel and build. A text without suffix gets channel
    // 5, and a suffix without number gets build 0. A text that does not give three numbers, such
    // as 1.2, yields zeros and channel 5 rather than a partial 1.2.0.
    const Parsed parsed[] = {
        {"1.7.03", 1, 7, 3, 5, 0},        {"1x7x03", 1, 7, 3, 5, 0},
        {"2.0.01-Beta-3", 2, 0, 1, 3, 3}, {"2.0.01-RC", 2, 0, 1, 4, 0},
        {"3.1.4-Nightly-20", 3, 1, 4, 1, 20}, {"no version here", 0, 0, 0, 5, 0},
        {"1.2", 0, 0, 0, 5, 0},
    };
    for (const Parsed& p : parsed) {
        const AppVersion v(QString::fromLatin1(p.text));
        EXPECT_EQ(v.major, p.major) << p.text;
        EXPECT_EQ(v.minor, p.minor) << p.text;
        EXPECT_EQ(v.patch, p.patch) << p.text;
        EXPECT_EQ(v.channel, p.channel) << p.text;
        EXPECT_EQ(v.build, p.build) << p.text;
        EXPECT_EQ(v.text, QString::fromLatin1(p.text));
    }
    // Each pair in increasing order.
    const char* const order[][2] = {
        {"2.0.01-Beta-3", "2.0.01"},      {"2.0.01-Beta-9", "2.0.01-RC"}, {"2.0.01-RC", "2.0.01"},
        {"1.9.99", "2.0.00"},             {"2.0.01-Beta-3", "2.0.01-Beta-10"},
    };
    // Channel decides before build: Beta is 3 and RC is 4, so Beta-9 comes before RC with its
    // build 0. Builds compare as numbers, so 3 comes before 10.
    for (const auto& pair : order) {
        const AppVersion a(QString::fromLatin1(pair[0])), b(QString::fromLatin1(pair[1]));
        EXPECT_TRUE(a < b) << pair[0] << " < " << pair[1];
        EXPECT_TRUE(b > a) << pair[0] << " < " << pair[1];
        EXPECT_FALSE(b < a);
    }
    // The kept texts differ, but both patches are 3, so the leading zero does not count.
    EXPECT_TRUE(AppVersion("1.7.03") == AppVersion("1.7.3"));
    EXPECT_FALSE(AppVersion("1.7.03") < AppVersion("1.7.3"));
}

TEST(BuildIdentity, TheBuildNamesItself)
{
    EXPECT_EQ(GetVersionText(), ProductInfo::Version());
    EXPECT_TRUE(GetVersionSuffix().isEmpty());
    EXPECT_EQ(GetReleaseChannelName(), QString("Release"));
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{7}$").match(GetBuildHash()).hasMatch()) << GetBuildHash().toStdString();
    EXPECT_GE(BuildReleaseTime(), 0);
    // Channel 5 is what a version without suffix parses to, in line with the empty suffix above.
    const AppVersion current = GetCurrentVersion();
    EXPECT_EQ(current.channel, 5);
    EXPECT_EQ(current, AppVersion(ProductInfo::Version()));
}

} // namespace
