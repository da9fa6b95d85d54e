#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "document/ellipseshape.h"
#include "document/pathshape.h"
#include "document/rectshape.h"
#include "foundation/curvemath.h"
#include "translators/svg/svgcolorkeywords.h"
#include "translators/svg/svgelementtree.h"
#include "translators/svg/svgpathdata.h"
#include "translators/svg/svgstyledeclarations.h"
#include "translatortestsupport.h"

namespace {

// A page on which one user unit is one millimetre, 100 units square.
const QByteArray kMillimetrePage = R"~(width="100mm" height="100mm" viewBox="0 0 100 100")~";

QByteArray Svg(const QByteArray& body, const QByteArray& root = kMillimetrePage)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" " + root + ">"
        + body + "</svg>";
}

// The one path an import gave (null when it gave none or another shape).
PathShape* OnlyPath(Shape* result)
{
    const QVector<Shape*> leaves = Leaves(result);
    if (leaves.size() != 1 || leaves[0]->GetType() != ShapeType::Path)
        return nullptr;
    return static_cast<PathShape*>(leaves[0]);
}

// Where the user point lands in the document, through a zero-length line.
Point2 Place(const QByteArray& root, float x, float y, const QByteArray& wrapOpen = {},
             const QByteArray& wrapClose = {})
{
    const QByteArray line = QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%2\" stroke=\"black\"/>")
                                .arg(double(x))
                                .arg(double(y))
                                .toUtf8();
    auto result = ImportSvgText(Svg(wrapOpen + line + wrapClose, root));
    PathShape* p = OnlyPath(result.get());
    return p ? p->verts[0].Pos() : Point2(NAN, NAN);
}

#define EXPECT_POINT(got, ex, ey, what)                   \
    do {                                                   \
        EXPECT_NEAR((got).x, (ex), 1e-3) << (what);        \
        EXPECT_NEAR((got).y, (ey), 1e-3) << (what);        \
    } while (0)

} // namespace

TEST(SvgReader, LengthsAndUnits)
{
    struct Case {
        const char* text;
        bool ok;
        float value;
        int unit;
    } cases[] = {
        {"12", true, 12, 0},    {"12mm", true, 12, 1},  {"1.5cm", true, 1.5f, 2}, {"2in", true, 2, 3},
        {"96px", true, 96, 4},  {"72pt", true, 72, 5},  {"6pc", true, 6, 6},      {"50%", true, 50, 7},
        {"1e2", true, 100, 0},  {"10 mm", true, 10, 0}, {"3em", true, 3, 8},      {"mm", true, 0, 1},
        {"2ex", true, 2, 9},
        {"", false, 0, 0},      {"NaN", false, -1, -1},
    };
    for (const Case& c : cases) {
        float v = -1;
        int u = -1;
        EXPECT_EQ(SVGTranslator::ParseLength(QString::fromLatin1(c.text), v, u), c.ok) << c.text;
        EXPECT_FLOAT_EQ(v, c.value) << c.text;
        EXPECT_EQ(u, c.unit) << c.text;
    }
    ImportState app;
    SVGTranslator t;
    EXPECT_NEAR(t.PositionToMm(96, 4), 25.4f, 1e-3);
    EXPECT_NEAR(t.PositionToMm(2, 6), 2 * 12 * 0.35277778f, 1e-4);
    float user = 0;
    ASSERT_TRUE(t.LengthToUser("25.4mm", 0, user));
    EXPECT_NEAR(user, 96.0f, 1e-3) << "element lengths with units become user units";
    app.prefs().Svg96dpi = false;
    SVGTranslator at72;
    ASSERT_TRUE(at72.LengthToUser("1in", 0, user));
    EXPECT_NEAR(user, 72.0f, 1e-3);
}

TEST(SvgReader, TokensOfPathData)
{
    struct Case {
        const char* text;
        QStringList tokens;
    } cases[] = {
        {"M10-5.5.5e-2,3", {"M", "10", "-5.5", ".5e-2", "3"}},
        {"m1,2l3 4z", {"m", "1", "2", "l", "3", "4", "z"}},
        {"1e-3-2E+2", {"1e-3", "-2E+2"}},
        {"0.5.5.5", {"0.5", ".5", ".5"}},
        {"L10;20", {"L", "10", "20"}},
        {"  ", {}},
    };
    for (const Case& c : cases) {
        QStringList got;
        TokenizeSvgNumbers(QString::fromLatin1(c.text), got);
        EXPECT_EQ(got, c.tokens) << c.text;
    }
}

// Path data as tokens with their values, to the bit: every form a number
// takes (signs, dots, exponents, what Qt's reader refuses, float's edges,
// digits beyond ASCII), letters, separators and an arc's packed flags.
TEST(SvgReader, PathDataTokensOfEveryNumberForm)
{
    struct Expected {
        char16_t letter;
        float value;
    };
    auto L = [](char16_t c) { return Expected{c, 0.0f}; };
    auto N = [](float v) { return Expected{0, v}; };
    struct Case {
        const char* text;
        std::vector<Expected> tokens;
    } cases[] = {
        {u8"0", {N(0x0p+0f)}},
        {u8"12", {N(0x1.8p+3f)}},
        {u8"-3.25", {N(-0x1.ap+1f)}},
        {u8"+7", {N(0x1.cp+2f)}},
        {u8".5", {N(0x1p-1f)}},
        {u8"-.5", {N(-0x1p-1f)}},
        {u8"5.", {N(0x1.4p+2f)}},
        {u8"-5.", {N(-0x1.4p+2f)}},
        {u8"1e5", {N(0x1.86ap+16f)}},
        {u8"1E-3", {N(0x1.0624dep-10f)}},
        {u8"1e+2", {N(0x1.9p+6f)}},
        {u8"-.5e-2", {N(-0x1.47ae14p-8f)}},
        {u8"2.5e3", {N(0x1.388p+11f)}},
        {u8"1e", {N(0x0p+0f)}},
        {u8"1e-", {N(0x0p+0f)}},
        {u8"e5", {N(0x0p+0f)}},
        {u8"-", {N(0x0p+0f)}},
        {u8"+", {N(0x0p+0f)}},
        {u8".", {N(0x0p+0f)}},
        {u8"-.", {N(0x0p+0f)}},
        {u8"1..2", {N(0x1p+0f), N(0x1.99999ap-3f)}},
        {u8"1.2.3", {N(0x1.333334p+0f), N(0x1.333334p-2f)}},
        {u8"--5", {N(0x0p+0f), N(-0x1.4p+2f)}},
        {u8"5-3", {N(0x1.4p+2f), N(-0x1.8p+1f)}},
        {u8"5+-3", {N(0x1.4p+2f), N(0x0p+0f), N(-0x1.8p+1f)}},
        {u8"123456789012345", {N(0x1.c12218p+46f)}},
        {u8"1234567890123456", {N(0x1.18b55p+50f)}},
        {u8"0.1234567890123456789", {N(0x1.f9add4p-4f)}},
        {u8"12345678901234567890123456789012345678901234567890", {N(0x0p+0f)}},
        {u8"3.4028235e38", {N(0x0p+0f)}},
        {u8"3.5e38", {N(0x0p+0f)}},
        {u8"1e39", {N(0x0p+0f)}},
        {u8"1e-45", {N(0x1p-149f)}},
        {u8"1e-50", {N(0x0p+0f)}},
        {u8"-0", {N(-0x0p+0f)}},
        {u8"0.000001", {N(0x1.0c6f7ap-20f)}},
        {u8"16777217", {N(0x1p+24f)}},
        {u8"0.1", {N(0x1.99999ap-4f)}},
        {u8"4e2.5", {N(0x0p+0f)}},
        {u8"0x10", {N(0x0p+0f), L(u'x'), N(0x1.4p+3f)}},
        {u8"1,2 3\t4\n5", {N(0x1p+0f), N(0x1p+1f), N(0x1.8p+1f), N(0x1p+2f), N(0x1.4p+2f)}},
        {u8"\u0661\u0662", {N(0x0p+0f)}},
        {u8"M\u00e95", {L(u'M'), L(u'\u00e9'), N(0x1.4p+2f)}},
        {u8"M1,2L3,4Zm5 6h7v8c1 2 3 4 5 6", {L(u'M'), N(0x1p+0f), N(0x1p+1f), L(u'L'), N(0x1.8p+1f), N(0x1p+2f), L(u'Z'), L(u'm'), N(0x1.4p+2f), N(0x1.8p+2f), L(u'h'), N(0x1.cp+2f), L(u'v'), N(0x1p+3f), L(u'c'), N(0x1p+0f), N(0x1p+1f), N(0x1.8p+1f), N(0x1p+2f), N(0x1.4p+2f), N(0x1.8p+2f)}},
        {u8"a1 1 0 11 5 5", {L(u'a'), N(0x1p+0f), N(0x1p+0f), N(0x0p+0f), N(0x1p+0f), N(0x1p+0f), N(0x1.4p+2f), N(0x1.4p+2f)}},
        {u8"a1 1 0 1 1.5 5", {L(u'a'), N(0x1p+0f), N(0x1p+0f), N(0x0p+0f), N(0x1p+0f), N(0x1p+0f), N(0x1p-1f), N(0x1.4p+2f)}},
        {u8"A10 10 30 0020 20 1 1 1 1", {L(u'A'), N(0x1.4p+3f), N(0x1.4p+3f), N(0x1.ep+4f), N(0x0p+0f), N(0x0p+0f), N(0x1.4p+4f), N(0x1.4p+4f), N(0x1p+0f), N(0x1p+0f), N(0x1p+0f), N(0x1p+0f)}},
        {u8"a1,1,0,0,1,2,2,1,1,0,0,1,3,3", {L(u'a'), N(0x1p+0f), N(0x1p+0f), N(0x0p+0f), N(0x0p+0f), N(0x1p+0f), N(0x1p+1f), N(0x1p+1f), N(0x1p+0f), N(0x1p+0f), N(0x0p+0f), N(0x0p+0f), N(0x1p+0f), N(0x1.8p+1f), N(0x1.8p+1f)}},
        {u8"a1 1 0 01.5.5", {L(u'a'), N(0x1p+0f), N(0x1p+0f), N(0x0p+0f), N(0x0p+0f), N(0x1p+0f), N(0x1p-1f), N(0x1p-1f)}},
        {u8"1e-3-2E+2", {N(0x1.0624dep-10f), N(-0x1.9p+7f)}},
        {u8"", {}},
    };
    for (const Case& c : cases) {
        // Tokens are appended to what the list already holds.
        QVector<SvgToken> got(1);
        got[0].letter = QLatin1Char('Q');
        TokenizeSvgPathData(QString::fromUtf8(c.text), got);
        ASSERT_EQ(got.size(), int(c.tokens.size()) + 1) << c.text;
        EXPECT_EQ(got[0].letter, QLatin1Char('Q'));
        for (int i = 0; i < int(c.tokens.size()); ++i) {
            const SvgToken& t = got[i + 1];
            const Expected& e = c.tokens[size_t(i)];
            EXPECT_EQ(t.letter.unicode(), e.letter) << c.text << " token " << i;
            EXPECT_EQ(std::memcmp(&t.value, &e.value, sizeof e.value), 0)
                << c.text << " token " << i << ": " << t.value << " not " << e.value;
        }
        // The same text as the element tree keeps it, in UTF-8, into a room
        // that held a longer path before.
        std::vector<SvgToken> room(64);
        const int count = TokenizeSvgPathData(QByteArray(c.text), room);
        ASSERT_EQ(count, int(c.tokens.size())) << c.text;
        for (int i = 0; i < count; ++i) {
            const Expected& e = c.tokens[size_t(i)];
            EXPECT_EQ(room[size_t(i)].letter.unicode(), e.letter) << c.text << " UTF-8 token " << i;
            EXPECT_EQ(std::memcmp(&room[size_t(i)].value, &e.value, sizeof e.value), 0)
                << c.text << " UTF-8 token " << i << ": " << room[size_t(i)].value << " not " << e.value;
        }
    }
}

// Path data's numbers convert exactly as Qt's C-locale reader converts them,
// to the bit and in what fails: the odd forms, the edges of float's range,
// and many random decimals of every length.
TEST(SvgReader, NumbersConvertAsQtsReaderDoes)
{
    QStringList texts = {"0", "-0", "+5", "007", "-.5", ".5", "5.", ".", "-", "+", "1e", "1e+", "e5", "1.e5",
                         ".5e-2", "-2E+2", "1e5e5", "0.1", "0.2", "0.3", "3.4028235e38", "340282356779733661637539395458142568448",
                         "340282366920938463463374607431768211456", "1e39", "-1e39", "1e-45", "1e-46", "1.4e-45",
                         "0.0000000000000000000000000000000000000000000001",
                         "0.000000000000000000000000000000000000000000001",
                         "123456789012345678901234567890123456789", "1234567890123456789012345678901234567890",
                         "16777217", "16777217.000001", "0.30000001192092895", "9.999999", "99999999999999999999",
                         "-0.0", "999999999999999", "9999999999999999", "0.123456789012345", "0.1234567890123456",
                         "1.00000005960464477", "1.0000000596046448", "0.000000000000001"};
    uint64_t state = 42;
    auto next = [&state]() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    };
    for (int i = 0; i < 20000; ++i) {
        QString t;
        if (next() % 3 == 0)
            t += QLatin1Char('-');
        const int before = int(next() % 12);
        for (int k = 0; k < before; ++k)
            t += QLatin1Char(char('0' + next() % 10));
        if (next() % 4 != 0) {
            t += QLatin1Char('.');
            const int after = 1 + int(next() % 20);
            for (int k = 0; k < after; ++k)
                t += QLatin1Char(char('0' + next() % 10));
        }
        texts << t;
    }
    for (const QString& text : texts) {
        bool qtOk = false;
        const float qt = QStringRef(&text).toFloat(&qtOk);
        bool ok = !qtOk;
        const float ours = SvgNumberToFloat(text, 0, text.size(), ok);
        ASSERT_EQ(ok, qtOk) << text.toStdString();
        if (qtOk) {
            ASSERT_EQ(std::memcmp(&ours, &qt, sizeof ours), 0) << text.toStdString() << " " << ours << " " << qt;
        }
    }
}

// The element tree gives back every attribute value as written: short ones
// that repeat and ones that do not (more than it shares), values beyond
// ASCII, entities, and path data long enough to span many of the pieces the
// file is decoded in.
TEST(SvgReader, ElementTreeKeepsEveryAttributeValue)
{
    QString longData = QStringLiteral("M0 0");
    for (int i = 0; longData.size() < 50000; ++i)
        longData += QStringLiteral(" L%1 %2").arg(i % 97).arg(i % 89);
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\"><path id=\"long\" d=\"%1\"/>").arg(longData);
    QStringList fills;
    for (int i = 0; i < 300; ++i) {
        const QString fill = i % 3 == 0 ? QStringLiteral("none") : QStringLiteral("#%1").arg(i * 4099, 6, 16, QLatin1Char('0'));
        fills << fill;
        svg += QStringLiteral("<rect fill=\"%1\" class=\"%2\" title=\"%3\" data-x=\"a&amp;b%4\"/>")
                   .arg(fill, i % 2 ? QStringLiteral("b") : QStringLiteral("a"),
                        i % 5 == 0 ? QStringLiteral("\u00e9t\u00e9") : QStringLiteral("ete"))
                   .arg(i);
    }
    svg += QStringLiteral("</svg>");
    const QByteArray bytes = svg.toUtf8();
    SvgElementTree tree;
    ASSERT_TRUE(tree.Parse(bytes.constData(), bytes.size(), SvgElementTree::Limits()));
    ASSERT_EQ(tree.Size(), 302);
    EXPECT_EQ(tree.At(1).Attribute(QLatin1String("d")), longData);
    EXPECT_EQ(tree.FindById(QStringLiteral("long")), 1);
    for (int i = 0; i < 300; ++i) {
        const SvgElement& e = tree.At(i + 2);
        ASSERT_EQ(e.localName, QStringLiteral("rect"));
        EXPECT_EQ(e.Attribute(QLatin1String("fill")), fills[i]) << i;
        EXPECT_EQ(e.Attribute(QLatin1String("class")), i % 2 ? QStringLiteral("b") : QStringLiteral("a")) << i;
        EXPECT_EQ(e.Attribute(QLatin1String("title")), i % 5 == 0 ? QStringLiteral("\u00e9t\u00e9") : QStringLiteral("ete")) << i;
        EXPECT_EQ(e.Attribute(QLatin1String("data-x")), QStringLiteral("a&b%1").arg(i)) << i;
        EXPECT_FALSE(e.HasAttribute(QLatin1String("stroke")));
    }
}

TEST(SvgReader, ColoursAndKeywords)
{
    ImportState app;
    SVGTranslator t;
    struct Case {
        const char* text;
        bool ok;
        QRgb rgb;
    } cases[] = {
        {"#abc", true, qRgb(170, 187, 204)}, {"#0000ff", true, qRgb(0, 0, 255)}, {"#zzz", true, qRgb(0, 0, 0)},
        {"rgb(255, 0, 0)", true, qRgb(255, 0, 0)}, {"rgb(100%, 50%, 0%)", true, qRgb(255, 127, 0)},
        {"rgb(300,-5,7)", true, qRgb(255, 0, 7)}, {"rgb(1,2)", false, 0}, {"Red", true, qRgb(255, 0, 0)},
        {"RED", true, qRgb(255, 0, 0)}, {"grey", true, qRgb(128, 128, 128)}, {"gray", true, qRgb(128, 128, 128)},
        {"lightgoldenrodyellow", true, qRgb(250, 250, 210)}, {"none", false, 0}, {"transparent", false, 0},
        {"url(#grad)", false, 0}, {"", false, 0},
    };
    for (const Case& c : cases) {
        QColor color;
        EXPECT_EQ(t.ParseColor(QString::fromLatin1(c.text), color), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(color.rgb(), c.rgb) << c.text;
        }
    }
    EXPECT_EQ(ColorKeywordCount(), 147);
    QColor c;
    EXPECT_TRUE(t.ParseStrokeAttribute("undefined", c));
    EXPECT_EQ(c.rgb(), qRgb(0, 0, 0));
    bool noPaint = false;
    EXPECT_FALSE(t.ParseStyleColor("stroke:undefined", c, noPaint));
}

// Every "#" colour, plain or not, is the colour Qt's hexadecimal reader
// gives its digits (three digits each doubled, else the low six), or black
// where the reader refuses them; the same through ParseColor, as a stroke
// attribute, a fill attribute and a style sheet's rule. The table has
// plain ones of both lengths in every case of letter, and beside them the
// texts a short cut could misread: blanks, signs, "0x", a digit too many
// or too few, letters past "f", characters beyond ASCII, a NUL.
TEST(SvgReader, HexColoursAreQtsReadingOfTheirDigits)
{
    ImportState app;
    auto expected = [](const QString& input) {
        const QString text = input.trimmed();
        bool ok = false;
        uint v = text.midRef(1).toUInt(&ok, 16);
        if (!ok)
            v = 0;
        QColor c;
        if (text.size() == 4)
            c.setRgb(int(((v >> 8) & 15) * 17), int(((v >> 4) & 15) * 17), int((v & 15) * 17), 255);
        else
            c.setRgb(int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255), 255);
        return c.rgb();
    };
    QStringList texts = {
        "#abc", "#ABC", "#aBf", "#09F", "#000", "#fff", "#0000ff", "#FF0000", "#a0B1c2", "#123456", "#ffffff",
        "#000000", "#Ff00fF", " #abc", "#abc ", "#ff0000 ", "\t#00ff00", "#+12", "#-12", "#+12345", "#0x1",
        "#0x1234", "#0X12ab", "#abcd", "#ab", "#a", "#", "#abcde", "#1234567", "#ff00ffff", "#fg0000", "#gg0",
        "#12 456", "#1,3", "#ABCDEG", "#`@a", "#:;/", "#ff0000;", "#0123456789", "#7fffffff", "#ffffffff0",
    };
    texts << QStringLiteral("#ff00\u00e9f") << QStringLiteral("#\u0661\u0662\u0663")
          << QStringLiteral("#ff\uff10\uff10ff") << QString::fromUtf8("#ab\0c", 5);
    SVGTranslator t;
    for (const QString& text : texts) {
        QColor color;
        EXPECT_TRUE(t.ParseColor(text, color)) << text.toStdString();
        EXPECT_EQ(color.rgb(), expected(text)) << text.toStdString();
    }
    // Through an import: a stroke attribute, a fill attribute, a rule.
    for (const QString& text : texts) {
        if (text.contains(QChar(0)))
            continue;  // no attribute can hold it
        const QByteArray escaped = text.toUtf8().replace("&", "&amp;").replace("\"", "&quot;");
        const QByteArray bodies[] = {
            R"~(<path d="M0 0 L5 5" stroke=")~" + escaped + R"~(" fill="none"/>)~",
            R"~(<path d="M0 0 L5 5" fill=")~" + escaped + R"~("/>)~",
            "<style>.a{stroke:" + escaped + R"~(}</style><path class="a" d="M0 0 L5 5"/>)~",
        };
        for (const QByteArray& body : bodies) {
            SVGTranslator reader;
            auto result = ImportSvgText(Svg(body), &reader);
            ASSERT_NE(result, nullptr) << body.toStdString();
            ASSERT_EQ(reader.colorMap.Groups().size(), 1) << body.toStdString();
            const ImportColorGroup& g = reader.colorMap.Groups()[0];
            // A rule's value is trimmed and ends at ";", as a style sheet reads it.
            const QString asRead = body.startsWith("<style>") ? text.section(QLatin1Char(';'), 0, 0).trimmed() : text;
            EXPECT_EQ(qRgb(g.red, g.green, g.blue), expected(asRead)) << body.toStdString();
        }
    }
}

// The colour an element is filed under: the first colour group of the import.
TEST(SvgReader, ColourCascade)
{
    ImportState app;
    struct Case {
        const char* body;
        QRgb rgb;   // 1: nothing imported
    } cases[] = {
        {R"~(<rect width="5" height="5" stroke="red" fill="blue"/>)~", qRgb(255, 0, 0)},
        {R"~(<rect width="5" height="5" stroke="none" fill="blue"/>)~", qRgb(0, 0, 255)},
        {R"~(<g fill="lime"><rect width="5" height="5"/><rect x="9" width="5" height="5"/></g>)~", qRgb(0, 255, 0)},
        {R"~(<g stroke="red"><path d="M0 0 L5 5" fill="none"/></g>)~", qRgb(255, 0, 0)},
        {R"~(<rect width="5" height="5" stroke="none" fill="none"/>)~", 1},
        {R"~(<g stroke="red"><rect width="5" height="5" stroke="none" fill="none"/></g>)~", qRgb(255, 0, 0)},
        {R"~(<rect width="5" height="5" style="fill:none;stroke:blue"/>)~", qRgb(0, 0, 255)},
        {R"~(<rect width="5" height="5" style="fill:none"/>)~", 1},
        {R"~(<rect width="5" height="5" style="fill: none; stroke: #ff0000"/>)~", qRgb(255, 0, 0)},
        {R"~(<rect width="5" height="5" fill="url(#g)"/>)~", 1},
        {R"~(<g color="blue"><rect width="5" height="5" fill="currentColor"/></g>)~", qRgb(0, 0, 255)},
        {R"~(<rect width="5" height="5" style="stroke:currentColor"/>)~", qRgb(0, 0, 0)},
        {R"~(<rect width="5" height="5"/>)~", qRgb(0, 0, 0)},
        {R"~(<style>.a{stroke:red} .b,.c{fill:#00f}</style><rect class="b a" width="5" height="5"/>)~",
         qRgb(255, 0, 0)},
        {R"~(<style>/* made by hand */ .a{fill:#00f}</style><rect class="a" width="5" height="5"/>)~",
         qRgb(0, 0, 255)},
        {R"~(<style>rect{fill:red} .a{fill:#00f}</style><rect class="a" width="5" height="5"/>)~",
         qRgb(0, 0, 255)},
        {R"~(<style>.e{} .a{fill:#00f}</style><rect class="a" width="5" height="5"/>)~", qRgb(0, 0, 255)},
        {R"~(<style>@media print{.a{fill:red}} .a{fill:#00f}</style><rect class="a" width="5" height="5"/>)~",
         qRgb(0, 0, 255)},
        {R"~(<style>g .a{fill:red} .a{fill:#00f}</style><rect class="a" width="5" height="5"/>)~", qRgb(0, 0, 255)},
        {R"~(<style><![CDATA[.a{fill:#00f}]]></style><rect class="a" width="5" height="5"/>)~", qRgb(0, 0, 255)},
        {R"~(<rect class="a" width="5" height="5"/><style>.a{fill:#00f}</style>)~", qRgb(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SVGTranslator t;
        auto result = ImportSvgText(Svg(c.body), &t);
        if (c.rgb == 1) {
            EXPECT_EQ(result, nullptr) << c.body;
            continue;
        }
        ASSERT_NE(result, nullptr) << c.body;
        ASSERT_FALSE(t.colorMap.Groups().isEmpty()) << c.body;
        const ImportColorGroup& g = t.colorMap.Groups()[0];
        EXPECT_EQ(qRgb(g.red, g.green, g.blue), c.rgb) << c.body;
        EXPECT_EQ(t.colorMap.Groups().size(), 1) << c.body;
    }
}

namespace {

// Each leaf's layer colour in order ("#rrggbb" each), "-" when the import
// gave nothing: how the sources of a style decide colour, display and
// visibility.
QString LeafColours(const QByteArray& body)
{
    SVGTranslator t;
    auto result = ImportSvgText(Svg(body), &t);
    if (!result)
        return QStringLiteral("-");
    QStringList out;
    for (Shape* leaf : Leaves(result.get())) {
        QString name = QStringLiteral("?");
        for (const ImportColorGroup& g : t.colorMap.Groups())
            if (g.shapes.contains(leaf))
                name = QColor(g.red, g.green, g.blue).name();
        out << name;
    }
    return out.join(QLatin1Char(' '));
}

// The six floats of every vertex bit for bit (the padding after the smooth
// flag is no part of it), the flag, and every prim.
bool SamePathBits(const PathShape& a, const PathShape& b)
{
    if (a.verts.Size() != b.verts.Size() || a.prims.Size() != b.prims.Size())
        return false;
    for (int i = 0; i < a.verts.Size(); ++i) {
        const PathVertex& u = a.verts[i];
        const PathVertex& v = b.verts[i];
        if (std::memcmp(&u.x, &v.x, 6 * sizeof(float)) != 0 || u.sm != v.sm)
            return false;
    }
    for (int i = 0; i < a.prims.Size(); ++i)
        if (a.prims[i] != b.prims[i])
            return false;
    return true;
}

} // namespace

TEST(SvgReader, StyleAttributeClassRulesAndPresentationAttributesTakeTurns)
{
    ImportState app;
    const QByteArray r = R"~(<rect width="5" height="5" )~";
    struct Case {
        QByteArray body;
        const char* leaves;
    } cases[] = {
        // display: the style attribute, then the class rules, then the attribute.
        {"<style>.a{display:none}</style>" + r + R"~(class="a" style="display:inline" stroke="red"/>)~", "#ff0000"},
        {"<style>.a{display:inline}</style>" + r + R"~(class="a" display="none" stroke="red"/>)~", "#ff0000"},
        {"<style>.a{display:none}</style>" + r + R"~(class="a" display="inline" stroke="red"/>)~", "-"},
        {r + R"~(style="display :NONE !important" stroke="red"/>)~", "-"},
        {r + R"~(style="display:inline;display:none" stroke="red"/>)~", "#ff0000"},
        {"<style>.a{display:none}</style>" + r + R"~(class="a" style="display:" stroke="red"/>)~", "-"},
        {r + R"~(style="displayed:none" stroke="red"/>)~", "#ff0000"},
        {"<style>.a{display:none}</style>" + r + R"~(class="b  a" stroke="red"/>)~", "-"},
        {"<style>.a{stroke:red}</style>" + r + R"~(class="b  a"/>)~", "#ff0000"},
        // visibility is inherited and a child may show itself again.
        {R"~(<g visibility="hidden">)~" + r + R"~(stroke="red"/>)~" + r + R"~(style="visibility:visible" stroke="blue"/></g>)~",
         "#0000ff"},
        {"<style>.h{visibility:hidden} .v{visibility:visible}</style><g class=\"h\">" + r
             + R"~(class="v" stroke="red"/>)~" + r + R"~(style="visibility: collapse" class="v" stroke="blue"/></g>)~",
         "#ff0000"},
        // A sheet read after an element rules only the elements after it.
        {r + R"~(class="a" stroke="red"/><style>.a{display:none}</style>)~" + r + R"~(class="a" stroke="blue"/>)~",
         "#ff0000"},
        {r + R"~(class="a"/><style>.a{stroke:#00f}</style>)~" + r + R"~(class="a"/>)~", "#000000 #0000ff"},
        {"<style>.a{stroke:red}</style>" + r + R"~(class="a"/><style>.a{stroke:lime}</style>)~" + r + R"~(class="a"/>)~",
         "#ff0000 #ff0000"},
        // Class attributes in turns, each found again whichever came between:
        // names beyond ASCII (written as they are and as references), blanks
        // around a name, and the same classes in the other order (the first
        // stroke joined wins).
        {"<style>.\u00e9t\u00e9{stroke:red} .b{stroke:blue}</style>" + r + "class=\"\u00e9t\u00e9\"/>" + r
             + R"~(class="b"/>)~" + r + R"~(class="&#233;t&#xE9;"/>)~" + r + "class=\"\u00e9t\u00e9\"/>",
         "#ff0000 #0000ff #ff0000 #ff0000"},
        {"<style>.a{stroke:red} .b{stroke:blue}</style>" + r + R"~(class="a "/>)~" + r + R"~(class="b"/>)~" + r
             + R"~(class=" a"/>)~" + r + R"~(class="b a"/>)~" + r + R"~(class="a b"/>)~" + r + R"~(class="b a"/>)~",
         "#ff0000 #0000ff #ff0000 #0000ff #ff0000 #0000ff"},
        // Colour: attributes, then the style attribute, then the class rules,
        // each element before its parent.
        {"<style>.a{stroke:red}</style>" + r + R"~(class="a" style="stroke:blue"/>)~", "#0000ff"},
        {"<style>.a{stroke:red}</style>" + r + R"~(class="a" style="fill:blue"/>)~", "#0000ff"},
        {"<style>.a{stroke:red}</style>" + r + R"~(class="a" stroke="lime"/>)~", "#00ff00"},
        {"<style>.a{stroke:red}</style><g class=\"a\">" + r + R"~(style="fill:none"/>)~" + r + "/></g>",
         "#ff0000 #ff0000"},
        {"<style>.a{fill:none}</style>" + r + R"~(class="a"/>)~", "-"},
        {r + R"~(style="stroke :red"/>)~", "#000000"},
        {r + R"~(style="fill:red;fill:blue"/>)~", "#0000ff"},
        {r + R"~(style="fill:red;stroke:none"/>)~", "#ff0000"},
        // currentColor: the nearest color, from any of the three sources.
        {"<style>.c{color:blue}</style><g class=\"c\">" + r + R"~(fill="currentColor"/></g>)~", "#0000ff"},
        {R"~(<g style="color:lime" color="red">)~" + r + R"~(style="stroke:currentColor"/></g>)~", "#ff0000"},
        {"<style>.c{color:blue}</style><g class=\"c\" style=\"color:inherit\">" + r
             + R"~(stroke="currentColor"/></g>)~",
         "#000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LeafColours(c.body), QString::fromLatin1(c.leaves)) << c.body.constData();
}

TEST(SvgReader, OutermostViewport)
{
    ImportState app;
    struct Case {
        const char* root;
        float ux, uy, x, y;
    } cases[] = {
        // 100 x 50 mm holding 200 x 100 units: 0.5 mm per unit, y flipped.
        {R"~(width="100mm" height="50mm" viewBox="0 0 200 100")~", 200, 100, 100, -50},
        // The viewBox origin lands on the viewport origin (its translation is scaled).
        {R"~(width="200mm" height="200mm" viewBox="10 20 100 100")~", 10, 20, 0, 0},
        {R"~(width="200mm" height="200mm" viewBox="10 20 100 100")~", 110, 120, 200, -200},
        // Only a viewBox: user units are 1/96 inch.
        {R"~(viewBox="0 0 300 150")~", 300, 0, 79.375f, 0},
        {R"~(width="0" height="auto" viewBox="0 0 300 150")~", 300, 0, 79.375f, 0},
        // No viewBox: one unit is one CSS pixel whatever the size says, as
        // every renderer draws it; the size only sets the page.
        {"", 30, 40, 7.9375f, -10.583333f},
        {R"~(width="210mm" height="297mm")~", 793.7008f, 1122.5197f, 210.0f, -297.0f},
        {R"~(width="4in" height="2in")~", 96, 0, 25.4f, 0},
        {R"~(width="300px" height="200px")~", 96, 96, 25.4f, -25.4f},
        {R"~(width="300" height="200")~", 96, 96, 25.4f, -25.4f},
        // preserveAspectRatio: xMidYMid meet by default, none and slice honoured.
        {R"~(width="100mm" height="50mm" viewBox="0 0 100 100")~", 100, 100, 75, -50},
        {R"~(width="100mm" height="50mm" viewBox="0 0 100 100" preserveAspectRatio="none")~", 100, 100, 100, -50},
        {R"~(width="100mm" height="50mm" viewBox="0 0 100 100" preserveAspectRatio="xMinYMin meet")~", 100, 100, 50, -50},
        {R"~(width="100mm" height="50mm" viewBox="0 0 100 100" preserveAspectRatio="xMidYMid slice")~", 100, 100, 100, -75},
        // A viewBox of no size is ignored: the size alone scales.
        {R"~(width="10mm" height="10mm" viewBox="0 0 0 100")~", 96, 192, 25.4f, -50.8f},
        {R"~(width="100%" height="100%")~", 96, 0, 25.4f, 0},
        {R"~(width="2in" height="1in" viewBox="0 0 2 1")~", 1, 1, 25.4f, -25.4f},
        {R"~(width="72pt" height="72pt" viewBox="0 0 72 72")~", 72, 0, 25.4f, 0},
        // Only a width: the height follows the viewBox's shape.
        {R"~(width="50mm" viewBox="0 0 100 200")~", 100, 200, 50, -100},
    };
    for (const Case& c : cases) {
        const Point2 p = Place(c.root, c.ux, c.uy);
        EXPECT_POINT(p, c.x, c.y, c.root);
    }
    app.prefs().Svg96dpi = false;
    EXPECT_POINT(Place(R"~(viewBox="0 0 300 150")~", 300, 0), 105.83333f, 0, "72 units per inch");
    EXPECT_POINT(Place(R"~(width="4in" height="2in")~", 72, 0), 25.4f, 0, "72 units per inch, no viewBox");
    app.prefs().Svg96dpi = true;
    app.prefs().MirrorX = true;
    EXPECT_POINT(Place("", 96, 192), -25.4f, -50.8f, "mirrored device");
}

TEST(SvgReader, NestedViewportsAndTransforms)
{
    ImportState app;
    const QByteArray root = R"~(width="100mm" height="100mm" viewBox="0 0 100 100")~";
    // A nested svg keeps what its ancestors hand down and flips only once.
    EXPECT_POINT(Place(root, 5, 5, R"~(<g transform="translate(10,0)"><svg x="20" y="30" width="40" height="40" viewBox="0 0 4 4">)~",
                       "</svg></g>"),
                 10 + 20 + 50, -(30 + 50), "nested svg under a translated group");
    EXPECT_POINT(Place(root, 1, 0, R"~(<svg width="50" height="50">)~", "</svg>"), 1, 0, "no viewBox: same units");
    EXPECT_POINT(Place(root, 0, 10, R"~(<g transform="skewX(45)">)~", "</g>"), 10, -10, "skew");
    EXPECT_POINT(Place(root, 20, 10, R"~(<g transform="rotate(90 10 10)">)~", "</g>"), 10, -20, "rotate about a point");
    EXPECT_POINT(Place(root, 1, 1, R"~(<svg:g xmlns:svg="http://www.w3.org/2000/svg" transform="translate(10,20) scale(2)">)~",
                       "</svg:g>"),
                 12, -22, "prefixed names");
}

TEST(SvgReader, PathData)
{
    ImportState app;
    struct Case {
        const char* d;
        int paths;     // PathShapes made
        int vertices;  // of the first
        int prims;     // of the first
        bool closed;   // first's last prim ends at its first vertex
    } cases[] = {
        {"M0 0 L10 0 L10 10 Z", 1, 3, 3, true},
        {"M0 0 L10 0 L10 10 L0 0 Z", 1, 3, 3, true},
        {"M0 0 10 0 10 10", 1, 3, 2, false},
        {"m10 10 20 0 0 20", 1, 3, 2, false},
        {"M0 0 L10 0 M20 0 L30 0", 2, 2, 1, false},
        {"M0 0 L10 0 L10 10 L0 0.0005 M50 50 L60 60", 2, 4, 3, true},
        {"M0 0 C0 0 0 0 0 0 L5 0", 1, 2, 1, false},
        {"M0 0 H10 V10 h-10 z", 1, 4, 4, true},
        {"M0 0 Q5 10 10 0 T20 0", 1, 3, 2, false},
        {"M0 0 L10 10 S20 20 20 0 30 -10 30 0", 1, 4, 3, false},
        {"L10 10", 0, 0, 0, false},
        {"M0 0 A0 5 0 0 1 10 0", 1, 2, 1, false},
        {"M0 0 A10 10 0 0 1 0 0", 0, 0, 0, false},
        {"M0 0 A10 10 0 0 1 20 0", 1, 3, 2, false},
        {"M0 0 L10 0 L10 10 Z L20 20", 2, 3, 3, true},
        {"M0 0 L10 x 5 L3 3", 1, 2, 1, false},
    };
    for (const Case& c : cases) {
        auto result = ImportSvgText(Svg(QByteArray("<path stroke=\"red\" d=\"") + c.d + "\"/>"));
        const QVector<Shape*> leaves = Leaves(result.get());
        EXPECT_EQ(leaves.size(), c.paths) << c.d;
        if (leaves.isEmpty() || c.paths == 0)
            continue;
        auto* p = static_cast<PathShape*>(leaves[0]);
        EXPECT_EQ(p->verts.Size(), c.vertices) << c.d;
        EXPECT_EQ(p->prims.Size(), c.prims) << c.d;
        EXPECT_EQ(p->prims.Last().p1 == p->prims[0].p0, c.closed) << c.d;
        EXPECT_TRUE(p->HasValidIndices()) << c.d;
        EXPECT_TRUE(p->transform.IsIdentity()) << c.d;
    }

    // Control points: S reflects only after C or S; T only after Q or T.
    auto s = ImportSvgText(Svg(R"~(<path stroke="red" d="M0 0 L10 10 S20 20 20 0 30 -10 30 0"/>)~"));
    PathShape* sp = OnlyPath(s.get());
    ASSERT_NE(sp, nullptr);
    EXPECT_POINT(sp->verts[1].C0(), 10, -10, "first S uses the current point");
    EXPECT_POINT(sp->verts[2].C0(), 20, 20, "second S reflects (20, 20) about (20, 0)");
}

TEST(SvgReader, ArcsFollowTheEndpointConversion)
{
    ImportState app;
    // A half circle of radius 10 from (0,0) to (20,0), y flipped: two quarter Beziers through (10, ±10).
    auto half = ImportSvgText(Svg(R"~(<path stroke="red" d="M0 0 A10 10 0 0 1 20 0"/>)~"));
    PathShape* p = OnlyPath(half.get());
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->prims.Size(), 2);
    EXPECT_TRUE(p->prims[0].IsBezier());
    EXPECT_POINT(p->verts[1].Pos(), 10, 10, "sweep 1 goes through y = -10 in SVG");
    EXPECT_POINT(p->verts[2].Pos(), 20, 0, "ends exactly at the end point");
    // Flags written without separators, as minifiers write them, are two
    // one-character flags: the same arcs as with blanks.
    const char* pairs[][2] = {
        {"M0 0a10 10 0 0120 0", "M0 0a10 10 0 0 1 20 0"},
        {"M0 0A10,10,0,01,20,0", "M0 0A10,10,0,0,1,20,0"},
        {"M0 0a5 5 0 1010 0 5 5 0 0010 0", "M0 0a5 5 0 1 0 10 0 5 5 0 0 0 10 0"},
    };
    for (const auto& pair : pairs) {
        auto compact = ImportSvgText(Svg(QStringLiteral(R"~(<path stroke="red" d="%1"/>)~").arg(pair[0]).toUtf8()));
        auto spaced = ImportSvgText(Svg(QStringLiteral(R"~(<path stroke="red" d="%1"/>)~").arg(pair[1]).toUtf8()));
        PathShape* a = OnlyPath(compact.get());
        PathShape* b = OnlyPath(spaced.get());
        ASSERT_NE(a, nullptr) << pair[0];
        ASSERT_NE(b, nullptr) << pair[1];
        ASSERT_EQ(a->verts.Size(), b->verts.Size()) << pair[0];
        for (int i = 0; i < a->verts.Size(); ++i)
            EXPECT_POINT(a->verts[i].Pos(), b->verts[i].Pos().x, b->verts[i].Pos().y, pair[0]);
    }
    // Radii too small for the chord are enlarged to reach both ends.
    Point2 radii(1, 1);
    PathShape grown;
    grown.AddVertex(PathVertex::Line(0, 0));
    AppendSvgArc(Point2(0, 0), Point2(20, 0), radii, 0, 0, 1, Matrix2x3(), grown);
    EXPECT_NEAR(radii.x, 10.0f, 1e-3);
    EXPECT_NEAR(radii.y, 10.0f, 1e-3);
    // A rotated ellipse: quarter arc of rx 20, ry 10 turned by 90 degrees.
    Point2 r2(20, 10);
    PathShape turned;
    turned.AddVertex(PathVertex::Line(0, 0));
    AppendSvgArc(Point2(0, 0), Point2(10, 20), r2, 90, 0, 1, Matrix2x3(), turned);
    ASSERT_GE(turned.prims.Size(), 1);
    EXPECT_POINT(turned.verts.Last().Pos(), 10, 20, "end");
    EXPECT_NEAR(SvgVectorAngle(Vec2d(1, 0), Vec2d(0, 1)), M_PI / 2, 1e-9);
    EXPECT_NEAR(SvgVectorAngle(Vec2d(1, 0), Vec2d(-1, 0)), M_PI, 1e-9);
    EXPECT_NEAR(SvgVectorAngle(Vec2d(0, 1), Vec2d(1, 0)), -M_PI / 2, 1e-9);
}

// Every flag combination of an arc, with radii that are enlarged to reach
// the end, that just reach it and that leave room, unturned and turned,
// gives the same floats whichever way its flags are written (apart, packed
// together and with the end's x, before a comma or a sign) as with blanks
// between every number; and a run of such arcs in one path, each taken
// through the room kept from the arc before, gives the floats each arc
// gives through a room of its own.
TEST(SvgReader, ArcsOfEveryFlagAndFormToTheBit)
{
    ImportState app;
    const char* const radii[] = {"5 4", "10 10", "30 15"};
    const char* const turns[] = {"0", "30"};
    PathShape chained;
    PathShape alone;
    chained.AddVertex(PathVertex::Line(0, 0));
    alone.AddVertex(PathVertex::Line(0, 0));
    SvgPathLists lists(chained);
    Point2 from(0.0f, 0.0f);
    for (const char* r : radii) {
        for (const char* turn : turns) {
            for (int large = 0; large < 2; ++large) {
                for (int sweep = 0; sweep < 2; ++sweep) {
                    // The flags, then what stands between them, after the
                    // sweep flag and between the end's coordinates.
                    const QString head = QStringLiteral("M0 0A") + QLatin1String(r) + QLatin1Char(' ')
                        + QLatin1String(turn) + QLatin1Char(' ');
                    auto written = [&](const char* between, const char* after, const char* apart) {
                        return head + QString::number(large) + QLatin1String(between) + QString::number(sweep)
                            + QLatin1String(after) + QStringLiteral("20") + QLatin1String(apart) + QStringLiteral("0");
                    };
                    const QString reference = written(" ", " ", " ");
                    const QString forms[] = {
                        written("", " ", " "), written("", "", " "), written(" ", "", " "),
                        written(",", ",", ","), written(" ", "+", "+"), written("", "+", " "),
                    };
                    auto want = ImportSvgText(Svg(QStringLiteral(R"~(<path stroke="red" d="%1"/>)~")
                                                      .arg(reference).toUtf8()));
                    PathShape* b = OnlyPath(want.get());
                    ASSERT_NE(b, nullptr) << reference.toStdString();
                    EXPECT_GE(b->prims.Size(), 1) << reference.toStdString();
                    for (const QString& form : forms) {
                        auto got = ImportSvgText(Svg(QStringLiteral(R"~(<path stroke="red" d="%1"/>)~")
                                                         .arg(form).toUtf8()));
                        PathShape* a = OnlyPath(got.get());
                        ASSERT_NE(a, nullptr) << form.toStdString();
                        EXPECT_TRUE(SamePathBits(*a, *b)) << form.toStdString() << " against " << reference.toStdString();
                    }

                    const QStringList numbers = QString::fromLatin1(r).split(QLatin1Char(' '));
                    const Point2 to = from + Point2(20.0f, float(large - sweep) * 7.0f);
                    Point2 rc(numbers[0].toFloat(), numbers[1].toFloat());
                    Point2 ra = rc;
                    AppendSvgArc(from, to, rc, QString::fromLatin1(turn).toFloat(), float(large), float(sweep),
                                 Matrix2x3(), lists);
                    AppendSvgArc(from, to, ra, QString::fromLatin1(turn).toFloat(), float(large), float(sweep),
                                 Matrix2x3(), alone);
                    from = to;
                }
            }
        }
    }
    EXPECT_GT(chained.prims.Size(), 24);
    EXPECT_TRUE(SamePathBits(chained, alone));
}

// An arc as it was cut before each piece's unused points and their sines
// and cosines were left out: the general pieces of the unit circle, every
// point of them mapped, the ends put back, the rotation's sine and cosine
// taken for every angle.
void ArcThroughTheGeneralPieces(const Point2& p0, const Point2& p1, Point2& radii, float rotationDegrees,
                                float largeArc, float sweep, const Matrix2x3& matrix, SvgPathLists& path)
{
    if (p0.x == p1.x && p0.y == p1.y && largeArc != 1.0f)
        return;
    const float chord = (matrix.Map(p0) - matrix.Map(p1)).Length();
    if (radii.x == 0.0f || radii.y == 0.0f || chord < 0.01f
        || (largeArc == 0.0f && radii.x > 10000.0f * chord && radii.y > 10000.0f * chord)) {
        AppendSvgLine(p1, matrix, path);
        return;
    }
    radii.x = std::fabs(radii.x);
    radii.y = std::fabs(radii.y);
    const double pi = 2.0 * std::acos(0.0);
    double rx = radii.x;
    double ry = radii.y;
    const double mx = (double(p0.x) + p1.x) / 2.0;
    const double my = (double(p0.y) + p1.y) / 2.0;
    const double dx = (double(p0.x) - p1.x) / 2.0;
    const double dy = (double(p0.y) - p1.y) / 2.0;
    const double phi = double(rotationDegrees) * pi / 180.0;
    volatile double angle = phi;  // no shortcut of the compiler's for a known angle
    const double cp = std::cos(angle);
    const double sp = std::sin(angle);
    const double x1 = cp * dx + sp * dy;
    const double y1 = cp * dy - sp * dx;
    double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    for (int i = 0; i < 4 && lambda > 1.0; ++i) {
        const double s = std::sqrt(lambda);
        rx *= s;
        ry *= s;
        lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    }
    radii.x = float(rx);
    radii.y = float(ry);
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double k = den > 0.0 ? std::sqrt(std::max(0.0, (rx * rx * ry * ry - den) / den)) : 0.0;
    if ((largeArc != 0.0f) == (sweep != 0.0f))
        k = -k;
    const double cxp = k * rx * y1 / ry;
    const double cyp = -k * ry * x1 / rx;
    const double cx = cp * cxp - sp * cyp + mx;
    const double cy = sp * cxp + cp * cyp + my;
    const Vec2d u((x1 - cxp) / rx, (y1 - cyp) / ry);
    const Vec2d v((-x1 - cxp) / rx, (-y1 - cyp) / ry);
    const double theta = SvgVectorAngle(Vec2d(1.0, 0.0), u);
    double delta = SvgVectorAngle(u, v);
    if (sweep == 0.0f && delta >= 0.0)
        delta -= 2.0 * pi;
    else if (sweep != 0.0f && delta <= 0.0)
        delta += 2.0 * pi;
    QVector<Point2> points;
    const int n = ArcToBeziers(Point2(0.0f, 0.0f), 1.0f, float(theta), float(theta + delta), points);
    if (n < 1)
        return;
    const Matrix2x3 a(float(rx * cp), float(rx * sp), float(-ry * sp), float(ry * cp), float(cx), float(cy));
    for (Point2& p : points)
        p = a.Map(p);
    points.first() = p0;
    points.last() = p1;
    for (int s = 0; s < n; ++s)
        AppendSvgCubic(points[4 * s + 1], points[4 * s + 2], points[4 * s + 3], matrix, path);
}

// Arcs of every flag, turned by no angle (either zero), by small, right
// and odd angles and by whole turns, with radii enlarged, just reaching,
// leaving room and nearly too large to bend, through one to four pieces
// (sweeps on and beside the quarter turns), mapped plainly and through a
// turned and scaled matrix, and thousands of random ones: each gives the
// vertices, radii and prims the general pieces give, bit for bit.
TEST(SvgReader, ArcsAreTheGeneralPiecesToTheBit)
{
    ImportState app;
    auto sameFloat = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    struct Arc {
        Point2 from, to, radii;
        float turn, large, sweep;
    };
    std::vector<Arc> arcs;
    const float turns[] = {0.0f, -0.0f, 1e-30f, 30.0f, -45.0f, 90.0f, 180.0f, 270.0f, 359.5f, 720.0f};
    const Point2 radii[] = {Point2(1, 1), Point2(10, 10), Point2(10.0001f, 9.9999f), Point2(30, 15),
                            Point2(-12, 7), Point2(5000, 3000)};
    // Ends on the circle of radius 10 about (10, 0) at angles that make
    // the sweep one to four pieces, on and beside the quarter turns.
    const double ends[] = {0.3, 1.5707963, 1.5707964, 1.5708, 2.0, 3.1415926, 3.14159274, 4.712389, 5.0, 6.2831};
    for (const float turn : turns)
        for (const Point2& r : radii)
            for (const double e : ends)
                for (int large = 0; large < 2; ++large)
                    for (int sweep = 0; sweep < 2; ++sweep)
                        arcs.push_back({Point2(0, 0),
                                        Point2(float(10.0 - 10.0 * std::cos(e)), float(10.0 * std::sin(e))), r, turn,
                                        float(large), float(sweep)});
    std::mt19937 random(20261218);
    std::uniform_real_distribution<float> place(-500.0f, 500.0f);
    std::uniform_real_distribution<float> size(0.001f, 400.0f);
    std::uniform_real_distribution<float> angle(-720.0f, 720.0f);
    for (int i = 0; i < 20000; ++i) {
        const bool plain = i % 3 == 0;
        arcs.push_back({Point2(place(random), place(random)), Point2(place(random), place(random)),
                        Point2(size(random), size(random)), plain ? 0.0f : angle(random), float(i % 2),
                        float((i / 2) % 2)});
    }
    Matrix2x3 turned;
    turned.Rotate(0.7f);
    turned.ScaleXY(3.5f, -0.25f);
    turned.Translate(Point2(12.5f, -40.0f));
    int counts[6] = {};
    for (const Matrix2x3& matrix : {Matrix2x3(), turned}) {
        for (const Arc& arc : arcs) {
            PathShape got;
            PathShape want;
            got.AddVertex(PathVertex::Line(matrix.Map(arc.from)));
            want.AddVertex(PathVertex::Line(matrix.Map(arc.from)));
            Point2 gotRadii = arc.radii;
            Point2 wantRadii = arc.radii;
            {
                SvgPathLists lists(got);
                AppendSvgArc(arc.from, arc.to, gotRadii, arc.turn, arc.large, arc.sweep, matrix, lists);
            }
            {
                SvgPathLists lists(want);
                ArcThroughTheGeneralPieces(arc.from, arc.to, wantRadii, arc.turn, arc.large, arc.sweep, matrix,
                                           lists);
            }
            ASSERT_TRUE(SamePathBits(got, want) && sameFloat(gotRadii.x, wantRadii.x) && sameFloat(gotRadii.y, wantRadii.y))
                << "from " << arc.from.x << "," << arc.from.y << " to " << arc.to.x << "," << arc.to.y << " radii "
                << arc.radii.x << "," << arc.radii.y << " turn " << arc.turn << " flags " << arc.large << arc.sweep;
            ++counts[std::min(got.prims.Size(), 5)];
        }
    }
    // The arcs reach every count of pieces (a line is one prim).
    for (int n = 1; n <= 4; ++n)
        EXPECT_GT(counts[n], 0) << n;
}

// One store of style texts answers every question as a store made afresh
// for it would: the same string asked for one property after another,
// equal texts in strings of their own, a text over characters it does not
// own whose characters then change, and texts past the store's cap (split
// on each call) taken in turn.
TEST(SvgReader, StyleDeclarationsAnswerAsAFreshStore)
{
    auto fresh = [](const QString& text, const char* name) {
        SvgStyleDeclarations alone;
        return alone.Value(text, QLatin1String(name));
    };
    auto freshPaints = [](const QString& text) {
        SvgStyleDeclarations alone;
        QStringList out;
        for (const SvgStyleDeclarations::Paint& p : alone.Paints(text))
            out << (p.stroke ? QStringLiteral("stroke=") : QStringLiteral("fill=")) + p.value;
        return out;
    };
    SvgStyleDeclarations store;
    auto paints = [&store](const QString& text) {
        QStringList out;
        for (const SvgStyleDeclarations::Paint& p : store.Paints(text))
            out << (p.stroke ? QStringLiteral("stroke=") : QStringLiteral("fill=")) + p.value;
        return out;
    };
    const char* const names[] = {"display", "visibility", "stroke", "fill", "color"};
    const QString a = QStringLiteral("stroke:#ff0000; display : none;fill:none");
    const QString b = QStringLiteral("fill:blue;visibility:hidden;color:green");
    const QString aAgain = QString(a.constData(), a.size());
    for (int round = 0; round < 3; ++round) {
        for (const QString& text : {a, a, b, aAgain, a, b, b}) {
            for (const char* name : names)
                ASSERT_EQ(store.Value(text, QLatin1String(name)), fresh(text, name)) << name;
            ASSERT_EQ(paints(text), freshPaints(text));
        }
    }
    // Characters held elsewhere, changed between two questions.
    QChar held[] = {u's', u't', u'r', u'o', u'k', u'e', u':', u'r', u'e', u'd'};
    const QString view = QString::fromRawData(held, 10);
    ASSERT_EQ(store.Value(view, QLatin1String("stroke")), QStringLiteral("red"));
    held[7] = u'b';
    held[8] = u'i';
    held[9] = u'g';
    EXPECT_EQ(store.Value(view, QLatin1String("stroke")), QStringLiteral("big"));
    // Past the cap: thousands of texts, then two uncached ones in turn.
    for (int i = 0; i < 4200; ++i)
        store.Value(QStringLiteral("color:c%1").arg(i), QLatin1String("color"));
    const QString p = QStringLiteral("display:inline;stroke:#010203");
    const QString q = QStringLiteral("display:block;fill:#040506");
    for (const QString& text : {p, q, p, p, q}) {
        for (const char* name : names)
            ASSERT_EQ(store.Value(text, QLatin1String(name)), fresh(text, name)) << name;
        ASSERT_EQ(paints(text), freshPaints(text));
    }
}

TEST(SvgReader, BasicShapes)
{
    ImportState app;
    struct Case {
        const char* body;
        int type;    // -1: nothing
        float w, h;  // document bounds
    } cases[] = {
        {R"~(<circle r="5" cx="10" cy="10" stroke="red"/>)~", ShapeType::Ellipse, 10, 10},
        {R"~(<circle r="0" stroke="red"/>)~", -1, 0, 0},
        {R"~(<circle r="x" stroke="red"/>)~", -1, 0, 0},
        {R"~(<circle r="5" cx="NaN" stroke="red"/>)~", -1, 0, 0},
        {R"~(<circle r="5mm" stroke="red"/>)~", ShapeType::Ellipse, 10 / 0.26458333f, 10 / 0.26458333f},
        {R"~(<ellipse rx="10px" ry="5" stroke="red"/>)~", ShapeType::Ellipse, 20, 10},
        {R"~(<ellipse rx="0" ry="5" stroke="red"/>)~", -1, 0, 0},
        {R"~(<rect width="10" height="0" stroke="red"/>)~", ShapeType::Rect, 10, 0},
        {R"~(<rect width="0" height="0" stroke="red"/>)~", -1, 0, 0},
        {R"~(<rect width="10" height="20" transform="scale(2 1)" stroke="red"/>)~", ShapeType::Rect, 20, 20},
        {R"~(<line x1="0" y1="0" x2="10" y2="0" stroke="red"/>)~", ShapeType::Path, 10, 0},
        {R"~(<line x1="0" y1="0" x2="10" stroke="red"/>)~", -1, 0, 0},
        {R"~(<polygon points="0,0 10,0 10,10" stroke="red"/>)~", ShapeType::Path, 10, 10},
        {R"~(<polyline points="0" stroke="red"/>)~", -1, 0, 0},
    };
    for (const Case& c : cases) {
        auto result = ImportSvgText(Svg(c.body));
        const QVector<Shape*> leaves = Leaves(result.get());
        if (c.type < 0) {
            EXPECT_TRUE(leaves.isEmpty()) << c.body;
            continue;
        }
        ASSERT_EQ(leaves.size(), 1) << c.body;
        EXPECT_EQ(leaves[0]->GetType(), c.type) << c.body;
        const Rect2 b = leaves[0]->GetBounds();
        EXPECT_NEAR(b.w, c.w, 1e-2) << c.body;
        EXPECT_NEAR(b.h, c.h, 1e-2) << c.body;
    }

    auto rects = ImportSvgText(Svg(R"~(<rect width="10" height="10" rx="3" stroke="red"/>)~"
                                   R"~(<rect x="20" width="10" height="10" rx="4" ry="2" stroke="red"/>)~"
                                   R"~(<rect x="40" width="4" height="10" rx="9" stroke="red"/>)~"));
    const QVector<Shape*> r = Leaves(rects.get());
    ASSERT_EQ(r.size(), 3);
    EXPECT_FLOAT_EQ(static_cast<RectShape*>(r[0])->cornerRadius, 3);
    EXPECT_FLOAT_EQ(static_cast<RectShape*>(r[1])->cornerRadius, 3);
    EXPECT_FLOAT_EQ(static_cast<RectShape*>(r[2])->cornerRadius, 2) << "clamped to half the shorter side";

    auto polys = ImportSvgText(Svg(R"~(<polygon points="0,0 10,0 10,10" stroke="red"/>)~"
                                   R"~(<polyline points="0,0 10,0 10,10" stroke="red"/>)~"
                                   R"~(<polyline points="0,0 10,0 10,10 0,0" stroke="red"/>)~"));
    const QVector<Shape*> p = Leaves(polys.get());
    ASSERT_EQ(p.size(), 3);
    EXPECT_EQ(static_cast<PathShape*>(p[0])->prims.Size(), 3);
    EXPECT_EQ(static_cast<PathShape*>(p[1])->prims.Size(), 2);
    EXPECT_EQ(static_cast<PathShape*>(p[2])->prims.Last().p1, 0) << "a repeated first point closes";
}

TEST(SvgReader, GroupsDefinitionsAndText)
{
    ImportState app;
    SVGTranslator t;
    auto result = ImportSvgText(Svg(R"~(<defs><rect id="first" width="1" height="1"/></defs>)~"
                                    R"~(<g stroke="red"><rect width="5" height="5"/></g>)~"
                                    R"~(<g/>)~"
                                    R"~(<symbol id="s"><circle r="3" stroke="red"/></symbol>)~"
                                    R"~(<text x="1" y="1" font-size="0">hello</text><text style="font-size:1e30">again</text>)~"
                                    R"~(<defs><rect id="second" width="1" height="1"/></defs>)~"),
                                &t);
    ASSERT_NE(result, nullptr);
    const QVector<Shape*> leaves = Leaves(result.get());
    ASSERT_EQ(leaves.size(), 1) << "a one-child group is its child; symbols and defs are not drawn";
    EXPECT_EQ(leaves[0]->GetType(), ShapeType::Rect);
    EXPECT_EQ(leaves[0]->parent, result.get());
    EXPECT_TRUE(t.definitions.contains("first"));
    EXPECT_FALSE(t.definitions.contains("second")) << "only the first defs is read";
    EXPECT_TRUE(t.definitions.contains("s"));
    EXPECT_EQ(t.skippedTextElements, 2);
    EXPECT_EQ(LayerIndexOf(leaves[0]), 2) << "red is layer 2";

    // A colour met only in definitions claims no layer.
    const QByteArray sheet = R"~(<style>.k{stroke:#0000ff}</style>)~"
                             R"~(<defs><rect id="d" class="k" width="1" height="1"/></defs>)~";
    auto unused = ImportSvgText(Svg(sheet + R"~(<rect width="5" height="5" stroke="#0000f0"/>)~"));
    ASSERT_EQ(Leaves(unused.get()).size(), 1);
    EXPECT_EQ(LayerIndexOf(Leaves(unused.get())[0]), 1) << "the nearest layer to the drawn blue stays free";
    // A style sheet before the definitions colours them.
    auto used = ImportSvgText(Svg(sheet + R"~(<use href="#d" x="9"/>)~"));
    ASSERT_EQ(Leaves(used.get()).size(), 1);
    EXPECT_EQ(LayerIndexOf(Leaves(used.get())[0]), 1);
}

TEST(SvgReader, WhatIsLeftOutIsReportedOnce)
{
    ImportState app;
    const QByteArray body =
        R"~(<style>.off{display:none}</style>)~"
        R"~(<text x="1" y="1" font-size="0">one</text><g><text font-size="-2">two</text></g>)~"
        R"~(<g id="layer" style="display:none"><rect width="5" height="5" stroke="red"/><text>three</text></g>)~"
        R"~(<circle class="off" r="3" stroke="red"/><line x2="9" stroke="red" visibility="hidden"/>)~"
        R"~(<g id="self"><circle cx="5" cy="5" r="2" stroke="blue"/><use xlink:href="#self" x="10"/></g>)~";
    SVGTranslator t;
    t.SetSourcePath("/tmp/drawing.svg");
    auto result = ImportSvgText(Svg(body), &t);
    ASSERT_NE(result, nullptr) << "the rest of the file imports";
    const QVector<Shape*> leaves = Leaves(result.get());
    ASSERT_EQ(leaves.size(), 1) << "only the circle of the group that uses itself";
    EXPECT_EQ(LayerIndexOf(leaves[0]), 1);
    ASSERT_EQ(app.boxes.size(), 1) << "told once per import";
    EXPECT_EQ(app.boxes[0].title, "SVG import");
    EXPECT_EQ(app.boxes[0].text, "/tmp/drawing.svg\n"
                                 "2 texts were not imported: their size, spacing or position is out of range\n"
                                 "3 hidden elements were not imported\n"
                                 "1 use element that refers to itself or to an element holding it was left out");

    // A quiet reader (a barcode's own SVG) logs it instead.
    app.boxes.clear();
    SVGTranslator quiet;
    quiet.quiet = true;
    EXPECT_NE(ImportSvgText(Svg(body), &quiet), nullptr);
    EXPECT_TRUE(app.boxes.isEmpty());
    EXPECT_EQ(quiet.ImportReport().size(), 3);

    // Nothing left out, nothing told.
    EXPECT_NE(ImportSvgText(Svg(R"~(<rect width="5" height="5" stroke="red"/>)~")), nullptr);
    EXPECT_TRUE(app.boxes.isEmpty());
}
