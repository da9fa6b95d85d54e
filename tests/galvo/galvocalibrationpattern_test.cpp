// The compiled-in lens calibration pattern. It is made by the project
// writer from the geometry below: run this test with
// KX_WRITE_GALVO_PATTERN=<path> to write it again, and copy the file to
// src/galvo/res/misc/GalvoCalibration.kstx2.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

#include <memory>

#include "document/document.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/pathprim.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "galvo/galvocorrectionwizard.h"

namespace {

// The offset goes into the transform, not into the vertices. The frame line (50, -50) to (-50,
// -50) with offset (50, 50) therefore ends up from (100, 0) to (0, 0) while its own points stay
// centred on the origin.
std::unique_ptr<PathShape> PatternLine(float x0, float y0, float x1, float y1, const Point2& offset)
{
    auto path = std::make_unique<PathShape>();
    const int a = path->AddVertex(PathVertex::Line(x0, y0));
    const int b = path->AddVertex(PathVertex::Line(x1, y1));
    path->AddPrim(PathPrim::LineType, a, b);
    path->SetTransform(Matrix2x3::FromTranslation(offset));
    return path;
}

// The orientation figure (the same outline as the orientation picture): a
// flag-like letter with a short stroke, alike under no mirror or rotation.
// Local units, y upwards; placed into the corner by a uniform scale.
std::unique_ptr<GroupShape> PatternFigure()
{
    static const float outline[][2] = {{0, 0},   {60, 0},  {75, 12}, {45, 14}, {45, 30}, {62, 30}, {62, 42},
                                       {45, 42}, {45, 77}, {30, 77}, {30, 14}, {10, 14}, {0, 6}};
    auto figure = std::make_unique<GroupShape>();
    auto body = std::make_unique<PathShape>();
    const int n = int(sizeof(outline) / sizeof(outline[0]));
    for (int i = 0; i < n; ++i)
        body->AddVertex(PathVertex::Line(130.0f + outline[i][0], 106.0f - outline[i][1]));
    // The modulo joins the last point back to the first, which closes the outline.
    for (int i = 0; i < n; ++i)
        body->AddPrim(PathPrim::LineType, i, (i + 1) % n);
    auto stroke = std::make_unique<PathShape>();
    const int a = stroke->AddVertex(PathVertex::Line(130.0f + 52, 106.0f - 55));
    const int b = stroke->AddVertex(PathVertex::Line(130.0f + 68, 106.0f - 68));
    stroke->AddPrim(PathPrim::LineType, a, b);
    figure->AddChild(std::move(body), false);
    figure->AddChild(std::move(stroke), false);
    // Local points are 130 + x and 106 - y, the minus turning the upward y over. The outline spans
    // 130 to 205 across and 29 to 106 down, so its corner lands at 130 * 0.20116368 + 53.816 =
    // 79.97 and 29 * 0.20116368 + 74.198 = 80.03, sized 15.09 by 15.49. The stroke lies within
    // that box and does not widen it.
    Matrix2x3 place = Matrix2x3::FromScale(0.20116368f);
    place.dx = 53.816063f;
    place.dy = 74.197968f;
    figure->SetTransform(place);
    return figure;
}

QByteArray WritePattern()
{
    // The order of the AddShape calls is the order the test below indexes: cross, figure, then the
    // four frame lines. Moving a call means moving its row in the expected boxes.
    Document doc;
    auto cross = std::make_unique<GroupShape>();
    cross->AddChild(PatternLine(50, 100, 50, 0, Point2(0, 0)), false);
    cross->AddChild(PatternLine(0, 50, 100, 50, Point2(0, 0)), false);
    doc.AddShape(std::move(cross), false);
    doc.AddShape(PatternFigure(), false);
    doc.AddShape(PatternLine(50, -50, -50, -50, Point2(50, 50)), false);
    doc.AddShape(PatternLine(-50, -50, -50, 50, Point2(50, 50)), false);
    doc.AddShape(PatternLine(-50, 50, 50, 50, Point2(50, 50)), false);
    doc.AddShape(PatternLine(50, 50, 50, -50, Point2(50, 50)), false);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    EXPECT_TRUE(doc.WriteProject(&out, 1, QString()));
    return out.data();
}

} // namespace

TEST(GalvoCalibrationPattern, CompiledInPatternHasTheSixShapes)
{
    AppState state;
    const QString target = qEnvironmentVariable("KX_WRITE_GALVO_PATTERN");
    // Writing the file does not change what the rest of this run checks, since the wizard loads
    // the copy built into the program. A new pattern is tested after it has been copied and built
    // in.
    if (!target.isEmpty()) {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(WritePattern());
    }

    GalvoCorrectionWizard wizard;
    ASSERT_TRUE(wizard.LoadTestPattern());
    const auto& shapes = wizard.TestShapes();
    // Fatal on purpose, as the lines below index the list up to 5.
    ASSERT_EQ(shapes.size(), 6u);
    EXPECT_EQ(shapes[0]->GetType(), ShapeType::Group);
    EXPECT_EQ(shapes[1]->GetType(), ShapeType::Group);
    struct Box {
        float x, y, w, h;
    };
    // Straight lines have a box with no height or no width. The figure's numbers are rounded to
    // two decimals, which the tolerance of 0.02 allows for.
    const Box expected[6] = {{0, 0, 100, 100}, {79.97f, 80.03f, 15.09f, 15.49f}, {0, 0, 100, 0},
                             {0, 0, 0, 100},   {0, 100, 100, 0},                 {100, 0, 0, 100}};
    for (size_t i = 0; i < 6; ++i) {
        const Rect2 b = shapes[i]->GetBounds();
        EXPECT_NEAR(b.x, expected[i].x, 0.02) << i;
        EXPECT_NEAR(b.y, expected[i].y, 0.02) << i;
        EXPECT_NEAR(b.w, expected[i].w, 0.02) << i;
        EXPECT_NEAR(b.h, expected[i].h, 0.02) << i;
        // The box alone cannot tell whether the 50, 50 offset sits in the transform or was folded
        // into the vertices, so the transform is checked too.
        if (i >= 2) {
            EXPECT_EQ(shapes[i]->GetType(), ShapeType::Path) << i;
            EXPECT_FLOAT_EQ(shapes[i]->transform.dx, 50) << i;
            EXPECT_FLOAT_EQ(shapes[i]->transform.dy, 50) << i;
        }
    }
    // Every marked shape is on the wizard's one Line setting.
    ASSERT_NE(wizard.TestCutSetting(), nullptr);
    // A group carries no setting of its own; its children do. Checking the group alone would miss
    // a child left on another setting.
    for (Shape* s : shapes) {
        if (s->GetType() != ShapeType::Group) {
            EXPECT_EQ(s->layer, wizard.TestCutSetting());
            continue;
        }
        EXPECT_EQ(s->layer, nullptr);
        for (Shape* c = static_cast<GroupShape*>(s)->FirstChild(); c; c = c->Next())
            EXPECT_EQ(c->layer, wizard.TestCutSetting());
    }
}
