// The measure window against closed-form values: whole shapes, single line
// and curve segments (with and without a mirrored device), dragged point
// pairs, the unit switch, the statistics cache and the stored position.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTextStream>

#include <cmath>
#include <functional>
#include <map>

#include "document/document.h"
#include "document/ellipseshape.h"
#include "document/pathshape.h"
#include "document/rectshape.h"
#include "editing/measuretooldialog.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "ui_measuretooldialog.h"

namespace measure_test {

// Measures shapes whose figures can be worked out by hand and reads the results back from the
// window's labels. The fixture owns an application state with a document and preferences; Polyline
// and Curve build paths and pass them through Add into that document, and the tests give the
// returned pointers to a dialog. Expect then compares chosen labels with exact texts, so rounding
// and units are part of what is checked. Display units and the modifier query live outside the
// fixture, which therefore sets the one at the start and clears the other at the end.
class MeasureDialog : public ::testing::Test
{
protected:
    MeasureDialog()
    {
        state.document = MakeOwned<Document>();
        state.preferences = MakeOwned<Preferences>();
        SetDisplayUnits(0);
    }
    ~MeasureDialog() override { InputModifiers::SetQuery(nullptr); }

    // The document takes ownership. The returned pointer is borrowed and stays good until the
    // shape is removed and destroyed.
    Shape* Add(std::unique_ptr<Shape> s)
    {
        Shape* raw = s.get();
        state.document->AddShape(std::move(s), true);
        return raw;
    }
    Shape* Polyline(const QVector<Point2>& points, bool closed)
    {
        auto path = std::make_unique<PathShape>();
        for (const Point2& p : points)
            path->AddVertex(PathVertex::Line(p));
        // n points give n - 1 segments numbered in point order: three points make segment 0 (0 to
        // 1) and segment 1 (1 to 2).
        for (int i = 0; i + 1 < points.size(); ++i)
            path->AddPrim(PathPrim::LineType, i, i + 1);
        // The closing segment comes last, so a closed triangle has segments 0, 1 and 2, with
        // segment 2 running from point 2 back to point 0.
        if (closed)
            path->AddPrim(PathPrim::LineType, points.size() - 1, 0);
        return Add(std::move(path));
    }
    // One cubic from p0 to p1 with the two control points.
    Shape* Curve(Point2 p0, Point2 c0, Point2 c1, Point2 p1)
    {
        auto path = std::make_unique<PathShape>();
        PathVertex a = PathVertex::Line(p0);
        // The handle leaving a vertex is its c0 and the arriving one its c1, so the first control
        // point belongs to the start vertex and the second to the end vertex.
        a.SetC0(c0);
        PathVertex b = PathVertex::Line(p1);
        b.SetC1(c1);
        path->AddVertex(a);
        path->AddVertex(b);
        path->AddPrim(PathPrim::BezierType, 0, 1);
        return Add(std::move(path));
    }

    AppState state;
};

// The texts the window shows, by label name.
using Texts = std::map<std::string, QString>;

// Checks just the labels named in want. A missing label ends this call but not the calling test,
// since ASSERT returns from the function it stands in.
void Expect(const MeasureToolDialog& d, const Texts& want, const std::string& name)
{
    for (const auto& [label, text] : want) {
        const QLabel* l = d.findChild<QLabel*>(QString::fromStdString(label));
        ASSERT_NE(l, nullptr) << label;
        EXPECT_EQ(l->text(), text) << name << ": " << label;
    }
}

TEST_F(MeasureDialog, ShapesSegmentsAndPointsShowTheirClosedFormValues)
{
    const float k = 0.5522847f * 10;  // a quarter circle of radius 10 as one cubic
    struct Case {
        const char* name;
        std::function<Shape*()> make;
        int segment;  // -1 the whole shape, -2 a point pair (1,1) to (4,5)
        bool mirrorX;
        Texts want;
    };
    // RectShape takes half extents: (5, 10) shows 10 by 20, so area 200 and perimeter 60. The
    // ellipse's segment is a quarter of a circle of radius 5, 2 * pi * 5 / 4 = 7.85 long; the path
    // curve has radius 10 and length 15.71. The straight curve spans (9, 12), so its length is 15
    // and its arc labels stay empty. The point pair differs by (3, 4): length 5, angle atan(4 / 3)
    // = 53.1 degrees.
    const std::vector<Case> cases = {
        {"rectangle", [&] { auto r = std::make_unique<RectShape>(5.0f, 10.0f); r->Translate(Point2(20, 20)); return Add(std::move(r)); },
         -1, false,
         {{"lblArea", "200.00 mm^2"}, {"lblPerimeter", "60.00 mm"}, {"lblWidth", "10.00 mm"},
          {"lblHeight", "20.00 mm"}, {"lblClosedOpen", "Closed"}}},
        {"open path", [&] { return Polyline({{0, 0}, {10, 0}, {10, 10}}, false); }, -1, false,
         {{"lblArea", "0.00 mm^2"}, {"lblClosedOpen", "Open"}, {"lblNodes", "3"}, {"lblLines", "2"},
          {"lblCurves", "0"}, {"lblPerimeter", "20.00 mm"}}},
        {"line left to right", [&] { return Polyline({{0, 0}, {10, 0}}, false); }, 0, false,
         {{"lblLength", "10.00 mm"}, {"lblAngle", "0.0\u00B0"}, {"lblStartPt", "0.00x, 0.00y"},
          {"lblEndPt", "10.00x, 0.00y"}, {"lblDifference", "10.00x, 0.00y"}, {"lblArcRadius", ""}}},
        {"line left to right, X mirrored", [&] { return Polyline({{0, 0}, {10, 0}}, false); }, 0, true,
         {{"lblAngle", "180.0\u00B0"}}},
        {"line right to left", [&] { return Polyline({{10, 0}, {0, 0}}, false); }, 0, false,
         {{"lblAngle", "180.0\u00B0"}, {"lblDifference", "-10.00x, 0.00y"}}},
        {"line right to left, X mirrored", [&] { return Polyline({{10, 0}, {0, 0}}, false); }, 0, true,
         {{"lblAngle", "0.0\u00B0"}}},
        {"quarter of a circle shape", [&] { auto e = std::make_unique<EllipseShape>(5.0f, 5.0f); e->Translate(Point2(3, 4)); return Add(std::move(e)); },
         0, false,
         {{"lblArcRadius", "5.00 mm"}, {"lblAngle", "90.0\u00B0"}, {"lblArcCenter", "3.00x, 4.00y"},
          {"lblLength", "7.85 mm"}}},
        {"quarter circle as a path curve", [&] { return Curve({10, 0}, {10, k}, {k, 10}, {0, 10}); }, 0, false,
         {{"lblArcRadius", "10.00 mm"}, {"lblAngle", "90.0\u00B0"}, {"lblArcCenter", "0.00x, 0.00y"},
          {"lblLength", "15.71 mm"}}},
        {"straight curve", [&] { return Curve({0, 0}, {3, 4}, {6, 8}, {9, 12}); }, 0, false,
         {{"lblLength", "15.00 mm"}, {"lblArcCenter", ""}, {"lblArcRadius", ""}, {"lblAngle", ""}}},
        {"curve whose points coincide", [&] { return Curve({5, 5}, {5, 5}, {5, 5}, {5, 5}); }, 0, false,
         {{"lblLength", "0.00 mm"}, {"lblArcCenter", ""}, {"lblDifference", "0.00x, 0.00y"}}},
        {"two points", [&] { return nullptr; }, -2, false,
         {{"lblLength", "5.00 mm"}, {"lblDifference", "3.00x, 4.00y"}, {"lblStartPt", "1.00x, 1.00y"},
          {"lblAngle", "53.1\u00B0"}, {"lblArea", ""}}},
    };
    for (const Case& c : cases) {
        state.preferences->MirrorX = c.mirrorX;
        // A new dialog for each case, so no text left by the case before can satisfy or spoil an
        // expectation.
        MeasureToolDialog d;
        Shape* s = c.make();
        if (c.segment == -2)
            d.SetPoints(Point2(1, 1), Point2(4, 5));
        else if (c.segment == -1)
            d.SetShape(s);
        else
            d.SetSegment(s, c.segment);
        Expect(d, c.want, c.name);
    }
    state.preferences->MirrorX = false;
}

TEST_F(MeasureDialog, UnitsButtonSwitchesTheTextsAndBack)
{
    auto r = std::make_unique<RectShape>(5.0f, 10.0f);
    Shape* rect = Add(std::move(r));
    MeasureToolDialog d;
    d.SetShape(rect);
    const QString metric = d.ReadOut();
    d.Form()->pbUnits->click();
    // 200 / 25.4^2 = 0.3100, 60 / 25.4 = 2.3622 and 10 / 25.4 = 0.3937; inch values carry four
    // decimals where mm values carry two.
    Expect(d, {{"lblArea", "0.3100 in^2"}, {"lblPerimeter", "2.3622 in"}, {"lblWidth", "0.3937 in"}}, "inch");
    EXPECT_EQ(d.Form()->pbUnits->text(), "in");
    EXPECT_EQ(d.Form()->pbUnits->toolTip(), "Switch between mm and inches for the values displayed here");
    d.Form()->pbUnits->click();
    EXPECT_EQ(d.ReadOut(), metric);
    EXPECT_EQ(d.Form()->pbUnits->text(), "mm");
}

TEST_F(MeasureDialog, StatisticsAreComputedOncePerShapeAndForgottenWithIt)
{
    Shape* path = Polyline({{0, 0}, {10, 0}, {10, 10}}, true);
    MeasureToolDialog d;
    // Asks for segments 0, 1, 2, 0, 1 of one triangle; changing the segment must reuse the shape's
    // statistics, hence a count of 1.
    for (int i = 0; i < 5; ++i)
        d.SetSegment(path, i % 3);
    EXPECT_EQ(d.StatisticsComputed(), 1);
    EXPECT_EQ(d.Form()->lblNodes->text(), "3");
    // A shape taken out of the design (an undo, a delete) clears the window.
    std::unique_ptr<Shape> gone = state.document->RemoveShape(path, true);
    // gone still keeps the removed shape alive, so this passes a valid pointer to a shape that the
    // document no longer holds.
    d.SetSegment(path, 1);
    EXPECT_EQ(d.Form()->lblNodes->text(), "");
    EXPECT_EQ(d.Form()->lblLength->text(), "");
    gone.reset();
    d.SetShape(nullptr);
    // Fourteen line breaks with nothing between them: no row of the read-out holds text.
    EXPECT_EQ(d.ReadOut(), QString(14, QLatin1Char('\n')));
}

TEST_F(MeasureDialog, FirstShowTakesTheStoredPlaceUnlessShiftIsHeldAndTheUnitsOfTheDisplay)
{
    state.preferences->MeasurePosX = 100;
    state.preferences->MeasurePosY = 120;
    SetDisplayUnits(2);
    for (bool shift : {false, true}) {
        InputModifiers::SetQuery([shift] { return shift ? Qt::ShiftModifier : Qt::NoModifier; });
        MeasureToolDialog d;
        d.show();
        // Both sides are truth values: the window stands at the stored place exactly when Shift is
        // not held.
        EXPECT_EQ(d.pos() == QPoint(100, 120), !shift) << shift;
        EXPECT_FALSE(d.InMillimetres());
        EXPECT_EQ(d.Form()->pbUnits->text(), "in");
        d.move(40, 50);
        d.Form()->buttonBox->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(state.preferences->MeasurePosX, 40.0f);
        EXPECT_EQ(state.preferences->MeasurePosY, 50.0f);
        // OK has just stored (40, 50); the Shift pass needs (100, 120) back, or its comparison
        // would prove nothing.
        state.preferences->MeasurePosX = 100;
        state.preferences->MeasurePosY = 120;
    }
    SetDisplayUnits(0);
}

// Random polygons whose area and perimeter Shapely computed
// (data/measure_polygons.txt, made by data/measure_polygons.py).
TEST_F(MeasureDialog, RandomPolygonsAgreeWithAnIndependentGeometryLibrary)
{
    QFile file(QStringLiteral(KX_TEST_DATA_DIR "/measure_polygons.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&file);
    int count = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith('#') || line.trimmed().isEmpty())
            continue;
        const QStringList parts = line.split(';');
        ASSERT_EQ(parts.size(), 3) << line.toStdString();
        const QStringList xy = parts[0].split(' ', Qt::SkipEmptyParts);
        QVector<Point2> points;
        for (int i = 0; i + 1 < xy.size(); i += 2)
            points << Point2(xy[i].toFloat(), xy[i + 1].toFloat());
        Shape* shape = Polyline(points, true);
        MeasureToolDialog d;
        d.SetShape(shape);
        // Takes the number in front of the unit, 200.00 out of "200.00 mm^2", so the value
        // compared carries the rounding of the displayed text.
        const double area = d.Form()->lblArea->text().split(' ')[0].toDouble();
        const double perimeter = d.Form()->lblPerimeter->text().split(' ')[0].toDouble();
        // Two decimals can be off by 0.005, and 0.006 leaves a little room. The area also gets a
        // relative part: at 10000 mm^2 the limit is 0.006 + 0.1 = 0.106.
        EXPECT_NEAR(area, parts[1].toDouble(), 0.006 + 1e-5 * parts[1].toDouble()) << line.toStdString();
        EXPECT_NEAR(perimeter, parts[2].toDouble(), 0.006) << line.toStdString();
        ++count;
    }
    // Without this, a data file holding nothing but comments would pass with no polygon compared.
    EXPECT_GE(count, 10);
}

} // namespace measure_test
