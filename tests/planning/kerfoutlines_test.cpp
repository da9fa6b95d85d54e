// Kerf outlines bit for bit: the offset, arc fitting and flattening that
// FinishPlan runs on every closed cut line, on a table of outlines, against
// outlines recorded in data/kerf_outlines.txt. The kerf step is tuned for
// speed; whatever it does inside, the machine must get the same points.
// To remake the file after a deliberate change (then read the diff):
//   KX_UPDATE_GOLDEN=1 build-test/tests/planning/test_planning --gtest_filter='KerfOutlineTest.*'
#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstring>
#include <functional>

#include "planning/cutbuilder.h"
#include "plantestsupport.h"
#include "testprotocol.h"

using plantest::Layer;
using plantest::Polyline;

namespace {

// A closed ring of n lines around (cx, cy).
std::unique_ptr<PathShape> Ring(float cx, float cy, float r, int n, bool clockwise)
{
    auto path = std::make_unique<PathShape>();
    for (int i = 0; i < n; ++i) {
        const double a = (clockwise ? -2.0 : 2.0) * M_PI * i / n;
        path->AddVertex(PathVertex::Line(Point2(cx + r * float(std::cos(a)), cy + r * float(std::sin(a)))));
    }
    for (int i = 0; i < n; ++i)
        path->AddPrim(PathPrim::LineType, i, (i + 1) % n);
    return path;
}

// A glyph-like outline: a rounded "D" of lines and a few straight runs.
std::unique_ptr<PathShape> Glyph(float x, float y, bool clockwise)
{
    auto path = std::make_unique<PathShape>();
    QVector<Point2> points{Point2(x, y), Point2(x + 2.0f, y)};
    for (int i = 1; i < 12; ++i) {
        const double a = -M_PI / 2 + M_PI * i / 12;
        points.append(Point2(x + 2.0f + 2.5f * float(std::cos(a)), y + 2.5f + 2.5f * float(std::sin(a))));
    }
    points.append(Point2(x + 2.0f, y + 5.0f));
    points.append(Point2(x, y + 5.0f));
    if (clockwise)
        std::reverse(points.begin(), points.end());
    for (const Point2& p : points)
        path->AddVertex(PathVertex::Line(p));
    for (int i = 0; i < points.size(); ++i)
        path->AddPrim(PathPrim::LineType, i, (i + 1) % points.size());
    return path;
}

struct Case {
    const char* name;
    float kerf;
    bool inner;
    int startVertex;
    std::function<std::unique_ptr<PathShape>()> make;
};

const Case kCases[] = {
    {"square", 0.1f, false, -1, [] { return plantest::Square(0, 0, 10); }},
    {"square hole", 0.1f, true, -1, [] { return Polyline({Point2(0, 0), Point2(0, 4), Point2(4, 4), Point2(4, 0)}, true); }},
    {"square negative kerf", -0.1f, false, -1, [] { return plantest::Square(0, 0, 10); }},
    {"square start vertex", 0.1f, false, 2, [] { return plantest::Square(5, 5, 3); }},
    {"circle", 0.1f, false, -1, [] { return Ring(3, 3, 3, 64, false); }},
    {"circle hole", 0.1f, true, 5, [] { return Ring(3, 3, 0.75f, 24, true); }},
    {"circle hole negative kerf", -0.1f, true, -1, [] { return Ring(3, 3, 0.75f, 24, true); }},
    {"glyph", 0.1f, false, -1, [] { return Glyph(1, 1, false); }},
    {"glyph hole", 0.1f, true, 3, [] { return Glyph(1, 1, true); }},
    {"star", 0.15f, false, -1,
     [] {
         return Polyline({Point2(0, 3), Point2(2, 2), Point2(3, 0), Point2(4, 2), Point2(6, 3), Point2(4, 4),
                          Point2(3, 6), Point2(2, 4)},
                         true);
     }},
    {"tiny kerf", 0.001f, false, -1, [] { return Ring(0, 0, 2, 40, false); }},
    {"huge kerf", 2.5f, false, -1, [] { return Glyph(0, 0, false); }},
    {"huge kerf closes the hole", 2.5f, true, -1, [] { return Ring(0, 0, 1.0f, 32, true); }},
    {"thin slot splits", 0.3f, true, -1,
     [] {
         return Polyline({Point2(0, 0), Point2(0, 4), Point2(3, 4), Point2(3, 2.2f), Point2(3.3f, 2.2f),
                          Point2(3.3f, 4), Point2(6, 4), Point2(6, 0)},
                         true);
     }},
};

QString Bits(float f)
{
    quint32 u = 0;
    std::memcpy(&u, &f, sizeof u);
    return QString::number(u, 16).rightJustified(8, QLatin1Char('0'));
}

QString Dump(const Case& c, const PathShape& e)
{
    QStringList lines;
    lines << QStringLiteral("%1: start %2 verts %3 prims %4")
                 .arg(QLatin1String(c.name))
                 .arg(e.startVertex)
                 .arg(e.verts.Size())
                 .arg(e.prims.Size());
    for (const PathVertex& v : e.verts)
        lines << QStringLiteral("  v %1 %2 %3 %4 %5 %6 %7")
                     .arg(Bits(v.x), Bits(v.y), Bits(v.c0x), Bits(v.c0y), Bits(v.c1x), Bits(v.c1y))
                     .arg(int(v.sm));
    for (const PathPrim& p : e.prims)
        lines << QStringLiteral("  p %1 %2 %3").arg(p.type).arg(p.p0).arg(p.p1);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

namespace {

// The kerfed outlines of every case. An entry whose lists may not be shared
// is offset from a copy of itself, one that may lends its lists instead: both
// ways must give the same outline.
QString KerfAll(bool sharable)
{
    TestProtocol protocol(false, false);
    QString dump;
    for (const Case& c : kCases) {
        CutBuilder b;
        b.settings.push_back(Layer({CutType::Line}));
        CutSetting* layer = b.settings.back().get();
        layer->subLayers[0].kerf = c.kerf;
        std::unique_ptr<PathShape> path = c.make();
        path->layer = layer;
        path->startVertex = c.startVertex;
        path->SetOutputFlag(PathShape::IsInner, c.inner);
        path->verts.SetUnsharable(!sharable);
        path->prims.SetUnsharable(!sharable);
        auto* entry = static_cast<PathShape*>(b.AdoptEntry(std::move(path)));
        b.shapes.append(entry);
        EXPECT_TRUE(b.FinishPlan(&protocol, nullptr, 0)) << c.name;
        EXPECT_EQ(b.shapes.size(), 1) << c.name;
        dump += Dump(c, *entry);
    }
    return dump;
}

} // namespace

TEST(KerfOutlineTest, OutlinesMatchTheRecordedOnesBitForBit)
{
    const QString dump = KerfAll(true);
    EXPECT_EQ(KerfAll(false).toStdString(), dump.toStdString());

    const QString path = QStringLiteral(KX_TEST_DATA_DIR "/kerf_outlines.txt");
    QFile file(path);
    if (qEnvironmentVariableIsSet("KX_UPDATE_GOLDEN")) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(dump.toUtf8()), dump.toUtf8().size());
        return;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QStringList want = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const QStringList got = dump.split(QLatin1Char('\n'));
    // Line by line, so that a difference names the case and the point.
    for (int i = 0; i < std::min(want.size(), got.size()); ++i)
        ASSERT_EQ(got[i].toStdString(), want[i].toStdString()) << "line " << i + 1;
    EXPECT_EQ(got.size(), want.size());
}
