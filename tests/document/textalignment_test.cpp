// Where aligned text puts its ink, against HarfBuzz's shaping of the same
// string (hb-shape from libharfbuzz-bin, units per em from fontTools): a
// right-aligned line's last ink meets its anchor, a centred line's ink is
// centred on it, and the ink is as wide as HarfBuzz's kerned run, straight,
// placed on an arc and along a path.
#include <QFile>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cmath>

#include "document/pathshape.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "services/preferences.h"

namespace textalignment_test {

constexpr float kHeight = 10.0f; // mm: the em of a system font
constexpr float kTolerance = 0.05f;

struct FontFile {
    const char* family;
    const char* path;
};

const FontFile kFonts[] = {
    {"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
    {"Liberation Sans", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"},
};

const char* const kStrings[] = {"AVAWAY To", "Tomato", "HHHH", "Wave"};

KXFont Load(const FontFile& file)
{
    EXPECT_GE(QFontDatabase::addApplicationFont(QLatin1String(file.path)), 0) << file.path;
    KXFont f(0, QLatin1String(file.family));
    f.FaceName = f.FamilyName;
    f.Font = QFont(f.FamilyName);
    return f;
}

// Debian's Python, which python3-fonttools serves (a python3 earlier on the
// path may be another one).
QString Python()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                              : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

bool HasTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("hb-shape")).isEmpty() && !Python().isEmpty();
}

QByteArray Run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000))
        return QByteArray();
    return p.readAllStandardOutput();
}

// HarfBuzz's ink of the shaped string, in millimetres at kHeight, from the
// pen origin: [left, right].
struct Ink {
    double left = 0.0;
    double right = 0.0;
    double Width() const { return right - left; }
};

Ink ShapedInk(const FontFile& file, const char* text)
{
    const double upem = Run(Python(),
                            {QStringLiteral("-c"),
                             QStringLiteral("import sys\nfrom fontTools.ttLib import TTFont\n"
                                            "print(TTFont(sys.argv[1])['head'].unitsPerEm)"),
                             QLatin1String(file.path)})
                            .trimmed()
                            .toDouble();
    EXPECT_GT(upem, 0.0) << "fontTools read " << file.path;
    const QJsonArray glyphs = QJsonDocument::fromJson(
                                  Run(QStringLiteral("hb-shape"),
                                      {QStringLiteral("--output-format=json"), QStringLiteral("--show-extents"),
                                       QStringLiteral("--no-glyph-names"), QLatin1String(file.path),
                                       QString::fromUtf8(text)}))
                                  .array();
    EXPECT_FALSE(glyphs.isEmpty()) << "hb-shape shaped " << text;
    Ink ink;
    bool any = false;
    double pen = 0.0;
    for (const QJsonValue& v : glyphs) {
        const QJsonObject g = v.toObject();
        const double w = g.value(QStringLiteral("w")).toDouble();
        if (w != 0.0) {
            const double l = pen + g.value(QStringLiteral("dx")).toDouble() + g.value(QStringLiteral("xb")).toDouble();
            ink.left = any ? std::min(ink.left, l) : l;
            ink.right = any ? std::max(ink.right, l + w) : l + w;
            any = true;
        }
        pen += g.value(QStringLiteral("ax")).toDouble();
    }
    ink.left *= kHeight / upem;
    ink.right *= kHeight / upem;
    return ink;
}

struct App {
    AppState state;
    App() { state.preferences = MakeOwned<Preferences>(); }
};

void Prepare(TextShape& t, const KXFont& font, const char* text, int alignH)
{
    t.font = font;
    t.height = kHeight;
    t.weld = false;
    t.alignH = alignH;
    t.alignV = 2; // baseline on the origin
    t.SetText(QString::fromUtf8(text));
}

// A straight open path from the origin along x.
std::unique_ptr<PathShape> Line(float length)
{
    auto p = std::make_unique<PathShape>();
    p->AddVertex(PathVertex::Line(Point2(0.0f, 0.0f)));
    p->AddVertex(PathVertex::Line(Point2(length, 0.0f)));
    p->AddPrim(PathPrim::LineType, 0, 1);
    return p;
}


TEST(TextAlignment, StraightLinesPutTheirInkOnTheAnchor)
{
    if (!HasTools())
        GTEST_SKIP() << "hb-shape (libharfbuzz-bin) or python3 is missing: run scripts/setup";
    App app;
    for (const FontFile& file : kFonts) {
        const KXFont font = Load(file);
        for (const char* text : kStrings) {
            const Ink hb = ShapedInk(file, text);
            // Left: the pen starts at the anchor. Centred: the ink is
            // centred on it. Right: the last ink ends on it.
            const double expected[3][2] = {{hb.left, hb.right}, {-hb.Width() / 2, hb.Width() / 2}, {-hb.Width(), 0.0}};
            for (int align = 0; align < 3; ++align) {
                SCOPED_TRACE(testing::Message() << file.family << " \"" << text << "\" Ah " << align);
                TextShape t;
                Prepare(t, font, text, align);
                t.GetPath();
                const Rect2 b = t.GetBounds();
                EXPECT_NEAR(b.x, expected[align][0], kTolerance);
                EXPECT_NEAR(b.x + b.w, expected[align][1], kTolerance);
            }
        }
    }
}

TEST(TextAlignment, MaxWidthFitsTheInkOfTheKernedRun)
{
    if (!HasTools())
        GTEST_SKIP() << "hb-shape (libharfbuzz-bin) or python3 is missing: run scripts/setup";
    App app;
    const FontFile& file = kFonts[0];
    const KXFont font = Load(file);
    const Ink hb = ShapedInk(file, "AVAWAY To");
    for (bool squeeze : {false, true}) {
        SCOPED_TRACE(squeeze ? "squeezed" : "shrunk");
        TextShape t;
        Prepare(t, font, "AVAWAY To", 2);
        t.maxWidth = float(hb.Width() * 0.8);
        t.squeeze = squeeze;
        t.GetPath();
        const Rect2 b = t.GetBounds();
        EXPECT_NEAR(b.w, hb.Width() * 0.8, kTolerance) << "the width limit is met exactly";
        EXPECT_NEAR(b.x + b.w, 0.0, kTolerance) << "and the ink still ends on the anchor";
    }
}

// On an arc of 1 m radius below the baseline (the angle an ink point makes
// at the centre, times the radius, is its distance along the arc): a
// left-aligned line ends on the bend axis, a centred one is centred on it.
TEST(TextAlignment, LinesOnAnArcPutTheirInkOnTheBendAxis)
{
    if (!HasTools())
        GTEST_SKIP() << "hb-shape (libharfbuzz-bin) or python3 is missing: run scripts/setup";
    App app;
    const float radius = 1000.0f;
    for (const FontFile& file : kFonts) {
        const KXFont font = Load(file);
        for (const char* text : kStrings) {
            const Ink hb = ShapedInk(file, text);
            for (int align : {0, 1}) {
                SCOPED_TRACE(testing::Message() << file.family << " \"" << text << "\" Ah " << align);
                TextShape t;
                Prepare(t, font, text, align);
                t.bend = true;
                t.bendX = 0.0f;
                t.bendY = -2.0f * radius; // centre (0, -radius)
                PathShape* outline = t.GetPath();
                ASSERT_GT(outline->verts.Size(), 0);
                double lo = 1e9, hi = -1e9;
                for (int v = 0; v < outline->verts.Size(); ++v) {
                    const Point2 p = outline->verts[v].Pos();
                    const double along = std::atan2(double(p.x), double(p.y) + radius) * radius;
                    lo = std::min(lo, along);
                    hi = std::max(hi, along);
                }
                if (align == 0)
                    EXPECT_NEAR(hi, 0.0, kTolerance);
                else
                    EXPECT_NEAR((lo + hi) / 2, 0.0, kTolerance);
                // Glyphs drawn one by one at their kerned places.
                EXPECT_NEAR(hi - lo, hb.Width(), 2 * kTolerance);
            }
        }
    }
}

TEST(TextAlignment, TextAlongAPathPutsItsInkOnThePathsEndOrMiddle)
{
    if (!HasTools())
        GTEST_SKIP() << "hb-shape (libharfbuzz-bin) or python3 is missing: run scripts/setup";
    App app;
    const float length = 200.0f;
    auto path = Line(length);
    for (const FontFile& file : kFonts) {
        const KXFont font = Load(file);
        for (const char* text : kStrings) {
            const Ink hb = ShapedInk(file, text);
            for (int align : {1, 2}) {
                SCOPED_TRACE(testing::Message() << file.family << " \"" << text << "\" Ah " << align);
                TextShape t;
                Prepare(t, font, text, align);
                t.followPath = path.get();
                PathShape* outline = t.GetPath();
                ASSERT_GT(outline->verts.Size(), 0);
                double lo = 1e9, hi = -1e9;
                for (int v = 0; v < outline->verts.Size(); ++v) {
                    lo = std::min(lo, double(outline->verts[v].Pos().x));
                    hi = std::max(hi, double(outline->verts[v].Pos().x));
                }
                if (align == 2)
                    EXPECT_NEAR(hi, length, kTolerance);
                else
                    EXPECT_NEAR((lo + hi) / 2, length / 2, kTolerance);
                // Positions along a path are whole font units apart.
                EXPECT_NEAR(hi - lo, hb.Width(), 2 * kTolerance);
            }
        }
    }
}

} // namespace textalignment_test
