/*
 * Checks the SHX font reader, the interpreter of its glyph byte codes, and the KXFont and metrics
 * classes on top. Fixture bytes go through Parse into glyphs and a code-to-index map, and
 * LayOutString then runs the byte codes into a painter path, moving the font's own pen, scale and
 * position stack. Interpreter tests mostly skip the reader and build fonts from hand-written codes
 * with FontOf and B. Because a font carries its layout state, the tests also look at what a call
 * leaves behind. Log checks swap the process-wide message handler through LogCapture.
 */
#include <QFile>
#include <QRectF>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "text/kxfont.h"
#include "text/kxfontmetrics.h"
#include "text/kxfontmetricsf.h"
#include "support/boundedrun.h"
#include "text/shxfont.h"

// The fonts in data/shx are written by make_shx_fixtures.py beside them,
// from the published byte layout (glyph units: cap height 10, "j" 3 below).

namespace {

QString ShxPath(const char* name)
{
    return QStringLiteral(KX_TEST_DATA_DIR "/shx/") + QLatin1String(name);
}

// A file that cannot be opened gives an empty array, which Parse refuses.
QByteArray ReadShx(const char* name)
{
    QFile f(ShxPath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Collects the log lines of one scope.
struct LogCapture {
    // The handler is a plain function pointer and cannot capture an object, so the lines live in a
    // function static. All captures share it, and the constructor empties it.
    static QStringList& Lines()
    {
        static QStringList lines;
        return lines;
    }
    QtMessageHandler previous;
    LogCapture()
    {
        Lines().clear();
        previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { Lines() << text; });
    }
    // Puts back the handler that was active before, so a capture must end before the one around it
    // does.
    ~LogCapture() { qInstallMessageHandler(previous); }
};

// A font of hand-made glyphs: code -> byte codes.
SHXFont FontOf(const std::vector<std::pair<char16_t, QByteArray>>& glyphs)
{
    // Parse is not involved, so the scale keeps its default of 1 and results read directly in
    // glyph units. No metrics are measured either.
    SHXFont f;
    for (const auto& [code, bytes] : glyphs) {
        SHXGlyph g;
        g.code = code;
        g.bytes = bytes;
        g.length = bytes.size();
        // The map holds the index into glyphs. It is taken before the append, when the current
        // size is the index the new glyph will get.
        f.codeToGlyph.insert(code, f.glyphs.size());
        f.glyphs.append(g);
    }
    return f;
}

QByteArray B(std::initializer_list<int> bytes)
{
    QByteArray out;
    // Taking ints and masking to the low byte lets a table write values above 127, such as 0xFF,
    // without a narrowing error where char is signed.
    for (int b : bytes)
        out.append(char(b & 0xFF));
    return out;
}

} // namespace

TEST(SHXFiles, TheThreeFormatsReadTheirGlyphsAndMetrics)
{
    struct Case {
        const char* file;
        const char* name;
        // 0x8140 needs the two-byte codes of a big font and 0x0102 the wider codes of a Unicode
        // font.
        char16_t extraCode;  // a code only this format has, or 0
    };
    const Case cases[] = {
        {"shapes.shx", "Test shapes", 0},
        {"bigfont.shx", "", 0x8140},
        {"unifont.shx", "Test unifont", 0x0102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SHXFont f;
        ASSERT_TRUE(f.Parse(ReadShx(c.file)));
        EXPECT_EQ(f.name, QString::fromUtf8(c.name));
        // The ascent is the cap height of "X" and the descent is how far "j" goes below the
        // baseline, so both letters must be in a fixture.
        EXPECT_FLOAT_EQ(f.ascent, 10.0f);
        EXPECT_FLOAT_EQ(f.descent, 3.0f);
        EXPECT_FLOAT_EQ(f.xWidth, 8.0f);
        for (char16_t code : {u'X', u'j', u'H', u'I', u'T', u' '})
            EXPECT_TRUE(f.codeToGlyph.contains(code)) << int(code);
        if (c.extraCode) {
            EXPECT_TRUE(f.codeToGlyph.contains(c.extraCode));
        }
        const SHXGlyph& x = f.glyphs.at(f.codeToGlyph.value(u'X'));
        // Splitting off the name must also shorten the length; a length still counting the name
        // would run past the byte codes.
        EXPECT_EQ(x.bytes.size(), x.length);
        EXPECT_FALSE(x.name.isEmpty()) << "names are split off the byte codes";
    }
    SHXFont shapes;
    ASSERT_TRUE(shapes.LoadFile(ShxPath("shapes.shx")));
    // The font's description is kept as a glyph with code 0 and comes first, ahead of the glyphs
    // that draw.
    EXPECT_EQ(shapes.glyphs.first().code, 0);
    EXPECT_EQ(shapes.glyphs.first().bytes.size(), 4) << "the description keeps exactly four bytes";
}

TEST(SHXFiles, DamagedFilesAreRefusedWithoutCrashing)
{
    struct Case {
        const char* file;
        bool accepted;       // parsed (possibly without glyphs)
        // Null means the log must stay empty, so these files have to be handled without a word
        // whether they are accepted or refused.
        const char* logged;  // the line it leaves, or null
    };
    const Case cases[] = {
        {"bad-truncated-shapes.shx", false, "--Error: Font file corrupt (incomplete data at character 6)"},
        {"bad-truncated-unifont.shx", false, "--Error: Font file corrupt (incomplete data at character 8)"},
        {"bad-count-unifont.shx", false, nullptr},
        {"bad-index-shapes.shx", false, nullptr},
        {"bad-definition-shapes.shx", false, "--Error: Font file corrupt (incomplete data at character 1)"},
        {"bad-offset-beyond-bigfont.shx", false, nullptr},
        {"bad-offset-inside-bigfont.shx", true, nullptr},
        {"blank-x-shapes.shx", true, nullptr},
        {"bad-selfcall-unifont.shx", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A new capture for each file starts with an empty list, so a line left by one file cannot
        // satisfy the check of the next.
        LogCapture log;
        SHXFont f;
        EXPECT_EQ(f.Parse(ReadShx(c.file)), c.accepted);
        if (c.logged)
            EXPECT_EQ(LogCapture::Lines(), QStringList{QString::fromUtf8(c.logged)});
        else
            EXPECT_TRUE(LogCapture::Lines().isEmpty()) << LogCapture::Lines().join('\n').toStdString();
    }
    // A big font whose index points into itself has no glyphs, so no "X".
    SHXFont inside;
    // The result is not looked at because the table above already expects it to be true; what
    // matters here is what the accepted font contains.
    inside.Parse(ReadShx("bad-offset-inside-bigfont.shx"));
    EXPECT_TRUE(inside.glyphs.isEmpty());
    EXPECT_EQ(inside.ascent, 0.0f);

    // Too short for any format, or not an SHX file at all.
    const QByteArray shortShapes = QByteArray("AutoCAD-86 shapes 1.0");
    // Guards the literal: it has to be exactly the signature, 21 characters, with nothing after
    // it.
    ASSERT_EQ(shortShapes.size(), 21);
    // In order: the bare signature, the signature one character short, 40 bytes with no signature,
    // a real font cut after 29 bytes, and no bytes at all.
    for (const QByteArray& bytes : {shortShapes, QByteArray("AutoCAD-86 shapes 1."), QByteArray(40, 'x'),
                                    ReadShx("shapes.shx").left(29), QByteArray()}) {
        SHXFont f;
        EXPECT_FALSE(f.Parse(bytes)) << bytes.toStdString();
    }
}

TEST(SHXFiles, GlyphNamesSplitAtTheFirstZero)
{
    // The first zero is at index 2, so "Ab" becomes the name and two of the five bytes remain. The
    // second zero belongs to the byte codes and stays.
    SHXGlyph named{65, 5, {}, B({'A', 'b', 0, 0x44, 0})};
    EXPECT_TRUE(SHXFont::SplitGlyphName(named));
    EXPECT_EQ(named.name, QStringLiteral("Ab"));
    EXPECT_EQ(named.bytes, B({0x44, 0}));
    EXPECT_EQ(named.length, 2);
    // Without a zero there is no name to split, so the call returns false and leaves the glyph as
    // it is.
    SHXGlyph bare{65, 2, {}, B({0x44, 0x45})};
    EXPECT_FALSE(SHXFont::SplitGlyphName(bare));
    EXPECT_EQ(bare.bytes.size(), 2);
    EXPECT_TRUE(bare.name.isEmpty());
}

TEST(SHXInterpreter, ByteCodesMoveAndDrawAsPublished)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        // Where the pen stands after the glyph, starting from (0, 0), with y growing upward.
        float penX, penY;
        // QRectF calls the smaller y "top", which here is the lower edge: one unit down gives top
        // -1 and height 1.
        QRectF bounds;  // NaN x: not checked
    };
    // In a byte such as 0x40 the high digit is the length and the low digit the direction: 0 is
    // right, 4 up, C down. For code 3 then 4: 3, 2 halves the scale, so 0x40 moves 2; 4, 2 doubles
    // it again, so the next 0x40 moves 4, and the pen ends at 6. The sagitta of code 12 is bulge /
    // 127 times half the chord: 127 / 127 * 10 / 2 = 5. In the last case forty factors of 255
    // overflow the scale, and even the stroke drawn before them is dropped.
    const Case cases[] = {
        {"0x1C one unit straight down", B({0x1C}), 0, -1, QRectF(0, -1, 0, 1)},
        {"0x0F moves nothing", B({0x0F}), 0, 0, QRectF()},
        {"14 skips a code 8 move", B({14, 8, 5, 5, 8, 1, 0}), 1, 0, QRectF(0, 0, 1, 0)},
        {"14 skips code 9 up to (0,0)", B({14, 9, 1, 1, 2, 2, 0, 0, 0x10}), 1, 0, QRectF(0, 0, 1, 0)},
        {"code 3 then 4 restore the scale", B({3, 2, 0x40, 4, 2, 0x40}), 6, 0, QRectF(0, 0, 6, 0)},
        {"code 3 with 0 is ignored", B({3, 0, 0x40}), 4, 0, QRectF(0, 0, 4, 0)},
        {"code 10, radius 1, 0x04: half circle to the left", B({10, 1, 0x04}), -2, 0, QRectF(-2, 0, 2, 1)},
        {"code 12 (10, 0, 127): half circle, sagitta 5", B({12, 10, 0, 127}), 10, 0, QRectF(0, -5, 10, 5)},
        {"code 12 with bulge 0 is a line", B({12, 3, 4, 0}), 3, 4, QRectF(0, 0, 3, 4)},
        {"code 5 and 6 push and pop", B({5, 0x40, 6, 0x10}), 1, 0, QRectF(0, 0, 4, 0)},
        {"pop from an empty stack", B({6, 0x10}), 1, 0, QRectF(0, 0, 1, 0)},
        {"pen up moves without drawing", B({2, 0x40, 1, 0x14}), 4, 1, QRectF(4, 0, 0, 1)},
        {"code 8 cut short moves nothing", B({0x10, 8, 5}), 1, 0, QRectF(0, 0, 1, 0)},
        {"arc without its bytes: the rest are commands", B({10, 0x10}), 1, 0, QRectF(0, 0, 1, 0)},
        {"code 4 up to infinity draws nothing", B({0x10}) + QByteArray(40, char(4)).replace(char(4), "\x04\xff") + B({0x10}),
         0, 0, QRectF()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SHXFont f = FontOf({{u'A', c.bytes}});
        // Laying out leaves the pen at the end of the text, which is why penX and penY can be read
        // afterwards.
        const QRectF r = f.LayOutString(QStringLiteral("A")).boundingRect();
        EXPECT_NEAR(f.penX, c.penX, 1e-4);
        EXPECT_NEAR(f.penY, c.penY, 1e-4);
        if (!std::isnan(c.bounds.x())) {
            EXPECT_NEAR(r.left(), c.bounds.left(), 1e-3);
            EXPECT_NEAR(r.top(), c.bounds.top(), 1e-3);
            EXPECT_NEAR(r.width(), c.bounds.width(), 1e-3);
            EXPECT_NEAR(r.height(), c.bounds.height(), 1e-3);
        }
    }
}

TEST(SHXInterpreter, ScaleCarriesOverAndSpacingAddsUp)
{
    // An unbalanced glyph scales the glyphs after it.
    SHXFont f = FontOf({{u'A', B({3, 2, 0x40})}, {u'B', B({0x40})}});
    // A halves the scale, moves 4 / 2 = 2 and never restores it, so the 4 units of B also come out
    // as 2. With a reset between characters the width would be 6.
    EXPECT_FLOAT_EQ(f.LayOutString(QStringLiteral("AB")).boundingRect().width(), 4.0f);

    SHXFont g = FontOf({{u'A', B({0x40})}, {u'B', B({0x30})}});
    g.scale = 2.0f;
    g.SetLetterSpacing(10.0f);
    const float sum = g.CharWidth(u'A') + g.CharWidth(u'B');
    // The strokes are 4 and 3 units long, so at scale 2 the widths are 8 and 6. The letter spacing
    // is not part of CharWidth.
    EXPECT_FLOAT_EQ(sum, 14.0f);
    // The spacing is added once per character, the last one included, and is not multiplied by the
    // scale: 14 + 2 * 10 = 34.
    EXPECT_FLOAT_EQ(g.StringWidth(QStringLiteral("AB")), sum + 20.0f);
    EXPECT_EQ(g.penX, 0.0f) << "measuring restores the pen";
    // Characters without a glyph draw nothing and take no space.
    EXPECT_TRUE(g.LayOutString(QStringLiteral("zz")).isEmpty());
    EXPECT_EQ(g.StringWidth(QStringLiteral("zz")), 0.0f);
}

TEST(SHXInterpreter, SubshapesOfUnicodeFontsTakeTwoBytesAndNeverLoop)
{
    SHXFont uni;
    ASSERT_TRUE(uni.Parse(ReadShx("unifont.shx")));
    // U+0102 calls U+0100 (an upright of 10), then draws a bar at y 12.
    const QRectF r = uni.LayOutString(QString(QChar(0x0102))).boundingRect();
    EXPECT_NEAR(r.left(), 0.0, 1e-4);
    EXPECT_NEAR(r.width(), 6.0 * uni.scale, 1e-3);
    // The bar alone would have no height, so 12 is reached only if the called upright starts the
    // shape at y 0.
    EXPECT_NEAR(r.height(), 12.0 * uni.scale, 1e-3) << "the upright of the subshape is drawn";

    SHXFont loops;
    // The reader accepts a glyph that calls itself; it is the interpreter's depth limit that ends
    // the calls.
    ASSERT_TRUE(loops.Parse(ReadShx("bad-selfcall-unifont.shx")));
    const QPainterPath p = loops.LayOutString(QStringLiteral("ABC"));
    EXPECT_TRUE(std::isfinite(p.boundingRect().width()));
    EXPECT_GT(p.elementCount(), 0) << "what was drawn before the depth limit stays";

    // Pushes beyond the stack limit are dropped.
    SHXFont pushes = FontOf({{u'A', QByteArray(5000, char(5))}});
    pushes.LayOutString(QStringLiteral("A"));
    // The stack is not emptied when the glyph ends, so its size can be read here: 5000 pushes
    // leave only as many entries as the limit allows.
    EXPECT_EQ(pushes.positionStack.size(), SHXFont::MaxPositionStack);
}

// Subshape calls that nest four wide and sixteen deep (a font of 427 bytes)
// would make billions of strokes: each glyph past the stroke bound is
// refused and draws nothing, every other glyph draws as before.
TEST(SHXInterpreter, NestedSubshapesAreBoundedPerGlyph)
{
    const QByteArray bytes = ReadShx("nested-subshapes-shapes.shx");
    // Keeps the point of the fixture: the cost must come from nested calls, not from a big file.
    ASSERT_LT(bytes.size(), 1024);
    // The same calls run under limits first. An empty string means they finished, and anything
    // else is the message shown on failure, so the unguarded calls below are not reached with a
    // font that runs away.
    const QString bounded = boundedrun::Run(
        [&] {
            SHXFont f;
            f.Parse(bytes);
            f.LayOutString(QStringLiteral("HBH"));
            f.StringWidth(QStringLiteral("HBH"));
        },
        10000, qint64(256) << 20);
    ASSERT_TRUE(bounded.isEmpty()) << bounded.toStdString();

    // Parsed again because the font inside the guarded run is local to it.
    SHXFont f;
    ASSERT_TRUE(f.Parse(bytes));
    QList<int> refused;
    for (const SHXGlyph& g : f.glyphs) {
        if (g.refused)
            refused << g.code;
    }
    // The letter B and the ten codes 0x80 to 0x89, in rising order, to match the sorted list.
    QList<int> expected{u'B'};
    for (int code = 0x80; code <= 0x89; ++code)
        expected << code;
    std::sort(refused.begin(), refused.end());
    EXPECT_EQ(refused, expected);
    EXPECT_FLOAT_EQ(f.ascent, 10.0f) << "the font's other glyphs stay";
    const QRectF withBomb = f.LayOutString(QStringLiteral("HBH")).boundingRect();
    EXPECT_EQ(withBomb, f.LayOutString(QStringLiteral("HH")).boundingRect()) << "B draws nothing and takes no space";
    // Measuring has to agree with drawing: a refused glyph adds no width.
    EXPECT_EQ(f.StringWidth(QStringLiteral("HBH")), f.StringWidth(QStringLiteral("HH")));
    // 0x8A makes 19,113 strokes through its subshapes: 4^6 unit lines, one
    // on from the other.
    EXPECT_EQ(f.LayOutString(QString(QChar(0x8A))).elementCount(), 1 + 4096);

    // The bound itself: a glyph calling a line of n unit strokes twice makes
    // 2 + 2n strokes. The reader's count and the interpreter's agree on it.
    struct Case {
        // The strokes in the called line. 32767 gives 2 + 65534 = 65,536 and is kept; 32768 gives
        // 65,538 and is refused.
        int n;
        bool within;
    };
    for (const Case c : {Case{32767, true}, Case{32768, false}}) {
        SCOPED_TRACE(c.n);
        // Code 7 calls the glyph named by the next byte. One byte is enough here, as this is not a
        // Unicode font.
        const QByteArray twice = B({7, 'L', 7, 'L'});
        SHXFont counted = FontOf({{u'A', twice}, {u'L', QByteArray(c.n, char(0x10))}});
        // Copied before the count below, so this font carries no refused marks and only the
        // interpreter's budget can stop it.
        SHXFont drawn = counted;
        // The call returns how many glyphs it refused.
        EXPECT_EQ(counted.RefuseCostlyGlyphs(), c.within ? 0 : 1);
        EXPECT_EQ(counted.glyphs[0].refused, !c.within);
        // The line alone has about half the strokes of its caller, so it stays usable: refusing a
        // glyph does not refuse those it calls.
        EXPECT_FALSE(counted.glyphs[1].refused);
        // Drawn without the reader's count, the interpreter's own budget
        // holds the glyph to the same bound.
        EXPECT_FLOAT_EQ(drawn.CharWidth(u'A'), c.within ? 2.0f * c.n : 0.0f);
        // Each stroke goes one unit right, so two lines of n make 2n. Past the bound the width is
        // 0, not the part drawn up to it.
        EXPECT_FLOAT_EQ(counted.CharWidth(u'A'), c.within ? 2.0f * c.n : 0.0f);
    }
    // A call skipped by code 14 and a call past the depth limit cost nothing.
    SHXFont skipped = FontOf({{u'A', B({14, 7, 'L', 7, 'L'})}, {u'L', QByteArray(40000, char(0x10))}});
    // Both calls together would make more than 80,000 strokes. Code 14 skips the first, and the
    // 40,000 that are left lie under the bound.
    EXPECT_EQ(skipped.RefuseCostlyGlyphs(), 0);
}

TEST(KXFont, SettersActOnTheirKindOnly)
{
    KXFont system;
    EXPECT_FALSE(system.IsSHX());
    system.SetBold(true);
    system.SetItalic(true);
    system.SetPixelSize(100);
    system.SetLetterSpacing(QFont::AbsoluteSpacing, 5.0f);
    // 75 is the value of QFont::Bold on the 0 to 99 weight scale.
    EXPECT_EQ(system.Font.weight(), 75);
    EXPECT_TRUE(system.Font.italic());
    EXPECT_EQ(system.Font.pixelSize(), 100);
    EXPECT_EQ(system.Font.letterSpacing(), 5.0);

    KXFont shx(KXFont::FlagSHX, QStringLiteral("shapes"));
    // The constructor sets only the kind and the family name; the glyphs have to be loaded
    // separately.
    ASSERT_TRUE(shx.SHX.LoadFile(ShxPath("shapes.shx")));
    const QFont before = shx.Font;
    shx.SetBold(true);
    shx.SetItalic(true);
    // On an SHX font the setters must leave the QFont part alone; italic goes to a flag of the SHX
    // part instead.
    EXPECT_EQ(shx.Font, before);
    EXPECT_TRUE(shx.SHX.italic);
    shx.SetPixelSize(100);
    EXPECT_EQ(shx.SHX.pixelSize, 100);
    // The scale is the pixel size divided by the ascent: 100 / 10.
    EXPECT_FLOAT_EQ(shx.SHX.scale, 10.0f) << "the \"X\" becomes 100 tall";
    // Zero and negative sizes are ignored, so the last valid size and its scale stay in force.
    shx.SetPixelSize(0);
    shx.SetPixelSize(-3);
    EXPECT_EQ(shx.SHX.pixelSize, 100);
    EXPECT_FLOAT_EQ(shx.SHX.scale, 10.0f);

    SHXFont noX;
    // A font that was never loaded has ascent 0, and dividing the height by it would give no
    // usable scale.
    noX.SetHeight(100);
    EXPECT_EQ(noX.scale, 1.0f) << "without an ascent the scale stays 1";

    // A copy lays out on its own state.
    const float penX = shx.SHX.penX;
    // The layout state sits inside the font, so copies must not share it: the stack entry and the
    // pen movement made on the copy may not show up in the original.
    KXFont copy = shx;
    copy.SHX.positionStack.append(Point2(1, 1));
    copy.SHX.LayOutString(QStringLiteral("HXT"));
    EXPECT_NE(copy.SHX.penX, penX);
    EXPECT_EQ(shx.SHX.penX, penX);
    EXPECT_TRUE(shx.SHX.positionStack.isEmpty());
    EXPECT_FLOAT_EQ(shx.SHX.scale, 10.0f);
}

TEST(KXFontMetrics, SHXValuesRoundHalvesUpward)
{
    // Matches floor(value + 0.5): -2.5 gives floor(-2.0) = -2, where std::round would give -3, and
    // -2.51 gives floor(-2.01) = -3.
    const std::pair<float, int> rounding[] = {{2.5f, 3}, {-2.5f, -2}, {2.49f, 2}, {-2.51f, -3}, {0.0f, 0}};
    for (const auto& [value, expected] : rounding)
        EXPECT_EQ(KXFontMetrics::Round(value), expected) << value;

    KXFont shx(KXFont::FlagSHX, QStringLiteral("shapes"));
    ASSERT_TRUE(shx.SHX.LoadFile(ShxPath("shapes.shx")));
    shx.SetPixelSize(100);
    const KXFontMetrics m(shx);
    const KXFontMetricsF mf(shx);
    // At pixel size 100 the scale is 10, so the ascent of 10 units becomes 100, the descent of 3
    // becomes 30 and the height is their sum. The strike-out line lies at half the ascent.
    EXPECT_EQ(m.GetAscent(), 100);
    EXPECT_EQ(m.GetCapHeight(), 100);
    EXPECT_EQ(m.GetDescent(), 30);
    EXPECT_EQ(m.GetHeight(), 130);
    EXPECT_EQ(m.GetStrikeOutPos(), 50);
    EXPECT_EQ(m.GetWidth(QStringLiteral("HX")), 200);
    // The second argument limits the measurement to that many leading characters; the -1 used
    // further down takes the whole string.
    EXPECT_EQ(m.GetWidth(QStringLiteral("HX"), 1), 100);
    EXPECT_EQ(m.GetWidth(QChar(u'I')), 40);
    EXPECT_FLOAT_EQ(mf.GetLineSpacing(), 1.1f * 130.0f);
    EXPECT_FLOAT_EQ(mf.GetAdvance(QStringLiteral("HX"), -1), 200.0f);
    EXPECT_FLOAT_EQ(mf.GetStrikeOutPos(), 50.0f);

    // A font without an "X": the strike-out position is at least 1.
    KXFont empty(KXFont::FlagSHX, QStringLiteral("none"));
    // Half of an ascent of 0 would be 0, so both metrics classes have to apply the lower limit.
    EXPECT_EQ(KXFontMetrics(empty).GetStrikeOutPos(), 1);
    EXPECT_EQ(KXFontMetricsF(empty).GetStrikeOutPos(), 1.0f);
}
