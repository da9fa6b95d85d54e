// The plan walk and the single lines: passes and their comments, direction
// of repeated open paths, overcut, resume, rotary, inch units, clustering,
// scripts, line counts and the flavour rules that a machine depends on.

#include "document/rectshape.h"
#include "gcode/protocol_grbl.h"
#include "gcode/protocol_grbl_lpc.h"
#include "gcode/protocol_grbl_m3.h"
#include "gcode/protocol_linuxcnc.h"
#include "gcode/protocol_marlin.h"
#include "gcode/protocol_snapmaker.h"
#include "gcodereader.h"
#include "jobplan.h"
#include "rotaryfeedcheck.h"

#include <gtest/gtest.h>

#include <QList>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// Compares whole lines, not substrings, so "; Layer C00" does not match "; Layer C00 Pass 1 of 2".
// The resume test relies on this when it expects a count of 0 for one pass and 1 for the other.
int CountLines(const QByteArray& text, const QByteArray& line)
{
    int n = 0;
    for (const QByteArray& l : text.split('\n'))
        if (l == line)
            ++n;
    return n;
}

// The same marker opens and closes a block, so the second search starts behind the first hit;
// otherwise it would find the opening marker again. With fewer than two markers the result is a
// placeholder text, which fails the caller's comparison with something readable instead of an
// empty array.
QByteArray Between(const QByteArray& text, const QByteArray& marker)
{
    const int a = text.indexOf(marker);
    const int b = text.indexOf(marker, a + marker.size());
    if (a < 0 || b < 0)
        return QByteArray("<no markers>");
    return text.mid(a + marker.size(), b - a - marker.size());
}

// A layer with one pass gets its header once for a run of shapes, while a layer with several
// passes gets a header for each pass of each shape. Both halves use two squares on one layer, so
// the difference shows in the counts: 1 against 2.
TEST(GCodeJobWriter, LayerAndPassComments)
{
    WriterApp app;
    DeviceProfile profile;
    auto grbl = MakeFlavour<Protocol_GRBL>(profile);

    JobPlan once;
    CutSetting* cut = once.AddLayer(CutType::Line, 100.0f, 50.0f, QStringLiteral("C00"));
    once.AddSquare(cut, 0, 0, 5);
    once.AddSquare(cut, 10, 0, 5);
    const QByteArray single = WriteJob(*grbl, once);
    EXPECT_EQ(CountLines(single, "; Layer C00"), 1);
    EXPECT_EQ(CountLines(single, "; Cut @ 100 mm/sec, 50% power"), 1);

    JobPlan thrice;
    CutSetting* three = thrice.AddLayer(CutType::Line, 100.0f, 50.0f, QStringLiteral("C03"));
    three->GetSubLayer().numPasses = 3;
    thrice.AddSquare(three, 0, 0, 5);
    thrice.AddSquare(three, 10, 0, 5);
    const QByteArray passes = WriteJob(*grbl, thrice);
    // Two squares give each pass header twice, because a shape finishes its passes with its own
    // set of headers.
    for (const char* line : {"; Layer C03 Pass 1 of 3", "; Layer C03 Pass 2 of 3", "; Layer C03 Pass 3 of 3"})
        EXPECT_EQ(CountLines(passes, line), 2) << line;
    GCodeReader reader;
    reader.Play(passes);
    // Two squares, three passes and a perimeter of 4 * 5 = 20 mm make 120 mm, so a pass that was
    // announced but not cut would show here.
    EXPECT_NEAR(reader.CutLength(), 2 * 3 * 20.0, 1e-3);
}

// An open path is cut back and forth, which saves the travel to its start between passes. A closed
// path ends where it starts, so its passes keep one direction.
TEST(GCodeJobWriter, SecondPassOfAnOpenPathRunsBackwards)
{
    WriterApp app;
    DeviceProfile profile;
    auto grbl = MakeFlavour<Protocol_GRBL>(profile);

    JobPlan open;
    CutSetting* cut = open.AddLayer(CutType::Line, 50.0f, 80.0f, QStringLiteral("C00"));
    cut->GetSubLayer().numPasses = 2;
    open.AddPath(cut, {Point2(0, 0), Point2(10, 0), Point2(10, 5)}, false);
    GCodeReader reader;
    reader.Play(WriteJob(*grbl, open));
    // Two segments in two passes. The size is asserted first because the loop below indexes four
    // cuts.
    ASSERT_EQ(reader.cuts.size(), 4);
    // End points in cutting order: out over (10,0) to (10,5), then back over (10,0) to the start
    // at (0,0).
    const Point2 expected[] = {Point2(10, 0), Point2(10, 5), Point2(10, 0), Point2(0, 0)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(reader.cuts[i].to.x, expected[i].x, 1e-4) << i;
        EXPECT_NEAR(reader.cuts[i].to.y, expected[i].y, 1e-4) << i;
    }
    // One rapid to the start, one to the finish position; none between passes.
    EXPECT_EQ(reader.rapids, 2);

    // Four sides in two passes make eight cuts. Side i of the second pass is cut i + 4 and must
    // end exactly where side i of the first pass ended; a reversed second pass would break this.
    JobPlan closed;
    CutSetting* loop = closed.AddLayer(CutType::Line, 50.0f, 80.0f, QStringLiteral("C00"));
    loop->GetSubLayer().numPasses = 2;
    closed.AddSquare(loop, 0, 0, 10);
    GCodeReader again;
    again.Play(WriteJob(*grbl, closed));
    ASSERT_EQ(again.cuts.size(), 8);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(again.cuts[i].to.x, again.cuts[i + 4].to.x);
        EXPECT_EQ(again.cuts[i].to.y, again.cuts[i + 4].to.y);
    }
}

// Overcut is extra length burned past the closing point of a loop, following the loop's own sides
// from its start.
TEST(GCodeJobWriter, OvercutContinuesAlongTheFirstSide)
{
    WriterApp app;
    DeviceProfile profile;
    auto grbl = MakeFlavour<Protocol_GRBL>(profile);
    JobPlan job;
    CutSetting* cut = job.AddLayer(CutType::Line, 50.0f, 80.0f, QStringLiteral("C00"));
    cut->GetSubLayer().overcut = 3.0f;
    job.AddSquare(cut, 0, 0, 10);
    GCodeReader reader;
    reader.Play(WriteJob(*grbl, job));
    // The perimeter of 40 mm plus 3 mm of overcut. The extra stretch is a fifth cut that ends 3 mm
    // along the first side, at (3,0).
    EXPECT_NEAR(reader.CutLength(), 43.0, 1e-3);
    ASSERT_EQ(reader.cuts.size(), 5);
    EXPECT_NEAR(reader.cuts.last().to.x, 3.0f, 1e-4);
    EXPECT_NEAR(reader.cuts.last().to.y, 0.0f, 1e-4);

    // An overcut longer than the loop wraps around it.
    cut->GetSubLayer().overcut = 45.0f;
    GCodeReader wrapped;
    wrapped.Play(WriteJob(*grbl, job));
    EXPECT_NEAR(wrapped.CutLength(), 85.0, 1e-3);
    EXPECT_NEAR(wrapped.cuts.last().to.x, 5.0f, 1e-4);
}

// A resumed job leaves out what lies before the given shape, pass and primitive, including the
// headers of skipped passes.
TEST(GCodeJobWriter, ResumeStartsAtShapePassAndPrimitive)
{
    WriterApp app;
    DeviceProfile profile;
    auto grbl = MakeFlavour<Protocol_GRBL>(profile);
    JobPlan job;
    CutSetting* cut = job.AddLayer(CutType::Line, 50.0f, 80.0f, QStringLiteral("C00"));
    cut->GetSubLayer().numPasses = 2;
    job.AddSquare(cut, 0, 0, 10);
    job.AddSquare(cut, 20, 0, 10);

    JobOutputOptions options;
    // The indices count from zero while the headers count from one: shape 1 is the second square,
    // pass 1 is announced as "Pass 2 of 2", and primitive 2 is the third side.
    options.resumeEnabled = true;
    options.resumeShape = 1;
    options.resumePass = 1;
    options.resumePrimitive = 2;
    const QByteArray text = WriteJob(*grbl, job, options);
    EXPECT_EQ(CountLines(text, "; Layer C00 Pass 1 of 2"), 0);
    EXPECT_EQ(CountLines(text, "; Layer C00 Pass 2 of 2"), 1);
    GCodeReader reader;
    reader.Play(text);
    // Prims 2 and 3 of the second square: (30,10) -> (20,10) -> (20,0).
    ASSERT_EQ(reader.cuts.size(), 2);
    // The start of the first cut is where the rapid left the head, so this checks that the travel
    // goes to the beginning of the resumed side and not to the corner where the square starts.
    EXPECT_EQ(reader.cuts[0].from.x, 30.0f);
    EXPECT_EQ(reader.cuts[0].from.y, 10.0f);
    EXPECT_EQ(reader.cuts[1].to.x, 20.0f);
    EXPECT_EQ(reader.cuts[1].to.y, 0.0f);
}

// The path runs along Y, the direction that axis 3 replaces with A on this flavour. The A word
// stays in degrees in both unit modes; the feed alone changes with the units.
TEST(GCodeJobWriter, RotaryAWritesDegreesAndASurfaceFeed)
{
    for (int unitMode : {0, 3}) {
        WriterApp app(unitMode);
        DeviceProfile profile;
        auto grbl = MakeFlavour<Protocol_GRBL>(profile);
        JobPlan job;
        // At 10 mm/s the 10 mm path lasts one second, which makes the expected feed easy to derive
        // from the angle.
        CutSetting* cut = job.AddLayer(CutType::Line, 10.0f, 50.0f, QStringLiteral("C00"));
        job.AddPath(cut, {Point2(0, 0), Point2(0, 10)}, false);
        JobOutputOptions options;
        options.rotaryEnabled = true;
        options.rotaryAxis = 3;
        options.rotaryUnitsPerRotation = 360.0f;
        options.rotaryDiameter = 50.0f;
        const QByteArray text = WriteJob(*grbl, job, options);
        // 10 mm of surface on a 50 mm cylinder: 360 / (pi * 50) * 10 degrees.
        const double degrees = 360.0 / (3.1415927 * 50.0) * 10.0;
        // Guards the formula itself, so that the literal 22.918 in the expected line is known to
        // come from these rotary settings.
        EXPECT_NEAR(degrees, 22.918, 5e-4);
        // Along the surface the feed stays the layer's: the A move of 22.918
        // degrees takes 1 s at 10 mm/s, so 22.918 degrees per second.
        const QByteArray feed = unitMode == 0 ? "F1375.1" : "F54.138";
        EXPECT_TRUE(text.contains("G1 A22.918S500" + feed + "\n")) << unitMode << "\n" << text.constData();
    }
}

// The points are chosen around one inch: 25.4 mm must come out as exactly X1, and the 1 mm side
// shows the rounding to four decimals.
TEST(GCodeJobWriter, InchUnitsWriteG20AndFourDecimals)
{
    WriterApp app(3);   // inches, inches per minute
    DeviceProfile profile;
    auto grbl = MakeFlavour<Protocol_GRBL>(profile);
    JobPlan job;
    CutSetting* cut = job.AddLayer(CutType::Line, 100.0f, 50.0f, QStringLiteral("C00"));
    job.AddPath(cut, {Point2(0, 0), Point2(25.4f, 0), Point2(25.4f, 1.0f)}, false);
    const QByteArray text = WriteJob(*grbl, job);
    EXPECT_TRUE(text.contains("\nG00 G17 G40 G20 G54\n"));
    // 100 mm/s * 60 / 25.4 = 236.2205. The comment line shows four decimals, while the F word in
    // the move is the shorter 236.22.
    EXPECT_TRUE(text.contains("\n; Cut @ 236.2205 in/min, 50% power\n")) << text.constData();
    // 100 mm/s are 236.22 in/min; 1 mm is 0.0394 in.
    EXPECT_TRUE(text.contains("\nG1 X1S500F236.22\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nG1 Y0.0394\n"));
    GCodeReader reader;
    reader.Play(text);
    EXPECT_NEAR(reader.pos.y, 0.0f, 1e-4);   // back at the finish position
    ASSERT_EQ(reader.cuts.size(), 2);
    // The reader hands back millimetres. 0.0394 in reads as 1.0008 mm, and rounding to four
    // decimals of an inch can cost up to 0.00127 mm, hence the wider tolerance.
    EXPECT_NEAR(reader.cuts[1].to.y, 1.0, 0.003);
}

// Feeds the accumulator directly. A cluster is a count of power values, one step vector they
// share, and a capacity; each call passes the end of a stretch, its start and its power. The calls
// build on one another, so their order matters.
TEST(GCodeJobWriter, ClusterTakesWholeStepsAndResamplesFinerOnes)
{
    Protocol_GRBL grbl;
    grbl.maxClusterSize = 8;
    int count = 0;
    float values[Protocol_GCode::kClusterCapacity] = {};
    Point2 step;
    Point2 at(0, 0);
    // The first stretch of an empty cluster sets the step, here 0.1 mm, and stores one value.
    ASSERT_TRUE(grbl.AccumulateCluster(count, values, step, Point2(0.1f, 0), at, 10));
    ASSERT_TRUE(grbl.AccumulateCluster(count, values, step, Point2(0.3f, 0), Point2(0.1f, 0), 20));
    EXPECT_EQ(count, 3);   // 0.2 mm taken as two values
    EXPECT_EQ(values[1], 20.0f);
    EXPECT_EQ(values[2], 20.0f);
    // This stretch is half a step long. The step is halved to 0.05 mm and the three stored values
    // become six, which keeps the powers at their old positions; the new value makes seven.
    ASSERT_TRUE(grbl.AccumulateCluster(count, values, step, Point2(0.35f, 0), Point2(0.3f, 0), 30));
    EXPECT_EQ(count, 7);   // every value doubled, then the new one
    EXPECT_NEAR(step.x, 0.05f, 1e-6);
    const float expected[] = {10, 10, 20, 20, 20, 20, 30};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(values[i], expected[i]) << i;
    // Full at 8; a stretch across the run's direction is refused too.
    ASSERT_TRUE(grbl.AccumulateCluster(count, values, step, Point2(0.4f, 0), Point2(0.35f, 0), 40));
    // The cluster already holds 8 values, the limit set above, so the caller has to write it out
    // before this stretch can be taken.
    EXPECT_FALSE(grbl.AccumulateCluster(count, values, step, Point2(0.45f, 0), Point2(0.4f, 0), 50));
    // A second, short cluster with one value and a step of 0.1 mm along X, so that a refusal below
    // cannot come from a full cluster.
    int two = 1;
    float v2[Protocol_GCode::kClusterCapacity] = {5};
    Point2 s2(0.1f, 0);
    EXPECT_FALSE(grbl.AccumulateCluster(two, v2, s2, Point2(0.1f, 0.1f), Point2(0, 0), 5));
    // 0.25 mm is refused rather than resampled, although halving the step would give 2 + 5 = 7
    // values and still fit.
    EXPECT_FALSE(grbl.AccumulateCluster(two, v2, s2, Point2(0.25f, 0), Point2(0, 0), 5));   // 2.5 steps
}

// Calls the line writer without a job, so the state a running job would have left behind is set by
// hand.
TEST(GCodeJobWriter, ClusteredLineCarriesEveryPower)
{
    Protocol_GRBL grbl;
    // In relative mode the X word is the length of the whole cluster: 0.4 mm for four values, so
    // 0.1 mm each.
    grbl.relativeCoordinates = true;
    grbl.currentSpeed = 20.0f;
    // Equal current and last speeds suppress the F word in the expected line.
    grbl.lastSpeed = 20.0f;
    grbl.motionState = 1;
    const float values[] = {50, 52, 0, 48};
    QByteArray out;
    grbl.EmitClusteredSegment(1, Point2(0.4f, 0), 4, values, out, false);
    // The values are percentages and appear on a scale of 1000, so 52 becomes 520. The zero in the
    // middle has to be written too, since a value's place in the list decides where it burns.
    EXPECT_EQ(out, QByteArray("G1 X0.4S500:520:0:480\n"));
    // The tracked position moves by the full length, or the next relative move would start from
    // the wrong place.
    EXPECT_NEAR(grbl.currentX, 0.4, 1e-6);
}

// Runs a whole job with clustering switched on through the profile, and lets the reader's job
// check look at the complete text as well.
TEST(GCodeJobWriter, ClusteredRasterPacksARowIntoFewLines)
{
    WriterApp app;
    DeviceProfile profile;
    profile.SetBool(QStringLiteral("GCodeClustering"), true);
    auto grbl = MakeFlavour<Protocol_GRBL>(profile);
    JobPlan job;
    CutSetting* image = job.AddLayer(CutType::Image, 100.0f, 100.0f, QStringLiteral("C01"));
    QVector<JobPlan::Run> runs;
    // Every fourth pixel is left out of the runs. The writer has to fill these gaps with zeros to
    // keep the later powers in their places.
    for (int i = 0; i < 16; ++i)
        if (i % 4 != 3)
            runs.append({Point2(0.1f * i, 0), Point2(0.1f * (i + 1), 0), 0.25f * (i % 4 + 1)});
    job.AddRaster(image, runs);
    const QByteArray text = WriteJob(*grbl, job);
    EXPECT_TRUE(text.contains("; GCode clustering enabled (max 8)\nG4 P1\n"));
    // 16 pixels of 0.1 mm in runs of 8.
    EXPECT_TRUE(text.contains("\nG1 X0.8F6000S250:500:750:0:250:500:750:0\n")) << text.constData();
    // The last pixel, i = 15, is one of the gaps, and with no run behind it nothing is written for
    // it. The second line therefore has seven values and covers 0.7 mm.
    EXPECT_TRUE(text.contains("\nG1 X0.7S250:500:750:0:250:500:750\n")) << text.constData();
    QString why;
    EXPECT_TRUE(GCodeReader::CheckJob(text, why)) << why.toStdString();
}

// The row has two gaps. The one of 0.5 mm is crossed with power 0 at the layer's speed, the one of
// 1.5 mm at the skip speed.
TEST(GCodeJobWriter, BlankRasterSkipsFastOnlyWhenLong)
{
    WriterApp app;
    DeviceProfile profile;
    profile.SetBool(QStringLiteral("SkipWhiteFlag"), true);
    profile.SetFloat(QStringLiteral("SkipWhiteSpeed"), 300.0f);
    auto grbl = MakeFlavour<Protocol_GRBL>(profile);
    JobPlan job;
    CutSetting* image = job.AddLayer(CutType::Image, 100.0f, 50.0f, QStringLiteral("C01"));
    job.AddRaster(image, {{Point2(0, 0), Point2(1, 0), 1.0f},
                          {Point2(1.5f, 0), Point2(2.5f, 0), 1.0f},
                          {Point2(4.0f, 0), Point2(5.0f, 0), 1.0f}});
    const QByteArray text = WriteJob(*grbl, job);
    // No F word, because the speed of the burn before it still applies.
    EXPECT_TRUE(text.contains("\nG1 X0.5S0\n")) << text.constData();
    // 300 mm/s are F18000. The burn behind the fast skip has to state the layer's F6000 again, or
    // it would run at the skip speed.
    EXPECT_TRUE(text.contains("\nG1 X1.5F18000S0\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nG1 X1F6000S500\n"));
    // The X words above are lengths of moves, not positions, so the expected lines hold only while
    // relative mode is on.
    EXPECT_TRUE(text.contains("\nG91\n"));
}

// The words of a move are modal: what has not changed since the last line is left out. The test
// works through one output state step by step, so each expected line depends on the calls before
// it.
TEST(GCodeJobWriter, ForceAndRepeatedSWords)
{
    WriterApp app;
    Protocol_GRBL grbl;
    grbl.currentSpeed = 20.0f;
    grbl.currentPower = 50.0f;
    grbl.S_Scale = 1000.0f;
    grbl.currentX = 12.5;
    grbl.currentY = 30;
    QByteArray out;
    grbl.EmitMove(1, Point2(12.5f, 30.0f), out, false, 0, false);
    // The target equals the current position, so without force there is nothing to write.
    EXPECT_TRUE(out.isEmpty());
    grbl.EmitMove(1, Point2(12.5f, 30.0f), out, false, 0, true);
    // Force writes both axes, power and feed even without movement: 50% of 1000 is S500, and 20
    // mm/s are F1200.
    EXPECT_EQ(out, QByteArray("G1 X12.5Y30S500F1200\n"));

    out.clear();
    grbl.EmitMove(1, Point2(13.0f, 30.0f), out, false, 0, false);
    // The forced line recorded power, feed and Y as written, which leaves X as the one word that
    // changed.
    EXPECT_EQ(out, QByteArray("G1 X13\n"));
    // With this flag the S word is repeated on a move whose power is unchanged; the feed stays
    // modal.
    grbl.ForceSValueOutput = true;
    out.clear();
    grbl.EmitMove(1, Point2(14.0f, 30.0f), out, false, 0, false);
    EXPECT_EQ(out, QByteArray("G1 X14S500\n"));
}

// This flavour shortens lines further: no zero before the decimal point, and no G1 on a line that
// follows another G1.
TEST(GCodeJobWriter, TerseNumbersAndModalWordsOnGrblLpc)
{
    WriterApp app;
    Protocol_GRBL_LPC lpc;
    // Speed and power are set equal to their last written values so that neither F nor S shows up
    // in the expected lines.
    lpc.currentSpeed = 10.0f;
    lpc.lastSpeed = 10.0f;
    lpc.currentPower = 0.0f;
    lpc.lastPower = 0.0f;
    // Starting from 0.5, the targets 0.4 and 0.3 are two relative steps of -0.1.
    lpc.currentX = 0.5;
    QByteArray out;
    lpc.EmitRasterSegment(0, Point2(0.4f, 0), out, false);
    lpc.EmitRasterSegment(0, Point2(0.3f, 0), out, false);
    EXPECT_EQ(out, QByteArray("G1 X-.1\nX-.1\n"));
}

// The middle shape asks for constant power between two shapes that do not, so the mode has to
// change twice: to M3 and back to M4.
TEST(GCodeJobWriter, ConstantPowerLayerSwitchesToM3)
{
    WriterApp app;
    DeviceProfile profile;
    auto grbl = MakeFlavour<Protocol_GRBL>(profile);
    JobPlan job;
    CutSetting* normal = job.AddLayer(CutType::Line, 100.0f, 50.0f, QStringLiteral("C00"));
    CutSetting* constant = job.AddLayer(CutType::Line, 100.0f, 50.0f, QStringLiteral("C01"));
    constant->GetSubLayer().forceConstantPower = true;
    job.AddSquare(normal, 0, 0, 5);
    job.AddSquare(constant, 10, 0, 5);
    job.AddSquare(normal, 20, 0, 5);
    const QByteArray text = WriteJob(*grbl, job);
    // The laser mode changes before the entry whose layer asks for it.
    const int c01 = text.indexOf("; Layer C01");
    const int lastC00 = text.lastIndexOf("; Layer C00");
    const int m3 = text.indexOf("\nM3\n");
    // A missing M3 gives index -1 and fails here, so the next comparison cannot pass by accident.
    EXPECT_GT(m3, text.indexOf("; Layer C00"));
    EXPECT_LT(m3, c01);
    // The search starts at the C01 header, because an M4 from before the switch would otherwise be
    // found first.
    const int m4again = text.indexOf("\nM4\n", c01);
    EXPECT_GT(m4again, c01);
    EXPECT_LT(m4again, lastC00);
}

// Absolute Z from a reference of 10: the first pass is at 10 - 2 = 8, the second goes 0.5 lower to
// 7.5, and the job ends back at 10. The three positions must appear in this order.
TEST(GCodeJobWriter, ZOffsetsPerPassAndRestore)
{
    WriterApp app;
    DeviceProfile profile;
    profile.SetBool(QStringLiteral("EnableZ"), true);
    profile.SetBool(QStringLiteral("RelativeZOnly"), false);
    auto grbl = MakeFlavour<Protocol_GRBL>(profile);
    JobPlan job;
    CutSetting* cut = job.AddLayer(CutType::Line, 100.0f, 50.0f, QStringLiteral("C00"));
    cut->GetSubLayer().zOffset = 2.0f;
    cut->GetSubLayer().zPerPass = 0.5f;
    cut->GetSubLayer().numPasses = 2;
    job.AddSquare(cut, 0, 0, 5);
    JobOutputOptions options;
    options.zReference = 10.0f;
    const QByteArray text = WriteJob(*grbl, job, options);
    const int a = text.indexOf("\nG0 Z8\n");
    const int b = text.indexOf("\nG0 Z7.5\n");
    const int c = text.indexOf("\nG0 Z10\n");
    EXPECT_GT(a, 0) << text.constData();
    EXPECT_GT(b, a);
    EXPECT_GT(c, b);
}

// Each script stands between two copies of its marker line. The start script comes before the
// setup line, the end script before the closing M2.
TEST(GCodeJobWriter, ScriptsFrameTheJob)
{
    WriterApp app;
    DeviceProfile profile;
    // The non-ASCII letters check that the script reaches the output as UTF-8. The setting has no
    // line feed at its end, yet the output has to have one, or the closing marker would be glued
    // to the script.
    profile.SetString(QStringLiteral("StartGCode"), QStringLiteral("M117 Grüße"));
    profile.SetString(QStringLiteral("EndGCode"), QStringLiteral("M300\nM117 done"));
    auto grbl = MakeFlavour<Protocol_GRBL>(profile);
    JobPlan job;
    CutSetting* cut = job.AddLayer(CutType::Line, 100.0f, 50.0f, QStringLiteral("C00"));
    job.AddSquare(cut, 0, 0, 5);
    const QByteArray text = WriteJob(*grbl, job);
    EXPECT_EQ(Between(text, ";USER START SCRIPT\n"), QString::fromUtf8("M117 Grüße\n").toUtf8());
    EXPECT_TRUE(text.contains("\n\n;USER START SCRIPT\nM117 Grüße\n;USER START SCRIPT\n\nG00 G17"));
    EXPECT_TRUE(text.endsWith("\n\n;USER END SCRIPT\nM300\nM117 done\n;USER END SCRIPT\nM2\n"));
}

// Differs from its base in the name alone, so the line count tested below is tied to what GetName
// returns.
class ILaserLike : public Protocol_GRBL
{
public:
    QString GetName() override { return QStringLiteral("iLaser"); }
};

// The number behind M101 P must equal the line feeds of the complete text, the M101 line included,
// so it depends on lines that come after it.
TEST(GCodeJobWriter, ILaserCountsEveryLine)
{
    WriterApp app;
    DeviceProfile profile;
    auto laser = MakeFlavour<ILaserLike>(profile);
    JobPlan job;
    CutSetting* cut = job.AddLayer(CutType::Line, 100.0f, 50.0f, QStringLiteral("C00"));
    // Forty small squares bring the text above 100 lines, so the count has at least three digits.
    for (int i = 0; i < 40; ++i)
        job.AddSquare(cut, float(i), 0, 0.5f);
    const QByteArray text = WriteJob(*laser, job);
    const int at = text.indexOf("\nM101 P");
    ASSERT_GT(at, 0);
    const int end = text.indexOf('\n', at + 1);
    // The search text is seven characters long with its leading line feed, so the number starts at
    // + 7 and runs to the next line feed.
    EXPECT_EQ(text.mid(at + 7, end - at - 7), QByteArray::number(text.count('\n')));
    EXPECT_GT(text.count('\n'), 100);
}

// Layer delays are set in milliseconds, but this flavour writes seconds: 500 becomes P0.5 and 1500
// becomes P1.5. An unconverted P500 would hold the machine for more than eight minutes.
TEST(GCodeJobWriter, LinuxCncDwellsInSecondsAndEndsTheProgram)
{
    WriterApp app;
    DeviceProfile profile;
    auto cnc = MakeFlavour<Protocol_LinuxCNC>(profile);
    EXPECT_FALSE(cnc->DwellIsMilliseconds());
    EXPECT_TRUE(cnc->EndsWithProgramEnd());
    JobPlan job;
    CutSetting* cut = job.AddLayer(CutType::Line, 100.0f, 50.0f, QStringLiteral("C00"));
    cut->GetSubLayer().startDelay = 500.0f;
    cut->GetSubLayer().endDelay = 1500.0f;
    job.AddSquare(cut, 0, 0, 5);
    const QByteArray text = WriteJob(*cnc, job);
    EXPECT_TRUE(text.contains("\nG4 P0.5\n"));
    EXPECT_TRUE(text.contains("\nG4 P1.5\n"));
    EXPECT_FALSE(text.contains("G4 P500"));
    EXPECT_TRUE(text.endsWith("\nM2\n"));
    EXPECT_TRUE(text.contains("\nM67 E0 Q0.5\n"));   // 50 % of an output scaled 0..1
}

// The tool index has to appear on the line that switches the output on and on the one that
// switches it off. If the two differed, the output that was switched on would stay on.
TEST(GCodeJobWriter, MarlinToolIndexNamesTheFan)
{
    WriterApp app;
    DeviceProfile profile;
    profile.SetInt(QStringLiteral("MarlinToolIndex"), 2);
    auto marlin = MakeFlavour<Protocol_Marlin>(profile);
    JobPlan job;
    CutSetting* cut = job.AddLayer(CutType::Line, 20.0f, 50.0f, QStringLiteral("C00"));
    job.AddPath(cut, {Point2(0, 0), Point2(12.5f, 30.0f)}, false);
    const QByteArray text = WriteJob(*marlin, job);
    // 50% on a scale of 255 is S127.5, and 20 mm/s are F1200. The power has its own line ahead of
    // the move.
    EXPECT_TRUE(text.contains("\nM106 P2 S127.5\nG1 X12.5 Y30F1200\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nM106 S0 P2\n"));
    EXPECT_FALSE(text.contains("\nM2\n"));
}

// Without shapes the bounds must read as zeros, and the job consists of header, setup and ending
// with no cutting move.
TEST(GCodeJobWriter, EmptyPlanWritesTheFrameOnly)
{
    WriterApp app;
    DeviceProfile profile;
    auto grbl = MakeFlavour<Protocol_GRBL>(profile);
    JobPlan job;
    const QByteArray text = WriteJob(*grbl, job);
    EXPECT_TRUE(text.startsWith("; Kestrelux test\n; GRBL device profile, absolute coords\n; Bounds: X0 Y0 to X0 Y0\n"));
    EXPECT_TRUE(text.endsWith("M2\n"));
    EXPECT_FALSE(text.contains("G1 X"));
}

// A shape that is not a path may stand in the plan. It produces no cuts and does not stop the
// entries behind it.
TEST(GCodeJobWriter, EntriesThatAreNoPathsAreSkipped)
{
    WriterApp app;
    DeviceProfile profile;
    auto grbl = MakeFlavour<Protocol_GRBL>(profile);
    JobPlan job;
    CutSetting* cut = job.AddLayer(CutType::Line, 100.0f, 50.0f, QStringLiteral("C00"));
    auto rect = std::make_unique<RectShape>(5.0f, 5.0f);
    // The layer is set so that the entry is not passed over merely for lacking one.
    rect->layer = cut;
    // The plan takes ownership of the shape; the list keeps what AdoptEntry returns.
    job.plan.shapes.append(job.plan.AdoptEntry(std::move(rect)));
    job.AddSquare(cut, 20, 0, 5);
    GCodeReader reader;
    reader.Play(WriteJob(*grbl, job));
    EXPECT_EQ(reader.cuts.size(), 4);
    // The first cut starts at the square's corner, which shows that the four cuts are the square's
    // and not the rectangle's.
    EXPECT_EQ(reader.cuts[0].from.x, 20.0f);
}

// Turns one rotary job into text under several writer settings and checks the feed of the moves
// that turn the axis. Each case takes another route through the writer: short gaps, fast skips,
// clusters and travel moves.
TEST(GCodeJobWriter, EveryMoveThatTurnsTheRotaryCarriesTheRotaryFeed)
{
    WriterApp app;
    struct Case {
        const char* name;
        bool marlin;
        bool skipWhite;
        bool clustered;
    };
    const Case cases[] = {
        {"GRBL, short step-overs", false, false, false},
        {"GRBL, fast skips", false, true, false},
        {"GRBL, clustered runs along the cylinder", false, false, true},
        {"Marlin, fast skips and travel feeds", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceProfile profile;
        profile.SetBool(QStringLiteral("SkipWhiteFlag"), c.skipWhite);
        // Far from the layer's 20 mm/s, so a skip written with the wrong feed cannot be mistaken
        // for a burn.
        profile.SetFloat(QStringLiteral("SkipWhiteSpeed"), 100.0f);
        profile.SetBool(QStringLiteral("GCodeClustering"), c.clustered);
        JobPlan job;
        CutSetting* layer = job.AddLayer(c.clustered ? CutType::Image : CutType::Fill, 20.0f, 50.0f,
                                         QStringLiteral("C00"));
        if (c.clustered) {
            QVector<JobPlan::Run> runs;
            // The pixels advance along Y, the rotary direction, so each cluster itself turns the
            // cylinder.
            for (int i = 0; i < 12; ++i)
                runs.append({Point2(0, 0.1f * i), Point2(0, 0.1f * (i + 1)), 0.25f * (i % 4 + 1)});
            job.AddRaster(layer, runs);
        } else {
            RotaryRaster(job, layer, c.skipWhite);
        }
        CutSetting* cut = job.AddLayer(CutType::Line, 20.0f, 50.0f, QStringLiteral("C01"));
        // The first segment moves X and the rotary together, the second turns the rotary alone.
        job.AddPath(cut, {Point2(10, 0), Point2(15, 4), Point2(15, 9)}, false);
        QByteArray text;
        if (c.marlin)
            text = WriteJob(*MakeFlavour<Protocol_Marlin>(profile), job, RotaryOptions(3));
        else
            text = WriteJob(*MakeFlavour<Protocol_GRBL>(profile), job, RotaryOptions(3));
        if (c.clustered) {
            // Proves that clustering really happened; without it the feed check would pass on
            // plain moves. At 50% layer power the run powers 0.25 to 1 give S125 to S500.
            ASSERT_TRUE(text.contains("S125:250:375:500")) << text.constData();
        }
        ExpectRotaryFeeds(text, 20.0f, 100.0f, c.skipWhite, c.marlin);
        // Stops at the first failing case, since the later ones would likely repeat the same
        // failure with long output.
        if (HasFailure())
            return;
    }
}

// Started at the current position, a job ends where it began: every axis
// it moved goes back by what it moved, in the unit and scale it moved in,
// and an axis the rotary stands in for is never named.
TEST(GCodeJobWriter, ReturnToTheStartMovesTheAxesTheJobMoved)
{
    WriterApp app;
    struct Case {
        const char* name;
        // A function instead of a value, because the flavours are different classes and each needs
        // the profile created inside the loop.
        std::function<std::unique_ptr<Protocol_GCode>(DeviceProfile&)> make;
        int axis;
        float unitsPerRotation;
        // Y is listed where A replaces it, and X where B does. For the Y roller, Y is the driven
        // axis and must be allowed.
        const char* unnamed;   // letters no move may name
    };
    const Case cases[] = {
        {"GRBL, A", [](DeviceProfile& p) { return MakeFlavour<Protocol_GRBL>(p); }, 3, 360.0f, "YB"},
        {"Marlin, A", [](DeviceProfile& p) { return MakeFlavour<Protocol_Marlin>(p); }, 3, 360.0f, "YB"},
        {"Marlin, Y roller", [](DeviceProfile& p) { return MakeFlavour<Protocol_Marlin>(p); }, 1, 120.0f, "AB"},
        {"LinuxCNC, A", [](DeviceProfile& p) { return MakeFlavour<Protocol_LinuxCNC>(p); }, 3, 360.0f, "YB"},
        {"SnapMaker, B", [](DeviceProfile& p) { return MakeFlavour<Protocol_SnapMaker>(p); }, 4, 360.0f, "XA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceProfile profile;
        auto protocol = c.make(profile);
        JobPlan job;
        CutSetting* cut = job.AddLayer(CutType::Line, 10.0f, 50.0f, QStringLiteral("C00"));
        // Starts away from the origin and ends at another point in both directions, so a return
        // that left out an axis would show.
        job.AddPath(cut, {Point2(12.5f, 10), Point2(40, 31.25f), Point2(25, 45)}, false);
        const QByteArray text = WriteJob(*protocol, job, RotaryOptions(c.axis, c.unitsPerRotation));
        GCodeReader reader;
        reader.Play(text);
        // At least the travel to the start, two cuts and the return.
        ASSERT_GE(reader.moves.size(), 4) << text.constData();
        // The reader sums what each axis moved. The sum must be zero within the rounding of the
        // written decimals.
        for (auto it = reader.axes.constBegin(); it != reader.axes.constEnd(); ++it)
            EXPECT_NEAR(it.value(), 0.0, 0.0011) << "axis " << it.key() << "\n" << text.constData();
        for (const GCodeReader::Move& m : reader.moves)
            for (const char* letter = c.unnamed; *letter; ++letter)
                EXPECT_FALSE(m.letters.contains(*letter)) << m.letters.constData() << "\n" << text.constData();
    }
}

} // namespace
