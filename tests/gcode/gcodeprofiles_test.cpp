// The generic G-code flavours: both compiled-in files as read and resolved,
// the device's own blocks over them, broken and looping files, the golden
// expansion of every block, and GRBL 1.1's grammar over the GRBL flavours.

#include "gcode/gcodeprofiles.h"
#include "gcode/gcodetemplateengine.h"
#include "grbl11checker.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QResource>

namespace {

// Kept in alphabetical order because the tests compare it directly with the sorted keys() of the
// block maps. The golden expansion is also written in this order, so a new block has to go in its
// sorted place.
const QStringList kBaseBlocks = {
    "abort",   "air_off", "air_on",     "dwell",    "end_cmd",    "end_user",   "fire_off", "fire_on",
    "focus_z", "get_pos", "home",       "move_cut", "move_rapid", "op_start",   "pause",    "pierce",
    "raster",  "resume",  "safe_rapid", "start_user", "tool_change", "tool_off", "tool_on"};

// An engine loaded with the compiled-in blocks of one flavour. The engine is declared first
// because the profiles take its address when they are constructed, and it is destroyed after them.
struct Flavored {
    GCodeTemplateEngine engine;
    GCodeProfiles profiles{&engine};
    explicit Flavored(int flavor)
    {
        engine.Configure(QLatin1Char(';'), QChar(), false);
        // The flavour and the defaults must both be there before LoadDefaultBlocks, which hands
        // the blocks of the chosen flavour to the engine.
        profiles.flavor = flavor;
        profiles.ReadDefaultsJson();
        profiles.LoadDefaultBlocks(false);
    }
};

// The values of the golden file: a move to (10, 20) at power 500 and
// 20 mm/s, a half-second dwell and tool 1.
GCodeTemplateValues GoldenValues()
{
    GCodeTemplateValues values;
    values.SetXY(10, 20, false);
    values.SetPower(500);
    values.SetSpeed(20);
    // Dwell and tool are written straight into their slots, so the isSet flag has to be set by
    // hand next to each value.
    values[GCodeTemplateValues::Dwell].value = 0.5f;
    values[GCodeTemplateValues::Dwell].isSet = true;
    values[GCodeTemplateValues::Tool].value = 1;
    values[GCodeTemplateValues::Tool].isSet = true;
    return values;
}

// Bytes as the golden file shows them: line feeds kept, anything not
// printable (and the backslash) as \xNN.
QByteArray Shown(const QByteArray& bytes)
{
    QByteArray text;
    for (const char ch : bytes) {
        // A plain char may be signed, and a byte above 0x7f would then be turned into a negative
        // number. As unsigned it gives two hex digits: 0x18 is shown as \x18 and 5 as \x05.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\n' || (c >= 0x20 && c < 0x7f && c != '\\'))
            text += ch;
        else
            text += "\\x" + QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
    }
    return text;
}

// Builds the text that is compared with the golden file: flavours by ascending id, blocks in list
// order, each under a "[flavour] block" line. Changing either order changes the whole text.
QByteArray ExpandAllBlocks()
{
    QByteArray text;
    for (int id = 0; id < GCodeProfiles::kFlavorCount; ++id) {
        Flavored f(id);
        const QString key = f.profiles.flavorKeys.value(id);
        for (const QString& name : kBaseBlocks) {
            // New values for each block, so that no expansion can influence the next one through
            // them.
            GCodeTemplateValues values = GoldenValues();
            QByteArray out;
            // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in
            // a function that returns one.
            EXPECT_TRUE(f.engine.ExpandBlock(name, out, values, false)) << qPrintable(key) << " " << qPrintable(name);
            text += "[" + key.toLatin1() + "] " + name.toLatin1() + "\n" + Shown(out);
        }
    }
    return text;
}

} // namespace

// Covers the resolved settings of each flavour, the raw ones before inheritance, and the lookups
// between id, key and display name.
TEST(GCodeProfiles, SettingsOfEveryFlavour)
{
    // No engine is needed for the settings, and they are present right after construction without
    // a separate read.
    GCodeProfiles profiles(nullptr);
    // One row per flavour, with the row number as its id. The flags come first, then the numbers,
    // in the order of the checks below.
    const struct {
        bool allow, dwellMs, hwFlow, dtr, text;
        int sScale, baud, transfer, buffer;
    } table[] = {
        {false, false, false, false, true, 1, 115200, 0, 128},  {true, false, false, false, true, 1000, 115200, 0, 127},
        {true, false, false, false, true, 255, 115200, 0, 127}, {true, true, false, false, true, 1000, 230400, 0, 250},
        {true, true, true, true, true, 1, 115200, 0, 248},      {true, true, false, false, true, 255, 250000, 0, 127},
        {false, false, false, false, true, 1, 115200, 0, 128},
    };
    // Asserted before the loop so that the table and the settings are known to have the same
    // length.
    ASSERT_EQ(profiles.flavorSettings.size(), 7);
    for (int id = 0; id < 7; ++id) {
        const FlavorSettings s = profiles.GetFlavorSettings(id);
        const auto& t = table[id];
        EXPECT_EQ(s.AllowComms, t.allow) << id;
        EXPECT_EQ(s.DwellIsMilliseconds, t.dwellMs) << id;
        EXPECT_EQ(s.UseHardwareFlow, t.hwFlow) << id;
        EXPECT_EQ(s.EnableDTR, t.dtr) << id;
        EXPECT_EQ(s.IsTextBased, t.text) << id;
        EXPECT_EQ(s.S_Scale, t.sScale) << id;
        EXPECT_EQ(s.BaudRate, t.baud) << id;
        EXPECT_EQ(s.TransferMode, t.transfer) << id;
        EXPECT_EQ(s.TargetBufferSize, t.buffer) << id;
    }
    // As read: only what each flavour states.
    EXPECT_EQ(profiles.rawProfiles.value(2).config.keys(), QStringList{QStringLiteral("S_Scale")});
    // Flavour 2 states S_Scale and nothing else; its buffer of 127 in the table comes from flavour
    // 1, where base has 128.
    EXPECT_EQ(profiles.rawProfiles.value(2).inherits, 1);
    // A flavour that states nothing still has a full row in the table, equal to the one of base.
    EXPECT_TRUE(profiles.rawProfiles.value(6).config.isEmpty());
    EXPECT_EQ(profiles.GetFlavorSettings(99).TargetBufferSize, 128) << "an unknown id has the base settings";

    EXPECT_EQ(profiles.GetFlavorName(1), QStringLiteral("grbl"));
    EXPECT_EQ(profiles.GetFlavorName(6), QStringLiteral("linuxcnc"));
    // Id 0, the base, has no name to show, and neither has an id past the last flavour.
    EXPECT_TRUE(profiles.GetFlavorName(0).isEmpty());
    EXPECT_TRUE(profiles.GetFlavorName(7).isEmpty());
    EXPECT_EQ(profiles.GetFlavorDisplayName(3), QStringLiteral("GRBL-STM"));
    EXPECT_EQ(profiles.flavorIds.value(QStringLiteral("marlin")), 5);
    // An unknown key gives 0, the default of the map lookup, which is also the id of the base.
    EXPECT_EQ(profiles.flavorIds.value(QStringLiteral("nonesuch")), 0);

    // Both files are stored compressed with zlib.
    for (const char* path : {":/res/configs/generic_gcode_profiles.json", ":/res/configs/generic_gcode_defaults.json"})
        EXPECT_EQ(QResource(QLatin1String(path)).compressionAlgorithm(), QResource::ZlibCompression) << path;
}

// Compares the blocks as each flavour states them with the sets after inheritance. Raw sets may be
// small or empty; each resolved set has all 23 blocks.
TEST(GCodeProfiles, DefaultBlocksAsReadAndResolved)
{
    Flavored f(1);
    const QMap<int32_t, DefaultBlockSet>& raw = f.profiles.rawDefaults;
    ASSERT_EQ(raw.size(), 7);
    // These three arrays run in parallel: the number of blocks a flavour states itself, the id of
    // its parent, and its key.
    const int stated[] = {23, 7, 1, 0, 5, 8, 7};
    const int parents[] = {0, 0, 1, 1, 0, 0, 0};
    const char* order[] = {"base", "grbl", "grbl_m3", "gerbil_stm", "smoothie", "marlin", "linuxcnc"};
    for (int id = 0; id < 7; ++id) {
        // The id is looked up by key, so the arrays do not depend on how the ids are numbered.
        const int flavourId = f.profiles.flavorIds.value(QLatin1String(order[id]));
        EXPECT_EQ(raw.value(flavourId).blocks.size(), stated[id]) << order[id];
        EXPECT_EQ(raw.value(flavourId).inherits, parents[id]) << order[id];
        EXPECT_EQ(f.profiles.defaults.value(flavourId).blocks.keys(), kBaseBlocks) << order[id];
    }
    const auto block = [&](int id, const char* name) {
        return f.profiles.defaults.value(id).blocks.value(QLatin1String(name));
    };
    EXPECT_EQ(block(0, "pierce"), QStringLiteral("M3\nG1 F100 S{power}\nG4 P{dwell}\nG1 S0\nG0\nM5"));
    // The stored template has the escape as four characters. It is not yet the single byte that is
    // sent.
    EXPECT_EQ(block(1, "abort"), QStringLiteral("\\x18"));
    EXPECT_EQ(block(5, "end_cmd"), QStringLiteral("M2"));
    EXPECT_TRUE(block(5, "abort").isEmpty());
    EXPECT_EQ(block(2, "tool_on"), QStringLiteral("M3"));
    // grbl_m3 states a single block, so this one comes from grbl and not from base.
    EXPECT_EQ(block(2, "home"), QStringLiteral("$H"));
    // Flavour 3 states no blocks of its own, so its resolved set has to be the same as its
    // parent's.
    EXPECT_EQ(f.profiles.defaults.value(3).blocks, f.profiles.defaults.value(1).blocks);
    EXPECT_EQ(block(4, "pierce"), block(0, "pierce"));
    // The Marlin test fire uses the fan output it switches the laser with.
    EXPECT_EQ(block(5, "fire_on"), QStringLiteral("M106 S{power}"));
    EXPECT_EQ(block(5, "fire_off"), QStringLiteral("M106 S0"));

    // The templates must also compile, and no block may get lost on the way into the engine.
    for (int id = 0; id < 7; ++id) {
        Flavored g(id);
        EXPECT_TRUE(g.engine.allBlocksValid) << id << " " << qPrintable(g.engine.blockErrors.keys().join(' '));
        EXPECT_EQ(g.engine.compiledBlocks.keys(), kBaseBlocks) << id;
    }
}

// The device's blocks go over the flavour's when loaded with false; loading with true ignores them
// and brings the flavour's own text back.
TEST(GCodeProfiles, DeviceBlocksOverTheFlavour)
{
    GCodeTemplateEngine engine;
    GCodeProfiles profiles(&engine);
    profiles.flavor = 1;
    profiles.userBlocks.insert(QStringLiteral("home"), QStringLiteral("G28.1"));
    // An empty block is an override as well: the entry stays but expands to nothing, instead of
    // falling back to the flavour's M8.
    profiles.userBlocks.insert(QStringLiteral("air_on"), QString());
    // Not one of the names the flavours know, so it does not reach the engine.
    profiles.userBlocks.insert(QStringLiteral("probe_z"), QStringLiteral("G38.2 Z-10"));
    profiles.ReadDefaultsJson();
    profiles.LoadDefaultBlocks(false);
    CompiledBlock block;
    ASSERT_TRUE(engine.GetBlock(QStringLiteral("home"), block));
    EXPECT_EQ(block.source, QStringLiteral("G28.1"));
    // The flavour's text is kept beside the override, so what the block replaces can still be
    // read.
    EXPECT_EQ(block.defaultText, QStringLiteral("$H"));
    ASSERT_TRUE(engine.GetBlock(QStringLiteral("air_on"), block));
    EXPECT_TRUE(block.elements.isEmpty());
    EXPECT_FALSE(engine.GetBlock(QStringLiteral("probe_z"), block));

    profiles.LoadDefaultBlocks(true);
    ASSERT_TRUE(engine.GetBlock(QStringLiteral("home"), block));
    EXPECT_EQ(block.source, QStringLiteral("$H"));
    ASSERT_TRUE(engine.GetBlock(QStringLiteral("air_on"), block));
    EXPECT_EQ(block.source, QStringLiteral("M8"));
}

// Two flavours that inherit from each other, and one that inherits from itself, must still
// resolve, with base at the end of the chain.
TEST(GCodeProfiles, LoopingInheritanceEndsAtBase)
{
    GCodeTemplateEngine engine;
    GCodeProfiles profiles(&engine);
    ASSERT_TRUE(profiles.ReadProfilesJsonFrom(R"({
        "base": {"config": {"S_Scale": 1, "BaudRate": 115200}},
        "grbl": {"inherits": "grbl_m3", "config": {"BaudRate": 9600}},
        "grbl_m3": {"inherits": "grbl", "config": {"TargetBufferSize": 64}},
        "marlin": {"inherits": "marlin", "config": {"S_Scale": null}}
    })"));
    EXPECT_EQ(profiles.profiles.value(1).config.value(QStringLiteral("BaudRate")).toInt(), 9600);
    EXPECT_EQ(profiles.profiles.value(1).config.value(QStringLiteral("TargetBufferSize")).toInt(), 64);
    // Flavour 1 gets the buffer size of flavour 2, but flavour 2 does not get the 9600 of flavour
    // 1: where the loop is cut, the base's 115200 comes in.
    EXPECT_EQ(profiles.profiles.value(2).config.value(QStringLiteral("BaudRate")).toInt(), 115200);
    EXPECT_EQ(profiles.profiles.value(5).config.value(QStringLiteral("S_Scale")).toInt(), 1) << "null takes the parent's";

    ASSERT_TRUE(profiles.ReadDefaultsJsonFrom(R"({
        "base": {"blocks": {"home": "G28", "end_cmd": "M2"}},
        "grbl": {"inherits": "gerbil_stm", "blocks": {"home": "$H"}},
        "gerbil_stm": {"inherits": "grbl", "blocks": {"end_cmd": ["M", 5, "30"]}}
    })"));
    profiles.flavor = 1;
    profiles.LoadDefaultBlocks(false);
    EXPECT_TRUE(engine.allBlocksValid);
    CompiledBlock block;
    ASSERT_TRUE(engine.GetBlock(QStringLiteral("end_cmd"), block));
    // An array is joined from its strings, and the number between them is dropped: "M" and "30"
    // give M30. Flavour 1 inherits it from gerbil_stm, which comes before the M2 of base.
    EXPECT_EQ(block.source, QStringLiteral("M30"));
    ASSERT_TRUE(engine.GetBlock(QStringLiteral("home"), block));
    EXPECT_EQ(block.source, QStringLiteral("$H"));
}

// A failed read clears the maps, but a load after it leaves the engine with the blocks it had, so
// a working set is not replaced by nothing.
TEST(GCodeProfiles, BrokenFilesLeaveTheMapsEmpty)
{
    GCodeTemplateEngine engine;
    GCodeProfiles profiles(&engine);
    profiles.flavor = 1;
    profiles.ReadDefaultsJson();
    profiles.LoadDefaultBlocks(false);
    // The starting point has to be a full set, or the later check that the engine keeps its blocks
    // would prove nothing.
    ASSERT_EQ(engine.compiledBlocks.size(), 23);

    EXPECT_FALSE(profiles.ReadDefaultsJsonFrom("{ \"base\": { \"blocks\": "));
    EXPECT_TRUE(profiles.rawDefaults.isEmpty());
    profiles.LoadDefaultBlocks(false);
    EXPECT_EQ(engine.compiledBlocks.size(), 23) << "the engine keeps its blocks";

    EXPECT_FALSE(profiles.ReadProfilesJsonFrom("[1, 2"));
    EXPECT_TRUE(profiles.profiles.isEmpty());
    EXPECT_FALSE(profiles.ReadProfilesJsonFrom(QByteArray(GCodeProfiles::kMaxJsonBytes + 1, ' ')));

    // Valid JSON of the wrong shape reads as no flavours.
    EXPECT_TRUE(profiles.ReadDefaultsJsonFrom("[\"base\"]"));
    EXPECT_TRUE(profiles.rawDefaults.isEmpty());
    // Here the outer shape is right and the inner values are not: a number in place of a flavour
    // and an array in place of its blocks. The read still succeeds.
    EXPECT_TRUE(profiles.ReadDefaultsJsonFrom("{\"base\": 5, \"grbl\": {\"blocks\": [1]}}"));
    EXPECT_TRUE(profiles.rawDefaults.value(0).blocks.isEmpty());
}

// Compares byte for byte. The file is opened without text mode, so its line endings are not
// converted. On a mismatch the full actual text is printed, ready to be held against the file
// after an intended change.
TEST(GCodeProfiles, GoldenExpansionOfEveryBlock)
{
    QFile file(QStringLiteral(KX_TEST_DATA_DIR "/generic_profile_blocks.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
    const QByteArray expected = file.readAll();
    const QByteArray actual = ExpandAllBlocks();
    EXPECT_EQ(actual, expected) << "written:\n" << actual.constData();
}

// Expands the blocks of the three GRBL flavours and sends the resulting lines through the checker.
TEST(GCodeProfiles, GrblFlavoursPassGrbl11Checker)
{
    for (const int id : {1, 2, 3}) {
        Flavored f(id);
        for (const QString& name : kBaseBlocks) {
            GCodeTemplateValues values = GoldenValues();
            QByteArray out;
            ASSERT_TRUE(f.engine.ExpandBlock(name, out, values, false));
            // Single real-time bytes and "$" commands are not G-code lines.
            if (out.size() == 2 && out.endsWith('\n'))
                continue;
            // A new checker per block: lines within a block share modal state such as the feed,
            // but a block may not rely on what another one set.
            Grbl11Checker checker;
            const QList<QByteArray> lines = out.split('\n');
            // Splitting leaves one more piece behind the last line feed. The loop stops before it,
            // and an empty expansion gives no lines at all.
            for (int k = 0; k + 1 < lines.size(); ++k) {
                if (lines[k].startsWith('$'))
                    continue;
                QString why;
                EXPECT_TRUE(checker.CheckLine(lines[k], why))
                    << id << " " << qPrintable(name) << " \"" << lines[k].constData() << "\": " << qPrintable(why);
            }
        }
    }
}

// Tests the checker itself, since the flavour test above is worth no more than what the checker
// refuses.
TEST(GCodeProfiles, Grbl11CheckerRefusesBadLines)
{
    const char* good[] = {"G1 X10Y20S500F1200", "G0 X1 ; to the side", "(note) G0 X1", "G4 P0.5",
                          "G21 G90 G0 X1", "M3 S0", "G38.2 Z-5 F100", "", "S0", "M9"};
    for (const char* line : good) {
        // A new checker for each line, so that no feed or mode carries over and makes a later line
        // pass.
        Grbl11Checker checker;
        QString why;
        EXPECT_TRUE(checker.CheckLine(line, why)) << line << ": " << qPrintable(why);
    }
    // Among them are repeated words, two codes that exclude each other, words without a number,
    // and real-time characters inside a line. "G1 X5" is here because no feed has been given yet.
    const char* bad[] = {
        "G1 X10 A5F100",   "G0 B2",          "G0 X1 X2",       "G0 G1 X1",      "G90 G91",
        "M3 M5",           "G4",             "G1 X5",          "G5 X1",         "M106 S0",
        "G1 X1F100!",      "G0 X1?",         "G0~",            "G0 X1\x85",     "E5",
        "G0 X1.2.3",       "G1 F",           "M67 E0 Q500",    "fire 500",      "G0 (open",
        "G0 X1\r",         "G0 X1\x18",      "S1 S2",          "G28 G30",       "M7 M8",
    };
    for (const char* line : bad) {
        Grbl11Checker checker;
        QString why;
        EXPECT_FALSE(checker.CheckLine(line, why)) << line;
    }
    // 79 characters fit GRBL's line buffer, blanks and comments not counted.
    const QByteArray fits = "G0 X" + QByteArray(76, '1') + " ; " + QByteArray(40, 'c');
    // "G0X" and 77 digits are 80 characters, one too many. The line before has 76 digits, which
    // makes 79 once the blanks and the comment are left out.
    const QByteArray tooLong = "G0 X" + QByteArray(77, '1');
    Grbl11Checker lengths;
    QString reason;
    EXPECT_TRUE(lengths.CheckLine(fits, reason)) << qPrintable(reason);
    EXPECT_FALSE(lengths.CheckLine(tooLong, reason));
    // The feed rate carries from line to line.
    Grbl11Checker checker;
    QString why;
    EXPECT_TRUE(checker.CheckLine("G1 F100", why));
    // The same line is refused above by a new checker; here the F100 of the line before makes it
    // valid.
    EXPECT_TRUE(checker.CheckLine("G1 X5", why)) << qPrintable(why);
}
