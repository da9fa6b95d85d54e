#include "canvas/shaperenderer.h"

#include "document/pathshape.h"

#include <QPainterPath>
#include <QVector>

#include <memory>

#include <gtest/gtest.h>

namespace {

// The flattening the canvas draws curves by, written plainly: split at the
// midpoint while it lies more than the flatness from the chord's (and a
// long curve once at the top, so that an S is not drawn straight), each
// midpoint listed between its halves, no split below depth 10.
void ListFlattened(const QPointF c[4], int depth, double tol2, QVector<QPointF>& out)
{
    const QPointF a = (c[0] + c[1]) / 2.0;
    const QPointF b = (c[1] + c[2]) / 2.0;
    const QPointF d = (c[2] + c[3]) / 2.0;
    const QPointF ab = (a + b) / 2.0;
    const QPointF bd = (b + d) / 2.0;
    const QPointF mid = (ab + bd) / 2.0;
    const QPointF dev = mid - (c[0] + c[3]) / 2.0;
    bool split = dev.x() * dev.x() + dev.y() * dev.y() > tol2;
    if (!split && depth == 0) {
        const QPointF chord = c[3] - c[0];
        split = chord.x() * chord.x() + chord.y() * chord.y() > 2.0 * tol2;
    }
    if (!split) {
        out.append(mid);
        return;
    }
    if (depth >= 10)
        return;
    const QPointF left[4] = {c[0], a, ab, mid};
    const QPointF right[4] = {mid, bd, d, c[3]};
    ListFlattened(left, depth + 1, tol2, out);
    out.append(mid);
    ListFlattened(right, depth + 1, tol2, out);
}

// The outline of a curve as the renderer gathers it is its ends and the
// listed midpoints, the very doubles: large and small curves, an S, a loop,
// and flatnesses down to none at all, where every piece splits to the
// depth limit (1,023 points for one curve).
TEST(ShapeRendererCurves, FlattenedOutlineIsTheListedMidpointsToTheBit)
{
    struct Case {
        const char* name;
        Point2 p0, c1, c2, p3;
        float flatness;
    };
    const Case cases[] = {
        {"arch", {10, 10}, {40, 300}, {260, 300}, {290, 10}, 0.25f},
        {"S", {100, 150}, {130, 180}, {170, 120}, {200, 150}, 0.25f},
        {"small", {50.25f, 60.5f}, {51.5f, 63.75f}, {54.0f, 62.0f}, {55.5f, 60.25f}, 0.25f},
        {"loop", {100, 100}, {400, 400}, {-200, 400}, {100, 100.5f}, 0.01f},
        {"fine", {5, 700}, {900, 20}, {-300, 10}, {800, 650}, 1e-6f},
        {"no flatness", {10, 10}, {40, 300}, {260, 300}, {290, 10}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeRenderer renderer;
        ShapeRenderer::Frame frame;
        frame.visibleWidget = QRectF(0, 0, 1000, 1000);
        frame.visibleWorld = Rect2(0, 0, 1000, 1000);
        frame.flatness = c.flatness;
        renderer.SetFrame(frame);
        renderer.SetShapeTransform(Matrix2x3::Identity);

        PathShape path;
        PathVertex a = PathVertex::Line(c.p0);
        PathVertex b = PathVertex::Line(c.p3);
        a.SetC0(c.c1);
        b.SetC1(c.c2);
        path.AddVertex(a);
        path.AddVertex(b);
        path.AddPrim(PathPrim::BezierType, 0, 1);
        QPainterPath drawn;
        renderer.AddShapeToPath(drawn, &path);

        const QPointF control[4] = {QPointF(c.p0.x, c.p0.y), QPointF(c.c1.x, c.c1.y), QPointF(c.c2.x, c.c2.y),
                                    QPointF(c.p3.x, c.p3.y)};
        QVector<QPointF> want{control[0]};
        ListFlattened(control, 0, double(c.flatness), want);
        want.append(control[3]);
        ASSERT_EQ(drawn.elementCount(), want.size());
        for (int i = 0; i < want.size(); ++i) {
            const QPainterPath::Element e = drawn.elementAt(i);
            ASSERT_EQ(e.x, want[i].x()) << i;
            ASSERT_EQ(e.y, want[i].y()) << i;
        }
        if (c.flatness == 0.0f)
            EXPECT_EQ(want.size(), 1025);
    }
}

} // namespace
