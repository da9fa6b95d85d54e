// The compiled-in alignment target. It is made by the project writer from
// the geometry below: run
//   KX_WRITE_ALIGNMENT_TARGETS=<folder> build-test/tests/camera/test_camera
//       --gtest_filter='AlignmentTargets.*'
// and copy <folder>/alignmenttargets.kstx to src/camera/res/misc/ and
// <folder>/alignment-targets.png to src/camera/res/graphics/.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <functional>

#include <cmath>
#include <memory>

#include "camera/cameraresources.h"
#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/document.h"
#include "document/ellipseshape.h"
#include "document/groupshape.h"
#include "document/layerlists.h"
#include "document/pathshape.h"
#include "document/pathprim.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "layers/layertablebuilder.h"
#include "services/preferences.h"

namespace {

// Marker centres in millimetres with y up, clockwise from the upper left. The index plus one is
// the digit drawn beside the marker, so a new order renumbers the target.
const float kAtMarkers[4][2] = {{-90, 90}, {90, 90}, {90, -90}, {-90, -90}};

// Takes a shape built around the origin and places it by its transform alone, leaving the geometry
// as it is. The layer comes from the shared table, so an AtFixture must exist before this is
// called.
std::unique_ptr<Shape> AtOn(std::unique_ptr<Shape> s, int layer, float x, float y)
{
    s->layer = GetCutSetting(layer, false);
    s->SetTransform(Matrix2x3::FromTranslation(Point2(x, y)));
    return s;
}

std::unique_ptr<Shape> AtLine(float x0, float y0, float x1, float y1)
{
    auto path = std::make_unique<PathShape>();
    const int a = path->AddVertex(PathVertex::Line(x0, y0));
    const int b = path->AddVertex(PathVertex::Line(x1, y1));
    path->AddPrim(PathPrim::LineType, a, b);
    return path;
}

// A filled quarter disc from the centre, in the quadrant of (sx, sy).
std::unique_ptr<Shape> AtQuarter(float r, float sx, float sy)
{
    // The handle length that lets one cubic stand in for a quarter circle. For r = 7.5 it is 4.14:
    // in the quadrant (-1, -1) the arc leaves (-7.5, 0) towards (-7.5, -4.14) and reaches (0,
    // -7.5) from (-4.14, -7.5). Only C0 of the start and C1 of the end shape the curve.
    const float k = 0.5522848f * r;
    auto path = std::make_unique<PathShape>();
    const int c = path->AddVertex(PathVertex::Line(0, 0));
    PathVertex a = PathVertex::Line(sx * r, 0);
    a.SetC0(Point2(sx * r, sy * k));
    PathVertex b = PathVertex::Line(0, sy * r);
    b.SetC1(Point2(sx * k, sy * r));
    const int ia = path->AddVertex(a);
    const int ib = path->AddVertex(b);
    // A second vertex at the centre: the outline closes by position, not by returning to the first
    // index.
    const int c2 = path->AddVertex(PathVertex::Line(0, 0));
    path->AddPrim(PathPrim::LineType, c, ia);
    path->AddPrim(PathPrim::BezierType, ia, ib);
    path->AddPrim(PathPrim::LineType, ib, c2);
    return path;
}

// The digit's outline, upright, 18 mm tall, centred on (cx, cy); y upwards.
std::unique_ptr<Shape> AtDigit(int digit, float cx, float cy)
{
    // Where this font is not installed Qt substitutes another, and the digits written to the
    // target change with it.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(100);
    QPainterPath text;
    text.addText(0, 0, font, QString::number(digit));
    const QRectF box = text.boundingRect();
    // Scaling by the measured height cancels the pixel size chosen above: a box 75 high gives 0.24
    // and again 18 mm.
    const double s = 18.0 / box.height();
    // Font units have y downwards.
    QTransform t;
    // QTransform applies the last call first: the box centre goes to the origin, then the outline
    // is scaled and turned over, then it moves to (cx, cy).
    t.translate(cx, cy);
    t.scale(s, -s);
    t.translate(-box.center().x(), -box.center().y());
    auto path = std::make_unique<PathShape>();
    for (const QPolygonF& poly : text.toSubpathPolygons(t)) {
        QPolygonF p = poly;
        // The closing point repeats the first one. It is dropped here so that the count below is
        // of distinct corners and the closing edge is added once, at the end.
        if (p.size() > 1 && p.first() == p.last())
            p.removeLast();
        // Fewer than three corners enclose no area.
        if (p.size() < 3)
            continue;
        const int first = path->AddVertex(PathVertex::Line(float(p[0].x()), float(p[0].y())));
        int prev = first;
        for (int i = 1; i < p.size(); ++i) {
            const int v = path->AddVertex(PathVertex::Line(float(p[i].x()), float(p[i].y())));
            path->AddPrim(PathPrim::LineType, prev, v);
            prev = v;
        }
        // As in AtQuarter, the contour ends on a new vertex at the starting position, so n corners
        // give n + 1 vertices and n lines.
        const int close = path->AddVertex(PathVertex::Line(float(p[0].x()), float(p[0].y())));
        path->AddPrim(PathPrim::LineType, prev, close);
    }
    return path;
}

// Changes the entry in the shared layer table, which is where the shapes' layer pointers lead. The
// values are set one by one so that the written target does not hang on the defaults for them.
void AtLayer(int index, const char* name, int type, float interval, float overscan, int priority)
{
    CutSetting* s = GetCutSetting(index, false);
    s->name = QString::fromLatin1(name);
    s->priority = priority;
    s->doOutput = true;
    SubLayer& sub = s->GetSubLayer();
    sub.type = type;
    sub.interval = interval;
    sub.overscan = true;
    sub.overscanPercent = overscan;
    sub.bidir = true;
    sub.numPasses = 1;
    sub.minPower = 20;
    sub.maxPower = 50;
    sub.speed = 50;
    sub.frequency = 20000;
    sub.runBlower = false;
}

// Declared first in a test, so that it is destroyed last, after the documents whose shapes point
// at its layers.
struct AtFixture
{
    AppState state;
    AtFixture()
    {
        state.preferences = MakeOwned<Preferences>();
        BuildLayerTable();
    }
};

// Builds one group holding two rings at the origin and four marker groups, and returns it as
// project bytes. Layer 0 fills the quarter discs, layer 1 draws rings, crosses and digits; the
// test of the compiled-in target expects these types, the 0.2 interval and the name "100".
QByteArray AtWriteTargets()
{
    AtLayer(0, "C00", CutType::Fill, 0.2f, 5.0f, 0);
    AtLayer(1, "100", CutType::Line, 0.1f, 2.5f, 1);
    Document doc;
    auto group = std::make_unique<GroupShape>();
    group->AddChild(AtOn(std::make_unique<EllipseShape>(5.5f, 5.5f), 1, 0, 0), false);
    group->AddChild(AtOn(std::make_unique<EllipseShape>(10.5f, 10.5f), 1, 0, 0), false);
    for (int i = 0; i < 4; ++i) {
        const float x = kAtMarkers[i][0];
        const float y = kAtMarkers[i][1];
        auto marker = std::make_unique<GroupShape>();
        // The ring goes in first: the test of the compiled-in target takes a marker's first child
        // and expects it 90 mm out on both axes, where the digit stands at 69 across.
        marker->AddChild(AtOn(std::make_unique<EllipseShape>(10.5f, 10.5f), 1, x, y), false);
        marker->AddChild(AtOn(AtLine(-10.5f, 0, 10.5f, 0), 1, x, y), false);
        marker->AddChild(AtOn(AtLine(0, -10.5f, 0, 10.5f), 1, x, y), false);
        // The two filled quarters face each other, upper right and lower left, and meet in a point
        // at the marker's centre.
        marker->AddChild(AtOn(AtQuarter(7.5f, 1, 1), 0, x, y), false);
        marker->AddChild(AtOn(AtQuarter(7.5f, -1, -1), 0, x, y), false);
        // The digit 16 to 26 mm from the marker, towards the vertical centre line.
        const float toward = x < 0 ? 1.0f : -1.0f;
        // The digit is built at the origin and moved like the other parts: -90 + 21 = -69 on the
        // left, 90 - 21 = 69 on the right.
        marker->AddChild(AtOn(AtDigit(i + 1, 0, 0), 1, x + toward * 21.0f, y), false);
        group->AddChild(std::move(marker), false);
    }
    doc.AddShape(std::move(group), true);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // ASSERT_TRUE would not compile in a function that returns a value. After a failure the bytes
    // written so far are still returned.
    EXPECT_TRUE(doc.WriteProject(&out, 1, QString()));
    return out.data();
}

// The pattern as the wizard's page shows it: black marks on white.
QImage AtRender(Document& doc, int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The picture spans 250 mm with the origin in the middle. The outermost rings reach 90 + 10.5
    // = 100.5 mm, inside the 125 mm on each side; the negative y scale turns the target upright.
    const double s = size / 250.0;
    p.translate(size / 2.0, size / 2.0);
    p.scale(s, -s);
    // Walks a list of siblings and calls itself for groups, which needs a named std::function.
    // Each shape's own transform is applied before its parent's.
    std::function<void(Shape*, const QTransform&)> draw = [&](Shape* shape, const QTransform& parent) {
        for (; shape; shape = shape->Next()) {
            const QTransform t = shape->transform.ToQTransform() * parent;
            if (shape->GetType() == ShapeType::Group) {
                draw(static_cast<GroupShape*>(shape)->FirstChild(), t);
                continue;
            }
            PathShape* path = shape->GetPath();
            if (!path)
                continue;
            QPainterPath qp;
            int lastEnd = -1;
            for (int i = 0; i < path->prims.Size(); ++i) {
                const PathPrim& prim = path->prims[i];
                const PathVertex& a = path->verts[prim.p0];
                const PathVertex& b = path->verts[prim.p1];
                // A new subpath starts only where a line does not begin at the last one's end.
                // Comparing positions as well as indices keeps contours joined whose parts meet in
                // two separate vertices; -1 forces the first move.
                if (prim.p0 != lastEnd && !(lastEnd >= 0 && path->verts[lastEnd].SamePosition(a)))
                    qp.moveTo(a.x, a.y);
                if (prim.IsBezier())
                    qp.cubicTo(a.c0x, a.c0y, b.c1x, b.c1y, b.x, b.y);
                else
                    qp.lineTo(b.x, b.y);
                lastEnd = prim.p1;
            }
            const bool fill = shape->layer && shape->layer->GetCutType() == CutType::Fill;
            p.save();
            // Replaces the painter's transform for this shape only, hence the save and restore.
            // The pen width of 1.2 is scaled with it, to about 0.77 pixels in a picture of 160.
            p.setTransform(t * p.transform());
            if (fill)
                p.fillPath(qp, Qt::black);
            else
                p.strokePath(qp, QPen(Qt::black, 1.2));
            p.restore();
        }
    };
    draw(doc.GetFirstShape(), QTransform());
    return image;
}

} // namespace

TEST(AlignmentTargets, WriterMakesOneGroupOnTwoLayers)
{
    AtFixture f;
    const QByteArray bytes = AtWriteTargets();
    ASSERT_FALSE(bytes.isEmpty());
    // Unset in an ordinary run, which then writes no files. When set, it names an existing folder
    // for the two files.
    const QString folder = qEnvironmentVariable("KX_WRITE_ALIGNMENT_TARGETS");
    if (!folder.isEmpty()) {
        QFile file(QDir(folder).filePath(QStringLiteral("alignmenttargets.kstx")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QBuffer in;
        in.setData(bytes);
        in.open(QIODevice::ReadOnly);
        // The picture is drawn from the bytes read back, not from the document that was written,
        // so it shows what a reader of the file gets.
        Document doc;
        ASSERT_TRUE(doc.ReadProject(&in));
        ASSERT_TRUE(AtRender(doc, 160).save(QDir(folder).filePath(QStringLiteral("alignment-targets.png"))));
    }
}

TEST(AlignmentTargets, CompiledInTargetIsOneGroupWithFourMarkers)
{
    AtFixture f;
    InitCameraResources();
    QFile file(QStringLiteral(":/res/misc/alignmenttargets.kstx"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    Document doc;
    ASSERT_TRUE(doc.ReadProject(&file));
    Shape* first = doc.GetFirstShape();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetType(), ShapeType::Group);
    EXPECT_EQ(first->Next(), nullptr);
    // AtLayer is not called in this test, so the table is seen as BuildLayerTable and then
    // ReadProject left it.
    EXPECT_EQ(GetCutSetting(0, false)->GetCutType(), CutType::Fill);
    EXPECT_EQ(GetCutSetting(1, false)->GetCutType(), CutType::Line);
    EXPECT_EQ(GetCutSetting(1, false)->name, QStringLiteral("100"));
    EXPECT_FLOAT_EQ(GetCutSetting(0, false)->GetSubLayer().interval, 0.2f);
    // The marker centres 180 mm apart around the origin.
    int markers = 0;
    // The two rings at the origin are direct children too, but no groups, and are passed over.
    for (Shape* s = static_cast<GroupShape*>(first)->FirstChild(); s; s = s->Next()) {
        if (s->GetType() != ShapeType::Group)
            continue;
        Shape* ring = static_cast<GroupShape*>(s)->FirstChild();
        ASSERT_NE(ring, nullptr);
        const Matrix2x3 t = ring->transform;
        // Absolute values let one check serve all four corners.
        EXPECT_FLOAT_EQ(std::abs(t.dx), 90.0f);
        EXPECT_FLOAT_EQ(std::abs(t.dy), 90.0f);
        ++markers;
    }
    // Without the count, a target with no markers would skip the loop's checks and pass.
    EXPECT_EQ(markers, 4);
}
