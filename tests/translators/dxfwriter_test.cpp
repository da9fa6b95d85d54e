// The DXF writer: release 12 structure, handles, units and mirroring,
// circles, ellipses and polylines with bulges; its files read by an
// independent library (python3-ezdxf) and by our reader again.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QLocale>
#include <QTemporaryDir>

#include <clocale>
#include <string>

#include "document/cutsetting.h"
#include "document/ellipseshape.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "foundation/curvemath.h"
#include "dxftestsupport.h"

namespace {

// What an independent library (python3-ezdxf) reads of a file: whether it
// is there at all, its audit's complaints, the type of every model space
// entity and their outlines flattened within 0.001 drawing units.
struct EzdxfReading {
    // False means the library could not be asked, because python or ezdxf is missing or the run
    // took too long. The other fields say nothing then, so callers look at this one first.
    bool available = false;
    QString errors;
    QStringList types;
    // One entry for each sub path, not for each entity, so the number may differ from that of
    // `types`.
    QVector<DxfPolyline> outlines;
};

// Writes the bytes to a temporary file, runs a small Python script on it and parses what it
// prints. Each output line starts with "error", "entity" or "outline" and a blank; line breaks
// within an error are replaced so that it stays one line.
EzdxfReading ReadWithEzdxf(const QByteArray& bytes)
{
    EzdxfReading reading;
    QTemporaryDir dir;
    const QString path = dir.filePath("out.dxf");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return reading;
    // Closing writes out what is still buffered, so that the other process sees the whole file.
    f.close();
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c", "import sys\ntry:\n import ezdxf.recover\n from ezdxf import path\nexcept ImportError:\n"
                        " sys.exit(77)\n"
                        "doc, auditor = ezdxf.recover.readfile(sys.argv[1])\n"
                        "a = doc.audit()\n"
                        "errs = list(auditor.errors) + list(a.errors)\n"
                        "for e in errs:\n print('error', str(e).replace(chr(10), ' '))\n"
                        "for e in doc.modelspace():\n"
                        " print('entity', e.dxftype())\n"
                        " p = path.make_path(e)\n"
                        " for sub in (p.sub_paths() if p.has_sub_paths else [p]):\n"
                        "  print('outline', ' '.join('%.6f %.6f' % (v.x, v.y) for v in sub.flattening(0.001)))\n",
                  path});
    // The script ends with 77 when ezdxf cannot be imported. waitForFinished is also false when
    // python could not be started or is not done after 120 seconds.
    if (!python.waitForFinished(120000) || python.exitCode() == 77)
        return reading;
    // Any other exit code counts as available, so a script that breaks off on our file is reported
    // as an error and not passed over as a missing library.
    reading.available = true;
    if (python.exitCode() != 0)
        reading.errors = QString::fromUtf8(python.readAllStandardError());
    for (const QByteArray& line : python.readAllStandardOutput().split('\n')) {
        // The offsets are the lengths of the prefixes with their blank: 6 for "error ", 7 for
        // "entity " and 8 for "outline ".
        if (line.startsWith("error "))
            reading.errors += QString::fromUtf8(line.mid(6)) + QLatin1Char('\n');
        else if (line.startsWith("entity "))
            reading.types.append(QString::fromUtf8(line.mid(7)));
        else if (line.startsWith("outline "))
            reading.outlines.append(ParseDxfOutline(line.mid(8)));
    }
    return reading;
}

// Every file the writer makes is also read by the other library: its audit
// finds nothing and each entity it reads is a circle or a polyline.
QByteArray ExportDxf(const QVector<Shape*>& shapes)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    DXFTranslator t;
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns one.
    EXPECT_TRUE(t.Export(shapes, &buffer));
    const EzdxfReading reading = ReadWithEzdxf(bytes);
    if (reading.available) {
        EXPECT_TRUE(reading.errors.isEmpty()) << reading.errors.toStdString();
        for (const QString& type : reading.types)
            EXPECT_TRUE(type == "CIRCLE" || type == "POLYLINE") << type.toStdString();
    }
    return bytes;
}

// Builds a path of straight segments on the given cut setting. Closing adds a segment from the
// last vertex back to the first and no further vertex, so a square has four vertices and four
// segments. A closed path needs at least one point.
std::unique_ptr<PathShape> DxfPath(const QVector<Point2>& points, bool closed, int layer)
{
    auto path = std::make_unique<PathShape>();
    for (int i = 0; i < points.size(); ++i) {
        path->AddVertex(PathVertex::Line(points[i]));
        if (i > 0)
            path->AddPrim(PathPrim::LineType, i - 1, i);
    }
    if (closed)
        path->AddPrim(PathPrim::LineType, points.size() - 1, 0);
    path->layer = GetCutSetting(layer, false);
    return path;
}

// Builds an arc of radius 10 around the origin as a single Bezier segment. The first four points
// are the start, two control points and the end; anything beyond them is not used, so the arc must
// be short enough for one curve.
std::unique_ptr<PathShape> DxfArcPath(float from, float to, int layer)
{
    QVector<Point2> points;
    ArcToBeziers(Point2(0, 0), 10.0f, from, to, points);
    auto path = std::make_unique<PathShape>();
    path->AddVertex(PathVertex::Line(points[0]));
    path->verts.Edit(0).SetC0(points[1]);
    PathVertex end = PathVertex::Line(points[3]);
    end.SetC1(points[2]);
    path->AddVertex(end);
    path->AddPrim(PathPrim::BezierType, 0, 1);
    path->layer = GetCutSetting(layer, false);
    return path;
}

int DxfCount(const QVector<DxfGroup>& groups, int code, const QByteArray& value)
{
    int n = 0;
    for (const DxfGroup& g : groups)
        n += g.code == code && g.value == value;
    return n;
}

// Gives the first value of `code` within an entity of that type, or an empty array if there is
// none. Each group 0 ends the entity before it, so the 70 of a VERTEX is not taken for that of its
// POLYLINE. If the first VERTEX lacks the code, the search goes on into the next one.
QByteArray ValueAfter(const QVector<DxfGroup>& groups, const QByteArray& entity, int code)
{
    bool in = false;
    for (const DxfGroup& g : groups) {
        if (g.code == 0)
            in = g.value == entity;
        else if (in && g.code == code)
            return g.value;
    }
    return QByteArray();
}

} // namespace

TEST(DxfWriter, StructureLayersAndHandles)
{
    ImportState env;
    env.prefs().DXFExportArcs = false;
    auto square = DxfPath({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, 3);
    auto circle = std::make_unique<EllipseShape>(5.0f, 5.0f);
    circle->layer = GetCutSetting(3, false);
    const QVector<DxfGroup> g = DxfGroupsOf(ExportDxf({square.get(), circle.get()}));
    ASSERT_GE(g.size(), 8);
    EXPECT_EQ(DxfCount(g, 1, "AC1009"), 1);
    // Both shapes use cut setting 3, so the layer is written once for the two of them.
    EXPECT_EQ(DxfCount(g, 0, "LAYER"), 1);
    EXPECT_EQ(DxfCount(g, 2, "Layer_3"), 1);
    EXPECT_EQ(DxfCount(g, 0, "VERTEX"), 5) << "the first point repeated";
    EXPECT_EQ(ValueAfter(g, "POLYLINE", 70), "1");
    // Handles: the polyline 90, its vertices 91-95, SEQEND takes 96, the circle 97.
    QVector<QByteArray> handles;
    for (const DxfGroup& x : g)
        if (x.code == 5)
            handles.append(x.value);
    // Only handles written under code 5 are collected. The SEQEND uses up its number without
    // writing it, which leaves the gap between 95 and 97.
    EXPECT_EQ(handles, (QVector<QByteArray>{"90", "91", "92", "93", "94", "95", "97"}));
    EXPECT_EQ(g.last().value, "EOF");

    env.prefs().DXFExportArcs = true;
    const QVector<DxfGroup> arcs = DxfGroupsOf(ExportDxf({square.get()}));
    // With arcs exported the first point is not repeated, so the square has one VERTEX for each
    // corner.
    EXPECT_EQ(DxfCount(arcs, 0, "VERTEX"), 4);
}

TEST(DxfWriter, UnitsMirrorEllipsesAndBulges)
{
    ImportState env;
    auto circle = std::make_unique<EllipseShape>(25.4f, 25.4f);
    circle->layer = GetCutSetting(0, false);
    env.prefs().DXFUnits = 4;
    // A radius of 25.4 mm comes out as 1, so this unit setting writes inches. It is set back to 0
    // afterwards because the following checks expect plain millimetres.
    EXPECT_EQ(ValueAfter(DxfGroupsOf(ExportDxf({circle.get()})), "CIRCLE", 40), "1");
    env.prefs().DXFUnits = 0;

    env.state.workArea.height = 400.0f;
    env.prefs().MirrorY = true;
    circle->Translate(Point2(5, 10));
    // Mirrored in a work area 400 high, the centre at y = 10 is written as 400 - 10 = 390.
    EXPECT_EQ(ValueAfter(DxfGroupsOf(ExportDxf({circle.get()})), "CIRCLE", 20), "390");
    env.prefs().MirrorY = false;

    // Ellipses, which release 12 does not have, as polylines of the same
    // outline (an ellipse of radii 3 and 2 here).
    for (const Point2& scale : {Point2(2, 3), Point2(3, 2)}) {
        auto oval = std::make_unique<EllipseShape>(1.0f, 1.0f);
        oval->layer = GetCutSetting(0, false);
        Matrix2x3 m;
        m.ScaleXY(scale.x, scale.y);
        oval->SetTransform(m);
        const QByteArray bytes = ExportDxf({oval.get()});
        const QVector<DxfGroup> g = DxfGroupsOf(bytes);
        EXPECT_EQ(DxfCount(g, 0, "CIRCLE"), 0);
        EXPECT_EQ(DxfCount(g, 0, "ELLIPSE"), 0);
        EXPECT_EQ(DxfCount(g, 0, "POLYLINE"), 1);
        QVector<DxfPolyline> exact(1);
        // Steps of half a degree, with the last point falling on the first to close the curve. For
        // a radius of 3 the chords lie at most 3 * (1 - cos 0.25°), about 0.00003, off the
        // ellipse, far below the 0.01 allowed.
        for (int i = 0; i <= 720; ++i)
            exact[0].append(Point2(float(scale.x * std::cos(i * M_PI / 360)), float(scale.y * std::sin(i * M_PI / 360))));
        std::unique_ptr<Shape> back = ImportDxf(bytes);
        ASSERT_TRUE(back);
        EXPECT_LT(DxfHausdorff(DxfOutlines(back.get()), exact), 0.01);
    }

    // A bulge is the tangent of a quarter of the arc's angle, positive when counter-clockwise. For
    // 90 degrees that is tan(22.5°) = 0.41421356. Mirroring a single axis reverses the turning
    // direction, and so the sign.
    struct Case {
        const char* name;
        float from, to;
        bool mirrorX;
        double bulge;
    } cases[] = {
        {"counter-clockwise", 0.0f, 1.5707964f, false, 0.41421356},
        {"clockwise", 1.5707964f, 0.0f, false, -0.41421356},
        {"one axis mirrored", 0.0f, 1.5707964f, true, -0.41421356},
    };
    for (const Case& c : cases) {
        env.prefs().MirrorX = c.mirrorX;
        auto arc = DxfArcPath(c.from, c.to, 0);
        const QVector<DxfGroup> g = DxfGroupsOf(ExportDxf({arc.get()}));
        EXPECT_NEAR(ValueAfter(g, "VERTEX", 42).toDouble(), c.bulge, 1e-4) << c.name;
    }
}

TEST(DxfWriter, NumbersIgnoreTheUsersLocale)
{
    ImportState env;
    // The name is copied into a string because the buffer setlocale returns may be overwritten by
    // the next call.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    const QLocale previousDefault;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto circle = std::make_unique<EllipseShape>(2.25f, 2.25f);
    circle->layer = GetCutSetting(0, false);
    circle->Translate(Point2(12.5f, 3.0f));
    const QVector<DxfGroup> g = DxfGroupsOf(ExportDxf({circle.get()}));
    // Both locales are put back before the checks and the skip, so that later tests in the process
    // do not run with a decimal comma.
    QLocale::setDefault(previousDefault);
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(ValueAfter(g, "CIRCLE", 10), "12.5");
    EXPECT_EQ(ValueAfter(g, "CIRCLE", 40), "2.25");
    if (!german)
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed; checked in the C locale only";
}

TEST(DxfWriter, AWriteErrorFailsTheExport)
{
    ImportState env;
    auto square = DxfPath({{0, 0}, {10, 0}, {10, 10}}, true, 0);
    QFile full(QStringLiteral("/dev/full"));
    // Opening /dev/full works, but each write to it fails for lack of space. Unbuffered, the
    // failure reaches the writer during the export and not only when the file is closed.
    if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        GTEST_SKIP() << "no /dev/full";
    DXFTranslator t;
    EXPECT_FALSE(t.Export({square.get()}, &full));
    QBuffer buffer;
    EXPECT_FALSE(t.Export({}, &buffer)) << "nothing to write";
}

TEST(DxfWriter, FilesAuditCleanAndReadBackTheSame)
{
    ImportState env;
    env.prefs().DXFAutoClose = 0.0f;
    auto square = DxfPath({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, 3);
    auto open = DxfPath({{20, 0}, {30, 5}, {25, 12}}, false, 1);
    auto arc = DxfArcPath(0.3f, 2.0f, 2);
    arc->Translate(Point2(40, 40));
    auto circle = std::make_unique<EllipseShape>(4.0f, 4.0f);
    circle->layer = GetCutSetting(0, false);
    circle->Translate(Point2(60, 10));
    auto oval = std::make_unique<EllipseShape>(6.0f, 2.0f);
    oval->layer = GetCutSetting(1, false);
    Matrix2x3 m;
    m.Rotate(0.5f);
    m.Translate(Point2(80, 30));
    oval->SetTransform(m);
    // These are borrowed pointers; the unique_ptrs above own the shapes and must outlive both
    // rounds of the loop.
    const QVector<Shape*> shapes = {square.get(), open.get(), arc.get(), circle.get(), oval.get()};

    for (bool arcs : {true, false}) {
        env.prefs().DXFExportArcs = arcs;
        const QByteArray bytes = ExportDxf(shapes);
        std::unique_ptr<Shape> back = ImportDxf(bytes);
        ASSERT_TRUE(back);
        QVector<DxfPolyline> before;
        for (Shape* s : shapes)
            before += DxfOutlines(s);
        // The distance compares outlines as sets of segments, so it does not matter in which order
        // or direction the shapes come back or how they were split up.
        EXPECT_LT(DxfHausdorff(DxfOutlines(back.get()), before), 0.01) << "arcs " << arcs;

        // The other library finds the same outlines.
        const EzdxfReading reading = ReadWithEzdxf(bytes);
        // The skip leaves the whole test in the first round, so without the library the files with
        // arcs turned off are not checked here.
        if (!reading.available)
            GTEST_SKIP() << "python3-ezdxf is missing (scripts/setup installs it)";
        // Each of the five shapes must become one entity, whether arcs are exported or not.
        EXPECT_EQ(reading.types.size(), 5) << reading.types.join(' ').toStdString();
        EXPECT_LT(DxfHausdorff(reading.outlines, before), 0.01) << "arcs " << arcs;
        EXPECT_LT(DxfHausdorff(DxfOutlines(back.get()), reading.outlines), 0.01) << "arcs " << arcs;
    }
}
