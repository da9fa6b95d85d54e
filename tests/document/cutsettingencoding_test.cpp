/*
 * Checks that a cut setting survives being written to XML or JSON and read back, and pins the
 * exact texts, key orders and fallback values of both encodings. Most tests change a few fields,
 * encode the setting, decode it into a fresh object and compare. Reading has two routes: with a
 * target the values land in that object, while a null target sends them to the matching setting in
 * the AppState lists, which is changed in place. Each test therefore gets its own AppState with a
 * freshly built layer table, so edits to the shared lists cannot reach the next test.
 */
#include "document/cutsetting.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "document/io/cutsettingjson.h"
#include "document/layerlists.h"
#include "document/layertable.h"
#include "foundation/appstate.h"
#include "layers/layertablebuilder.h"
#include "support/testtime.h"

namespace {

// A file that cannot be opened gives an empty array instead of an error, so callers must let the
// comparison fail or test for emptiness themselves.
QByteArray ReadFixture(const char* name)
{
    QFile f(QString(KX_TEST_DATA_DIR) + "/" + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteXml is called between the start and end tags, so the element name is the caller's choice.
// Image layers pass CutSetting_Img.
QByteArray ToXml(const CutSetting& s, const char* element = "CutSetting")
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    // The golden test compares whole texts, so this indentation is part of what it expects.
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(element);
    s.WriteXml(w);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// With withVisibility false, a hidden layer comes back visible when the object is read again. The
// other compared fields are not affected.
QJsonObject ToJson(const CutSetting& s, bool withVisibility = true)
{
    QJsonObject json;
    s.WriteJson(json, withVisibility);
    return json;
}

// Reads the document's root element as a layer.
CutSetting* FromXml(const QByteArray& xml, CutSetting* target)
{
    QXmlStreamReader r(xml);
    // ReadXml expects the reader to stand on the layer's start tag already. Input without a root
    // gives null here, before ReadXml is reached.
    if (!r.readNextStartElement())
        return nullptr;
    return CutSetting::ReadXml(r, target);
}

// The element names written, in order, below the root.
QStringList XmlKeys(const QByteArray& xml)
{
    QStringList keys;
    QXmlStreamReader r(xml);
    r.readNextStartElement();
    while (r.readNextStartElement()) {
        keys << r.name().toString();
        // Moves to the child's end tag. Without it the next readNextStartElement would meet that
        // end tag, return false and stop the list after one key.
        r.skipCurrentElement();
    }
    return keys;
}

// A layer entry of its own with the given slot.
void PutOnSlot(CutSetting& s, int slot)
{
    LayerEntry e;
    e.index = slot;
    // Slot 30 is where the first tool layer, T1, sits in the tests below, so slots from 30 up get
    // kind 2. Slot 3 gets kind 1.
    e.kind = slot >= 30 ? 2 : 1;
    e.isPrivate = true;
    s.SetLayerEntry(&e);
}

// Every written field of two settings agrees.
void ExpectSameLayer(const CutSetting& a, const CutSetting& b, bool withVisibility)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.LinkPath, b.LinkPath);
    EXPECT_EQ(a.priority, b.priority);
    EXPECT_EQ(a.doOutput, b.doOutput);
    // When visibility was left out of the writing, a hidden original and its visible copy differ
    // on purpose, so hide is not compared.
    if (withVisibility) {
        EXPECT_EQ(a.hide, b.hide);
    }
    EXPECT_EQ(a.globalRepeat, b.globalRepeat);
    EXPECT_EQ(a.manualTabs, b.manualTabs);
    EXPECT_EQ(a.tabSize, b.tabSize);
    EXPECT_EQ(a.tabCount, b.tabCount);
    EXPECT_EQ(a.tabSpacing, b.tabSpacing);
    EXPECT_EQ(a.tabCutPower, b.tabCutPower);
    EXPECT_EQ(a.usePen, b.usePen);
    EXPECT_EQ(a.cellsPerInch, b.cellsPerInch);
    EXPECT_EQ(a.halftoneAngle, b.halftoneAngle);
    // The loop below indexes both lists by the first one's size, so a difference in length must
    // stop here. The assertion leaves only this helper; the calling test goes on.
    ASSERT_EQ(a.subLayers.size(), b.subLayers.size());
    // GetChangedFields lists what differs between two sub-layers, so an empty answer means they
    // are equal.
    for (int i = 0; i < a.subLayers.size(); ++i)
        EXPECT_TRUE(a.subLayers[i].GetChangedFields(b.subLayers[i]).isEmpty()) << "sub-layer " << i;
}

class CutSettingEncodings : public ::testing::Test
{
protected:
    AppState state;
    // BuildLayerTable takes no argument, so the AppState member has to exist first. It does,
    // because the fixture is constructed before SetUp runs.
    void SetUp() override { BuildLayerTable(); }

    // Only the name and the slot are set; everything else keeps its default. Tests can thus put
    // down any further difference in the output to the field they changed.
    static CutSetting NewLayer3()
    {
        CutSetting s;
        s.name = "C03";
        PutOnSlot(s, 3);
        return s;
    }
};

} // namespace

TEST_F(CutSettingEncodings, NewLayerXmlMatchesGolden)
{
    // The whole text is compared, so the declaration, the indentation and the order of the keys
    // all count. A missing fixture becomes an empty string and fails too.
    EXPECT_EQ(QString::fromUtf8(ToXml(NewLayer3())), QString::fromUtf8(ReadFixture("newlayer3.xml")));
}

TEST_F(CutSettingEncodings, NewLayerJsonMatchesGolden)
{
    const QJsonObject golden = QJsonDocument::fromJson(ReadFixture("newlayer3.json")).object();
    // Unreadable or invalid JSON gives an empty object. Stopping here tells a missing fixture
    // apart from a real difference in the values.
    ASSERT_FALSE(golden.isEmpty());
    const QJsonObject written = ToJson(NewLayer3(), false);
    // Objects compare by key and value, so unlike the XML golden this one does not pin the order
    // of keys.
    EXPECT_EQ(written, golden) << QJsonDocument(written).toJson().toStdString();

    // An independent parser reads what we write.
    QTemporaryDir dir;
    QFile f(dir.filePath("layer.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(written).toJson());
    // Closing flushes the buffered bytes, so the child process finds the complete text.
    f.close();
    QProcess py;
    py.start("python3", {"-m", "json.tool", f.fileName()});
    // An empty string counts as success; otherwise the text is shown as the reason for the
    // failure.
    const QString failed = FinishChild(py, 60000);
    EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
}

TEST_F(CutSettingEncodings, JsonKeepsTheFloatWidenedNotRounded)
{
    CutSetting s = NewLayer3();
    // 0.1 has no exact float form, which makes the two encodings differ visibly. A value such as
    // 0.5 would look the same in both.
    s.GetSubLayer().kerf = 0.1f;
    const QJsonObject json = ToJson(s);
    // JSON holds the float converted to double, so 0.1f shows its true value of
    // 0.10000000149011612. XML writes the short text 0.1 for the same field.
    EXPECT_EQ(json["kerf"].toDouble(), 0.10000000149011612);
    EXPECT_TRUE(QJsonDocument(json).toJson().contains("0.10000000149011612"));
    EXPECT_TRUE(ToXml(s).contains("<kerf Value=\"0.1\"/>"));
}

TEST_F(CutSettingEncodings, DefaultPowerFlagsSurviveBothEncodings)
{
    CutSetting s = NewLayer3();
    s.GetSubLayer().defaultPower1 = true;
    s.GetSubLayer().defaultPower2 = true;

    const QByteArray xml = ToXml(s);
    const QStringList keys = XmlKeys(xml);
    // Skips the first two keys and takes the next five. Each flag must directly follow the power
    // it belongs to.
    EXPECT_EQ(keys.mid(2, 5), (QStringList{"maxPower", "defaultPower1", "maxPower2", "defaultPower2", "speed"}));
    // A fresh setting starts with both flags unset, so they can be true only if the file carried
    // them.
    CutSetting fromXml;
    FromXml(xml, &fromXml);
    EXPECT_TRUE(fromXml.GetSubLayer().defaultPower1);
    EXPECT_TRUE(fromXml.GetSubLayer().defaultPower2);

    CutSetting fromJson;
    ReadCutSettingJson(ToJson(s), &fromJson);
    EXPECT_TRUE(fromJson.GetSubLayer().defaultPower1);
    EXPECT_TRUE(fromJson.GetSubLayer().defaultPower2);

    // Unset flags are not written at all.
    EXPECT_FALSE(ToXml(NewLayer3()).contains("defaultPower"));
}

TEST_F(CutSettingEncodings, LeadBlockOnlyForLinesWithALead)
{
    struct Case
    {
        int type;
        bool leadIn;
        QStringList expected;
    };
    // The lead values need both conditions: a line without a lead writes none, and neither does a
    // fill whose leadIn is set.
    const Case cases[] = {
        {CutType::Line, true, {"leadIn", "leadLength", "leadAngle", "leadStyle"}},
        {CutType::Line, false, {}},
        {CutType::Fill, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.leadIn);
        CutSetting s = NewLayer3();
        s.GetSubLayer().type = c.type;
        s.GetSubLayer().leadIn = c.leadIn;
        // Keeps the keys that contain "lead", still in the order written, so a stray leadOut would
        // also show up in the comparison.
        const QStringList lead = XmlKeys(ToXml(s)).filter("lead");
        EXPECT_EQ(lead, c.expected);
        const QJsonObject json = ToJson(s);
        QStringList jsonLead;
        // A QJsonObject does not keep the order of insertion, so the keys are looked up in a fixed
        // order to match the expected list.
        for (const char* k : {"leadIn", "leadOut", "leadLength", "leadAngle", "leadStyle"})
            if (json.contains(k))
                jsonLead << k;
        EXPECT_EQ(jsonLead, c.expected);
        if (!c.expected.isEmpty()) {
            // The style is never set in this test, so "arc" is the default being written out.
            EXPECT_TRUE(ToXml(s).contains("<leadStyle Value=\"arc\"/>"));
            EXPECT_EQ(json["leadStyle"].toString(), "arc");
        }
    }
}

TEST_F(CutSettingEncodings, RichLayerRoundTripsThroughBothEncodings)
{
    // The values are chosen to differ from the defaults, such as speed 12.5 against 100 and
    // frequency 30000 against 20000. A field lost on the way would otherwise come back right by
    // chance.
    CutSetting s = NewLayer3();
    s.LinkPath = "Plywood/3mm/Cut";
    s.priority = 4;
    s.globalRepeat = 3;
    s.hide = true;
    s.tabSize = 1.25f;
    s.tabCount = 6;
    s.usePen = true;
    // The reference is used only before the appends below, since growing the list may move its
    // elements and leave it dangling.
    SubLayer& first = s.GetSubLayer();
    first.type = CutType::Line;
    first.speed = 12.5f;
    first.maxPower = 65.5f;
    // The lead length and style are written only for a line with a lead, so this flag and the Line
    // type are needed for them to survive.
    first.leadIn = true;
    first.leadLength = 2.0f;
    first.leadStyle = 0;
    first.scanOpt = 1;
    first.subname = "outline";
    first.frequency = 30000;
    SubLayer fill;
    fill.type = CutType::Fill;
    fill.interval = 0.07f;
    fill.crossHatch = true;
    fill.angle = 45.0f;
    SubLayer offset;
    offset.type = CutType::OffsetFill;
    offset.numPasses = 3;
    offset.zPerPass = 0.2f;
    s.subLayers.append(fill);
    s.subLayers.append(offset);

    CutSetting fromXml;
    ASSERT_NE(FromXml(ToXml(s), &fromXml), nullptr);
    ExpectSameLayer(s, fromXml, true);

    CutSetting fromJson;
    ASSERT_NE(ReadCutSettingJson(ToJson(s, true), &fromJson), nullptr);
    ExpectSameLayer(s, fromJson, true);
    // The source has a private entry for slot 3. After reading, the setting points to the shared
    // table entry of that slot, which comparing the addresses proves.
    EXPECT_EQ(fromJson.GetLayerEntry(), state.layerTable->At(3)) << "JSON target takes the table's entry";

    // Preferences and device profiles keep their layers visible.
    CutSetting visible;
    ReadCutSettingJson(ToJson(s, false), &visible);
    EXPECT_FALSE(visible.hide);
    // The source is hidden and the copy is visible, so the comparison has to leave out hide.
    ExpectSameLayer(s, visible, false);
}

TEST_F(CutSettingEncodings, ImageLayersWriteTheirModeAlways)
{
    CutSetting s = NewLayer3();
    s.GetSubLayer().type = CutType::Image;
    // Makes sure the mode is still the default, so that the next two checks show a default mode
    // being written and not dropped.
    ASSERT_EQ(s.ditherMode, ImageMode::Stucki);
    EXPECT_TRUE(ToXml(s, "CutSetting_Img").contains("<ditherMode Value=\"stucki\"/>"));
    EXPECT_EQ(ToJson(s)["ditherMode"].toString(), "stucki");

    s.ditherMode = ImageMode::Halftone;
    s.negative = true;
    s.dpi = 300;
    CutSetting back;
    FromXml(ToXml(s, "CutSetting_Img"), &back);
    EXPECT_EQ(back.ditherMode, ImageMode::Halftone);
    EXPECT_TRUE(back.negative);
    EXPECT_EQ(back.dpi, 300.0f);

    // A line layer writes none of the image values.
    EXPECT_FALSE(ToXml(NewLayer3()).contains("ditherMode"));
}

TEST_F(CutSettingEncodings, HighIndicesBecomeToolLayers)
{
    struct Case
    {
        int index;
        int slot;
        const char* name;
    };
    // In both cases the slot is the index less ten: 40 goes to slot 30, T1, and 41 to slot 31, T2.
    for (const Case& c : {Case{40, 30, "T1"}, Case{41, 31, "T2"}}) {
        SCOPED_TRACE(c.index);
        const QByteArray xml = QByteArray("<CutSetting type=\"Cut\"><index Value=\"") + QByteArray::number(c.index)
                               + "\"/><name Value=\"odd\"/><speed Value=\"7\"/></CutSetting>";
        // Taken before reading, so an equal pointer afterwards shows that the list still holds the
        // same object.
        CutSetting* before = state.vectorLayers[size_t(c.slot)].get();
        CutSetting* read = FromXml(xml, nullptr);
        EXPECT_EQ(read, before) << "the list's setting is changed in place";
        // The file says "odd", but a tool layer keeps the name of its slot.
        EXPECT_EQ(read->name, c.name);
        EXPECT_TRUE(read->IsTool());
        EXPECT_FALSE(read->doOutput);

        QJsonObject json{{"type", "Cut"}, {"index", c.index}, {"name", "odd"}};
        // The name is already T1 from the XML pass, so a JSON reader that took over "odd" would be
        // noticed.
        EXPECT_EQ(ReadCutSettingJson(json, nullptr), before);
        EXPECT_EQ(before->name, c.name);
    }
}

TEST_F(CutSettingEncodings, NegativeIndices)
{
    // JSON: layer 0.
    state.vectorLayers[0]->name = "before";
    // The index -3 is treated as 0, so the first vector layer is returned and its name changes
    // from "before" to "zero".
    EXPECT_EQ(ReadCutSettingJson(QJsonObject{{"type", "Cut"}, {"index", -3}, {"name", "zero"}}, nullptr),
              state.vectorLayers[0].get());
    EXPECT_EQ(state.vectorLayers[0]->name, "zero");

    // XML without a target: no layer changes at all.
    state.vectorLayers[0]->GetSubLayer().speed = 55;
    // The second element lies behind the layer, so a reader that ran past the end of the layer
    // would land on it.
    const QByteArray xml = "<CutSetting type=\"Scan\"><index Value=\"-3\"/><name Value=\"neg\"/>"
                           "<speed Value=\"9\"/></CutSetting><after/>";
    QXmlStreamReader r(xml);
    r.readNextStartElement();
    // Null means that no layer was read. The name and the speed of 55 below show that neither
    // "neg" nor 9 reached layer 0.
    EXPECT_EQ(CutSetting::ReadXml(r, nullptr), nullptr);
    EXPECT_EQ(state.vectorLayers[0]->name, "zero");
    EXPECT_EQ(state.vectorLayers[0]->GetSubLayer().speed, 55.0f);
    // The reader stops on the layer's own end tag even when the layer is rejected, so a caller
    // looping over siblings can carry on with the next one.
    EXPECT_TRUE(r.isEndElement() && r.name() == QLatin1String("CutSetting")) << "the element is consumed";

    // With a target the index counts as 0.
    CutSetting target;
    EXPECT_EQ(FromXml(xml, &target), &target);
    EXPECT_EQ(target.name, "neg");
    EXPECT_EQ(target.GetCutType(), CutType::Fill);
}

TEST_F(CutSettingEncodings, ExtraSubLayersComeInIndexOrderAndWithoutGaps)
{
    // The top-level values fill sub-layer 0. Of the list, index 1 (speed 11) and index 3 (speed
    // 30) are kept, sorted and moved up to positions 1 and 2. The entry with index 0, the one
    // without an index and the plain string are dropped, so 99 and 98 never appear.
    const QJsonObject json{
        {"type", "Cut"}, {"index", 2}, {"speed", 10},
        {"SubLayers", QJsonArray{QJsonObject{{"type", "Scan"}, {"index", 3}, {"speed", 30}},
                                 QJsonObject{{"type", "Cut"}, {"index", 0}, {"speed", 99}},
                                 "not an object",
                                 QJsonObject{{"type", "Offset"}, {"index", 1}, {"speed", 11}},
                                 QJsonObject{{"type", "Scan"}, {"speed", 98}}}},
    };
    CutSetting* s = ReadCutSettingJson(json, nullptr);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->subLayers.size(), 3);
    EXPECT_EQ(s->subLayers[0].speed, 10.0f);
    EXPECT_EQ(s->subLayers[1].speed, 11.0f);
    EXPECT_EQ(s->subLayers[1].type, CutType::OffsetFill);
    EXPECT_EQ(s->subLayers[2].speed, 30.0f);
    EXPECT_EQ(s->subLayers[2].type, CutType::Fill);
}

TEST_F(CutSettingEncodings, LegacyScanPlusCutGainsItsSecondPass)
{
    CutSetting withPost;
    // Keys beginning with post_ belong to the second pass: post_speed 50 becomes the speed of the
    // line that follows the fill.
    ReadCutSettingJson(QJsonObject{{"type", "Scan+Cut"}, {"index", 1}, {"post_speed", 50}}, &withPost);
    ASSERT_EQ(withPost.subLayers.size(), 2);
    EXPECT_EQ(withPost.subLayers[0].type, CutType::Fill);
    EXPECT_EQ(withPost.subLayers[1].type, CutType::Line);
    EXPECT_EQ(withPost.subLayers[1].speed, 50.0f);

    CutSetting bare;
    // In JSON the type alone adds the second pass, even when no post_ key is present.
    ReadCutSettingJson(QJsonObject{{"type", "Scan+Cut"}, {"index", 1}}, &bare);
    ASSERT_EQ(bare.subLayers.size(), 2);
    // Compares with a default sub-layer set to Line, so the added pass must hold nothing but
    // defaults.
    EXPECT_TRUE(bare.subLayers[1].GetChangedFields([] { SubLayer l; l.type = CutType::Line; return l; }()).isEmpty());

    CutSetting xmlBare;
    FromXml("<CutSetting type=\"Scan+Cut\"><index Value=\"1\"/></CutSetting>", &xmlBare);
    // XML differs from JSON here: without a post_ element the layer stays a single fill.
    ASSERT_EQ(xmlBare.subLayers.size(), 1);
    EXPECT_EQ(xmlBare.GetCutType(), CutType::Fill);

    CutSetting xmlPost;
    FromXml("<CutSetting type=\"Scan+Cut\"><index Value=\"1\"/><post_numPasses Value=\"2\"/>"
            "<post_enableCutThrough Value=\"1\"/></CutSetting>",
            &xmlPost);
    ASSERT_EQ(xmlPost.subLayers.size(), 2);
    EXPECT_EQ(xmlPost.subLayers[1].numPasses, 2);
    // The one older flag sets both the start and the end of the cut-through.
    EXPECT_TRUE(xmlPost.subLayers[1].enableCutThroughStart);
    EXPECT_TRUE(xmlPost.subLayers[1].enableCutThroughEnd);
}

TEST_F(CutSettingEncodings, HiddenLayersAndToolLayersInJson)
{
    CutSetting* tool = state.vectorLayers[30].get();
    tool->hide = true;
    const QJsonObject json = ToJson(*tool, false);
    // A missing key would give an undefined value, which is not equal to false, so this also
    // proves that the key is written.
    EXPECT_EQ(json["hide"], QJsonValue(false));
    EXPECT_EQ(json["name"].toString(), "T1");
    EXPECT_EQ(json["type"].toString(), "Tool");
    EXPECT_FALSE(json.contains("speed")) << "a tool layer writes nothing else";

    CutSetting line = NewLayer3();
    line.hide = true;
    CutSetting back;
    ReadCutSettingJson(ToJson(line, false), &back);
    EXPECT_FALSE(back.hide);
}

TEST_F(CutSettingEncodings, OlderAndForeignValues)
{
    CutSetting s;
    // The older enableCutThrough wins over the explicit false for the start. The other entries try
    // a wrong type, a fraction, a number too large for an integer and an unknown key, none of
    // which stops the reading.
    ReadCutSettingJson(QJsonObject{{"type", "Cut"}, {"index", 4}, {"enableCutThrough", true},
                                   {"enableCutThroughStart", false}, {"speed", "fast"}, {"numPasses", 2.9},
                                   {"frequency", 1e300}, {"unknownKey", 5}},
                       &s);
    EXPECT_TRUE(s.GetSubLayer().enableCutThroughStart);
    EXPECT_TRUE(s.GetSubLayer().enableCutThroughEnd);
    EXPECT_EQ(s.GetSubLayer().speed, 100.0f) << "a value of the wrong kind keeps the default";
    EXPECT_EQ(s.GetSubLayer().numPasses, 2) << "integers are truncated";
    EXPECT_EQ(s.GetSubLayer().frequency, 20000) << "a number beyond the integers is no integer";

    SubLayer tool;
    tool.ReadJson(QJsonObject{{"type", "Tool"}});
    EXPECT_EQ(tool.type, CutType::Tool);

    CutSetting x;
    // Text that is no number and an element without a Value attribute both keep their defaults,
    // 100 and 20. Extra attributes are ignored, and numPasses behind the unknown element shows
    // that it is skipped cleanly.
    FromXml("<CutSetting type=\"Cut\"><index Value=\"4\"/><speed Value=\"abc\"/><maxPower Other=\"3\"/>"
            "<kerf Value=\"0.25\" Extra=\"1\"/><mystery Value=\"1\"/><numPasses Value=\"3\"/></CutSetting>",
            &x);
    EXPECT_EQ(x.GetSubLayer().speed, 100.0f);
    EXPECT_EQ(x.GetSubLayer().maxPower, 20.0f);
    EXPECT_EQ(x.GetSubLayer().kerf, 0.25f);
    EXPECT_EQ(x.GetSubLayer().numPasses, 3);
}

TEST_F(CutSettingEncodings, ListsAreFilledInPlaceByKind)
{
    CutSetting* vector5 = state.vectorLayers[5].get();
    CutSetting* image5 = state.imageLayers[5].get();
    vector5->GetSubLayer().kerf = 3;  // a key absent from the file goes back to its default

    // The type picks the list and the index picks the place in it, so an image with index 5 leaves
    // vector layer 5 alone.
    EXPECT_EQ(ReadCutSettingJson(QJsonObject{{"type", "Image"}, {"index", 5}, {"name", "photo"}, {"dpi", 500}}, nullptr),
              image5);
    EXPECT_EQ(image5->name, "photo");
    EXPECT_EQ(image5->dpi, 500.0f);

    EXPECT_EQ(FromXml("<CutSetting type=\"Cut\"><index Value=\"5\"/><name Value=\"outline\"/></CutSetting>", nullptr),
              vector5);
    EXPECT_EQ(vector5->name, "outline");
    // The kerf was set to 3 above and the file does not mention it, so reading into a list setting
    // starts from the defaults and does not merge with old values.
    EXPECT_EQ(vector5->GetSubLayer().kerf, 0.0f);
    EXPECT_EQ(vector5->GetLayerEntry(), state.layerTable->At(5));

    FromXml("<CutSetting_Img type=\"Image\"><index Value=\"29\"/><name Value=\"last\"/></CutSetting_Img>", nullptr);
    EXPECT_EQ(state.imageLayers[29]->name, "last");
    // The vector layer with the same index keeps the name it was built with.
    EXPECT_EQ(state.vectorLayers[29]->name, "C29");
}

TEST_F(CutSettingEncodings, NumbersIgnoreTheDesktopLocale)
{
    // Passing null only asks for the current locale. The text is copied because a later setlocale
    // call may overwrite the returned buffer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // This locale writes a decimal comma, so a number formatted through the C locale would come
    // out as 0,5. A failed call leaves the locale unchanged, so skipping here needs no restoring.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 locale missing (scripts/setup makes it)";
    CutSetting s = NewLayer3();
    s.GetSubLayer().kerf = 0.5f;
    const QByteArray xml = ToXml(s);
    CutSetting back;
    FromXml(xml, &back);
    // The locale belongs to the whole process, so it is put back before the checks. No assertion
    // that could leave the test early stands in between.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_TRUE(xml.contains("<kerf Value=\"0.5\"/>"));
    EXPECT_EQ(back.GetSubLayer().kerf, 0.5f);
}
