// The template language and engine of the custom G-code devices: tokens,
// errors with their positions, expansions and number texts.

#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "gcode/gcodetemplateengine.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QStringList>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// The engine as the custom protocol configures it by default: ';' comments.
struct Engine : GCodeTemplateEngine {
    // The flag leaves comments out of the expanded text, including those the engine adds to its
    // own restore lines.
    explicit Engine(bool suppress = false) { Configure(QLatin1Char(';'), QChar(), suppress); }
};

// Compiles and expands in one step into a new output. The engine's modes and the last written
// values live in the arguments, so successive calls with the same pair act like successive blocks
// of one job. The checks are EXPECT because ASSERT can't be used in a function that returns a
// value.
QByteArray ExpandText(GCodeTemplateEngine& engine, const QString& text, GCodeTemplateValues& values,
                      bool forceAll = false)
{
    const CompiledBlock block = engine.CompileBlock(text);
    EXPECT_TRUE(block.isValid) << qPrintable(text) << ": " << qPrintable(block.error);
    QByteArray out;
    EXPECT_TRUE(engine.Expand(block, out, values, forceAll));
    return out;
}

} // namespace

// Spaces after a word stay with its token ("G1 "), and a line break takes the indentation that
// follows it ("\n  "). A command letter and its variable form one token, and so does a starred
// stretch: "*a b*c" gives "*a b*" and "c".
TEST(GCodeTemplate, TokensCoverTheTextAndSplitAtBreaks)
{
    Engine engine;
    const struct {
        const char* text;
        QStringList tokens;
    } cases[] = {
        {"G1 [X]{x}[Y]{y}", {"G1 ", "[X]{x}", "[Y]{y}"}},
        {"M106 S0 ;tool off", {"M106 ", "S0 ", ";tool off"}},
        {"G0\n  G1", {"G0", "\n  ", "G1"}},
        {"\\x18M3", {"\\x18", "M3"}},
        {"G91 |REL|X{x}", {"G91 ", "|REL|", "X{x}"}},
        {"G0\n{x}", {"G0", "\n", "{x}"}},
        {";a\nG0", {";a", "\n", "G0"}},
        {"M3 S{*power}\nG4", {"M3 ", "S{*power}", "\n", "G4"}},
        {"*a b*c", {"*a b*", "c"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const QStringList tokens = engine.Tokenize(QString::fromLatin1(c.text));
        EXPECT_EQ(tokens, c.tokens) << c.text << " gave " << qPrintable(tokens.join(QLatin1Char('|')));
        // Joining the tokens must give back the exact text, so no character may be dropped or
        // written twice.
        EXPECT_EQ(tokens.join(QString()), QString::fromLatin1(c.text));
    }
}

TEST(GCodeTemplate, ErrorsNameLineAndColumn)
{
    Engine engine;
    // Takes the variable name through arg(). Unlike most rows this message has no position, which
    // is why CompileBlocks puts a line number in front of it.
    const QString unknown = QStringLiteral("Unknown variable provided: {%1}\nPlease see the documentation for valid variables.");
    const struct {
        const char* text;
        QString error;
    } cases[] = {
        {"G1 X{X}", "Invalid variable character @ Line 1, Column 6"},
        {"G0\nG1 X{X}", "Invalid variable character @ Line 2, Column 9"},
        {"[XY]{x}", "Commands may only be 1 character @ Line 1, Column 3"},
        {"[X{x}", "Failed to close optional command @ Line 1, Column 3"},
        {"{x[X]}", "Failed to close variable @ Line 1, Column 3"},
        {"[1]", "Invalid command character @ Line 1, Column 2"},
        {"\\x1", "Malformed hex code entry @ Line 1, Column 1"},
        {"\\xZZ", "Invalid hex value @ Line 1, Column 1"},
        {"G0 \\x-1", "Invalid hex value @ Line 1, Column 4"},
        {"|FOO|", "Invalid mode specified @ Line 1, Column 1"},
        {"{*X}", "Invalid variable character @ Line 1, Column 3"},
        {"{x*}", "Invalid variable character @ Line 1, Column 3"},
        {"G1 X{x", "Failed to close variable @ Line 1, Column 5"},
        {"G1 X{xx}", unknown.arg("xx")},
        {"X{x}{y}", unknown.arg("xy")},
        {"G1 [X", "Failed to escape command: X\nMust be end with a ]"},
    };
    for (const auto& c : cases) {
        const CompiledBlock block = engine.CompileBlock(QString::fromLatin1(c.text));
        EXPECT_FALSE(block.isValid) << c.text;
        EXPECT_EQ(block.error, c.error) << c.text;
    }
}

// Pins the compiled form that Expand works from: the text with %1 where the value goes, the
// value's slot in the vector, the line number and the flags.
TEST(GCodeTemplate, ElementsOfTheDefaultBlocks)
{
    Engine engine;
    const CompiledBlock cut = engine.CompileBlock(QStringLiteral("G1 [X]{x}[Y]{y}[Z]{z}[A]{rot}[S]{power}[F]{speed}"));
    ASSERT_TRUE(cut.isValid);
    // One literal "G1 " and six optional commands.
    ASSERT_EQ(cut.elements.size(), 7);
    EXPECT_EQ(cut.elements[0].text, QStringLiteral("G1 "));
    EXPECT_FALSE(cut.elements[0].hasVariable);
    const char* texts[] = {"X%1", "Y%1", "Z%1", "A%1", "S%1", "F%1"};
    // Slots of the value vector in the order the block names them; power is slot 8 and speed slot
    // 7, so the S before the F makes the last two run backwards.
    const int indexes[] = {0, 1, 2, 3, 8, 7};
    for (int i = 0; i < 6; ++i) {
        // Element 0 is the literal "G1 ", so the commands begin at 1.
        const TemplateElement& e = cut.elements[i + 1];
        EXPECT_TRUE(e.isOptional && e.hasVariable) << i;
        EXPECT_EQ(e.text, QLatin1String(texts[i]));
        EXPECT_EQ(e.variableIndex, indexes[i]);
    }

    const CompiledBlock off = engine.CompileBlock(QStringLiteral("M106 S0 ;tool off"));
    ASSERT_EQ(off.elements.size(), 3);
    EXPECT_EQ(off.elements[1].text, QStringLiteral("S0 "));
    EXPECT_TRUE(off.elements[2].isComment);

    const CompiledBlock pierce = engine.CompileBlock(QStringLiteral("M3\nG1 F100 S{power}\nG4 P{dwell}\nG1 S0\nG0\nM5"));
    ASSERT_TRUE(pierce.isValid);
    // Lines count from 0 here, so the last of six lines is 5, although error texts count from 1.
    EXPECT_EQ(pierce.elements.last().line, 5);
    EXPECT_TRUE(pierce.elements[1].isLineBreak);
    // A break belongs to the line it ends, not to the one it opens.
    EXPECT_EQ(pierce.elements[1].line, 0);
    for (const TemplateElement& e : pierce.elements) {
        if (e.variableName == QLatin1String("power")) {
            EXPECT_EQ(e.line, 1);
        } else if (e.variableName == QLatin1String("dwell")) {
            EXPECT_EQ(e.line, 2);
        }
    }

    // A second star changes nothing: the element is starred and the variable is still x.
    const CompiledBlock star = engine.CompileBlock(QStringLiteral("{**x}"));
    ASSERT_TRUE(star.isValid);
    EXPECT_TRUE(star.elements[0].isStarred);
    EXPECT_EQ(star.elements[0].variableIndex, 0);

    EXPECT_EQ(engine.CompileBlock(QStringLiteral("G91")).elements[0].modalCode, 2u);
    EXPECT_TRUE(engine.CompileBlock(QString()).isValid);
    EXPECT_TRUE(engine.CompileBlock(QString()).elements.isEmpty());
    // Blanks are literal text and make an element, while an empty text compiles to none; both are
    // valid.
    EXPECT_EQ(engine.CompileBlock(QStringLiteral("   ")).elements.size(), 1);

    // A marker is one token; without a RESTORE one is appended.
    const CompiledBlock rel = engine.CompileBlock(QStringLiteral("|REL| G1 X{x}"));
    ASSERT_TRUE(rel.isValid);
    // The marker, "G1 ", "X{x}" and the appended restore.
    ASSERT_EQ(rel.elements.size(), 4);
    EXPECT_TRUE(rel.elements[0].isModeMarker);
    // The marker keeps the space behind it, so when it writes nothing the space goes too and the
    // line doesn't start with a blank.
    EXPECT_EQ(rel.elements[0].text, QStringLiteral("%1 "));
    EXPECT_EQ(rel.elements.last().markerKind, 2u);
    // The appended restore stands on no line of the text, hence -1.
    EXPECT_EQ(rel.elements.last().line, -1);
}

// Optional commands are written when their value differs from the one last written, so the second
// move shrinks to the axis that changed.
TEST(GCodeTemplate, DefaultCutMoveExpands)
{
    Engine engine;
    const CompiledBlock cut = engine.CompileBlock(QStringLiteral("G1 [X]{x}[Y]{y}[Z]{z}[A]{rot}[S]{power}[F]{speed}"));
    ASSERT_EQ(cut.elements.size(), 7);
    GCodeTemplateValues values;
    values.SetXY(10, 20, false);
    values.SetPower(500);
    values.SetSpeed(20);
    QByteArray out;
    ASSERT_TRUE(engine.Expand(cut, out, values, false));
    // Z and A were never set and drop out. Speed is held per second and written per minute: 20 *
    // 60 = 1200.
    EXPECT_EQ(out, QByteArray("G1 X10Y20S500F1200\n"));
    // Only the number changes; the slot is still marked as set from SetXY. Y, S and F match what
    // was written last and are left out of the next line.
    values[0].value = 11;
    out.clear();
    ASSERT_TRUE(engine.Expand(cut, out, values, false));
    EXPECT_EQ(out, QByteArray("G1 X11\n"));
}

TEST(GCodeTemplate, ExpansionsOverValueVectors)
{
    // One slot to fill before the expansion. A row may name the same slot twice, once for the
    // plain value and once for the override.
    struct Set {
        int index;
        float value;
        bool asOverride;
    };
    const struct {
        // A variable without a value takes its letter with it, so "G4 P{dwell}" leaves "G4 ". A
        // starred variable without one removes its whole line and the break, so "M3 S{*power}\nG0"
        // leaves only "G0". A bracketed command without a variable is plain text, and a hex code
        // gives one raw byte. An empty text gives no line feed either.
        const char* text;
        std::vector<Set> values;
        // Writes variables that were never set, with the value 0.
        bool forceAll;
        // With relative axes the plain position of an axis is not written, only an override: 5
        // alone gives nothing, 5 with an override of 2.5 gives X2.5. Power is no axis and is
        // written as usual.
        bool relativeAxes;
        // Choices 0 and 1 write lengths as they are, 2 to 5 divide them by 25.4: 12.7 becomes 0.5,
        // and a speed of 10 becomes 10 * 60 / 25.4 = 23.62. Power is not converted, only rounded
        // to one decimal, so 127.55 gives 127.6.
        int units;
        // Drops the comment but keeps the line break after it, so a line that held only a comment
        // stays as an empty line.
        bool suppress;
        QByteArray expected;
    } cases[] = {
        {"G4 P{dwell}", {}, false, false, 0, false, "G4 \n"},
        {"G4 P{dwell}", {{9, 0.5f, false}}, false, false, 0, false, "G4 P0.5\n"},
        {"G4 P{dwell}", {}, true, false, 0, false, "G4 P0\n"},
        {"G1 [X]{x}[Y]{y}", {}, true, false, 0, false, "G1 X0Y0\n"},
        {"G1 [X]{x}[Y]{y}", {{0, 5, false}}, false, true, 0, false, "G1 \n"},
        {"G1 [X]{x}[Y]{y}", {{0, 5, false}, {0, 2.5f, true}}, false, true, 0, false, "G1 X2.5\n"},
        {"G1 [X]{x}[S]{power}", {{0, 5, false}, {8, 300, false}}, false, true, 0, false, "G1 S300\n"},
        {"G1 [X]{x}[F]{speed}", {{0, 12.7f, false}, {7, 10, false}}, false, false, 1, false, "G1 X12.7F600\n"},
        {"G1 [X]{x}[F]{speed}", {{0, 12.7f, false}, {7, 10, false}}, false, false, 2, false, "G1 X0.5F23.62\n"},
        {"G1 [X]{x}[F]{speed}", {{0, 12.7f, false}, {7, 10, false}}, false, false, 3, false, "G1 X0.5F23.62\n"},
        {"G1 [X]{x}[F]{speed}", {{0, 12.7f, false}, {7, 10, false}}, false, false, 4, false, "G1 X0.5F23.62\n"},
        {"G1 [X]{x}[F]{speed}", {{0, 12.7f, false}, {7, 10, false}}, false, false, 5, false, "G1 X0.5F23.62\n"},
        {"M106 S{power}", {{8, 127.55f, false}}, false, false, 3, false, "M106 S127.6\n"},
        {"M106 S0 ;tool off", {}, false, false, 0, true, "M106 S0 \n"},
        {";only a comment\nM5", {}, false, false, 0, true, "\nM5\n"},
        {"M3 S{*power}", {{8, 500, false}}, false, false, 0, false, "M3 S500\n"},
        {"M3 S{*power}\nG0", {}, false, false, 0, false, "G0\n"},
        {"G0\n{x}", {{0, 3, false}}, false, false, 0, false, "G0\n3\n"},
        {"T{tool}", {{10, 2, false}}, false, false, 0, false, "T2\n"},
        {"[X]", {}, false, false, 0, false, "X\n"},
        {"\\x85", {}, false, false, 0, false, QByteArray("\x85\n", 2)},
        {"\\x18", {}, false, false, 0, false, QByteArray("\x18\n", 2)},
        {"", {}, false, false, 0, false, ""},
    };
    for (const auto& c : cases) {
        // The engine is not given this record, yet the units set in it decide how the row's
        // lengths and speeds are written; it must outlive the expansion.
        AppState app;
        app.units.Set(c.units);
        Engine engine(c.suppress);
        engine.relativeAxes = c.relativeAxes;
        GCodeTemplateValues values;
        for (const Set& s : c.values) {
            if (s.asOverride) {
                // The override has fields of its own, so it does not replace the plain value
                // stored in the same slot.
                values[s.index].overrideValue = s.value;
                values[s.index].overrideSet = true;
            } else {
                values[s.index].value = s.value;
                values[s.index].isSet = true;
            }
        }
        EXPECT_EQ(ExpandText(engine, QString::fromLatin1(c.text), values, c.forceAll), c.expected)
            << c.text << " units " << c.units;
        // Expanding must clear the override, or the next block would repeat a relative step.
        for (const Set& s : c.values)
            EXPECT_FALSE(values[s.index].overrideSet) << c.text << ": the override is used once";
    }
}

// The star ties a whole line to a change of its value, while the plain {x} on the second line is
// written each time, changed or not. The same engine and values are used throughout, because the
// effect depends on what the earlier expansions wrote.
TEST(GCodeTemplate, StarredLineVanishesWhileItsValueStays)
{
    Engine engine;
    const CompiledBlock block = engine.CompileBlock(QStringLiteral("M3 S{*power}\nG1 X{x}"));
    GCodeTemplateValues values;
    values.SetPower(500);
    values.SetXY(1, 0, false);
    QByteArray out;
    ASSERT_TRUE(engine.Expand(block, out, values, false));
    EXPECT_EQ(out, QByteArray("M3 S500\nG1 X1\n"));
    out.clear();
    ASSERT_TRUE(engine.Expand(block, out, values, false));
    EXPECT_EQ(out, QByteArray("G1 X1\n"));
    // A new power no longer matches the last one written, so the starred line comes back.
    values.SetPower(600);
    out.clear();
    ASSERT_TRUE(engine.Expand(block, out, values, false));
    EXPECT_EQ(out, QByteArray("M3 S600\nG1 X1\n"));
    out.clear();
    ASSERT_TRUE(engine.Expand(block, out, values, true));
    EXPECT_EQ(out, QByteArray("M3 S600\nG1 X1\n")) << "forceAll writes every line";
}

TEST(GCodeTemplate, ModeChangesAreRestoredBeforeTheNextBlock)
{
    for (const bool suppress : {false, true}) {
        // A new engine and vector for each pass, so that no mode left by the first pass reaches
        // the second.
        Engine engine(suppress);
        GCodeTemplateValues values;
        QByteArray out;
        // Sets the baseline modes that later restores return to, and writes their codes at once.
        ASSERT_TRUE(engine.RestoreMode(3, out, values));
        ASSERT_TRUE(engine.RestoreMode(1, out, values));
        EXPECT_EQ(out, suppress ? QByteArray("G21\nG90\n") : QByteArray("G21;Restore metric mode\nG90;Restore absolute mode\n"));
        out.clear();
        // The G91 stays in force at the end of its block; nothing is taken back until another
        // block is expanded. x was never set, so its letter is missing too.
        EXPECT_EQ(ExpandText(engine, QStringLiteral("G91\nG0 X{x}"), values), QByteArray("G91\nG0 \n"));
        EXPECT_EQ(ExpandText(engine, QStringLiteral("M5"), values),
                  suppress ? QByteArray("G90\nM5\n") : QByteArray("G90;Restore absolute mode\nM5\n"));
        // The restore was written once with the block before, so nothing is pending now.
        EXPECT_EQ(ExpandText(engine, QStringLiteral("M5"), values), QByteArray("M5\n"));

        // Units: G20 in a block is taken back, and the decimals follow the baseline.
        EXPECT_EQ(ExpandText(engine, QStringLiteral("G20"), values), QByteArray("G20\n"));
        EXPECT_EQ(ExpandText(engine, QStringLiteral("M5"), values),
                  suppress ? QByteArray("G21\nM5\n") : QByteArray("G21;Restore metric mode\nM5\n"));
        // The G20 inside a block was only a passing change and must not alter the number of
        // decimals.
        EXPECT_EQ(engine.distanceDecimals, 3);
        out.clear();
        // This call moves the baseline itself, and the decimals go from 3 to 4 with it.
        ASSERT_TRUE(engine.RestoreMode(4, out, values));
        EXPECT_EQ(engine.distanceDecimals, 4);
        // A kind the engine doesn't know is refused by the return value.
        EXPECT_FALSE(engine.RestoreMode(5, out, values));
    }
}

TEST(GCodeTemplate, ModeMarkersFollowTheAbsoluteFlag)
{
    Engine engine;
    GCodeTemplateValues values;
    values.SetXY(5, 0, false);
    // A fresh vector has no absolute flag: REL writes nothing, the restore G91.
    EXPECT_EQ(ExpandText(engine, QStringLiteral("|REL| G1 X{x}"), values), QByteArray("G1 X5\nG91\n"));
    QByteArray ignored;
    // Marks the position mode as absolute in the vector; the text it writes is of no interest
    // here.
    engine.RestoreMode(1, ignored, values);
    values.SetXY(6, 0, false);
    // The marker now differs from the mode in force and writes G91 in its place in the line; the
    // appended restore puts G90 on a line of its own.
    EXPECT_EQ(ExpandText(engine, QStringLiteral("|REL| G1 X{x}"), values), QByteArray("G91 G1 X6\nG90\n"));
    // The mode is absolute already, so the marker writes nothing, but the restore at the end is
    // written all the same.
    EXPECT_EQ(ExpandText(engine, QStringLiteral("|ABS|G0"), values), QByteArray("G0\nG90\n"));
    // Forcing writes the marker even without a change. No space follows it in the template, so the
    // codes touch.
    EXPECT_EQ(ExpandText(engine, QStringLiteral("|ABS|G0"), values, true), QByteArray("G90G0\nG90\n"));
}

// Separates the blocks offered for editing from those that can run: tool_change is not offered but
// still expands, while the names in the later loop are refused.
TEST(GCodeTemplate, OfferedBlocksAndFallbacks)
{
    Engine engine;
    ASSERT_EQ(engine.blockOrder.size(), 22);
    EXPECT_EQ(engine.blockInfo.size(), 22);
    EXPECT_EQ(engine.blockOrder.first(), QStringLiteral("home"));
    EXPECT_EQ(engine.blockOrder.last(), QStringLiteral("get_pos"));
    EXPECT_EQ(engine.blockInfo.value(QStringLiteral("home")).first, QStringLiteral("Home"));
    EXPECT_EQ(engine.blockInfo.value(QStringLiteral("get_pos")).first, QStringLiteral("Get Position"));
    for (const char* hidden : {"tool_change", "on_connect", "op_end", "probe_z", "zero_all", "zero_x", "zero_y", "zero_z"})
        EXPECT_FALSE(engine.blockOrder.contains(QLatin1String(hidden))) << hidden;

    QMap<QString, QString> defaults;
    defaults.insert(QStringLiteral("move_cut"), QStringLiteral("G1 [X]{x}"));
    defaults.insert(QStringLiteral("raster"), QString());
    defaults.insert(QStringLiteral("tool_change"), QStringLiteral("T{tool}"));
    defaults.insert(QStringLiteral("abort"), QString());
    QMap<QString, QString> overrides;
    // Text for a refused block must not make it run; ExpandBlock is expected to return false for
    // it below.
    overrides.insert(QStringLiteral("probe_z"), QStringLiteral("G38.2"));
    engine.CompileBlocks(defaults, overrides);
    EXPECT_TRUE(engine.allBlocksValid);

    GCodeTemplateValues values;
    values.SetXY(4, 0, false);
    // Slot 10 is the tool number, filled through its fields directly.
    values[10].value = 1;
    values[10].isSet = true;
    QByteArray out;
    EXPECT_TRUE(engine.ExpandBlock(QStringLiteral("raster"), out, values, false));
    EXPECT_EQ(out, QByteArray("G1 X4\n"));
    out.clear();
    EXPECT_TRUE(engine.ExpandBlock(QStringLiteral("tool_change"), out, values, false));
    EXPECT_EQ(out, QByteArray("T1\n"));
    for (const char* never : {"on_connect", "op_end", "probe_z", "zero_all", "zero_x", "zero_y", "zero_z"}) {
        out.clear();
        EXPECT_FALSE(engine.ExpandBlock(QLatin1String(never), out, values, false)) << never;
        EXPECT_TRUE(out.isEmpty());
    }
    // An empty block writes nothing but a pending restore.
    engine.absoluteMode = false;
    out.clear();
    // The call still succeeds with an empty block, unlike the refused names above, which return
    // false.
    EXPECT_TRUE(engine.ExpandBlock(QStringLiteral("abort"), out, values, false));
    EXPECT_EQ(out, QByteArray("G90;Restore absolute mode\n"));
}

TEST(GCodeTemplate, BlockErrorsNameBlockAndLine)
{
    Engine engine;
    QMap<QString, QString> defaults;
    defaults.insert(QStringLiteral("home"), QStringLiteral("G28"));
    defaults.insert(QStringLiteral("dwell"), QStringLiteral("G4\nG4 P{pause}"));
    defaults.insert(QStringLiteral("move_cut"), QStringLiteral("G1 X{X}"));
    defaults.insert(QStringLiteral("end_cmd"), QStringLiteral("M2"));
    QMap<QString, QString> overrides;
    // The override is too long and replaces a valid default. The block then fails; the engine does
    // not go back to the default text.
    overrides.insert(QStringLiteral("end_cmd"), QString(70000, QLatin1Char('M')));
    engine.CompileBlocks(defaults, overrides);
    EXPECT_FALSE(engine.allBlocksValid);
    // One bad block doesn't stop the others from compiling, but only the good ones are kept.
    EXPECT_EQ(engine.compiledBlocks.keys(), QStringList{QStringLiteral("home")});
    EXPECT_EQ(engine.blockErrors.value(QStringLiteral("dwell")),
              QStringLiteral("Line 2: Unknown variable provided: {pause}\nPlease see the documentation for valid variables."));
    EXPECT_EQ(engine.blockErrors.value(QStringLiteral("move_cut")),
              QStringLiteral("Invalid variable character @ Line 1, Column 6"));
    EXPECT_TRUE(engine.blockErrors.value(QStringLiteral("end_cmd")).contains(QLatin1String("\"end_cmd\"")));

    // A single text under an editor keeps the message as it is.
    EXPECT_TRUE(engine.CompileBlock(QStringLiteral("G4\nG4 P{pause}")).error.startsWith(QLatin1String("Unknown variable")));
    // The limit itself is still allowed: one character more fails here, and exactly the limit
    // passes on the next line. "G" takes one byte, so characters and bytes agree.
    EXPECT_FALSE(engine.CompileBlock(QString(GCodeTemplateEngine::kMaxBlockTextBytes + 1, QLatin1Char('G'))).isValid);
    EXPECT_TRUE(engine.CompileBlock(QString(GCodeTemplateEngine::kMaxBlockTextBytes, QLatin1Char('G'))).isValid);
    // Three bytes each in UTF-8: over the limit although fewer characters.
    EXPECT_FALSE(engine.CompileBlock(QString(30000, QChar(0x20AC))).isValid);
}

// The size must be checked before anything is written or remembered, so that a refused block can
// be followed by another as if it had never been tried.
TEST(GCodeTemplate, ExpansionPastTheOutputLimitWritesNothing)
{
    Engine engine;
    const CompiledBlock block = engine.CompileBlock(QStringLiteral("G1 [X]{x}"));
    GCodeTemplateValues values;
    values.SetXY(3, 0, false);
    engine.absoluteMode = false;   // a pending restore must stay pending
    QByteArray out;
    const qint64 room = block.maxExpandedSize;
    // A bound of zero would let the size check pass whatever the block holds.
    ASSERT_GT(room, 0);
    // Build the condition with a block of known size instead of a real gigabyte:
    // the check adds the block's bound to the output's size.
    CompiledBlock huge = block;
    // The bound alone equals the limit, so the single byte already in the output takes the sum one
    // past it.
    huge.maxExpandedSize = GCodeTemplateEngine::kMaxOutputBytes;
    out = "X";
    EXPECT_FALSE(engine.Expand(huge, out, values, false));
    EXPECT_EQ(out, QByteArray("X"));
    // Had the value been noted as written, the next block would leave out an X that the machine
    // never received.
    EXPECT_FALSE(values[0].lastSet);
    EXPECT_FALSE(engine.absoluteMode);
    out.clear();
    EXPECT_TRUE(engine.Expand(block, out, values, false));
    // The refused call used up neither the restore nor the X, so both appear now.
    EXPECT_EQ(out, QByteArray("G90;Restore absolute mode\nG1 X3\n"));
}

TEST(GCodeTemplate, FormatNumberTable)
{
    // Copied into a string, because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // German writes a decimal comma, so the points expected below show that the numbers don't
    // follow the locale. When the locale is not installed the call returns null and changes
    // nothing.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    // Trailing zeros and a bare point are cut, so 9.9996 rounds to 10.000 and gives "10". Halves
    // round away from zero (-12.5 gives -13), and a negative value that rounds to nothing keeps
    // its sign as "-0". Decimals are held between 0 and 9: -2 acts as 0, and 12 gives nine digits
    // for 0.1. Values too large, such as 2e15, and those that are not finite become "0"; 1e15 is
    // still written, as the float nearest to it.
    const struct {
        float x;
        int decimals;
        const char* text;
    } cases[] = {
        {1.5f, 3, "1.5"},      {2.0f, 3, "2"},        {10.05f, 3, "10.05"}, {9.9996f, 3, "10"},
        {0.0004f, 3, "0"},     {-0.0004f, 3, "-0"},   {-0.25f, 3, "-0.25"}, {0.005f, 3, "0.005"},
        {12.75f, 0, "13"},     {-12.5f, 0, "-13"},    {1234.5678f, 3, "1234.568"}, {0.1f, 12, "0.100000001"},
        {3.25f, -2, "3"},      {1e14f, 2, "100000000376832"}, {1e15f, 0, "999999986991104"}, {2e15f, 3, "0"}, {-2e20f, 3, "0"},
        {std::numeric_limits<float>::quiet_NaN(), 3, "0"}, {std::numeric_limits<float>::infinity(), 3, "0"},
        {-std::numeric_limits<float>::infinity(), 3, "0"},
        {-99999999999999.9f, 9, "-100000000376832"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GCodeTemplateEngine::FormatNumber(c.x, c.decimals), QLatin1String(c.text)) << c.x << " " << c.decimals;
        char buffer[GCodeTemplateEngine::kNumberBufferSize];
        const int n = GCodeTemplateEngine::FormatNumberToBuffer(buffer, c.x, c.decimals);
        EXPECT_LE(n, GCodeTemplateEngine::kNumberBufferSize);
        // The text is taken by the returned length and not by a terminating zero.
        EXPECT_EQ(QByteArray(buffer, n), QByteArray(c.text));
    }
    // Must come before the skip, which leaves the function: the locale belongs to the whole
    // process and would reach the tests that follow.
    std::setlocale(LC_ALL, previous.c_str());
    if (!german)
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed; checked in the C locale only";
}

// The power flag picks which count of decimals applies: 1.23456 becomes 1.235 as a distance with
// three and 1.2 as a power with one. Halves go away from zero. 99.95 gives 99.9 because the
// nearest float lies just below it, and a count of 40 returns 1.5 unchanged.
TEST(GCodeTemplate, RoundValueTable)
{
    Engine engine;
    const struct {
        float x;
        bool power;
        int distanceDecimals;
        int powerDecimals;
        float expected;
    } cases[] = {
        {1.23456f, false, 3, 1, 1.235f}, {1.23456f, true, 3, 1, 1.2f}, {-1.2345f, false, 2, 1, -1.23f},
        {2.5f, false, 0, 1, 3.0f},       {-2.5f, false, 0, 1, -3.0f},  {1.23456f, false, 4, 1, 1.2346f},
        {99.96f, true, 3, 1, 100.0f}, {99.95f, true, 3, 1, 99.9f},    {1.5f, false, 40, 1, 1.5f},
    };
    for (const auto& c : cases) {
        engine.distanceDecimals = c.distanceDecimals;
        engine.powerDecimals = c.powerDecimals;
        // Compared with a small tolerance, because results such as 1.235 have no exact float.
        EXPECT_FLOAT_EQ(engine.RoundValue(c.x, c.power), c.expected) << c.x;
    }
    // NaN passes through here, while FormatNumber turns it into "0". It equals nothing, itself
    // included, hence isnan.
    EXPECT_TRUE(std::isnan(engine.RoundValue(std::numeric_limits<float>::quiet_NaN(), false)));
}

TEST(GCodeTemplate, ValueVectorSetters)
{
    GCodeTemplateValues values;
    values.SetXY(1, 2, false);
    // The last argument sends the pair to the override fields, so the plain Y must still read 2
    // afterwards.
    values.SetXY(3, 4, true);
    EXPECT_EQ(values.GetY(false), 2.0f);
    EXPECT_EQ(values.GetY(true), 4.0f);
    // A slot that was never set reads as 0, so a getter alone can't tell it from a real zero.
    EXPECT_EQ(values.GetZ(false), 0.0f);
    EXPECT_EQ(values.GetSpeed(), 0.0f);
    values.SetSpeed(25);
    values.SetPower(300);
    values.SetA(90, false);
    values.SetA(45, true);
    // Speed is stored as given; the factor of 60 is applied only on expansion.
    EXPECT_EQ(values.GetSpeed(), 25.0f);
    EXPECT_TRUE(values[8].isSet);
    EXPECT_EQ(values[3].value, 90.0f);
    EXPECT_EQ(values[3].overrideValue, 45.0f);
    values.Clear();
    // lastSet must go as well, or a value equal to one from before the Clear would be left out of
    // the next block.
    for (int i = 0; i < values.size(); ++i)
        EXPECT_FALSE(values[i].isSet || values[i].overrideSet || values[i].lastSet) << i;
    EXPECT_TRUE(GCodeTemplateEngine::DefaultVariableLaserPower(1));
    EXPECT_FALSE(GCodeTemplateEngine::DefaultVariableLaserPower(2));
    EXPECT_TRUE(GCodeTemplateEngine::DefaultVariableLaserPower(0));
}
