// Cases with planted faults for the self-test of the suite runner
// (suiterun_test.py): never registered as tests themselves. Each suite is
// run by the runner the way ctest runs a real one.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {
int* volatile plantedLeak = nullptr;
}  // namespace

// A crash in the middle of a suite: the case fails by name and the cases
// after it still run.
TEST(Planted, PassesBeforeTheCrash) {}
TEST(Planted, Fails)
{
    EXPECT_EQ(1, 2) << "planted failure";
}
TEST(Planted, Crashes)
{
    std::abort();
}
TEST(Planted, PassesAfterTheCrash) {}
TEST(Planted, EndsItsProcess)
{
    std::exit(0);
}
TEST(Planted, IsSkipped)
{
    GTEST_SKIP() << "planted skip";
}
TEST(Planted, PassesLast) {}

// A leak reported when the process ends: only a run of each case alone
// tells whose it was.
TEST(PlantedLeak, Leaks)
{
    plantedLeak = new int[16];
    plantedLeak = nullptr;
}
TEST(PlantedLeak, DoesNotLeak) {}

// A case that never ends is stopped at the runner's bound; the next runs.
TEST(PlantedHang, NeverEnds)
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}
TEST(PlantedHang, RunsAfterTheHang) {}

// What one case leaves behind, the next case of the process does not see.
TEST(PlantedIsolation, LeavesThingsBehind)
{
    QDir().mkpath(qEnvironmentVariable("KX_SETTINGSFOLDER"));
    QFile file(qEnvironmentVariable("KX_SETTINGSFOLDER") + "/left.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QDir().mkpath(qEnvironmentVariable("HOME") + "/Documents");
    qputenv("KX_PLANTED_LEFT", "1");
    qputenv("QT_QPA_PLATFORM", "left");
    ASSERT_TRUE(QDir::setCurrent(QDir::tempPath()));
}
TEST(PlantedIsolation, StartsAsAProcessOfItsOwn)
{
    EXPECT_FALSE(QFile::exists(qEnvironmentVariable("KX_SETTINGSFOLDER") + "/left.ini"));
    EXPECT_FALSE(QDir(qEnvironmentVariable("HOME") + "/Documents").exists());
    EXPECT_FALSE(qEnvironmentVariableIsSet("KX_PLANTED_LEFT"));
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "offscreen");
    EXPECT_NE(QDir::currentPath(), QDir::tempPath());
}

// A value-parameterised case reports its failure with its parameter.
class PlantedValues : public ::testing::TestWithParam<int>
{
};
TEST_P(PlantedValues, OnlyZeroPasses)
{
    EXPECT_EQ(GetParam(), 0);
}
INSTANTIATE_TEST_SUITE_P(Planted, PlantedValues, ::testing::Values(0, 1));
