/*
 * Lays out short texts in DejaVu Sans and in SHX fonts and measures the outlines that come back:
 * bounds, contour counts, vertex counts and the number of weld calls. Each test builds a LayoutApp
 * first, because layout reads the preferences and the welder from the application state. It then
 * sets up a TextShape with Prepare, changes the fields under test and only afterwards calls
 * GetPath, which does the layout. Expected values come from a reference file, from a second layout
 * with plain settings or from font metrics taken at 100 pixels and scaled to the text height.
 */
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <QFontMetricsF>
#include <QTextStream>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "document/pathshape.h"
#include "document/textshape.h"
#include "document/textwelder.h"
#include "foundation/appstate.h"
#include "geometry/offsettextwelder.h"
#include "services/preferences.h"
#include "support/boundedrun.h"
#include "text/kxfontmetricsf.h"
#include "text/shxfontregistry.h"

namespace {

// The layout tests use only fonts they register themselves.
KXFont DejaVu()
{
    // The static makes the registration run once per process; later calls reuse its result, but
    // the expectation below is still checked on every call.
    static const bool added
        = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) >= 0;
    EXPECT_TRUE(added) << "fonts-dejavu-core is part of the set-up";
    KXFont f(0, QStringLiteral("DejaVu Sans"));
    f.FaceName = f.FamilyName;
    f.Font = QFont(f.FamilyName);
    return f;
}

// A font of data/shx (written by tests/text/data/shx/make_shx_fixtures.py).
KXFont Shx(const char* file)
{
    // The family name is the file name up to its first dot, so "unifont.shx" gives "unifont".
    KXFont f(KXFont::FlagSHX, QString::fromUtf8(file).section('.', 0, 0));
    EXPECT_TRUE(f.SHX.LoadFile(QStringLiteral(KX_SOURCE_DIR "/tests/text/data/shx/") + QLatin1String(file)));
    return f;
}

// Counts its calls and answers with a rectangle of a share of the
// outline's bounds, or with the real weld.
struct RecordingWelder : TextWelder {
    // Counts the real welds as well as the faked ones, so a test can tell whether layout asked for
    // a weld at all.
    int calls = 0;
    float share = 0.0f;  // 0: weld for real
    std::unique_ptr<Shape> Weld(PathShape& outline) override
    {
        ++calls;
        if (share == 0.0f)
            return OffsetTextWelder().Weld(outline);
        // The rectangle starts at the lower corner of the bounds and scales both sides: a share of
        // 0.7 on a 10 by 8 outline gives 7 by 5.6.
        const Rect2 b = outline.GetBounds();
        auto out = std::make_unique<PathShape>();
        const Point2 corners[4] = {{b.x, b.y}, {b.x + b.w * share, b.y}, {b.x + b.w * share, b.y + b.h * share},
                                   {b.x, b.y + b.h * share}};
        for (int i = 0; i < 4; ++i)
            out->AddVertex(PathVertex::Line(corners[i]));
        // The modulo joins the last corner to the first, so the rectangle is closed and has
        // exactly four primitives, the number the weld test looks for.
        for (int i = 0; i < 4; ++i)
            out->AddPrim(PathPrim::LineType, i, (i + 1) % 4);
        return out;
    }
};

// Owns the state a layout needs. The welder pointer is only a view for reading the count and
// setting the share; the state's Owned handle deletes the object, so the pointer must not be used
// after the state is gone.
struct LayoutApp {
    AppState state;
    RecordingWelder* welder = nullptr;
    LayoutApp()
    {
        state.preferences = MakeOwned<Preferences>();
        welder = new RecordingWelder;
        state.textWelder = Owned<TextWelder>(welder, [](TextWelder* p) { delete p; });
    }
};

// Switches welding off, so a test that wants it must set weld again after this call. Other fields,
// such as alignment and spacing, keep their defaults.
void Prepare(TextShape& t, const KXFont& font, const QString& text, float height)
{
    t.font = font;
    t.height = height;
    t.weld = false;
    t.SetText(text);
}

// Counts contours rather than glyphs: a letter with a counter, such as "A", gives two.
int Subpaths(PathShape& p)
{
    std::vector<std::unique_ptr<PathShape>> pieces;
    p.SplitSubpaths(pieces);
    return int(pieces.size());
}

} // namespace

// A capital "H" fills the whole 10 units in an SHX font, while in the system font the same height
// is the em and the "H" reaches only about 7.29. SHX text also has to report that it can't be
// filled.
TEST(TextLayout, HeightIsTheCapHeightOfSHXAndTheEmOfSystemFonts)
{
    LayoutApp app;
    for (const char* file : {"shapes.shx", "bigfont.shx", "unifont.shx"}) {
        SCOPED_TRACE(file);
        TextShape t;
        Prepare(t, Shx(file), QStringLiteral("H"), 10.0f);
        t.GetPath();
        EXPECT_NEAR(t.GetBounds().h, 10.0f, 1e-4);
        EXPECT_FALSE(t.IsFillable());
    }
    // DejaVu's "H" is 0.729 em tall (fontTools, dejavu_reference.txt).
    TextShape sys;
    Prepare(sys, DejaVu(), QStringLiteral("H"), 10.0f);
    sys.GetPath();
    EXPECT_NEAR(sys.GetBounds().h, 7.29004f, 0.01f);
}

// A font of 427 bytes whose "B" nests subshape calls four wide and sixteen
// deep (billions of strokes), on the road of a text in it: the SHX folder
// read as the window reads it, the font taken as the window registers it,
// a text shape laid out. The glyph is refused with a line naming the file;
// the text lays out within the bounds, "B" drawing nothing.
TEST(TextLayout, AnSHXGlyphOfNestedSubshapesIsRefusedWithAMessage)
{
    LayoutApp app;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The font is copied into a fresh folder so that the scan meets this file alone and the log
    // holds messages about nothing else.
    const QString file = folder.filePath(QStringLiteral("nested.shx"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KX_SOURCE_DIR "/tests/text/data/shx/nested-subshapes-shapes.shx"), file));

    // A message handler is a plain function pointer, so the lambda can't capture; a static list is
    // reachable without a capture. It outlives the test, hence the clear before use.
    static QStringList log;
    log.clear();
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { log << text; });
    SHXFontRegistry fonts;
    fonts.ScanFolders({folder.path()});
    // Put back before the first assertion that follows, since a failing ASSERT leaves the test at
    // once and would otherwise keep the handler installed for later tests.
    qInstallMessageHandler(previous);
    const SHXFontEntry* entry = fonts.Find(QStringLiteral("nested"));
    ASSERT_TRUE(entry) << log.join('\n').toStdString();
    // The whole log is compared, so an extra message fails the test too. The message names the
    // first eight of the eleven codes and ends in dots.
    EXPECT_EQ(log.join('\n').toStdString(),
              ("SHX font " + file
               + ": 11 glyph(s) draw nothing, each would make more than 65536 strokes through nested subshapes: "
                 "0x0042, 0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086 ...")
                  .toStdString());
    KXFont font(KXFont::FlagSHX, entry->baseName);
    font.FaceName = entry->name;
    font.FileName = entry->path;
    font.SHX = entry->font;

    // The layout goes through the bounded run first; only an empty result lets the test go on to
    // lay out the same text directly below. The shift is done in qint64 and gives 268,435,456.
    const QString bounded = boundedrun::Run(
        [&] {
            TextShape t;
            Prepare(t, font, QStringLiteral("HBH"), 10.0f);
            t.GetPath();
        },
        10000, qint64(256) << 20);
    ASSERT_TRUE(bounded.isEmpty()) << bounded.toStdString();

    // Leaving "B" out must give the same width and the same vertex count, which shows that the
    // refused glyph adds neither strokes nor an advance between the two "H"s.
    TextShape withB, without;
    Prepare(withB, font, QStringLiteral("HBH"), 10.0f);
    Prepare(without, font, QStringLiteral("HH"), 10.0f);
    ASSERT_TRUE(withB.GetPath());
    ASSERT_TRUE(without.GetPath());
    EXPECT_NEAR(withB.GetBounds().h, 10.0f, 1e-4);
    EXPECT_NEAR(withB.GetBounds().w, without.GetBounds().w, 1e-4);
    EXPECT_EQ(withB.GetPath()->verts.Size(), without.GetPath()->verts.Size());
}

// Each reference row holds a text, its advance and the left, bottom, right and top of its ink. The
// tolerance is one percent of that glyph's own width or height, so narrow glyphs are held to a
// tighter absolute limit.
TEST(TextLayout, SystemGlyphsAgreeWithFontTools)
{
    LayoutApp app;
    QFile file(QStringLiteral(KX_TEST_DATA_DIR "/text/dejavu_reference.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&file);
    int checked = 0;
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(' ', Qt::SkipEmptyParts);
        // Rows without exactly six fields are passed over; the count at the end catches a file in
        // which too many were skipped.
        if (f.size() != 6)
            continue;
        SCOPED_TRACE(f[0].toStdString());
        const double advance = f[1].toDouble(), x0 = f[2].toDouble(), y0 = f[3].toDouble();
        const double x1 = f[4].toDouble(), y1 = f[5].toDouble();
        TextShape t;
        Prepare(t, DejaVu(), f[0], 100.0f);  // 100 mm: one unit a millimetre
        t.alignV = 2;                        // baseline on the origin
        t.GetPath();
        const Rect2 b = t.GetBounds();
        const double w = x1 - x0, h = y1 - y0;
        EXPECT_NEAR(b.x, x0, 0.01 * w);
        EXPECT_NEAR(b.x + b.w, x1, 0.01 * w);
        EXPECT_NEAR(b.y, y0, 0.01 * h);
        EXPECT_NEAR(b.y + b.h, y1, 0.01 * h);
        KXFont font = DejaVu();
        // At 100 pixels the advance comes out in the same units as the reference, to match the 100
        // mm text above.
        font.SetPixelSize(100);
        EXPECT_NEAR(KXFontMetricsF(font).GetAdvance(f[0], -1), advance, 0.01 * advance);
        ++checked;
    }
    // Without this count an empty or reformatted reference file would pass, as the loop would
    // compare nothing.
    EXPECT_EQ(checked, 5);
}

// One plain layout supplies the ink rectangle, and the expected place of all 72 combinations (3 by
// 3 alignments, 2 spacings, 4 mirror states) is worked out from it by shifting and reflecting. The
// reference is measured before the loop touches the mirror preferences.
TEST(TextLayout, AlignmentLineSpacingAndMirrorsPlaceTheText)
{
    LayoutApp app;
    const KXFont font = DejaVu();
    // Reference: left, bottom (baseline on the origin), no mirror.
    TextShape ref;
    Prepare(ref, font, QStringLiteral("H"), 10.0f);
    ref.alignV = 2;
    ref.GetPath();
    const Rect2 r = ref.GetBounds();
    QFont q = font.Font;
    q.setPixelSize(100);
    // Metrics are taken at 100 pixels and the text is 10 high, so one pixel is 0.1 units.
    const double c = 0.1;
    const double g = QFontMetricsF(q).lineSpacing() * c;
    for (int ah = 0; ah < 3; ++ah)
        for (int av = 0; av < 3; ++av)
            for (float lns : {0.0f, 50.0f})
                for (int mirror = 0; mirror < 4; ++mirror) {
                    const bool mx = mirror & 1, my = mirror & 2;
                    SCOPED_TRACE(testing::Message() << "Ah " << ah << " Av " << av << " LnS " << lns << " mirror x "
                                                    << mx << " y " << my);
                    // The preferences are shared by all the cases, so both flags are written on
                    // each pass; otherwise a case would inherit the previous one's mirror.
                    app.state.preferences.Values()->MirrorX = mx;
                    app.state.preferences.Values()->MirrorY = my;
                    TextShape t;
                    Prepare(t, font, QStringLiteral("H"), 10.0f);
                    t.alignH = ah;
                    t.alignV = av;
                    t.lineSpacing = lns;
                    t.GetPath();
                    const Rect2 b = t.GetBounds();
                    // Centred ink is centred on the origin, right-aligned ink
                    // ends on it.
                    const double dx = ah == 0 ? 0.0 : ah == 1 ? -(2 * r.x + r.w) / 2 : -(r.x + r.w);
                    // Line spacing is a percentage added to the font's pitch: 50 gives 1.5 times
                    // g, 0 gives g itself.
                    const double p = (1.0 + lns / 100.0) * g;
                    const double dy = av == 0 ? p : av == 1 ? p / 2 : 0.0;  // baseline below the origin
                    double left = r.x + dx, right = r.x + r.w + dx;
                    double bottom = r.y - dy, top = r.y + r.h - dy;
                    // Reflecting reverses the order of the edges, so they are swapped as well as
                    // negated: ink from 1 to 7 becomes -7 to -1, and left stays the smaller value.
                    if (mx) {
                        std::swap(left, right);
                        left = -left;
                        right = -right;
                    }
                    if (my) {
                        std::swap(bottom, top);
                        bottom = -bottom;
                        top = -top;
                    }
                    EXPECT_NEAR(b.x, left, 1e-3);
                    EXPECT_NEAR(b.x + b.w, right, 1e-3);
                    EXPECT_NEAR(b.y, bottom, 1e-3);
                    EXPECT_NEAR(b.y + b.h, top, 1e-3);
                }
}

// The two modes differ in what they scale: squeezing narrows just the lines that are too wide and
// keeps the height, while shrinking scales the whole text and reports the factor through
// GetFitFactor. A limit of zero or below, or one wider than the text, changes nothing.
TEST(TextLayout, MaxWidthSqueezesLinesOrShrinksTheWholeText)
{
    LayoutApp app;
    const KXFont font = DejaVu();
    const QString text = QStringLiteral("HH\nHHHH");
    TextShape free;
    Prepare(free, font, text, 10.0f);
    free.GetPath();
    const Rect2 f = free.GetBounds();
    // The widest line's ink, as laid out.
    const float longLine = f.w;
    // The shares are relative to the unlimited layout; fit is the factor expected from
    // GetFitFactor, which stays 1 when lines are squeezed.
    struct Case {
        float maxWidth;
        bool squeeze;
        float widthShare, heightShare, fit;
    };
    const Case cases[] = {
        {0.0f, true, 1.0f, 1.0f, 1.0f},
        {-5.0f, false, 1.0f, 1.0f, 1.0f},
        {longLine * 2.0f, false, 1.0f, 1.0f, 1.0f},
        {longLine * 0.8f, true, 0.8f, 1.0f, 1.0f},   // only the long line is compressed
        {longLine * 0.8f, false, 0.8f, 0.8f, 0.8f},  // every line by one factor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "MaxWidth " << c.maxWidth << " squeeze " << c.squeeze);
        TextShape t;
        Prepare(t, font, text, 10.0f);
        t.maxWidth = c.maxWidth;
        t.squeeze = c.squeeze;
        t.GetPath();
        const Rect2 b = t.GetBounds();
        EXPECT_NEAR(b.w, f.w * c.widthShare, 0.01f * f.w);
        EXPECT_NEAR(b.h, f.h * c.heightShare, 0.01f * f.h);
        EXPECT_NEAR(t.GetFitFactor(), c.fit, 1e-4);
        float squeezeShort = 0.0f;
        // The last argument receives the line's own squeeze. It is 1 in every case, even when the
        // whole text shrinks to 0.8, because that reduction is carried by the fit factor; "HH" is
        // well under 0.8 of "HHHH".
        t.GetLineOrigin(QStringLiteral("HH"), 0, -1, squeezeShort);
        EXPECT_FLOAT_EQ(squeezeShort, 1.0f) << "the short line keeps its width";
    }
}

TEST(TextLayout, EmptyTextsAndTrailingLineFeeds)
{
    LayoutApp app;
    TextShape empty;
    Prepare(empty, DejaVu(), QString(), 10.0f);
    // Prepare turned welding off; it is turned on again here so that a count of zero shows the
    // empty outline was skipped, not that welding was disabled.
    empty.weld = true;
    EXPECT_TRUE(empty.GetPath()->verts.IsEmpty());
    EXPECT_EQ(empty.lineCount, 1);
    EXPECT_EQ(app.welder->calls, 0) << "nothing to weld";

    // Bottom alignment: the empty last line still takes its pitch.
    for (const KXFont& font : {DejaVu(), Shx("unifont.shx")}) {
        SCOPED_TRACE(font.FamilyName.toStdString());
        TextShape t;
        Prepare(t, font, QStringLiteral("H\n"), 10.0f);
        t.alignV = 2;
        t.GetPath();
        EXPECT_EQ(t.lineCount, 2);
        // Sized on a copy, so the shape's own font stays as it was laid out.
        KXFont sized = t.font;
        sized.SetPixelSize(100);
        const float pitch = KXFontMetricsF(sized).GetLineSpacing() * 0.1f;
        // "H" stands on its baseline, and the empty second line holds the origin, so the bottom of
        // the ink lies exactly one pitch up.
        EXPECT_NEAR(t.GetBounds().y, pitch, 0.01f);
    }
}

TEST(TextLayout, OverlappingGlyphsWeldOnceEditingEnds)
{
    LayoutApp app;
    // Live editing is a process-wide flag, set just for the first GetPath and then cleared so that
    // later layouts and tests don't see it. The shape is returned already laid out.
    auto layOut = [&](const KXFont& font, bool live) {
        auto t = std::make_unique<TextShape>();
        Prepare(*t, font, QStringLiteral("VA"), 10.0f);
        t->weld = true;
        t->letterSpacing = -30.0f;  // V and A overlap
        AppState::LiveEditActive.store(live);
        t->GetPath();
        AppState::LiveEditActive.store(false);
        return t;
    };
    auto live = layOut(DejaVu(), true);
    EXPECT_EQ(app.welder->calls, 0) << "no weld while editing";
    // The flag is off again by now, yet this GetPath must hand back the unwelded outline; a weld
    // here would also upset the count of 1 expected below.
    EXPECT_EQ(Subpaths(*live->GetPath()), 3) << "V, A and A's counter";
    auto done = layOut(DejaVu(), false);
    EXPECT_EQ(app.welder->calls, 1);
    EXPECT_EQ(Subpaths(*done->GetPath()), 2) << "one outline with the counter";
    EXPECT_NEAR(done->GetBounds().w, live->GetBounds().w, 0.01f);

    // The result is dropped because only the unchanged count matters.
    layOut(Shx("unifont.shx"), false);
    EXPECT_EQ(app.welder->calls, 1) << "an SHX text is never welded";

    // A result that lost more than a quarter of the width or height is
    // discarded.
    for (const auto& [share, taken] : {std::pair<float, bool>{0.7f, false}, {0.8f, true}}) {
        SCOPED_TRACE(share);
        // From here the welder returns its rectangle. A share of 0.7 falls below the three
        // quarters that must remain and 0.8 stays above, so four primitives show that the
        // rectangle replaced the glyphs.
        app.welder->share = share;
        auto t = layOut(DejaVu(), false);
        EXPECT_EQ(t->GetPath()->prims.Size() == 4, taken);
    }
}

// The weld unites only the glyphs that run into each other: a text where
// nothing overlaps keeps its outline, and in a text where one pair overlaps
// every other glyph keeps its own contours and curves.
TEST(TextLayout, OnlyGlyphsThatRunIntoEachOtherAreWelded)
{
    LayoutApp app;
    // Returns a copy because the shape that owns the outline is destroyed when the lambda ends.
    auto outline = [&](const QString& text, float spacing) {
        auto t = std::make_unique<TextShape>();
        Prepare(*t, DejaVu(), text, 10.0f);
        t->letterSpacing = spacing;
        AppState::LiveEditActive.store(true); // the raw glyphs
        auto copy = t->GetPath()->ClonePath();
        AppState::LiveEditActive.store(false);
        return copy;
    };
    auto beziers = [](PathShape& p) {
        int n = 0;
        for (const PathPrim& prim : p.prims)
            n += prim.IsBezier() ? 1 : 0;
        return n;
    };
    auto free = outline(QStringLiteral("Hola, go home"), 0.0f);
    // A null result is the welder's way of saying that nothing overlapped, so here it is the
    // expected answer and not a failure.
    EXPECT_EQ(OffsetTextWelder().Weld(*free), nullptr) << "nothing to unite";

    // "VA" squeezed together, then words standing free.
    auto glyphs = outline(QStringLiteral("VA"), -30.0f);
    auto words = outline(QStringLiteral("go home"), 0.0f);
    // Handles are stored as absolute points, so both must move with the vertex or the curves would
    // be distorted. The shift of 40 puts the words clear of the "VA" pair.
    for (int i = 0; i < words->verts.Size(); ++i) {
        PathVertex& v = words->verts.Edit(i);
        v.SetPos(v.Pos() + Point2(40.0f, 0.0f));
        v.SetC0(v.C0() + Point2(40.0f, 0.0f));
        v.SetC1(v.C1() + Point2(40.0f, 0.0f));
    }
    // The pair and the words go into one path, so a single weld call has to tell the overlapping
    // glyphs from the free ones.
    auto mixed = glyphs->ClonePath();
    mixed->AppendPath(*words);
    const int wordContours = Subpaths(*words);
    std::unique_ptr<Shape> welded = OffsetTextWelder().Weld(*mixed);
    ASSERT_TRUE(welded);
    PathShape* out = welded->GetPath();
    ASSERT_TRUE(out);
    EXPECT_EQ(Subpaths(*out), wordContours + 2) << "V and A one outline with A's counter; the words as they were";
    // The curves of the words alone set the lower limit; a weld that turned the free glyphs into
    // straight segments would fall below it.
    EXPECT_GE(beziers(*out), beziers(*words)) << "the free glyphs keep their curves";
    const Rect2 before = mixed->GetBounds();
    // Uniting the pair may change contours but not the extent, so left edge and width must match
    // the unwelded path to within 0.05.
    const Rect2 after = out->GetBounds();
    EXPECT_NEAR(after.x, before.x, 0.05f);
    EXPECT_NEAR(after.w, before.w, 0.05f);
}
