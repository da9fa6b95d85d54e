// The entity readers take their numbers where they lie in the file instead
// of copying each value out first. The shapes they make, their layers and
// the import's counts of what it left out must stay what they were, to the
// bit: each case's fingerprint below was taken from the readers that copied.

#include <gtest/gtest.h>

#include <QByteArray>
#include <cstdint>
#include <cstring>
#include <memory>

#include "document/groupshape.h"
#include "document/layerlists.h"
#include "dxftestsupport.h"
#include "support/dxfimportdrawings.h"
#include "translatortestsupport.h"

namespace {

// A running hash taken byte by byte, which depends on the order of the values as well as on the
// values. The start value and the multiplier are baked into each expected number below, so
// changing either means recording them all again.
struct Fingerprint {
    std::uint64_t h = 1469598103934665603ull;
    // Takes all eight bytes, lowest first, by shifting, so the result does not depend on the
    // machine's byte order. Add(1) mixes in a 1 and then seven zero bytes, which still change h
    // through the multiplication.
    void Add(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xff;
            h *= 1099511628211ull;
        }
    }
    // Hashes the bit pattern rather than the value: 0.0 and -0.0 count as different, and so do
    // neighbouring floats. This is what makes the comparison exact to the bit.
    void AddFloat(float f)
    {
        std::uint32_t bits = 0;
        // Copying the bytes is the well-defined way to read a float's bits; a pointer cast would
        // break the aliasing rules.
        memcpy(&bits, &f, sizeof bits);
        Add(bits);
    }
};

// Turns a layer pointer into a number that is the same from run to run, since an address could not
// go into a stored fingerprint. Settings are compared by identity, not by their contents.
int DxfPairsLayerIndex(const Shape* shape)
{
    for (int i = 0; i < 64; ++i) {
        // The check for null comes first, so that a shape without a layer cannot match a null
        // setting.
        if (shape->layer && shape->layer == GetCutSetting(i, false))
            return i;
    }
    // -2 means a layer that is none of the 64 settings, -1 no layer at all; the two must stay
    // apart in the hash.
    return shape->layer ? -2 : -1;
}

// Every child's kind and layer, every outline point in document
// coordinates, and what the import counted as left out.
std::uint64_t ImportFingerprint(const QByteArray& file, float autoClose)
{
    // Declared first and so destroyed last, after the translator and the shapes made under these
    // preferences.
    ImportState env;
    env.prefs().DXFAutoClose = autoClose;
    // Passed to the import so that its counters can still be read afterwards.
    DXFTranslator translator;
    std::unique_ptr<Shape> result = ImportDxf(file, &translator);
    Fingerprint f;
    // A failed import has a fingerprint too: a 0 here, followed by the counts at the end.
    f.Add(result ? 1 : 0);
    if (result) {
        // Guards the cast below. Kinds and layers are taken from the group's direct children; the
        // outlines further down cover the whole result.
        if (result->GetType() == ShapeType::Group) {
            const auto* group = static_cast<GroupShape*>(result.get());
            f.Add(std::uint64_t(group->ChildCount()));
            for (Shape* s = group->FirstChild(); s; s = s->Next()) {
                f.Add(std::uint64_t(s->GetType()));
                // Widened with its sign, -1 becomes 2^64 - 1 and -2 becomes 2^64 - 2, clear of the
                // indexes 0 to 63.
                f.Add(std::uint64_t(std::int64_t(DxfPairsLayerIndex(s))));
            }
        }
        for (const DxfPolyline& line : DxfOutlines(result.get())) {
            for (const Point2& p : line) {
                f.AddFloat(p.x);
                f.AddFloat(p.y);
            }
        }
    }
    // The order of this list is part of the fingerprint: adding, dropping or moving a counter
    // changes each expected value. The counts go in even when nothing was imported, so a file
    // whose entities were all skipped is still told apart by the reasons.
    for (int count : {translator.brokenEntities, translator.zeroLengthLines, translator.invisibleEntities,
                      translator.paperSpaceEntities, translator.hiddenLayerEntities, translator.unreadableSplines,
                      translator.solidDashedLines, translator.splinesWithoutCurve, int(translator.unsupportedEntities.size())})
        f.Add(std::uint64_t(count));
    return f.h;
}

QByteArray Layers()
{
    // Three layers, one for each way of treating an entity: RED is shown, OFF is switched off by
    // its negative colour, FROZEN is hidden by bit 1 of its flags. DASHED draws 2 and skips 1,
    // hence the pattern length of 3 in code 40. No entities follow here, so callers append their
    // own section.
    return DxfPairs({{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}, {0, "LAYER"}, {2, "RED"}, {70, "0"},
                     {62, "1"}, {0, "LAYER"}, {2, "OFF"}, {70, "0"}, {62, "-3"}, {0, "LAYER"}, {2, "FROZEN"},
                     {70, "1"}, {62, "4"}, {0, "ENDTAB"}, {0, "TABLE"}, {2, "LTYPE"}, {0, "LTYPE"}, {2, "DASHED"},
                     {73, "2"}, {40, "3"}, {49, "2"}, {49, "-1"}, {0, "ENDTAB"}, {0, "ENDSEC"}});
}

// A cubic with four control points, which needs 4 + 3 + 1 = 8 knots. The first x is text so that a
// case can pass a malformed number such as 1..0. Pairs in extra come after the points, so the
// reader has to accept a colour or the paper space mark behind the geometry.
QByteArray Spline(const QByteArray& x0, const QByteArray& extra = {})
{
    QByteArray s = DxfPairs({{0, "SPLINE"}, {8, "RED"}, {70, "8"}, {71, "3"}, {72, "8"}, {73, "4"}});
    // Four equal knots at either end clamp the curve to its first and last control points and
    // leave a single piece.
    for (const char* k : {"0", "0", "0", "0", "1", "1", "1", "1"})
        s += DxfPairs({{40, k}});
    // Only the first point has a z (code 30); the others leave it out, and a reader must not need
    // it to tell where a point ends.
    s += DxfPairs({{10, x0}, {20, "0"}, {30, "0"}, {10, "10"}, {20, "20"}, {10, "20"}, {20, "-20"}, {10, "30"},
                   {20, "0"}});
    return s + extra;
}

// A clamped cubic of three pieces: a straight one (each control point on an
// end), a straight one far shorter than the tolerance, and a curve.
QByteArray StraightPieces()
{
    // Ten control points of degree 3 need 10 + 3 + 1 = 14 knots. The inner knots 1 and 2 come
    // three times each, so the pieces meet at control points 3 and 6, counting from 0.
    QByteArray s = DxfPairs({{0, "SPLINE"}, {8, "RED"}, {70, "8"}, {71, "3"}, {72, "14"}, {73, "10"}});
    for (const char* k : {"0", "0", "0", "0", "1", "1", "1", "2", "2", "2", "3", "3", "3", "3"})
        s += DxfPairs({{40, k}});
    // Points 0 to 3 run straight from x = 0 to 10, points 3 to 6 cover just 0.0001, and points 6
    // to 9 swing up to y = 5 and down to -5 as control points of a real curve.
    const char* points[][2] = {{"0", "0"},       {"0", "0"},       {"10", "0"},      {"10", "0"}, {"10", "0"},
                               {"10.0001", "0"}, {"10.0001", "0"}, {"15", "5"},      {"20", "-5"}, {"25", "0"}};
    for (const auto& p : points)
        s += DxfPairs({{10, p[0]}, {20, p[1]}, {30, "0"}});
    return s;
}

}  // namespace

TEST(DxfEntityPairs, ShapesLayersAndCountsAreThoseOfTheCopyingReaders)
{
    // A mismatch tells that something changed, not what: geometry, order, layers and counters all
    // flow into the one number.
    struct Case {
        const char* name;
        QByteArray file;
        float autoClose;
        std::uint64_t expected;
    };
    // Two lines that meet at (10, 5), the first with a layer name, the second with a colour and
    // with z values. Several cases reuse them, and the spelling test below repeats them pair by
    // pair.
    const QByteArray lines = DxfPairs({{0, "LINE"}, {8, "RED"}, {10, "0"}, {20, "0"}, {11, "10"}, {21, "5"},
                                       {0, "LINE"}, {62, "5"}, {10, "10"}, {20, "5"}, {30, "0"}, {11, "20"},
                                       {21, "0"}, {31, "0"}});
    const Case cases[] = {
        {"the benchmark's mixed drawing", dxfbench::MakeMixedDrawing(400), 0.0f, 2942599423595479112ull},
        {"the mixed drawing joined", dxfbench::MakeMixedDrawing(400), 0.01f, 13332272330980274280ull},
        {"lines joined", DxfEntities(lines), 0.01f, 11981199742538477758ull},
        {"blanks, tabs and CRLF around values",
         DxfEntities("0\r\nLINE\r\n 8\r\n RED \r\n 10\r\n\t1.5 \r\n20\r\n  -2.25\t\r\n11\r\n+4\r\n21\r\n.5\r\n"
                     "  0\r\nCIRCLE\r\n10\r\n 1e1\r\n20\r\n2E0 \r\n40\r\n 3.000000000000000000001\r\n"),
         0.0f, 11007176227735467961ull},
        {"signs, exponents and long decimals",
         DxfEntities(DxfPairs({{0, "ARC"}, {10, "-0.0"}, {20, "1e-3"}, {40, "108.09924858181701"}, {50, "-30"},
                               {51, "+390.5"}, {0, "ELLIPSE"}, {10, "5"}, {20, "5"}, {11, "3"}, {21, "4"}, {40, "0.5"},
                               {41, "1"}, {42, "4"}})),
         0.0f, 6549292591219311962ull},
        {"broken numbers skip their entity",
         DxfEntities(DxfPairs({{0, "LINE"}, {10, "1x"}, {20, "0"}, {11, "5"}, {21, "5"}, {0, "CIRCLE"}, {10, "1"},
                               {20, "nan"}, {40, "2"}, {0, "ARC"}, {10, "1"}, {20, "1"}, {40, ""}, {50, "0"},
                               {51, "90"}, {0, "ELLIPSE"}, {10, "1"}, {20, "1"}, {11, "inf"}, {40, "0.5"}}))
             + DxfEntities(Spline("1..0")) + DxfEntities(lines),
         0.0f, 5772378129629469639ull},
        {"layers, colours, visibility and paper space",
         Layers()
             + DxfEntities(DxfPairs({{0, "LINE"}, {8, "OFF"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"},
                                     {0, "CIRCLE"}, {8, "FROZEN"}, {10, "0"}, {20, "0"}, {40, "1"}, {0, "ARC"},
                                     {60, "1"}, {10, "0"}, {20, "0"}, {40, "1"}, {50, "0"}, {51, "90"},
                                     {0, "ELLIPSE"}, {67, "1"}, {10, "0"}, {20, "0"}, {11, "2"}, {21, "0"},
                                     {40, "0.5"}, {0, "CIRCLE"}, {8, "NOWHERE"}, {62, "300"}, {10, "3"}, {20, "3"},
                                     {40, "1"}, {0, "CIRCLE"}, {8, "RED"}, {62, "3"}, {10, "6"}, {20, "3"},
                                     {40, "1"}, {0, "LINE"}, {8, "RED"}, {10, "0"}, {20, "0"}, {11, "0"},
                                     {21, "0.00001"}})
                           + Spline("0") + Spline("0", DxfPairs({{67, "1"}})) + Spline("0", DxfPairs({{62, "7"}}))),
         0.0f, 15852608761764869175ull},
        {"dashed lines and their scale",
         Layers()
             + DxfEntities(DxfPairs({{0, "LINE"}, {6, "dashed"}, {48, "0.5"}, {10, "0"}, {20, "0"}, {11, "20"},
                                     {21, "0"}, {0, "LINE"}, {6, "DASHED"}, {48, "0"}, {10, "0"}, {20, "5"},
                                     {11, "20"}, {21, "5"}, {0, "LINE"}, {6, "NONE"}, {10, "0"}, {20, "9"},
                                     {11, "20"}, {21, "9"}})),
         0.01f, 5259335823579129395ull},
        {"polylines mirrored, with bulges and stray codes",
         DxfEntities(DxfPairs({{0, "LWPOLYLINE"}, {8, "RED"}, {90, "3"}, {70, "1"}, {230, "-1"}, {10, "0"},
                               {20, "0"}, {42, "0.5"}, {10, "10"}, {5, "AB"}, {20, "0"}, {10, "10"}, {20, "10"},
                               {42, "-1"}, {0, "LWPOLYLINE"}, {10, "0"}, {20, "0"}, {10, "1e400"}, {20, "1"},
                               {0, "LWPOLYLINE"}, {10, "0"}, {20, "0"}, {10, "5"}, {20, "x"}})),
         0.0f, 11043951921671022241ull},
        {"a code line that does not convert ends the entities",
         DxfEntities(lines + "0\nLINE\n10\n1\n2x\n0\n11\n5\n21\n5\n" + lines), 0.0f, 11981199742538477758ull},
        {"the file ends inside an entity (no value line)", Layers() + DxfPairs({{0, "SECTION"}, {2, "ENTITIES"}})
                                                               + lines + "0\nCIRCLE\n10\n1\n20\n1\n40\n",
         0.0f, 12615616862940101952ull},
        {"spline pieces that are straight, long and shorter than the tolerance", DxfEntities(StraightPieces()), 0.0f,
         15343822379558562168ull},
        {"the file ends inside a spline", DxfPairs({{0, "SECTION"}, {2, "ENTITIES"}}) + lines + Spline("0") + "0\nSPLINE\n10",
         0.0f, 14183188424502116000ull},
    };
    // EXPECT rather than ASSERT, so one run reports each case that differs.
    for (const Case& c : cases)
        EXPECT_EQ(ImportFingerprint(c.file, c.autoClose), c.expected) << c.name;
}

TEST(DxfEntityPairs, CodeLinesReadTheSameHoweverTheirNumberIsSpelled)
{
    // The code lines of the "lines joined" drawing above spelled as writers
    // spell them, and as a hand-edited file might: each must read as the
    // plain numbers do (the fingerprint above).
    struct Spelling {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. For code 8 the
        // rows give, among others, "8", two spaces and 8, or eleven zeros and 8.
        QByteArray (*spell)(int code);
        const char* lineEnd;
    };
    // The last two rows keep the three-wide spelling that passes with a line feed, so a failure
    // there points to the line end.
    const Spelling spellings[] = {
        {"plain", [](int c) { return QByteArray::number(c); }, "\n"},
        {"right-aligned in three", [](int c) { return QByteArray::number(c).rightJustified(3, ' '); }, "\n"},
        {"right-aligned in four", [](int c) { return QByteArray::number(c).rightJustified(4, ' '); }, "\n"},
        {"zeros in front", [](int c) { return QByteArray::number(c).rightJustified(3, '0'); }, "\n"},
        {"many zeros in front", [](int c) { return QByteArray::number(c).rightJustified(12, '0'); }, "\n"},
        {"left-aligned in three", [](int c) { return QByteArray::number(c).leftJustified(3, ' '); }, "\n"},
        {"a tab in front", [](int c) { return "\t" + QByteArray::number(c); }, "\n"},
        {"a sign in front", [](int c) { return "+" + QByteArray::number(c); }, "\n"},
        {"CR LF", [](int c) { return QByteArray::number(c).rightJustified(3, ' '); }, "\r\n"},
        {"CR alone", [](int c) { return QByteArray::number(c).rightJustified(3, ' '); }, "\r"},
    };
    // Must stay equal, pair for pair, to the lines of the test above, because the expected
    // fingerprint is shared with it. The pairs are kept as numbers and values here so that each
    // code can be spelled by the row.
    const std::vector<std::pair<int, QByteArray>> pairs = {
        {0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {8, "RED"}, {10, "0"}, {20, "0"}, {11, "10"}, {21, "5"},
        {0, "LINE"}, {62, "5"}, {10, "10"}, {20, "5"}, {30, "0"}, {11, "20"}, {21, "0"}, {31, "0"},
        {0, "ENDSEC"}, {0, "EOF"}};
    for (const Spelling& s : spellings) {
        QByteArray file;
        // Only the code goes through spell; the value is written as it is, and both lines get the
        // row's line end.
        for (const auto& p : pairs)
            file += s.spell(p.first) + s.lineEnd + p.second + s.lineEnd;
        // The closing distance must be the 0.01 of the "lines joined" row whose number this is.
        EXPECT_EQ(ImportFingerprint(file, 0.01f), 11981199742538477758ull) << s.name;
    }
    // Codes the reader does not take end the entities there: nothing is read.
    for (const char* broken : {"1 0", "1\t0", "10x", "x10", " "}) {
        // The head of the LINE is well formed, and the broken code takes the place of the 10 for
        // its start x.
        QByteArray file = DxfPairs({{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}});
        // The rest of the entity is sound, so only the one code line is at fault. The explicit
        // QByteArray is needed because two character pointers cannot be added.
        file += QByteArray(broken) + "\n0\n" + DxfPairs({{20, "0"}, {11, "10"}, {21, "5"}, {0, "ENDSEC"}, {0, "EOF"}});
        EXPECT_NE(ImportFingerprint(file, 0.01f), 11981199742538477758ull) << broken;
    }
}
