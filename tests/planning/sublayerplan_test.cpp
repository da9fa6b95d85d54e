#include <gtest/gtest.h>

#include <QVector>
#include <cmath>

#include "document/pathshape.h"
#include "foundation/widgets/messagebox.h"
#include "planning/cutbuilder.h"
#include "logcapture.h"
#include "plantestsupport.h"
#include "testprotocol.h"

using plantest::Layer;
using plantest::Square;

// Whole plans of layers with more than one sub-layer: every sub-layer's
// entries nest, cut inner-first and take kerf as a layer of that sub-layer
// alone would.

namespace {

std::unique_ptr<PathShape> PlanCircle(float cx, float cy, float r, int segments = 64)
{
    auto path = std::make_unique<PathShape>();
    for (int i = 0; i < segments; ++i) {
        const double a = 2.0 * M_PI * i / segments;
        path->AddVertex(PathVertex::Line(Point2(cx + r * float(std::cos(a)), cy + r * float(std::sin(a)))));
    }
    for (int i = 0; i < segments; ++i)
        path->AddPrim(0, i, (i + 1) % segments);
    return path;
}

// Answers every box with its first button and remembers what was asked.
class PlanBoxRecorder {
public:
    PlanBoxRecorder()
    {
        previous = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            calls.append(call);
            return 0;
        });
    }
    ~PlanBoxRecorder() { SetMessageBoxResponder(previous); }
    QVector<MessageBoxCall> calls;

private:
    MessageBoxResponder previous;
};

// Three 20 mm plates in a row, each with a 6 mm hole as a shape of its own.
// The plates' corners lie nearer the head than the holes, and the holes are
// listed after their plates, so only the nesting puts a hole first.
struct Plates {
    std::unique_ptr<CutSetting> layer;
    std::vector<std::unique_ptr<PathShape>> shapes;
    QList<Shape*> Input() const
    {
        QList<Shape*> list;
        for (const auto& s : shapes)
            list.append(s.get());
        return list;
    }
};

Plates MakePlates(std::unique_ptr<CutSetting> layer)
{
    Plates p;
    p.layer = std::move(layer);
    p.layer->name = QStringLiteral("Cut");
    for (int i = 0; i < 3; ++i) {
        p.shapes.push_back(Square(float(i) * 30, 0, 20, p.layer.get()));
        auto hole = PlanCircle(float(i) * 30 + 10, 10, 3);
        hole->layer = p.layer.get();
        p.shapes.push_back(std::move(hole));
    }
    return p;
}

bool IsHole(Shape* e)
{
    return e->GetType() == ShapeType::Path && static_cast<PathShape*>(e)->GetBounds().w < 10.0f;
}

} // namespace

TEST(SubLayerPlanTest, EverySubLayerCutsHolesFirstWithItsOwnKerf)
{
    struct Case {
        const char* name;
        int first;       // cut type of the first sub-layer
        bool firstOn;    // whether it is output
    };
    const Case cases[] = {
        {"fill, line", CutType::Fill, true},
        {"fill switched off, line", CutType::Fill, false},
        {"line, line", CutType::Line, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = Layer({c.first, CutType::Line});
        layer->subLayers[0].suboutput = c.firstOn;
        layer->subLayers[0].interval = 1.0f;
        for (SubLayer& sub : layer->subLayers)
            if (sub.type == CutType::Line)
                sub.kerf = 0.1f;
        Plates plates = MakePlates(std::move(layer));
        TestProtocol protocol(false, false);
        CutBuilder b;
        b.SetOption(CutBuilder::Optimize | CutBuilder::InnerToOuter, true);
        plantest::LogCapture log;
        b.Build(plates.Input(), Point2(0, 0), &protocol, Matrix2x3::Identity);
        ASSERT_FALSE(b.aborted);

        // Every line sub-layer: holes shrink by the kerf, plates grow by it.
        int lineEntries = 0;
        for (Shape* e : std::as_const(b.shapes)) {
            if (e->layer->GetCutType() != CutType::Line)
                continue;
            ++lineEntries;
            const Rect2 r = static_cast<PathShape*>(e)->GetBounds();
            if (IsHole(e))
                EXPECT_NEAR(r.w, 5.8f, 1e-3) << "sub-layer " << e->layer->subLayerIndex;
            else
                EXPECT_NEAR(r.w, 20.2f, 1e-3) << "sub-layer " << e->layer->subLayerIndex;
        }
        EXPECT_EQ(lineEntries, c.first == CutType::Line ? 12 : 6);

        // The last sub-layer, which frees the parts, cuts each hole before
        // the plate around it.
        const CutSetting* last = b.shapes.last()->layer;
        EXPECT_EQ(last->subLayerIndex, 1);
        QVector<float> holesDone;
        for (Shape* e : std::as_const(b.shapes)) {
            if (e->layer != last)
                continue;
            const Rect2 r = static_cast<PathShape*>(e)->GetBounds();
            if (IsHole(e)) {
                holesDone.append(r.x);
            } else {
                bool holeBefore = false;
                for (float x : holesDone)
                    holeBefore = holeBefore || (x > r.x && x < r.x + r.w);
                EXPECT_TRUE(holeBefore) << "plate at x " << r.x << " cut before its hole";
            }
        }
        EXPECT_EQ(holesDone.size(), 3);
    }
}

TEST(SubLayerPlanTest, LayerWithFirstSubLayerOffWarnsOnceAndKeepsNoEmptySetting)
{
    auto layer = Layer({CutType::Fill, CutType::Line});
    layer->subLayers[0].suboutput = false;
    for (SubLayer& sub : layer->subLayers) {
        sub.leadIn = true;
        sub.leadLength = 0.0f;
    }
    Plates plates = MakePlates(std::move(layer));
    TestProtocol protocol(false, false);
    CutBuilder b;
    b.SetOption(CutBuilder::Optimize | CutBuilder::InnerToOuter, true);
    PlanBoxRecorder boxes;
    plantest::LogCapture log;
    b.Build(plates.Input(), Point2(0, 0), &protocol, Matrix2x3::Identity);
    ASSERT_FALSE(b.aborted);

    ASSERT_EQ(boxes.calls.size(), 1);
    EXPECT_EQ(boxes.calls.front().title, QStringLiteral("Troubleshooting"));
    EXPECT_EQ(boxes.calls.front().text.count(QStringLiteral("has Lead In/Out enabled, but with zero length")), 1)
        << boxes.calls.front().text.toStdString();
    ASSERT_EQ(b.settings.size(), size_t(1));
    EXPECT_EQ(b.settings.front()->GetCutType(), CutType::Line);
    for (Shape* e : std::as_const(b.shapes))
        EXPECT_EQ(e->layer, b.settings.front().get());
}
