/*
 * Checks the CutBuilder passes that rewrite layer settings in place: ranking priorities, folding
 * fill passes, trimming image sub-layers and adapting values to the machine. Each test pushes
 * settings made by Layer into a fresh builder, runs one pass and reads the same settings back.
 * Passes that depend on the machine also get a TestProtocol, whose two flags choose galvo and
 * minimum power behaviour. Most tests are tables, with one builder for each row so that no state
 * carries over.
 */
#include <gtest/gtest.h>

#include "planning/cutbuilder.h"
#include "plantestsupport.h"
#include "testprotocol.h"

using plantest::Layer;

TEST(PerLayerPassTest, RenumberPriorities)
{
    CutBuilder b;
    // The distinct values in rising order are 5, 9 and 20, which become ranks 0, 1 and 2. Both
    // nines share rank 1, and the settings keep their places in the list.
    for (int p : {9, 5, 20, 9})
        b.settings.push_back(Layer({CutType::Line}, p));
    b.RenumberPriorities();
    QVector<int> got;
    for (const auto& s : b.settings)
        got.append(s->priority);
    EXPECT_EQ(got, (QVector<int>{1, 0, 2, 1}));

    // Negative and repeated priorities rank the same way.
    CutBuilder c;
    // Ranks have no holes: after two layers at rank 0 the next value gets 1, not 2.
    for (int p : {-1, -1, 3})
        c.settings.push_back(Layer({CutType::Line}, p));
    c.RenumberPriorities();
    EXPECT_EQ(c.settings[0]->priority, 0);
    EXPECT_EQ(c.settings[1]->priority, 0);
    EXPECT_EQ(c.settings[2]->priority, 1);
}

TEST(PerLayerPassTest, ReduceFillPassesFoldsWholeTurns)
{
    struct Case {
        int type;
        int mode;
        int passes;
        float anglePerPass;
        int expected;
    };
    // A fill folds only if passes times angle is a nonzero multiple of 360. 22 x 180 = 3960 is
    // eleven turns, while 4 x 45 = 180 is not a whole one. At 360 degrees each pass is already a
    // full turn, so there is nothing to fold and the count stays 12.
    const Case cases[] = {
        {CutType::Fill, 0, 8, 90.0f, 2},    // two turns: four scans per path, twice
        {CutType::Fill, 0, 4, 90.0f, 1},    // one turn in one path
        {CutType::Fill, 0, 4, 45.0f, 4},    // half a turn: unchanged
        {CutType::Fill, 0, 4, -90.0f, 1},   // the sense of rotation does not matter
        {CutType::Fill, 0, 22, 180.0f, 1},  // eleven turns: no small factor, all in one path
        {CutType::Fill, 0, 12, 360.0f, 12}, // twelve turns of one scan each
        {CutType::Fill, 0, 3, 0.0f, 3},     // no rotation
        {CutType::Line, 0, 8, 90.0f, 8},    // lines repeat as they are
        {CutType::OffsetFill, 0, 8, 90.0f, 8},
        {CutType::Image, ImageMode::Slice3D, 7, 0.0f, 1}, // slices made into one path
        {CutType::Image, ImageMode::Stucki, 7, 0.0f, 7},
    };
    for (const Case& c : cases) {
        // A failed EXPECT does not end the loop, so the trace is what tells which row failed.
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.passes << " x " << c.anglePerPass);
        CutBuilder b;
        b.settings.push_back(Layer({c.type}));
        CutSetting& s = *b.settings.front();
        s.ditherMode = c.mode;
        s.GetSubLayer().numPasses = c.passes;
        s.GetSubLayer().anglePerPass = c.anglePerPass;
        b.ReduceFillPasses();
        EXPECT_EQ(s.GetSubLayer().numPasses, c.expected);
    }
}

TEST(PerLayerPassTest, TrimImageSubLayersKeepsGalvoSlices)
{
    struct Case {
        bool galvo;
        int mode;
        // Sub-layers left of the three that the image layer starts with.
        int kept;
    };
    const Case cases[] = {
        {false, ImageMode::Stucki, 1},
        {false, ImageMode::Slice3D, 1},
        {true, ImageMode::Stucki, 1},
        {true, ImageMode::Slice3D, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "galvo " << c.galvo << ", mode " << c.mode);
        TestProtocol protocol(c.galvo, false);
        CutBuilder b;
        b.settings.push_back(Layer({CutType::Image, CutType::Image, CutType::Image}));
        b.settings.front()->ditherMode = c.mode;
        // A control layer with several sub-layers but no image; it must keep both in every row.
        b.settings.push_back(Layer({CutType::Line, CutType::Fill}));
        b.TrimImageSubLayers(&protocol);
        EXPECT_EQ(b.settings[0]->subLayers.size(), c.kept);
        EXPECT_EQ(b.settings[1]->subLayers.size(), 2) << "only image layers are trimmed";
    }
}

TEST(PerLayerPassTest, NormalizeSettingsAdaptsToTheMachine)
{
    struct Case {
        const char* name;
        bool galvo;
        bool minPower;
        int type;
        int mode;
        // The three "kept" columns tell whether the value set before the pass is still there
        // afterwards.
        bool dotCorrectionKept;
        bool minPowerKept;
        bool anglePerPassKept;
    };
    // In these rows the angle survives on galvo machines only. Minimum power survives on images
    // everywhere, and on lines only where the machine has the flag. Dot correction is lost on
    // grayscale images even on a galvo, but stays on dithered ones even with gcode.
    const Case cases[] = {
        {"galvo, grayscale image", true, false, CutType::Image, ImageMode::Grayscale, false, true, true},
        {"galvo, dithered image", true, false, CutType::Image, ImageMode::Stucki, true, true, true},
        {"galvo, line", true, false, CutType::Line, 0, true, false, true},
        {"gcode, line", false, false, CutType::Line, 0, false, false, false},
        {"gcode, fill", false, false, CutType::Fill, 0, false, false, false},
        {"gcode, grayscale image", false, false, CutType::Image, ImageMode::Grayscale, false, true, false},
        {"gcode, dithered image", false, false, CutType::Image, ImageMode::Stucki, true, true, false},
        {"dsp, line", false, true, CutType::Line, 0, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestProtocol protocol(c.galvo, c.minPower);
        CutBuilder b;
        b.settings.push_back(Layer({c.type}));
        CutSetting& s = *b.settings.front();
        s.ditherMode = c.mode;
        SubLayer& sub = s.GetSubLayer();
        // These start values must differ from what the pass writes when it clears them, or a
        // cleared value would look like a kept one.
        sub.useDotCorrection = true;
        sub.minPower = 12.0f;
        sub.anglePerPass = 30.0f;
        b.NormalizeSettings(&protocol);
        // The sub-layer is fetched again instead of using sub, because this pass can remove
        // sub-layers and an older reference need not survive that.
        EXPECT_EQ(s.GetSubLayer().useDotCorrection, c.dotCorrectionKept);
        // Comparing floats exactly is fine here: 12 and 30 have exact representations, and an
        // untouched value stays identical. For a value that is not kept, the check does not say
        // what replaced it.
        EXPECT_EQ(s.GetSubLayer().minPower == 12.0f, c.minPowerKept);
        EXPECT_EQ(s.GetSubLayer().anglePerPass == 30.0f, c.anglePerPassKept);
    }
}

TEST(PerLayerPassTest, NormalizeSettingsClearsLineOnlyValuesOfFills)
{
    TestProtocol gcode(false, false);
    CutBuilder b;
    for (int type : {CutType::Line, CutType::Fill, CutType::OffsetFill}) {
        b.settings.push_back(Layer({type}));
        SubLayer& sub = b.settings.back()->GetSubLayer();
        // All three types get the same values, so any difference after the pass comes from the
        // layer type alone.
        sub.leadIn = sub.leadOut = sub.perforate = sub.enablePPI = true;
        sub.enableCutThroughStart = true;
        sub.throughPower = 50.0f;
        sub.startDelay = 0.2f;
        sub.scanOpt = 1;
    }
    b.NormalizeSettings(&gcode);
    const SubLayer& line = b.settings[0]->GetSubLayer();
    const SubLayer& fill = b.settings[1]->GetSubLayer();
    const SubLayer& offset = b.settings[2]->GetSubLayer();
    EXPECT_TRUE(line.leadIn && line.leadOut && line.perforate && line.enablePPI && line.enableCutThroughStart);
    EXPECT_EQ(line.startDelay, 0.2f);
    for (const SubLayer* s : {&fill, &offset}) {
        EXPECT_FALSE(s->leadIn || s->leadOut || s->perforate || s->enableCutThroughStart);
        EXPECT_EQ(s->throughPower, 0.0f);
        EXPECT_EQ(s->startDelay, 0.0f);
        EXPECT_TRUE(s->enablePPI) << "fills keep their pulses per inch";
    }
    // Of the two fill types only the plain fill keeps scanOpt; the offset fill goes back to 0.
    EXPECT_EQ(fill.scanOpt, 1);
    EXPECT_EQ(offset.scanOpt, 0);
    // The test never sets manualTabs, yet it must be on for all three types after the pass.
    for (const auto& s : b.settings)
        EXPECT_TRUE(s->manualTabs);
}

TEST(PerLayerPassTest, NormalizeSettingsDropsSwitchedOffSubLayers)
{
    TestProtocol gcode(false, false);
    CutBuilder b;
    b.settings.push_back(Layer({CutType::Line, CutType::Fill, CutType::Line}));
    // Switching off the middle one shows that the sub-layers around it close up and keep their
    // order.
    b.settings.front()->subLayers[1].suboutput = false;
    auto allOff = Layer({CutType::Line, CutType::Fill});
    for (SubLayer& s : allOff->subLayers)
        s.suboutput = false;
    // Taken before the move below, which leaves allOff empty. The pass removes this setting, so
    // the pointer must not be used after it.
    CutSetting* allOffRaw = allOff.get();
    b.settings.push_back(std::move(allOff));
    // An entry of a later group on the setting that will have nothing left.
    b.pending.append(b.AdoptEntry(plantest::Square(0, 0, 1, allOffRaw)));

    b.NormalizeSettings(&gcode);
    // ASSERT, since the lines below index into the lists and must not run on a wrong size.
    ASSERT_EQ(b.settings.size(), 1u) << "a setting without a sub-layer leaves the plan";
    const CutSetting& s = *b.settings.front();
    ASSERT_EQ(s.subLayers.size(), 2);
    EXPECT_EQ(s.subLayers[0].type, CutType::Line);
    EXPECT_EQ(s.subLayers[1].type, CutType::Line);
    // value(0) gives null both for a cleared slot and for an empty list, so either outcome passes.
    // The entry count then shows that the shape has left the store too.
    EXPECT_EQ(b.pending.value(0), nullptr);
    EXPECT_EQ(b.EntryCount(), 0);
}
