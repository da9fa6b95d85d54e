// Path data is split into tokens on a second thread while the rest of the
// file is still being read. These tests hold the shapes of small files to
// what the import gave before it did so (digests of every leaf, gathered
// with the tokens made in the walk), and to the import with nothing split
// ahead; files refused after many paths keep their messages.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <cstdio>
#include <cstring>
#include <functional>

#include "document/groupshape.h"
#include "document/pathshape.h"
#include "translators/svg/svgelementtree.h"
#include "translators/svg/svgpathdata.h"
#include "support/svgimportroad.h"
#include "translatortestsupport.h"

namespace {

QByteArray Num(float v)
{
    return QByteArray::number(double(v), 'g', 9);
}

// Every leaf in drawing order: its type, layer, world matrix, and for a
// path every vertex and prim; for other shapes their bounds.
QByteArray Dump(Shape* result)
{
    if (!result)
        return "null";
    QByteArray out;
    std::function<void(Shape*)> walk = [&](Shape* s) {
        if (s->GetType() == ShapeType::Group) {
            out += "g(";
            for (Shape* c = static_cast<GroupShape*>(s)->FirstChild(); c; c = c->Next())
                walk(c);
            out += ")";
            return;
        }
        out += QByteArray::number(int(s->GetType())) + " L" + QByteArray::number(LayerIndexOf(s));
        const Matrix2x3 w = s->GetWorldMatrix();
        out += " m" + Num(w.m11) + "," + Num(w.m12) + "," + Num(w.m21) + "," + Num(w.m22) + "," + Num(w.dx) + ","
            + Num(w.dy);
        if (PathShape* path = s->GetPath()) {
            for (int i = 0; i < path->verts.Size(); ++i) {
                const PathVertex& v = path->verts[i];
                out += " v" + Num(v.x) + "," + Num(v.y) + "," + Num(v.c0x) + "," + Num(v.c0y) + "," + Num(v.c1x) + ","
                    + Num(v.c1y) + "," + QByteArray::number(v.sm);
            }
            for (int i = 0; i < path->prims.Size(); ++i) {
                const PathPrim& p = path->prims[i];
                out += " p" + QByteArray::number(p.type) + "," + QByteArray::number(p.p0) + ","
                    + QByteArray::number(p.p1);
            }
        } else {
            const Rect2 b = s->GetBounds();
            out += " b" + Num(b.x) + "," + Num(b.y) + "," + Num(b.w) + "," + Num(b.h);
        }
        out += ";";
    };
    walk(result);
    return out;
}

QByteArray Digest(Shape* result)
{
    return QCryptographicHash::hash(Dump(result), QCryptographicHash::Md5).toHex().left(16);
}

const QByteArray kHead = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                         "width=\"100mm\" height=\"100mm\" viewBox=\"0 0 100 100\">";

QByteArray ManyPaths(int count)
{
    QByteArray body;
    for (int i = 0; i < count; ++i) {
        body += "<path stroke=\"" + QByteArray(i % 3 ? "red" : "blue") + "\" d=\"M" + QByteArray::number(i % 50) + " "
            + QByteArray::number(i % 7) + "c1.5 2 3-1 4.25.5a3 2 30 1010 5s2 2 4 0q1 1 2 0t3 0h5v-5z\"/>";
    }
    return body;
}

// The first 300 kB of the benchmark's 10 MB drawing.
QByteArray MixedSlice()
{
    int paths = 0;
    return svgroad::MixedDrawing(300 * 1000, paths);
}

struct Case {
    const char* name;
    QByteArray svg;
    const char* digest;  // of the result as the import gave it before path data was split ahead
};

std::vector<Case> Cases()
{
    return {
        {"lines", kHead + "<path stroke=\"black\" d=\"M10 10 L20 20 30 10 Z\"/></svg>", "6dbe8c86165f12c2"},
        {"curves and arcs", kHead
             + "<path stroke=\"red\" d=\"m5 5c1 2 3 4 5 6s1 1 2 2q3 3 4 0t2 0a10 5 45 1 0 20 0a5 5 0 0110 0z"
               "M50 50h10v10H50z\"/></svg>",
         "1f06c6c405ce9df4"},
        {"prefixed element", "<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\" width=\"100mm\" height=\"100mm\" "
                             "viewBox=\"0 0 100 100\"><svg:path stroke=\"black\" d=\"M1 2 L3 4\"/></svg:svg>",
         "29ea230f22342570"},
        {"no path data", kHead + "<path stroke=\"black\"/><path stroke=\"black\" d=\"\"/><path d=\"L5 5\"/></svg>",
         "null"},
        {"data beyond ASCII", kHead + "<path stroke=\"black\" d=\"M1 1 L5 5 \xc3\xa9 7 7 L\xd9\xa3 2 9 9\"/></svg>",
         "161fc14f7522bf46"},
        {"character references", kHead + "<path stroke=\"black\" d=\"M1 1&#x20;&#x4C;5&#10;5 &#108; 2 2\"/></svg>",
         "d6c32fb9899bfaa3"},
        {"internal entity",
         "<!DOCTYPE svg [<!ENTITY tri \"M0 0 L10 0 L5 8 Z\">]>" + kHead
             + "<path stroke=\"black\" d=\"&tri;\"/><path stroke=\"red\" d=\"M1 1 &tri;\"/></svg>",
         "b13177229420ec31"},
        {"d on other elements", kHead
             + "<rect x=\"1\" y=\"1\" width=\"5\" height=\"5\" stroke=\"black\" d=\"M0 0 L9 9\"/>"
               "<g d=\"M0 0 L9 9\"><line x1=\"0\" y1=\"0\" x2=\"3\" y2=\"3\" stroke=\"black\"/></g></svg>",
         "2e3665727d431d2d"},
        {"definitions used twice", kHead
             + "<defs><path id=\"p\" stroke=\"blue\" d=\"M0 0 C1 1 2 1 3 0\"/></defs>"
               "<use xlink:href=\"#p\" x=\"10\"/><use href=\"#p\" x=\"20\" transform=\"rotate(30)\"/></svg>",
         "785f420cda5b3267"},
        {"drawn path used again", kHead
             + "<path id=\"q\" stroke=\"green\" d=\"M0 0 L4 4 L8 0\"/><use href=\"#q\" y=\"10\"/>"
               "<g id=\"h\"><path stroke=\"black\" d=\"M1 1 L2 9\"/></g><use href=\"#h\" x=\"30\"/></svg>",
         "09313aea7aab28fb"},
        {"hidden and in symbols", kHead
             + "<g style=\"display:none\"><path stroke=\"black\" d=\"M0 0 L9 9\"/></g>"
               "<symbol id=\"s\"><path stroke=\"red\" d=\"M0 0 L1 5\"/></symbol><use href=\"#s\" x=\"5\"/>"
               "<path stroke=\"black\" visibility=\"hidden\" d=\"M0 0 L3 3\"/></svg>",
         "b110c1b0abebfc67"},
        {"text beside paths", kHead
             + "<g style=\"display:none\"><text x=\"5\" y=\"20\" font-size=\"5\">Ab<tspan>c</tspan></text></g>"
               "<path stroke=\"black\" d=\"M0 0 L9 9\"/></svg>",
         "22894e05a9be599a"},
        {"two attributes named d", kHead + "<path stroke=\"black\" d=\"M0 0 L1 1\" svg:d=\"M5 5 L9 9\" "
                                           "xmlns:svg=\"http://www.w3.org/2000/svg\"/></svg>",
         "f66cedc721652e64"},
        {"many paths", kHead + ManyPaths(400) + "</svg>", "1d887b9089b5aa08"},
        {"the benchmark's mixed drawing, a slice", MixedSlice(), "51d55e569e286089"},
        {"the benchmark's cubics in groups, a slice", svgroad::CubicGroupsDrawing(1500), "54efc640fcd76060"},
    };
}

// Set KX_PRINT_PATH_DIGESTS to print the digests of the current results.
TEST(SvgPathTokens, ShapesAsTheImportGaveThemBefore)
{
    ImportState state;
    const bool print = qEnvironmentVariableIsSet("KX_PRINT_PATH_DIGESTS");
    for (const Case& c : Cases()) {
        std::unique_ptr<Shape> result = ImportSvgText(c.svg);
        const QByteArray digest = result ? Digest(result.get()) : QByteArray("null");
        if (print)
            std::printf("%s: %s\n", c.name, digest.constData());
        EXPECT_EQ(digest, QByteArray(c.digest)) << c.name << "\n" << Dump(result.get()).left(2000).constData();
    }
}

// Path data split from its UTF-8 bytes gives the tokens of its UTF-16 text,
// to the bit, on random texts of the characters that matter to the split:
// digits, dots, signs, exponents, command letters (arcs and their packed
// flags among them), separators, bytes beyond ASCII and a NUL (where the
// UTF-16 text ends).
TEST(SvgPathTokens, BytesSplitAsTheirTextDoes)
{
    static const char* const pieces[] = {"0", "1", "2", "5", "9", "00", "10", "123", "999999999", "1234567890123456",
                                         ".", "..", "-", "+", "e", "E", "e-", "E+", "e5", " ", ",", "\t", "\n",
                                         ";", "M", "m", "L", "c", "A", "a", "a1 1 0 ", "z", "x", "0x", "1e39", "1e-50",
                                         "\xc3\xa9", "\xd9\xa3", "\xff", "NUL"};
    constexpr int kPieces = int(sizeof pieces / sizeof pieces[0]);
    uint64_t state = 20261218;
    auto next = [&state]() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return unsigned(state >> 33);
    };
    std::vector<SvgToken> room;
    for (int round = 0; round < 30000; ++round) {
        QByteArray text;
        const int length = 1 + int(next() % 24);
        for (int k = 0; k < length; ++k) {
            // Beyond ASCII (the last four pieces) in one text of eight.
            const int p = int(next() % (round % 8 == 0 ? kPieces : kPieces - 4));
            if (p == kPieces - 1)
                text.append('\0');
            else
                text.append(pieces[p]);
        }
        QVector<SvgToken> expected;
        TokenizeSvgPathData(QString::fromUtf8(text), expected);
        const int count = TokenizeSvgPathData(text, room);
        ASSERT_EQ(count, expected.size()) << text.toHex().constData();
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(room[size_t(i)].letter, expected[i].letter) << text.toHex().constData() << " token " << i;
            ASSERT_EQ(std::memcmp(&room[size_t(i)].value, &expected[i].value, sizeof(float)), 0)
                << text.toHex().constData() << " token " << i << ": " << room[size_t(i)].value << " not "
                << expected[i].value;
        }
    }
}

// Runs of digits of every length on either side of the dot (across the 15
// digits the bytes' own conversion takes), after each kind of start and
// ended by each kind of byte that can end them (the text's end, separators,
// a dot, a sign, an exponent, a letter, a byte beyond ASCII), give the
// tokens of the UTF-16 text to the bit; so do the same bytes held by an
// array that does not own them, with digits after its end.
TEST(SvgPathTokens, DigitRunsOfEveryLengthSplitAsTheirTextDoes)
{
    static const char* const enders[] = {"", " 7", ",", ".5", "-3", "+", "e2", "E-1", "L", "\xc3\xa9", "9.9.9", ":"};
    static const char* const before[] = {"M", "M1 ", "a1 1 0 0 1 ", "-", "+", "."};
    std::vector<SvgToken> room;
    int compared = 0;
    for (int whole = 0; whole <= 20; ++whole) {
        for (int fraction = -1; fraction <= 20; ++fraction) {
            QByteArray number;
            for (int k = 0; k < whole; ++k)
                number.append(char('1' + (k * 7 + fraction + 3) % 9));
            if (fraction >= 0) {
                number.append('.');
                for (int k = 0; k < fraction; ++k)
                    number.append(char('0' + (k * 3 + whole) % 10));
            }
            for (const char* b : before) {
                for (const char* e : enders) {
                    const QByteArray text = QByteArray(b) + number + e;
                    QVector<SvgToken> expected;
                    TokenizeSvgPathData(QString::fromUtf8(text), expected);
                    const int count = TokenizeSvgPathData(text, room);
                    ASSERT_EQ(count, expected.size()) << text.constData();
                    for (int i = 0; i < count; ++i) {
                        ASSERT_EQ(room[size_t(i)].letter, expected[i].letter) << text.constData() << " token " << i;
                        ASSERT_EQ(std::memcmp(&room[size_t(i)].value, &expected[i].value, sizeof(float)), 0)
                            << text.constData() << " token " << i << ": " << room[size_t(i)].value << " not "
                            << expected[i].value;
                    }
                    // Over bytes it does not own, with digits right after
                    // them, the split stops at the text's end all the same.
                    const QByteArray held = text + "789";
                    const QByteArray view = QByteArray::fromRawData(held.constData(), text.size());
                    ASSERT_EQ(TokenizeSvgPathData(view, room), count) << text.constData();
                    for (int i = 0; i < count; ++i)
                        ASSERT_EQ(std::memcmp(&room[size_t(i)].value, &expected[i].value, sizeof(float)), 0)
                            << text.constData() << " (not its own bytes) token " << i;
                    ++compared;
                }
            }
        }
    }
    EXPECT_EQ(compared, 21 * 22 * 6 * 12);
}

// A file refused after thousands of paths says the same whether the plain
// reader went first or not: the stream reader's message and place, or the
// cap it passed.
TEST(SvgPathTokens, FilesRefusedAfterManyPathsSayWhy)
{
    ImportState state;
    QByteArray deep = kHead + ManyPaths(2000);
    for (int i = 0; i < 300; ++i)
        deep += "<g>";
    const std::vector<std::pair<const char*, QByteArray>> files = {
        {"malformed", kHead + ManyPaths(2000) + "<path d=\"M0 0 L5 5\"></g></svg>"},
        {"unclosed", kHead + ManyPaths(2100)},
        {"bad character", kHead + ManyPaths(1500) + "<path d=\"M0 0 \x01 L5 5\"/></svg>"},
        {"too deep", deep},
        {"too many elements", kHead + ManyPaths(2500) + "</svg>"},
    };
    for (const auto& [name, svg] : files) {
        QStringList messages;
        for (const auto reader : {SvgElementTree::Limits::Reader::StreamOnly, SvgElementTree::Limits::Reader::PlainFirst}) {
            state.boxes.clear();
            SVGTranslator translator;
            translator.limits.reader = reader;
            if (std::strcmp(name, "too many elements") == 0)
                translator.limits.maxElements = 2200;
            EXPECT_EQ(ImportSvgText(svg, &translator), nullptr) << name;
            ASSERT_EQ(state.boxes.size(), 1) << name;
            messages << state.boxes[0].text;
        }
        EXPECT_EQ(messages[0], messages[1]) << name;
        EXPECT_FALSE(messages[1].isEmpty()) << name;
    }
}

} // namespace
