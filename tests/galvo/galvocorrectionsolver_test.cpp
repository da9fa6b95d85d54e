/*
 * Checks a solver that turns nine measured points of a 3 x 3 grid into six correction factors,
 * near 1 when nothing is off. Each case calls Setup first, which lays out the nominal points, then
 * overwrites measured points, calls Solve and reads the factors from the public fields.
 * Hand-worked grids, degenerate grids and a file of reference results are covered.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "galvo/galvocorrectionsolver.h"

namespace {

// Six floats leave no padding, so two copies can be compared byte for byte with memcmp.
struct SolverResults {
    float scaleX, scaleY, trapezoidX, trapezoidY, bulgeX, bulgeY;
};

SolverResults ResultsOf(const GalvoCorrectionSolver& s)
{
    return {s.scaleX, s.scaleY, s.trapezoidX, s.trapezoidY, s.bulgeX, s.bulgeY};
}

TEST(GalvoCorrectionSolver, WorkedCases)
{
    // Nominal points: nothing to correct.
    GalvoCorrectionSolver nominal;
    nominal.Setup(110, 0.8f);
    // Half the side is 110 x 0.8 / 2 = 44. Points run down each column, left column first, so
    // index k is column k / 3, row k % 3, with y pointing up.
    EXPECT_EQ(nominal.nominal[0], QPointF(-44, 44));
    EXPECT_EQ(nominal.nominal[8], QPointF(44, -44));
    ASSERT_TRUE(nominal.Solve());
    for (float v : {nominal.scaleX, nominal.scaleY, nominal.trapezoidX, nominal.trapezoidY, nominal.bulgeX,
                    nominal.bulgeY})
        EXPECT_NEAR(v, 1.0f, 1e-6f);

    // 1 % too wide in X, straight lines.
    GalvoCorrectionSolver wide;
    wide.Setup(110, 0.8f);
    for (int k = 0; k < 9; ++k)
        wide.SetMeasuredPoint(k / 3, k % 3, QPointF(wide.nominal[size_t(k)].x() * 1.01, wide.nominal[size_t(k)].y()));
    ASSERT_TRUE(wide.Solve());
    // The factor is nominal over measured width: 88 / 88.88 = 0.990.
    EXPECT_NEAR(wide.scaleX, 1.0f / 1.01f, 1e-5f);
    EXPECT_NEAR(wide.scaleX, 0.990f, 1e-3f);
    for (float v : {wide.scaleY, wide.trapezoidX, wide.trapezoidY, wide.bulgeX, wide.bulgeY})
        EXPECT_NEAR(v, 1.0f, 1e-6f);

    // Only the left column's middle point moved outwards.
    GalvoCorrectionSolver bowed;
    bowed.Setup(110, 0.8f);
    // The middle row is now 88.5 wide while the top and bottom rows stay 88.
    bowed.SetMeasuredPoint(0, 1, QPointF(-44.5, 0));
    ASSERT_TRUE(bowed.Solve());
    EXPECT_GT(bowed.bulgeX, 1.0f);
    EXPECT_NE(bowed.scaleX, 1.0f);
    for (float v : {bowed.scaleY, bowed.trapezoidX, bowed.trapezoidY, bowed.bulgeY})
        EXPECT_NEAR(v, 1.0f, 1e-6f);
}

TEST(GalvoCorrectionSolver, DegenerateGridsKeepTheOldValues)
{
    GalvoCorrectionSolver s;
    s.Setup(110, 0.8f);
    ASSERT_TRUE(s.Solve());
    // A value no solve here has produced, so a failing Solve that reset the factors to 1 would
    // show up below.
    s.scaleX = 0.5f;
    const SolverResults before = ResultsOf(s);
    // All points in one place: no width, no height.
    for (int k = 0; k < 9; ++k)
        s.SetMeasuredPoint(k / 3, k % 3, QPointF(3, 3));
    EXPECT_FALSE(s.Solve());
    // A zero-size pattern.
    GalvoCorrectionSolver empty;
    empty.Setup(110, 0);
    EXPECT_FALSE(empty.Solve());
    const SolverResults after = ResultsOf(s);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    // Points out of the grid are not stored.
    s.SetMeasuredPoint(3, 0, QPointF(9, 9));
    // Column 3 would be index 9 and row -1 index -1, both outside the nine points.
    s.SetMeasuredPoint(0, -1, QPointF(9, 9));
    for (const QPointF& p : s.measured)
        EXPECT_EQ(p, QPointF(3, 3));
}

// Five perturbed grids against a recomputation with numpy
// (data/solver_reference.py).
TEST(GalvoCorrectionSolver, AgreesWithTheReference)
{
    QFile file(QStringLiteral(KX_TEST_DATA_DIR "/solver_reference.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    int grids = 0;
    while (!file.atEnd()) {
        const QStringList f = QString::fromLatin1(file.readLine()).simplified().split(QLatin1Char(' '));
        // Two Setup arguments, 18 coordinates and six expected factors; lines of another length
        // are skipped.
        if (f.size() != 26)
            continue;
        SCOPED_TRACE(grids);
        GalvoCorrectionSolver s;
        s.Setup(f[0].toFloat(), f[1].toFloat());
        for (int k = 0; k < 9; ++k)
            s.SetMeasuredPoint(k / 3, k % 3, QPointF(f[2 + 2 * k].toDouble(), f[3 + 2 * k].toDouble()));
        ASSERT_TRUE(s.Solve());
        const float got[] = {s.scaleX, s.scaleY, s.trapezoidX, s.trapezoidY, s.bulgeX, s.bulgeY};
        for (int i = 0; i < 6; ++i) {
            const double want = f[20 + i].toDouble();
            // The tolerance is absolute up to a magnitude of 1 and relative above it.
            EXPECT_NEAR(double(got[i]), want, 1e-5 * std::max(1.0, std::fabs(want))) << i;
        }
        ++grids;
    }
    // Without this count, a file whose lines were all skipped would pass.
    EXPECT_EQ(grids, 5);
}

}  // namespace
