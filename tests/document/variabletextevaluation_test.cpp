/*
 * Checks how template text becomes the text that is displayed or encoded. Layer values, dates,
 * merge cells and serial numbers come from one fixture with a fixed clock, so the expected strings
 * can be written out in full. Text shapes evaluate their template while VariableTextEnabled is
 * set, whereas barcodes evaluate regardless of it. The last tests follow the merge table from a
 * CSV file through a Document, which also looks beside the project, to VariableTextOutput, which
 * turns the switch on for its own lifetime.
 */
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

#include "devicecore/deviceprofile.h"
#include "document/barcodeshape.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/formatcutsettingtext.h"
#include "document/textshape.h"
#include "document/variabletextoutput.h"
#include "foundation/appstate.h"
#include "foundation/clock.h"
#include "text/variabletextsettings.h"

namespace {

// An application record with a merge table, two vector layers, an image
// layer and a device; the clock stands still while it exists.
struct VariableTextFixture {
    // The calls under test are not handed this state, yet their results depend on it, so a fixture
    // has to exist before shapes, documents or FormatCutSettingText are used.
    AppState state;
    DeviceProfile device;
    CutSetting own;

    VariableTextFixture()
    {
        Clock::SetFixedNow(QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9)));
        state.variableText = MakeOwned<VariableTextSettings>();
        state.variableText->Rows = {{"r0"}, {"r1"}, {"Ann", "Lee", ""}};
        // The shape's offset is added to this number. An offset of -38 selects row 2, the row with
        // three cells, and an offset of 2 gives the serial number 42.
        state.variableText->Current = 40;

        own.name = QStringLiteral("Engrave");
        SubLayer& sub = own.GetSubLayer();
        sub.maxPower = 20.0f;
        sub.minPower = 12.5f;
        sub.speed = 100.0f;
        sub.frequency = 20000;
        sub.interval = 0.1f;
        sub.zOffset = 2.0f;
        sub.QPulseWidth = 200.0f;
        sub.numPasses = 3;
        sub.type = CutType::Fill;
        own.dpi = 254.0f;

        for (int i = 0; i < 4; ++i) {
            state.vectorLayers.push_back(MakeOwned<CutSetting>());
            state.vectorLayers.back()->GetSubLayer().maxPower = float(10 * (i + 1));
        }
        // Leaves a null entry in the middle of the list: indices 0, 2 and 3 still hold powers 10,
        // 30 and 40, while index 1 is in range but has no layer.
        state.vectorLayers[1].reset();
        state.imageLayers.push_back(MakeOwned<CutSetting>());
        state.imageLayers.back()->GetSubLayer().maxPower = 77.0f;

        device.Name = QStringLiteral("Falcon-X40");
        state.deviceProfile = &device;
    }
    // The fixed time is global and would outlast the fixture; a null QDateTime releases it so that
    // later tests do not inherit the date.
    ~VariableTextFixture() { Clock::SetFixedNow(QDateTime()); }
};

} // namespace

TEST(FormatCutSettingText, TokensInEveryDisplayMode)
{
    VariableTextFixture f;
    struct Case {
        int mode;
        const char* text;
        const char* expected;
    };
    // An upper-case letter writes the value with its unit, the lower-case one the bare number.
    // Modes 1 and 5 show speed per minute, 100 x 60 = 6000; mode 2 shows inches, 100 / 25.4 =
    // 3.93701 per second, and mode 3 the same per minute, 236.22. Mode 4 keeps mm/sec but gives
    // lengths in inches, 2 / 25.4 = 0.0787402. Letters without a meaning pass through, quoted text
    // is literal, and a doubled quote writes one quote.
    const Case cases[] = {
        {0, "P", "20%"},
        {0, "p", "20"},
        {0, "M m", "12.5% 12.5"},
        {0, "KI", "20.0 kHz0.1 mm"},
        {0, "k i", "20.0 0.1"},
        {0, "S", "100 mm/sec"},
        {0, "Dd", "254 DPI254"},
        {0, "Q", "200ns"},
        {0, "Z", "2 mm"},
        {0, "n c t", "3 Engrave Scan"},
        {0, "NTlx", "NTlx"},
        {0, "'P is 'P", "P is 20%"},
        {0, "''P", "'20%"},
        {1, "S", "6000 mm/min"},
        {1, "s Z", "6000 2 mm"},
        {2, "S I", "3.93701 in/sec 0.00393701 in"},
        {3, "S", "236.22 in/min"},
        {4, "S Z", "100 mm/sec 0.0787402 in"},
        {5, "s z", "6000 0.0787402"},
    };
    for (const Case& c : cases) {
        f.state.units.Set(c.mode);
        EXPECT_EQ(FormatCutSettingText(QString::fromUtf8(c.text), &f.own), QString::fromUtf8(c.expected))
            << "mode " << c.mode << ": " << c.text;
    }
}

TEST(FormatCutSettingText, LayerSwitchesAndDeviceName)
{
    VariableTextFixture f;
    struct Case {
        const char* text;
        const char* expected;
    };
    // C with a number switches the layer for the tokens after it and writes nothing itself, so "C3
    // P" keeps its space and then gives 40%. CI does the same with the image layers. L takes a
    // start and a length: "Falcon-" has seven characters, so L7 begins at X40, and a length of 10
    // is cut at the end of the name. A missing start counts as 0, but a comma with no length after
    // it yields nothing.
    const Case cases[] = {
        {"C3 P", " 40%"},
        {"C0p,C2p", "10,30"},
        {"C9p", "10"},          // out of range: entry 0
        {"C1p", "20"},          // an empty entry: the text's own layer
        {"CI0p", "77"},
        {"CIp", "20"},          // "CI" without digits changes nothing and is no interval
        {"Cp", "20"},
        {"C99999999999p", "10"},
        {"L", "Falcon-X40"},
        {"L7", "X40"},
        {"L0,6", "Falcon"},
        {"L7,10", "X40"},
        {"L99", "Falcon-X40"},  // a start past the end counts as 0
        {"L3,0|L3,|", "||"},
        {"L,3", "Fal"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatCutSettingText(QString::fromUtf8(c.text), &f.own), QString::fromUtf8(c.expected)) << c.text;

    f.state.deviceProfile = nullptr;
    // The brackets are not tokens and come out as they are, which makes an empty result visible
    // between them.
    EXPECT_EQ(FormatCutSettingText("[L]", &f.own), QStringLiteral("[]")) << "no device, no name";
    EXPECT_EQ(FormatCutSettingText("[P]x", nullptr), QStringLiteral("[]x")) << "no layer, no values";
}

TEST(TextShape, DisplayTextEvaluatesOnlyWhileSwitchedOn)
{
    VariableTextFixture f;
    struct Case {
        int mode;
        const char* text;
        int offset;
        const char* evaluated;
    };
    // The mode picks the evaluator: 1 is a date format, 2 merge cells, 3 a serial number, 4 layer
    // values. Modes 0 and 7 return the text unchanged. In mode 3 the d's set the width and the 0
    // before them asks for zero padding, so 40 + 2 in "0dddd" becomes 0042.
    const Case cases[] = {
        {0, "plain %0", 0, "plain %0"},
        {1, "yyyy-MM-dd", 0, "2026-03-07"},
        {2, "%0 %1", -38, "Ann Lee"},
        {3, "SN-0dddd", 2, "SN-0042"},
        {4, "P", 0, "20%"},
        {7, "P", 0, "P"},
    };
    for (const Case& c : cases) {
        TextShape t;
        t.layer = &f.own;
        t.variableMode = c.mode;
        t.variableOffset = c.offset;
        t.text = QString::fromUtf8(c.text);
        f.state.VariableTextEnabled = false;
        EXPECT_EQ(t.GetDisplayText(), t.text) << "the template while evaluation is off";
        f.state.VariableTextEnabled = true;
        EXPECT_EQ(t.GetDisplayText(), QString::fromUtf8(c.evaluated)) << "mode " << c.mode;
    }
}

TEST(TextShape, ForceCaseAndEmptyMergeLines)
{
    VariableTextFixture f;
    TextShape t;
    // %0, %1 and %2 are columns of row 2: Ann, Lee and an empty cell. The sharp s has no single
    // capital here and grows to SS.
    t.text = QStringLiteral("%0\n%2\n%1 stra\u00dfe");
    t.variableMode = 2;
    t.variableOffset = -38;
    t.forceCase = true;
    EXPECT_EQ(t.GetDisplayText(), QStringLiteral("%0\n%2\n%1 STRASSE")) << "the literal upper-cased too";
    f.state.VariableTextEnabled = true;
    EXPECT_EQ(t.GetDisplayText(), QStringLiteral("ANN\n\nLEE STRASSE"));
    // The line that held just the empty %2 now disappears together with its line break; before, it
    // stayed as a blank line.
    t.ignoreEmptyVars = true;
    EXPECT_EQ(t.GetDisplayText(), QStringLiteral("ANN\nLEE STRASSE"));

    // The offset sum wraps at 32 bits instead of overflowing.
    f.state.variableText->Current = std::numeric_limits<qint32>::max();
    t.forceCase = false;
    t.variableMode = 3;
    t.variableOffset = 1;
    // Without a 0 before the d's nothing is padded with zeros, so the wrapped number appears as it
    // is although twelve places are allowed.
    t.text = QStringLiteral("dddddddddddd");
    EXPECT_EQ(t.GetDisplayText(), QStringLiteral("-2147483648"));
}

TEST(BarCodeShape, EncodedDataAlwaysEvaluates)
{
    VariableTextFixture f;
    struct Case {
        int mode;
        const char* data;
        bool control;
        QByteArray encoded;
    };
    // Control names are replaced if the flag is set, the name is known and it is in capitals;
    // otherwise the text stays. The string literals are split after \x1d because a hex escape
    // would swallow the following B or 0. The expected NUL is built with a count, since a plain
    // literal would end at the zero byte.
    const Case cases[] = {
        {1, "yyyy", false, "2026"},
        {2, "%0\n%2\n%1", false, "Ann\n\nLee"},  // line breaks are data
        {3, "SN-0dddd", false, "SN-0042"},
        {4, "P", false, "P"},                     // no layer values in barcodes
        {0, "A<GS>B", true, QByteArray("A\x1d" "B")},
        {0, "A<gs>B<ABCDEF>", true, "A<gs>B<ABCDEF>"},
        {0, "A<GS>B", false, "A<GS>B"},
        {0, "<NUL>", true, QByteArray(1, '\0')},
        {3, "<GS>0ddd", true, QByteArray("\x1d" "042")},
    };
    for (const Case& c : cases) {
        BarCodeShape b;
        b.data = c.data;
        b.variableMode = c.mode;
        b.variableOffset = c.mode == 2 ? -38 : 2;
        b.processControlChars = c.control;
        EXPECT_EQ(b.GetEncodedData(), c.encoded) << "mode " << c.mode << ": " << c.data;
    }
    EXPECT_FALSE(f.state.VariableTextEnabled) << "barcodes evaluate with the switch off";
}

TEST(Document, ProjectMovedTogetherWithItsCsvKeepsTheTable)
{
    VariableTextFixture f;
    // Drops the fixture's own rows, so the cells checked below can have come from the CSV alone.
    f.state.variableText->Reset();
    QTemporaryDir moved;
    {
        // The inner scope closes the file, which puts its contents on disk before the project is
        // opened.
        QFile csv(moved.filePath("names.csv"));
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write("Ann\nLee\n");
    }
    // Saved elsewhere: the project names the CSV by its old path.
    const QString project = moved.filePath("job.kstx");
    {
        QFile file(project);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?>\n<KestreluxProject AppVersion=\"1.0.0\">"
                   "<VariableText><Current Value=\"1\"/><Filename Value=\"/gone/away/names.csv\"/></VariableText>"
                   "</KestreluxProject>\n");
    }
    Document doc;
    ASSERT_TRUE(doc.OpenProjectFile(project)) << doc.loadMessages.join('\n').toStdString();
    EXPECT_TRUE(doc.loadMessages.isEmpty()) << doc.loadMessages.join('\n').toStdString();
    // The setting now holds the path where the table was found, not the one stored in the project.
    EXPECT_EQ(f.state.variableText->Filename, moved.filePath("names.csv"));
    EXPECT_EQ(f.state.variableText->GetCell(1, 0), QStringLiteral("Lee"));

    // Before output the table is read again, from beside the open project.
    f.state.variableText->Filename = QStringLiteral("/gone/away/names.csv");
    f.state.variableText->Rows.clear();
    EXPECT_EQ(doc.ReloadVariableTextTable(false), VariableTextSettings::Loaded);
    EXPECT_EQ(f.state.variableText->GetCell(0, 0), QStringLiteral("Ann"));

    // A CSV found nowhere gives one warning naming it.
    QFile::remove(moved.filePath("names.csv"));
    // Clears the table and path left by the first document. A missing CSV does not fail the
    // opening; it ends up in loadMessages.
    f.state.variableText->Reset();
    Document again;
    EXPECT_TRUE(again.OpenProjectFile(project));
    EXPECT_EQ(again.loadMessages, QStringList{QStringLiteral("Could not load CSV file /gone/away/names.csv")});
}

TEST(VariableTextOutput, EvaluatesWithAFreshTableOnlyWhileItLasts)
{
    VariableTextFixture f;
    QTemporaryDir moved;
    {
        QFile csv(moved.filePath("names.csv"));
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write("Ann\nLee\n");
    }
    Document doc;
    // No project is opened here; the path alone tells the document which folder to search for
    // names.csv.
    doc.projectPath = moved.filePath("job.kstx");
    f.state.variableText->Filename = QStringLiteral("/gone/away/names.csv");
    f.state.variableText->Rows.clear();
    f.state.variableText->Current = 1;
    auto text = std::make_unique<TextShape>();
    // The document takes ownership in AddShape, so this plain pointer stays usable for as long as
    // doc keeps the shape.
    TextShape* t = text.get();
    t->layer = &f.own;
    t->variableMode = 2;
    t->text = QStringLiteral("%0");
    doc.AddShape(std::move(text), false);
    {
        VariableTextOutput output(&doc);
        EXPECT_EQ(output.TableResult(), VariableTextSettings::Loaded);
        EXPECT_TRUE(f.state.VariableTextEnabled);
        EXPECT_EQ(t->GetDisplayText(), QStringLiteral("Lee"));
    }
    EXPECT_FALSE(f.state.VariableTextEnabled);
    EXPECT_EQ(t->GetDisplayText(), QStringLiteral("%0"));
    // A missing table is reported and output still evaluates what it can.
    f.state.variableText->Filename = QStringLiteral("/gone/away/other.csv");
    VariableTextOutput missing(&doc);
    EXPECT_EQ(missing.TableResult(), VariableTextSettings::NotReadable);
    EXPECT_TRUE(f.state.VariableTextEnabled);
}
