/*
 * Checks SubLayer through its table of field descriptions, where an entry ties a key to a member
 * pointer, flags and a position in the XML and JSON output. FlipField alters one member by way of
 * its entry, and GetChangedFields then tells which ids differ between two objects. KeysInOrder
 * turns the stored positions back into a list of keys. The expected ids and orders are written out
 * by hand, so a change to the table needs a matching change here.
 */
#include "document/sublayer.h"

#include <QSet>
#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

// Changes one member to a value that differs from the current one.
void FlipField(const SubLayerField& f, SubLayer& s)
{
    // The kind tells which member pointer of the entry is the one to use. A bool is negated
    // because adding to it would leave true as it was; a string grows by one character, which
    // changes an empty one too.
    switch (f.kind) {
    case SubLayerField::Int: s.*(f.intMember) += 1; break;
    case SubLayerField::Float: s.*(f.floatMember) += 1.0f; break;
    case SubLayerField::Bool: s.*(f.boolMember) = !(s.*(f.boolMember)); break;
    case SubLayerField::String: s.*(f.stringMember) += QStringLiteral("x"); break;
    }
}

// Taking the position as a pointer to member lets one routine check both the XML and the JSON
// order.
QStringList KeysInOrder(int SubLayerField::*order)
{
    std::map<int, QString> byOrder;
    for (int i = 0; i < SubLayer::FieldCount(); ++i) {
        const SubLayerField& f = SubLayer::Fields()[i];
        // A negative position means the member is not written in that format, so it is left out of
        // the list.
        if (f.*order >= 0) {
            // The map refuses a second entry for a taken position, which is how a duplicate is
            // noticed.
            EXPECT_TRUE(byOrder.emplace(f.*order, f.key).second) << "two fields at position " << f.*order;
        }
    }
    QStringList keys;
    int expected = 0;
    for (const auto& [pos, key] : byOrder) {
        // The map walks its positions upwards, so they must run 0, 1, 2 and so on. Positions 0, 1,
        // 3 fail at the third key, where 2 is expected.
        EXPECT_EQ(pos, expected++) << "gap before " << key.toStdString();
        keys << key;
    }
    return keys;
}

} // namespace

TEST(SubLayer, NewSubLayerHasTheFixedDefaults)
{
    // The floats can be compared exactly because a value such as 0.08f rounds the same way in the
    // default and in the test.
    const SubLayer s;
    EXPECT_EQ(s.type, int(CutType::Line));
    EXPECT_TRUE(s.suboutput);
    EXPECT_EQ(s.minPower, 20.0f);
    EXPECT_EQ(s.maxPower2, 20.0f);
    EXPECT_EQ(s.speed, 100.0f);
    EXPECT_EQ(s.frequency, 20000);
    EXPECT_EQ(s.numPasses, 1);
    EXPECT_EQ(s.JumpSpeed, 4000.5f);
    EXPECT_EQ(s.leadStyle, 1);
    EXPECT_EQ(s.scanOpt, 2);
    EXPECT_EQ(s.overscanPercent, 2.5f);
    EXPECT_EQ(s.dotWidth, 0.08f);
    EXPECT_EQ(s.perfLen, 0.1f);
    EXPECT_EQ(s.MaxJumpDelay, 85);
    EXPECT_EQ(s.wobbleStep, 0.05f);
    EXPECT_TRUE(s.runBlower);
    EXPECT_TRUE(s.bidir);
    EXPECT_TRUE(s.overscan);
    EXPECT_TRUE(s.plannerFlag);
    EXPECT_TRUE(s.subname.isEmpty());
}

TEST(SubLayer, CopyCarriesEveryMember)
{
    // Flipping each member first makes a forgotten one visible: it would hold its default in the
    // copy and differ from the source.
    SubLayer changed;
    for (int i = 0; i < SubLayer::FieldCount(); ++i)
        FlipField(SubLayer::Fields()[i], changed);
    const SubLayer copy = changed;
    for (int i = 0; i < SubLayer::FieldCount(); ++i) {
        const SubLayerField& f = SubLayer::Fields()[i];
        EXPECT_FALSE(f.Differs(copy, changed)) << f.key;
        // Guards the check before it: had the flip done nothing, source and copy would agree
        // without proving a thing.
        EXPECT_TRUE(f.Differs(copy, SubLayer())) << f.key;
    }
}

TEST(SubLayer, FloatsCompareExactlyAndNanAlwaysDiffers)
{
    SubLayer a;
    SubLayer b;
    // The next float above the default speed is the smallest possible change, and a comparison
    // with a tolerance would miss it. Id 8 belongs to speed.
    b.speed = std::nextafter(a.speed, 1000.0f);
    EXPECT_EQ(a.GetChangedFields(b), QVector<int>({8}));
    a.kerf = NAN;
    // The assignment makes speed equal again, so the one id left is 10, for kerf: a NaN differs
    // even from its own copy.
    b = a;
    EXPECT_EQ(a.GetChangedFields(b), QVector<int>({10})) << "NaN is never equal to itself";
}

// The ids each member reports, written out independently of the field table.
TEST(SubLayer, EachMemberReportsItsOwnId)
{
    // Several members share id 46, so that id alone does not tell which of them changed. An entry
    // of -1 stands for a member whose change is not reported.
    const std::map<std::string, int> expected = {
        {"type", 0}, {"minPower", 2}, {"maxPower", 3}, {"minPower2", 5}, {"maxPower2", 6},
        {"speed", 8}, {"kerf", 10}, {"zOffset", 11}, {"uOffset", 12}, {"defaultSpeed", 9},
        {"defaultPower1", 4}, {"defaultPower2", 7}, {"enableLaser1", 29}, {"enableLaser2", 30},
        {"runBlower", 19}, {"autoBlower", 20}, {"overcut", 13}, {"leadIn", 41}, {"leadOut", 42},
        {"leadLength", 44}, {"leadAngle", 43}, {"leadStyle", 45}, {"numPasses", 31},
        {"zPerPass", 32}, {"anglePerPass", 33}, {"bidir", 21}, {"crossHatch", 22}, {"scanOpt", 14},
        {"interval", 35}, {"angle", 36}, {"autoRotate", 34}, {"overscan", 23},
        {"overscanPercent", 24}, {"dccValue", 46}, {"dotWidth", 25}, {"useDotCorrection", 26},
        {"isCleanup", 46}, {"floodFill", 28}, {"frequency", 52}, {"QPulseWidth", 53},
        {"tabsEnabled", 50},
        // Members without an id of their own.
        {"suboutput", 46}, {"perforate", 46}, {"perfLen", 46}, {"perfSkip", 46}, {"dotMode", 46},
        {"dotTime", 46}, {"dotSpacing", 46}, {"blowerSpeedOverride", 46},
        {"blowerSpeedPercent", 46}, {"rampLength", 46}, {"rampOuter", 46},
        {"enableCutThroughStart", 46}, {"enableCutThroughEnd", 46}, {"startDelay", 46},
        {"endDelay", 46}, {"throughPower", 46}, {"throughPower2", 46}, {"overrideFrequency", 46},
        {"PPI", 46}, {"enablePPI", 46}, {"LaserOn_TC", 46}, {"LaserOff_TC", 46}, {"End_TC", 46},
        {"Polygon_TC", 46}, {"JumpSpeed", 46}, {"MinJumpDelay", 46}, {"MaxJumpDelay", 46},
        {"JumpDistLimit", 46}, {"wobbleStep", 46}, {"wobbleSize", 46}, {"wobbleEnable", 46},
        {"useAltSource", 46}, {"OverrideGalvoTimings", 46}, {"subname", 46},
        {"forceConstantPower", 46},
        // Working values that no undo record restores.
        {"autoRotateOffset", -1}, {"plannerFlag", -1},
    };
    // With equal sizes and a lookup for each table key, a field added to the table without an id
    // here makes the test fail.
    ASSERT_EQ(int(expected.size()), SubLayer::FieldCount());
    for (int i = 0; i < SubLayer::FieldCount(); ++i) {
        const SubLayerField& f = SubLayer::Fields()[i];
        SCOPED_TRACE(f.key);
        ASSERT_EQ(expected.count(f.key), 1u);
        // A fresh object per field keeps the flips apart, so the result holds one id at most.
        SubLayer flipped;
        FlipField(f, flipped);
        const int id = expected.at(f.key);
        EXPECT_EQ(SubLayer().GetChangedFields(flipped), id < 0 ? QVector<int>() : QVector<int>({id}));
    }
}

TEST(SubLayer, OwnIdsComeInTheirOrderAfterALeading46)
{
    SubLayer all;
    for (int i = 0; i < SubLayer::FieldCount(); ++i)
        FlipField(SubLayer::Fields()[i], all);
    // Members without an id of their own fold into the single 46 at the front. The two later ones
    // come from dccValue, after 24, and isCleanup, after 26, which report 46 at their own places.
    // The rest follow a fixed sequence that is not numeric: 12 is followed by 9, 4 and 7.
    const QVector<int> order = {46, 0, 2, 3, 5, 6, 8, 10, 11, 12, 9, 4, 7, 29, 30, 19, 20, 13, 41, 42,
                                44, 43, 45, 31, 32, 33, 21, 22, 14, 35, 36, 34, 23, 24, 46, 25, 26, 46,
                                28, 52, 53, 50};
    EXPECT_EQ(SubLayer().GetChangedFields(all), order);
}

// The positions the encoders write the members in, cross-checked against an
// independent list so a slip in the table cannot reach a file.
TEST(SubLayer, EncodingOrdersAreCompleteAndFixed)
{
    const QStringList xml = {
        // The two default-power flags are written like every other value, so a
        // project or library save keeps them.
        "type", "suboutput", "minPower", "maxPower", "defaultPower1", "minPower2", "maxPower2",
        "defaultPower2", "speed", "defaultSpeed", "kerf", "zOffset", "uOffset", "enableLaser1", "enableLaser2", "startDelay",
        "endDelay", "throughPower", "throughPower2", "enableCutThroughStart", "enableCutThroughEnd",
        "frequency", "overrideFrequency", "PPI", "enablePPI", "QPulseWidth", "LaserOn_TC",
        "LaserOff_TC", "End_TC", "Polygon_TC", "JumpSpeed", "MinJumpDelay", "MaxJumpDelay",
        "JumpDistLimit", "wobbleStep", "wobbleSize", "wobbleEnable", "useAltSource",
        "OverrideGalvoTimings", "runBlower", "autoBlower", "blowerSpeedOverride",
        "blowerSpeedPercent", "overcut", "rampLength", "rampOuter", "numPasses", "zPerPass",
        "anglePerPass", "perforate", "perfLen", "perfSkip", "dotMode", "dotTime", "dotSpacing",
        "leadIn", "leadOut", "leadLength", "leadAngle", "leadStyle", "scanOpt", "bidir",
        "crossHatch", "overscan", "overscanPercent", "dccValue", "dotWidth", "useDotCorrection",
        "isCleanup", "floodFill", "interval", "angle", "autoRotate", "tabsEnabled", "subname",
        "forceConstantPower"};
    // Much the same keys as in XML but in another sequence: numPasses follows uOffset here and
    // rampOuter there. Neither list has autoRotateOffset or plannerFlag, so both need a negative
    // position in the table.
    const QStringList json = {
        "type", "suboutput", "minPower", "maxPower", "defaultPower1", "minPower2", "maxPower2",
        "defaultPower2", "speed", "defaultSpeed", "kerf", "zOffset", "uOffset", "numPasses",
        "zPerPass", "anglePerPass", "enableLaser1", "enableLaser2", "perforate", "perfLen",
        "perfSkip", "dotMode", "dotTime", "dotSpacing", "startDelay", "endDelay", "throughPower",
        "throughPower2", "enableCutThroughStart", "enableCutThroughEnd", "frequency",
        "overrideFrequency", "PPI", "enablePPI", "QPulseWidth", "LaserOn_TC", "LaserOff_TC",
        "End_TC", "Polygon_TC", "JumpSpeed", "MinJumpDelay", "MaxJumpDelay", "JumpDistLimit",
        "wobbleStep", "wobbleSize", "wobbleEnable", "useAltSource", "OverrideGalvoTimings",
        "runBlower", "autoBlower", "blowerSpeedOverride", "blowerSpeedPercent", "overcut",
        "rampLength", "rampOuter", "leadIn", "leadOut", "leadLength", "leadAngle", "leadStyle",
        "scanOpt", "bidir", "crossHatch", "overscan", "overscanPercent", "dccValue", "dotWidth",
        "useDotCorrection", "isCleanup", "floodFill", "interval", "angle", "autoRotate",
        "tabsEnabled", "subname", "forceConstantPower"};
    EXPECT_EQ(KeysInOrder(&SubLayerField::xmlOrder), xml);
    EXPECT_EQ(KeysInOrder(&SubLayerField::jsonOrder), json);

    QSet<QString> always;
    QSet<QString> lead;
    for (int i = 0; i < SubLayer::FieldCount(); ++i) {
        const SubLayerField& f = SubLayer::Fields()[i];
        // The flags are separate bits and a field may carry both: leadLength, leadAngle and
        // leadStyle turn up in both sets, leadIn and leadOut just in the lead block.
        if (f.flags & SubLayerField::Always)
            always << f.key;
        if (f.flags & SubLayerField::LeadBlock)
            lead << f.key;
        // Comparing addresses shows that the lookup returns the table entry itself, and that no
        // earlier entry uses the same key.
        EXPECT_EQ(SubLayer::FindField(f.key), &f);
    }
    EXPECT_EQ(always, QSet<QString>({"type", "maxPower", "maxPower2", "speed", "leadLength",
                                      "leadAngle", "leadStyle"}));
    EXPECT_EQ(lead, QSet<QString>({"leadIn", "leadOut", "leadLength", "leadAngle", "leadStyle"}));
    // An unknown key gives null, which a caller has to check before using the result.
    EXPECT_EQ(SubLayer::FindField("post_speed"), nullptr);
}
