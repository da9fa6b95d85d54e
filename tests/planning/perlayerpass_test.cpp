#include <gtest/gtest.h>

#include "planning/cutbuilder.h"
#include "plantestsupport.h"
#include "testprotocol.h"

using plantest::Layer;

TEST(PerLayerPassTest, RenumberPriorities)
{
    CutBuilder b;
    for (int p : {9, 5, 20, 9})
        b.settings.push_back(Layer({CutType::Line}, p));
    b.RenumberPriorities();
    QVector<int> got;
    for (const auto& s : b.settings)
        got.append(s->priority);
    EXPECT_EQ(got, (QVector<int>{1, 0, 2, 1}));

    // Negative and repeated priorities rank the same way.
    CutBuilder c;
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
        b.settings.push_back(Layer({CutType::Line, CutType::Fill}));
        b.TrimImageSubLayers(&protocol);
        EXPECT_EQ(b.settings[0]->subLayers.size(), c.kept);
        EXPECT_EQ(b.settings[1]->subLayers.size(), 2) << "only image layers are trimmed";
    }
}
