// DXF text: TEXT and ATTRIB placed by their justification, MTEXT with its
// inline codes and paragraphs, the text of an MTEXT kept in the OBJECTS
// section, code pages and character codes.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include "document/groupshape.h"
#include "document/textshape.h"
#include "dxftestsupport.h"
#include "text/fontregistry.h"
#include "text/kxfontmetrics.h"
#include "translators/dxf/dxftextcodes.h"

namespace {

// Builds one TEXT entity at (10, 20) with height 5. The pairs in `more` go behind the defaults, so
// a case can add a justification, a style or a width factor without repeating the rest.
QByteArray DxfText(const QByteArray& text, const std::vector<std::pair<int, QByteArray>>& more = {})
{
    std::vector<std::pair<int, QByteArray>> pairs{{0, "TEXT"}, {10, "10"}, {20, "20"}, {40, "5"}, {1, text}};
    pairs.insert(pairs.end(), more.begin(), more.end());
    return DxfPairs(pairs);
}

// Builds one MTEXT entity, by default with attachment 1 and a reference width of 80. A code in
// `more` may repeat a default: the attachment cases pass a second 71 behind the first and rely on
// the later value counting. With `withWidth` false no 41 is written at all, which is how the
// default width is tested.
QByteArray DxfMText(const QByteArray& text, const std::vector<std::pair<int, QByteArray>>& more = {},
                    bool withWidth = true)
{
    std::vector<std::pair<int, QByteArray>> pairs{{0, "MTEXT"}, {10, "10"}, {20, "20"}, {40, "5"}, {71, "1"},
                                                  {72, "1"},    {1, text}};
    if (withWidth)
        pairs.push_back({41, "80"});
    pairs.insert(pairs.end(), more.begin(), more.end());
    return DxfPairs(pairs);
}

// Wraps style entries in a TABLES section that holds the STYLE table alone. Each entry has to
// bring its own 0 / STYLE pair, and the result has to stand before the entities in the file a test
// puts together.
QByteArray DxfStyles(const QByteArray& entries)
{
    return DxfPairs({{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "STYLE"}}) + entries
        + DxfPairs({{0, "ENDTAB"}, {0, "ENDSEC"}});
}

// Collects the text leaves of an imported tree in the order Leaves gives them. The pointers are
// borrowed from the tree, so the unique_ptr that holds it must stay alive while they are used.
QVector<TextShape*> Texts(Shape* result)
{
    QVector<TextShape*> out;
    for (Shape* s : Leaves(result)) {
        // The type check is what makes the static_cast below valid, since lines and other shapes
        // may stand among the leaves.
        if (s->GetType() == ShapeType::Text)
            out.append(static_cast<TextShape*>(s));
    }
    return out;
}

// A single-line font from the text area's fixtures, registered under `name`.
void RegisterShx(FontRegistry& registry, const char* file, const char* name)
{
    KXFont font(KXFont::FlagSHX, QLatin1String(name));
    // A failed ASSERT returns from this helper only, not from the test that called it. The font is
    // then not registered, and the calling test goes on without it.
    ASSERT_TRUE(font.SHX.LoadFile(QStringLiteral(KX_TEST_DATA_DIR "/../../text/data/shx/") + QLatin1String(file)));
    registry.RegisterSHXFont(font);
}

} // namespace

TEST(DxfText, PlainTextAgreesWithAnIndependentReader)
{
    ImportState env;
    for (const char* name : {"text_r2018", "text_r12_ansi"}) {
        // The expected file has one text on each line, in file order. Skipping empty parts drops
        // the piece behind the last line end, and would drop an empty text as well.
        QStringList expected = QString::fromUtf8(ReadTestFile(QStringLiteral("dxf/%1.texts").arg(name)))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Without this check an empty or unread list would agree with an import that found no
        // text.
        ASSERT_FALSE(expected.isEmpty()) << name;
        for (QString& line : expected) {
            // A text of several lines is kept on one line with a backslash and an n in place of
            // each break. The real breaks may be put in only after the split above, or one text
            // would count as several.
            line.replace(QLatin1String("\\n"), QLatin1String("\n"));
            // That reader shows the diameter code as a slashed O.
            line.replace(QChar(0x00D8), QChar(0x2300));
        }
        std::unique_ptr<Shape> result = ImportDxf(ReadTestFile(QStringLiteral("dxf/%1.dxf").arg(name)));
        ASSERT_TRUE(result) << name;
        QStringList ours;
        for (TextShape* t : Texts(result.get()))
            ours.append(t->text);
        // Comparing whole lists also checks the number of texts and their order, not just that
        // each one occurs.
        EXPECT_EQ(ours, expected) << name;
    }
}

TEST(DxfText, CharacterCodesAndCodePages)
{
    ImportState env;
    // Both headers name the code page ANSI_1252 and differ in the version alone. With AC1009 the
    // byte E9 is read through the code page as é; with AC1032 the code page is passed over and the
    // bytes C3 A9 are read as UTF-8 for the same letter.
    const QByteArray ansi = DxfPairs({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1009"}, {9, "$DWGCODEPAGE"},
                                      {3, "ANSI_1252"}, {0, "ENDSEC"}});
    const QByteArray utf8 = DxfPairs({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1032"}, {9, "$DWGCODEPAGE"},
                                      {3, "ANSI_1252"}, {0, "ENDSEC"}});
    // The header is put in front of the entities as it is, so an empty one gives a file without a
    // HEADER section. There UTF-8 is taken if the bytes are valid as such, and a lone E9 still
    // becomes é. Of the control codes, %%u leaves no character behind, so "%%uU" gives "U".
    struct Case {
        const char* name;
        QByteArray header;
        QByteArray text;
        QString expected;
    } cases[] = {
        {"1252 before 2007", ansi, "25\xb0 caf\xe9", QStringLiteral("25\u00b0 caf\u00e9")},
        {"UTF-8 from 2007 on", utf8, "25\xc2\xb0 caf\xc3\xa9", QStringLiteral("25\u00b0 caf\u00e9")},
        {"no header, UTF-8", QByteArray(), "caf\xc3\xa9", QStringLiteral("caf\u00e9")},
        {"no header, not UTF-8", QByteArray(), "caf\xe9", QStringLiteral("caf\u00e9")},
        {"unicode code", utf8, "\\U+00B0 \\U+2300", QStringLiteral("\u00b0 \u2300")},
        {"unicode code in 1252", ansi, "x\\U+00e9y", QStringLiteral("x\u00e9y")},
        {"short unicode code stays", ansi, "a\\U+12", QStringLiteral("a\\U+12")},
        {"control codes", utf8, "%%d %%c %%p %%% %%uU", QStringLiteral("\u00b0 \u2300 \u00b1 % U")},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Shape> result = ImportDxf(c.header + DxfEntities(DxfText(c.text)));
        const QVector<TextShape*> texts = Texts(result.get());
        ASSERT_EQ(texts.size(), 1) << c.name;
        EXPECT_EQ(texts[0]->text, c.expected) << c.name;
    }

    // A style named in the code page is found by a text naming it the same way.
    const QByteArray styles = DxfStyles(DxfPairs({{0, "STYLE"}, {2, "Stil\xe9"}, {3, "serif.ttf"},
                                                  {1000, "DejaVu Serif"}}));
    // The style is written "Stil\xe9" and the text asks for "stil\xe9", so the match must ignore
    // case as well as decode both names in the same way.
    std::unique_ptr<Shape> styled = ImportDxf(ansi + styles + DxfEntities(DxfText("x", {{7, "stil\xe9"}})));
    const QVector<TextShape*> texts = Texts(styled.get());
    ASSERT_EQ(texts.size(), 1);
    // The family comes from the 1000 string of the style, not from the font file named under code
    // 3.
    EXPECT_EQ(texts[0]->font.FamilyName, QStringLiteral("DejaVu Serif"));
}

TEST(DxfText, SingleLineTextPlacementAndCodes)
{
    ImportState env;
    // The registry is replaced before any import of this test. The style cases at the end find
    // "TXT.SHX" and "blank.shx" through the two names registered here.
    env.state.fontRegistry = MakeOwned<FontRegistry>();
    RegisterShx(*env.state.fontRegistry, "shapes.shx", "txt");
    RegisterShx(*env.state.fontRegistry, "blank-x-shapes.shx", "blank");

    // Width factor 0.5 is not multiplied by the drawing unit.
    const QByteArray inches = DxfPairs({{0, "SECTION"}, {2, "HEADER"}, {9, "$INSUNITS"}, {70, "1"}, {0, "ENDSEC"}});
    // The two texts differ in code 41 alone, so the ratio of their widths is the factor itself.
    // Scaled from inches to millimetres as a length would be, 0.5 would become 0.5 * 25.4 = 12.7
    // and the ratio with it.
    std::unique_ptr<Shape> wide = ImportDxf(inches + DxfEntities(DxfText("WWW") + DxfText("WWW", {{41, "0.5"}})));
    QVector<TextShape*> texts = Texts(wide.get());
    ASSERT_EQ(texts.size(), 2);
    EXPECT_NEAR(texts[1]->GetBounds().w / texts[0]->GetBounds().w, 0.5, 0.01);

    // The expected alignH is 0 for left, 1 for centre and 2 for right; an alignV of 2 is the
    // baseline and 0 the top. When 11 and 21 are given the anchor is that point, even for the fit
    // case, which counts as left. A justified text without them stays at its insertion point (10,
    // 20).
    struct Case {
        const char* name;
        std::vector<std::pair<int, QByteArray>> codes;
        int alignH, alignV;
        Point2 anchor;  // the transform's translation
    } cases[] = {
        {"left on the baseline", {}, 0, 2, Point2(10, 20)},
        {"centred by 72 = 1 at the alignment point", {{72, "1"}, {73, "0"}, {11, "50"}, {21, "30"}}, 1, 2, Point2(50, 30)},
        {"72 = 4 centred at the alignment point", {{72, "4"}, {11, "50"}, {21, "30"}}, 1, 2, Point2(50, 30)},
        {"right without an alignment point", {{72, "2"}}, 2, 2, Point2(10, 20)},
        {"72 = 5 (fit) is left", {{72, "5"}, {11, "50"}, {21, "30"}}, 0, 2, Point2(50, 30)},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Shape> result = ImportDxf(DxfEntities(DxfText("Hi", c.codes)));
        texts = Texts(result.get());
        ASSERT_EQ(texts.size(), 1) << c.name;
        EXPECT_EQ(texts[0]->alignH, c.alignH) << c.name;
        EXPECT_EQ(texts[0]->alignV, c.alignV) << c.name;
        if (c.alignV == 2) {
            EXPECT_NEAR(texts[0]->transform.dx, c.anchor.x, 1e-4) << c.name;
            EXPECT_NEAR(texts[0]->transform.dy, c.anchor.y, 1e-4) << c.name;
        }
    }

    // Top justified: moved by (ascent - descent) / line height of the font at
    // 100 pixels, times the font size.
    std::unique_ptr<Shape> top = ImportDxf(DxfEntities(DxfText("Top", {{73, "3"}})));
    texts = Texts(top.get());
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0]->alignV, 0);
    // The metrics are taken from a font set to 100 pixels, so the expected values below come from
    // the font that was really chosen and the test does not depend on the numbers of one installed
    // font.
    KXFont sized = texts[0]->font;
    sized.SetPixelSize(100);
    const KXFontMetrics metrics(sized);
    const float lift = float(metrics.GetAscent() - metrics.GetDescent()) / metrics.GetHeight() * texts[0]->height;
    EXPECT_NEAR(texts[0]->transform.dx, 10.0f, 1e-4);
    EXPECT_NEAR(texts[0]->transform.dy, 20.0f + lift, 1e-3);
    // The font size is larger than the DXF height, because that height is meant for the capitals.
    // If the capitals were 70 high at 100 pixels, a height of 5 would need a size of 5 * 100 / 70,
    // about 7.14.
    EXPECT_NEAR(texts[0]->height, 5.0f * 100.0f / metrics.GetCapHeight(), 1e-3) << "capital height is the DXF height";

    // Font, bold and italic from the first font code; colour from "\c".
    std::unique_ptr<Shape> coded = ImportDxf(DxfEntities(
        DxfText("{\\fArial|b1|i0;Hello}") + DxfText("\\c255;Red")
        + DxfPairs({{0, "LINE"}, {62, "1"}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "5"}})));
    texts = Texts(coded.get());
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0]->text, QStringLiteral("Hello"));
    EXPECT_EQ(texts[0]->font.FamilyName.toLower(), QStringLiteral("arial"));
    EXPECT_TRUE(texts[0]->bold);
    EXPECT_FALSE(texts[0]->italic);
    EXPECT_FALSE(texts[0]->weld);
    EXPECT_EQ(texts[1]->text, QStringLiteral("\\c255;Red")) << "the colour code stays in TEXT";
    const QVector<Shape*> leaves = Leaves(coded.get());
    // The leaves come in file order, the two texts first and the line last, so the line is at
    // index 2. The size is asserted because that index is used next.
    ASSERT_EQ(leaves.size(), 3);
    // The colour number has red in its lowest byte, so 255 is pure red, and 62 = 1 is red in the
    // DXF colour index. Comparing the layers of both shapes shows the same colour was read without
    // naming a layer number here.
    EXPECT_EQ(LayerIndexOf(texts[1]), LayerIndexOf(leaves[2])) << "red, as the red line";

    // A style's SHX font file; a font without capitals sizes nothing.
    const QByteArray styles = DxfStyles(DxfPairs({{0, "STYLE"}, {2, "Standard"}, {3, "TXT.SHX"}, {0, "STYLE"},
                                                  {2, "Blank"}, {3, "blank.shx"}}));
    // The test passes its own translator because it reads the counter after the import; the one
    // ImportDxf makes by default is gone when that function returns.
    DXFTranslator translator;
    std::unique_ptr<Shape> shx = ImportDxf(
        styles + DxfEntities(DxfText("ABC", {{7, "standard"}}) + DxfText("ABC", {{7, "BLANK"}})), &translator);
    texts = Texts(shx.get());
    // Two texts go in and one comes out. The one in the "Blank" style has no capital height to
    // scale by, so it is left out and counted instead of getting a made-up size.
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0]->font.IsSHX());
    EXPECT_EQ(texts[0]->font.FamilyName, QStringLiteral("txt"));
    EXPECT_EQ(translator.textsWithoutCapHeight, 1);
}

TEST(DxfText, AttribTakesItsOwnJustificationCodes)
{
    ImportState env;
    // 73 is the field length; 74 the vertical justification, first one counts.
    const QByteArray attrib = DxfPairs({{0, "ATTRIB"}, {10, "1"}, {20, "2"}, {40, "3"}, {1, "Tag"}, {72, "2"},
                                        {73, "3"}, {74, "3"}, {74, "1"}, {72, "1"}, {11, "7"}, {21, "8"}});
    std::unique_ptr<Shape> result = ImportDxf(DxfEntities(attrib));
    const QVector<TextShape*> texts = Texts(result.get());
    ASSERT_EQ(texts.size(), 1);
    // The first 72, which is 2, holds; the second one would have centred the text and given 1.
    // Repeated codes thus work the other way round here than the repeated 71 of an MTEXT.
    EXPECT_EQ(texts[0]->alignH, 2);
    EXPECT_EQ(texts[0]->alignV, 0);
    EXPECT_EQ(texts[0]->text, QStringLiteral("Tag"));
}

TEST(DxfText, MTextCodesParagraphsAndPlacement)
{
    ImportState env;
    // Codes with an argument go up to and including their semicolon, so "\H2;y" leaves "y", while
    // \L has no argument and takes only its letter. Braces that group are dropped and escaped ones
    // stay as characters. \P is the one code here that turns into a line break, and lineCount has
    // to follow it.
    struct Case {
        const char* name;
        QByteArray text;
        QString expected;
        int lines;
    } cases[] = {
        {"paragraph break", "One\\PTwo", QStringLiteral("One\nTwo"), 2},
        {"backslashes and braces", "a\\\\b \\{c\\} {}d", QStringLiteral("a\\b {c} d"), 1},
        {"the underline toggle goes, its text stays", "keep\\Lgone", QStringLiteral("keepgone"), 1},
        {"codes removed", "\\W0.8;\\A1;\\C3;\\Q10;\\pxqc;x\\H2;y", QStringLiteral("xy"), 1},
        {"font group", "{\\fArial|b1|i0;Hello}", QStringLiteral("Hello"), 1},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Shape> result = ImportDxf(DxfEntities(DxfMText(c.text)));
        const QVector<TextShape*> texts = Texts(result.get());
        ASSERT_EQ(texts.size(), 1) << c.name;
        EXPECT_EQ(texts[0]->text, c.expected) << c.name;
        EXPECT_EQ(texts[0]->lineCount, c.lines) << c.name;
    }

    // Reference width, attachment and direction have their DXF defaults;
    // without a position, a height or any text there is nothing.
    EXPECT_TRUE(ImportDxf(DxfEntities(DxfMText("x", {}, false))));
    EXPECT_TRUE(ImportDxf(DxfEntities(DxfPairs({{0, "MTEXT"}, {10, "1"}, {20, "1"}, {40, "5"}, {1, "x"}}))));
    // ImportDxf gives a null pointer when nothing was made. Here the 5 stands under 41, the width,
    // so the text has no height.
    EXPECT_FALSE(ImportDxf(DxfEntities(DxfPairs({{0, "MTEXT"}, {10, "1"}, {20, "1"}, {41, "5"}, {1, "x"}}))));
    // Only the x of the position is given; a missing y is not taken as 0.
    EXPECT_FALSE(ImportDxf(DxfEntities(DxfPairs({{0, "MTEXT"}, {10, "1"}, {40, "5"}, {1, "x"}}))));
    EXPECT_FALSE(ImportDxf(DxfEntities(DxfPairs({{0, "MTEXT"}, {10, "1"}, {20, "1"}, {40, "5"}}))));
    // The text is not empty in the file, but nothing is left of it once the height code is
    // removed.
    EXPECT_FALSE(ImportDxf(DxfEntities(DxfMText("\\H3;"))));

    // Attachment 5 (middle centre): the middle of the bounds on the insertion point.
    std::unique_ptr<Shape> middle = ImportDxf(DxfEntities(DxfMText("Mid\\Pdle", {{71, "5"}})));
    // The text has two lines on purpose: the middle of the whole block then lies between them, and
    // centring the first line alone would fail.
    QVector<TextShape*> texts = Texts(middle.get());
    ASSERT_EQ(texts.size(), 1);
    const Rect2 b = texts[0]->GetBounds();
    EXPECT_NEAR(b.x + b.w / 2, 10.0f, 1e-3);
    EXPECT_NEAR(b.y + b.h / 2, 20.0f, 1e-3);

    // Attachment 7 (bottom left): the bottom left corner there.
    std::unique_ptr<Shape> corner = ImportDxf(DxfEntities(DxfMText("Corner", {{71, "7"}})));
    texts = Texts(corner.get());
    ASSERT_EQ(texts.size(), 1);
    EXPECT_NEAR(texts[0]->GetBounds().x, 10.0f, 1e-3);
    // The y of the bounds is their lower edge, as the y axis of the document points up. A top
    // attachment would put the text below 20 instead.
    EXPECT_NEAR(texts[0]->GetBounds().y, 20.0f, 1e-3);
}

TEST(DxfText, MTextTakesTheTextOfItsExtensionDictionary)
{
    ImportState env;
    // The MTEXT leads to its text in three steps: its 360 names the dictionary A1, the entry
    // ACAD_MTEXT_2008_RT there names the record B2, and the first string of B2 is the text. The
    // other entry, the second string and the record without a handle are there to be passed over.
    const QByteArray objects = DxfPairs({{0, "SECTION"}, {2, "OBJECTS"}, {0, "DICTIONARY"}, {5, "A1"}, {3, "OTHER"},
                                         {350, "FF"}, {3, "ACAD_MTEXT_2008_RT"}, {360, "B2"}, {0, "XRECORD"},
                                         {5, "B2"}, {330, "A1"}, {1, "\\pxqc;Centred"}, {1, "second"},
                                         {0, "XRECORD"}, {1, "no handle"}, {0, "ENDSEC"}});
    const QByteArray mtext = DxfMText("plain", {{102, "{ACAD_XDICTIONARY"}, {360, "A1"}, {102, "}"}});
    std::unique_ptr<Shape> result = ImportDxf(objects + DxfEntities(mtext));
    QVector<TextShape*> texts = Texts(result.get());
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0]->text, QStringLiteral("Centred"));
    // The alignment comes from the \pxqc code of the stored text. The entity itself has attachment
    // 1 and its own text holds no code, so a 1 here shows that the stored text was used for the
    // placement too.
    EXPECT_EQ(texts[0]->alignH, 1);
    // Centred on half the reference width (80 mm) right of the insertion point.
    EXPECT_NEAR(texts[0]->transform.dx, 50.0f, 1e-3);

    // The same file without the section, or a dictionary of another handle.
    result = ImportDxf(DxfEntities(mtext));
    texts = Texts(result.get());
    ASSERT_EQ(texts.size(), 1);
    // With no dictionary to be found the import falls back to the entity's own text; the reference
    // that leads nowhere does not cost the text.
    EXPECT_EQ(texts[0]->text, QStringLiteral("plain"));
}

TEST(DxfText, TheObjectsSectionIsFoundBehindTheEntitiesWhateverFormTheirPairsHave)
{
    // The search for OBJECTS walks over the whole ENTITIES section written
    // before it: every code line it can read it passes, a value "SECTION"
    // under another code is no section, and a code line it cannot read
    // ends that search (the one for the header) while the next goes on
    // after it: the MTEXT takes its text from the section in every case.
    ImportState env;
    const QByteArray objects = DxfPairs({{0, "SECTION"}, {2, "OBJECTS"}, {0, "DICTIONARY"}, {5, "A1"},
                                         {3, "ACAD_MTEXT_2008_RT"}, {360, "B2"}, {0, "XRECORD"}, {5, "B2"},
                                         {1, "from the objects"}, {0, "ENDSEC"}});
    const QByteArray mtext = DxfMText("plain", {{102, "{ACAD_XDICTIONARY"}, {360, "A1"}, {102, "}"}});
    // Code lines written for the x of a LINE after the MTEXT.
    const QByteArray codeLines[] = {"10", "  10", "\t10", "+10", "010", "10  ", "1 0", "10x", "", "99999999999"};
    const char* endings[] = {"\n", "\r\n", "\r"};
    // The list has plain numbers with blanks, a tab, a sign or a leading zero, and lines such as
    // "10x", an empty one and a number too large for 32 bits. Whether the line itself can be drawn
    // does not matter here; the MTEXT must get the same text each time.
    for (const QByteArray& codeLine : codeLines) {
        // The lines are written by hand because DxfPairs takes its codes as integers and could not
        // write a damaged one. The layer name "SECTION" under code 8 is the value that must not
        // pass for the start of a section.
        const QByteArray line = "0\nLINE\n8\nSECTION\n" + codeLine + "\n0\n20\n0\n11\n10\n21\n5\n";
        // DxfEntities closes its file with EOF, so that pair is cut out and written again behind
        // the OBJECTS section. Otherwise the section would stand behind the end of the file.
        const QByteArray lf = DxfEntities(mtext + line).replace("0\nEOF\n", "") + objects + "0\nEOF\n";
        for (const char* ending : endings) {
            // QByteArray::replace changes the array in place, so each line end starts from a fresh
            // copy of the LF form.
            QByteArray file = lf;
            file.replace("\n", ending);
            std::unique_ptr<Shape> result = ImportDxf(file);
            const QVector<TextShape*> texts = Texts(result.get());
            ASSERT_EQ(texts.size(), 1) << codeLine.constData();
            EXPECT_EQ(texts[0]->text, QStringLiteral("from the objects"))
                << "code line '" << codeLine.constData() << "', line end " << QByteArray(ending).toHex().constData();
        }
    }
}

TEST(DxfText, TheObjectsSectionIsTheFirstHeadTheSectionWalkReads)
{
    // The OBJECTS section is found by the bytes of its head; what is found
    // must be the head a walk over every pair from the start reads first:
    // "0" / "SECTION" / "2" / "OBJECTS" as whole lines by the walk's rules,
    // not inside another head, never past the bytes. Each file in each of
    // the three line ends; the MTEXT shows which section gave its text.
    ImportState env;
    // Every body uses the same handles A1 and B2 and differs in its string alone. Whichever
    // section the import takes as OBJECTS can therefore answer the MTEXT, and the string tells
    // which one it was.
    auto body = [](const QByteArray& text) {
        return DxfPairs({{0, "DICTIONARY"}, {5, "A1"}, {3, "ACAD_MTEXT_2008_RT"}, {360, "B2"}, {0, "XRECORD"},
                         {5, "B2"}, {1, text}});
    };
    auto objects = [&](const QByteArray& text) {
        return DxfPairs({{0, "SECTION"}, {2, "OBJECTS"}}) + body(text) + DxfPairs({{0, "ENDSEC"}});
    };
    // Two other sections come first, so in most files the search has heads to pass before it meets
    // the entities or the objects.
    const QByteArray start = DxfPairs({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1032"}, {0, "ENDSEC"},
                                       {0, "SECTION"}, {2, "TABLES"}, {0, "ENDSEC"}});
    const QByteArray mtext = DxfMText("plain", {{102, "{ACAD_XDICTIONARY"}, {360, "A1"}, {102, "}"}});
    // The extra pairs go behind the MTEXT but before ENDSEC, so they are still inside the ENTITIES
    // section.
    auto entities = [&](const QByteArray& more) {
        return DxfPairs({{0, "SECTION"}, {2, "ENTITIES"}}) + mtext + more + DxfPairs({{0, "ENDSEC"}});
    };
    const QByteArray eof = DxfPairs({{0, "EOF"}});
    // Pairs inside the entities that hold "SECTION" or "OBJECTS" and are no
    // head, each followed by a section body that must not be read.
    const QByteArray noHeads[] = {
        DxfPairs({{0, "LINE"}, {8, "SECTION"}, {2, "OBJECTS"}}),
        DxfPairs({{0, "TEXT"}, {1, "OBJECTS"}}),
        DxfPairs({{0, "SECTION"}, {0, "SECTION"}, {2, "OBJECTS"}}),
        DxfPairs({{0, "SECTIONS"}, {2, "OBJECTS"}}),
        DxfPairs({{0, "XSECTION"}, {2, "OBJECTS"}}),
        DxfPairs({{0, "SECTION X"}, {2, "OBJECTS"}}),
        DxfPairs({{0, "SECTION"}, {3, "OBJECTS"}}),
        DxfPairs({{0, "SECTION"}, {2, "OBJECTS2"}}),
    };
    // Taking off the last line end leaves OBJECTS as an unfinished line at the end of the bytes.
    // The cut is made in the LF form, before the line ends are replaced, so the CR LF file does
    // not keep half of an ending.
    QByteArray cutInHead = start + entities({}) + DxfPairs({{0, "SECTION"}, {2, "OBJECTS"}});
    cutInHead.chop(1);
    QByteArray cutInText = start + entities({}) + DxfPairs({{0, "SECTION"}, {2, "OBJECTS"}}) + body("real");
    cutInText.chop(1);
    struct Case {
        const char* what;
        QByteArray file;
        const char* text;
    };
    // The expected text is "plain" where no usable section is found, and otherwise the string of
    // the section that was read. In the head without a code, the lines after the X pair up again
    // as 0 / SECTION and 2 / OBJECTS, so a full head stands where the walk goes on and its body
    // wins over the later one.
    std::vector<Case> cases = {
        {"after the entities", start + entities({}) + objects("real") + eof, "real"},
        {"before the entities", start + objects("real") + entities({}) + eof, "real"},
        {"at the start", objects("real") + start + entities({}) + eof, "real"},
        {"none", start + entities({}) + eof, "plain"},
        {"two: the first", start + entities({}) + objects("first") + objects("second") + eof, "first"},
        {"blanks around the head's lines",
         start + entities({}) + "  0\n SECTION\t\n  2\n  OBJECTS \n" + body("real") + DxfPairs({{0, "ENDSEC"}}) + eof,
         "real"},
        {"a name code with zeros", start + entities({}) + "0\nSECTION\n002\nOBJECTS\n" + body("real") + eof, "real"},
        {"cut in the head's name line", cutInHead, "plain"},
        {"cut in the text line", cutInText, "plain"},
        // A head whose code line is no number: the walk reads its name
        // line as the next code, and the head after it is read.
        {"a head without a code",
         start + entities("0\nSECTION\nX\n0\nSECTION\n2\nOBJECTS\n" + body("misread")) + objects("real") + eof,
         "misread"},
        // "SECTION" on a code line: that walk stops there, without it.
        {"SECTION read as a code",
         start + entities(DxfPairs({{0, "SECTION"}, {2, "OTHER"}}) + "SECTION\n0\n") + objects("real") + eof,
         "plain"},
    };
    // Each pair group is followed by a body that says "fake", and a proper section stands behind
    // the entities, so taking the group for a head shows as the wrong text. The case name points
    // into the array's own bytes; `noHeads` must live as long as `cases`.
    for (const QByteArray& pairs : noHeads)
        cases.push_back({pairs.constData(), start + entities(pairs + body("fake")) + objects("real") + eof, "real"});
    const char* endings[] = {"\n", "\r\n", "\r"};
    for (const Case& c : cases) {
        for (const char* ending : endings) {
            QByteArray file = c.file;
            file.replace("\n", ending);
            std::unique_ptr<Shape> result = ImportDxf(file);
            const QVector<TextShape*> texts = Texts(result.get());
            ASSERT_EQ(texts.size(), 1) << c.what;
            EXPECT_EQ(texts[0]->text, QString::fromLatin1(c.text))
                << c.what << ", line end " << QByteArray(ending).toHex().constData();
        }
    }
}

TEST(DxfText, CodeHelpers)
{
    // The flags start as the opposite of what the first code says, so the test sees both being
    // written. The second code has b1 and is removed from the text as well, but bold stays false
    // because only the first one sets anything.
    QString text = QStringLiteral("{\\fTimes|b0|i1|c0|p34;A\\FCourier|b1;B}");
    QString font = QStringLiteral("before");
    bool bold = true, italic = false;
    ReadFontCodes(text, font, bold, italic);
    EXPECT_EQ(text, QStringLiteral("AB"));
    EXPECT_EQ(font, QStringLiteral("Times")) << "only the first code names the font";
    EXPECT_FALSE(bold);
    EXPECT_TRUE(italic);

    // The results are 0 for left, 1 for centre and 2 for right, and 255 says that the text sets no
    // alignment. "\W1.5; a" and "\W1.5;a" differ by one blank, and only the first counts as
    // centred.
    struct Alignment {
        const char* text;
        int expected;
    } alignments[] = {
        {"\\pxql;a", 0}, {"\\pxqc;a", 1}, {"\\pxqr;a", 2}, {"\\W1.5; a", 1}, {"\\pi1.5;a", 1}, {"\\W1.5;a", 255},
        {"plain", 255},
    };
    for (const Alignment& a : alignments)
        EXPECT_EQ(DetectParagraphAlignment(QString::fromLatin1(a.text)), a.expected) << a.text;

    // An unusual start colour makes it visible that nothing was written. The code "\cx;" holds no
    // number, and the valid one behind it is not tried in its place.
    QColor color(1, 2, 3);
    ApplyColorCode(QStringLiteral("\\cx;\\c65280;"), color);
    EXPECT_EQ(color, QColor(1, 2, 3)) << "only the first code counts, and it does not convert";
    ApplyColorCode(QStringLiteral("a\\c16711680;b"), color);
    // 16711680 is FF0000 in hexadecimal and gives blue, as the lowest byte is red and the highest
    // of the three is blue.
    EXPECT_EQ(color, QColor(0, 0, 255));
    double height = 1.0;
    ApplyHeightCode(QStringLiteral("\\H2.5;"), height);
    EXPECT_EQ(height, 2.5);
    // A value that is not a finite number leaves the height as it was, here the 2.5 set just
    // before.
    ApplyHeightCode(QStringLiteral("\\Hnan;"), height);
    EXPECT_EQ(height, 2.5);
}

TEST(DxfText, NumbersPastTheDocumentsRangeLeaveOnlyThatTextOut)
{
    ImportState env;
    // The value 1e300 fits a double but not a float, whose largest value is about 3.4e38. Each
    // entity carries one such number, or a nan, in a different place on the way to the shape.
    struct Case {
        const char* name;
        QByteArray entity;
    } cases[] = {
        {"insertion point", DxfPairs({{0, "TEXT"}, {10, "1e300"}, {20, "0"}, {40, "5"}, {1, "x"}})},
        {"height", DxfPairs({{0, "TEXT"}, {10, "0"}, {20, "0"}, {40, "1e300"}, {1, "x"}})},
        {"height code", DxfText("\\H1e300;x")},
        {"not a number", DxfPairs({{0, "TEXT"}, {10, "0"}, {20, "0"}, {40, "nan"}, {1, "x"}})},
        {"width factor", DxfText("x", {{41, "1e300"}})},
        {"MTEXT line spacing", DxfMText("a\\Pb", {{44, "1e300"}})},
        {"MTEXT height code", DxfMText("\\H1e300;x")},
    };
    for (const Case& c : cases) {
        // Each case has its own translator, so the count read at the end belongs to this file
        // alone.
        DXFTranslator translator;
        std::unique_ptr<Shape> result =
            ImportDxf(DxfEntities(c.entity + DxfText("kept", {{50, "1e300"}})), &translator);
        const QVector<TextShape*> texts = Texts(result.get());
        ASSERT_EQ(texts.size(), 1) << c.name;
        EXPECT_EQ(texts[0]->text, QStringLiteral("kept")) << c.name;
        // The kept text has a rotation of 1e300 itself. Such an angle must neither drop the text
        // nor spoil its bounds, and it is not counted: the one broken entity is the one before it.
        EXPECT_TRUE(std::isfinite(texts[0]->GetBounds().w)) << c.name;
        EXPECT_EQ(translator.brokenEntities, 1) << c.name;
    }
}
