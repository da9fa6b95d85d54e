// What the selection tool's drags do: scale, rotate, shear, move with Alt
// alignment, the shape controls, guide lines, and a drag ended from outside.
#include "selectionfixture.h"

#include "document/layerlists.h"
#include "document/modelshape.h"
#include "document/textshape.h"

#include <cmath>

namespace {

// A square of 80 x 80 pixels with its top-left corner at pixel (300, 200),
// selected.
class SelectionDrag : public SelectionFixture
{
protected:
    // Runs after the fixture's constructor and before each test body, so every test starts with
    // snapping off, a fresh square and an undo list that Select has emptied. Counts of undo steps
    // in the tests can therefore be absolute.
    void SetUp() override
    {
        a = AddPixelRect(300, 200, 80, 80);
        Select({a});
        start = a->GetBounds();
    }
    // Compares within 0.002 mm, which absorbs float rounding but still catches an error of one
    // pixel. The name says which table row failed, since the checks do not stop the test.
    void ExpectBounds(const Rect2& got, const Rect2& want, const char* name)
    {
        EXPECT_NEAR(got.x, want.x, 2e-3) << name;
        EXPECT_NEAR(got.y, want.y, 2e-3) << name;
        EXPECT_NEAR(got.w, want.w, 2e-3) << name;
        EXPECT_NEAR(got.h, want.h, 2e-3) << name;
    }
    // The document owns the shape. The pointer dangles once the document is replaced, which is why
    // the test that does so sets it to null.
    PathShape* a = nullptr;
    Rect2 start;
};

TEST_F(SelectionDrag, ScaleHandlesFollowShiftCtrlAndTheAnchor)
{
    // World y grows upwards, so (x0, y0) is the bottom-left corner of the square, at pixel (300,
    // 280). A drag of the top-right corner that keeps its opposite corner fixed leaves x0 and y0
    // alone.
    const float k = Px();
    const float x0 = start.x, y0 = start.y, s = 80 * k;
    // Expected boxes in world units, worked out from the 80 pixel side. Dragging the corner by
    // (40, -20) gives factors 120 / 80 = 1.5 and 100 / 80 = 1.25; Shift keeps both apart. About
    // the centre the half side is 40, so the factors are 80 / 40 = 2 and 60 / 40 = 1.5. Across the
    // anchor the width is 80 - 120 = -40 pixels, so the box lies left of x0.
    const struct {
        const char* name;
        qint32 flags;
        QPoint by;  // pixels; up is -y
        Qt::KeyboardModifiers mods;
        Rect2 want;
        // Expected number of undo steps, 0 or 1; it also says whether a record must be pending
        // while the button is still down.
        int steps;
    } cases[] = {
        // The top-right corner: proportional by the larger factor (1.5).
        {"corner", 9, {40, -20}, Qt::NoModifier, {x0, y0, 120 * k, 120 * k}, 1},
        {"corner with shift", 9, {40, -20}, Qt::ShiftModifier, {x0, y0, 120 * k, 100 * k}, 1},
        // About the centre: factors 2 and 1.5, the larger wins.
        {"corner with ctrl", 9, {40, -20}, Qt::ControlModifier, {x0 - 40 * k, y0 - 40 * k, 160 * k, 160 * k}, 1},
        // The right edge past the left one mirrors x (factor -0.5), y stays.
        {"across the anchor", 1, {-120, 0}, Qt::NoModifier, {x0 - 40 * k, y0, 40 * k, s}, 1},
        // Onto the anchor: factor 0 would collapse the shapes for good.
        {"onto the anchor", 1, {-80, 0}, Qt::NoModifier, {x0, y0, s, s}, 0},
    };
    for (const auto& c : cases) {
        state.undoList->Clear();
        const QPoint from = HandlePixel(SelectionHandleKind::Scale, c.flags);
        bool pendingBeforeRelease = false;
        // The callback runs after the last move and before the release, the one moment at which
        // the pending record of a finished drag can be seen.
        Drag(from, from + c.by, c.mods, [&] { pendingBeforeRelease = Tool()->HasPendingRecord(); });
        ExpectBounds(a->GetBounds(), c.want, c.name);
        EXPECT_EQ(pendingBeforeRelease, c.steps == 1) << c.name;
        ASSERT_EQ(state.undoList->GetUndoCount(), c.steps) << c.name;
        if (c.steps) {
            EXPECT_EQ(state.undoList->GetUndoName(), "Scale Selection") << c.name;
            state.undoList->Undo();
        }
        // Does two jobs: after a recorded drag it checks the undo and leaves the square ready for
        // the next row, and in the row with no step it checks that the drag itself changed
        // nothing.
        ExpectBounds(a->GetBounds(), start, c.name);
    }
}

TEST_F(SelectionDrag, AZeroHeightSelectionScalesAlongXOnly)
{
    // A horizontal line has height 0, so no vertical factor can be formed from its box. The 30
    // pixels of upward drag must be ignored, while the width goes from 80 to 120 pixels with the
    // left end fixed.
    PathShape* line = AddLine(W(300, 400), W(380, 400));
    Select({line});
    const Rect2 before = line->GetBounds();
    const QPoint from = HandlePixel(SelectionHandleKind::Scale, 1);
    Drag(from, from + QPoint(40, -30));
    ExpectBounds(line->GetBounds(), {before.x, before.y, 120 * Px(), 0}, "line");
}

TEST_F(SelectionDrag, RotationStepsAndItsStatusText)
{
    // From the centre (340, 240): the top-left handle lies at 135 degrees,
    // the top-right one at 45; (351, 159) lies at about 82 degrees.
    const struct {
        qint32 flags;
        QPoint to;
        Qt::KeyboardModifiers mods;
        const char* status;
    } cases[] = {
        {5, {282, 298}, Qt::NoModifier, "-90.0 deg"},  // 270 degrees shown as -90
        {5, {282, 298}, Qt::ShiftModifier, "-90.0 deg"},
        {6, {351, 159}, Qt::ShiftModifier, "-30.0 deg"},
        {6, {351, 159}, Qt::ControlModifier, "-35.0 deg"},
        {6, {351, 159}, Qt::ControlModifier | Qt::ShiftModifier, "-45.0 deg"},
    };
    for (const auto& c : cases) {
        state.undoList->Clear();
        QString status;
        // The status is read during the drag, when the last move has already put the pointer on
        // the drop position.
        Drag(HandlePixel(SelectionHandleKind::Rotate, c.flags), c.to, c.mods, [&] { status = Status(); });
        EXPECT_EQ(status, c.status) << c.flags << " " << int(c.mods);
        ASSERT_EQ(state.undoList->GetUndoCount(), 1);
        EXPECT_EQ(state.undoList->GetUndoName(), "Rotate Selection");
        state.undoList->Undo();
        ExpectBounds(a->GetBounds(), start, c.status);
    }
    // A square turned by 45 degrees spans its diagonal.
    Drag(HandlePixel(SelectionHandleKind::Rotate, 6), QPoint(351, 159),
         Qt::ControlModifier | Qt::ShiftModifier);
    // The pointer itself turned by only about 37 degrees, so this width also shows that the
    // rounded angle, not just the rounded text, reached the shape: 80 pixels become about 113.
    EXPECT_NEAR(a->GetBounds().w, start.w * std::sqrt(2.0f), 2e-3);
}

TEST_F(SelectionDrag, ShearWithoutDisplacementRecordsNothing)
{
    // The handle beyond the +Y edge shears along x; a vertical drag gives 0.
    const QPoint from = HandlePixel(SelectionHandleKind::Shear, 4);
    bool pending = true;
    // Pending starts as true so that a callback that did not run would fail the check below.
    Drag(from, from + QPoint(0, -40), Qt::NoModifier, [&] { pending = Tool()->HasPendingRecord(); });
    EXPECT_FALSE(pending);
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    ExpectBounds(a->GetBounds(), start, "no shear");

    // The handle pixel can be used again because the first drag left the box, and with it the
    // handles, where they were.
    Drag(from, from + QPoint(40, 0));
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(state.undoList->GetUndoName(), "Shear Selection");
    // Sliding the top edge along x widens the bounding box; a margin of 1 mm is enough to tell a
    // real shear from rounding.
    EXPECT_GT(a->GetBounds().w, start.w + 1.0f);
}

TEST_F(SelectionDrag, MoveShowsItsOffsetAndIsOneStep)
{
    QString status;
    Drag(QPoint(300, 240), QPoint(340, 220), Qt::NoModifier, [&] { status = Status(); });
    const float dx = 40 * Px(), dy = 20 * Px();
    // The expected text is built from the same pixel size as the drag, with one decimal. Going
    // from y = 240 to 220 is upwards, so the y offset is positive.
    EXPECT_EQ(status, QStringLiteral("%1x, %2y").arg(QString::number(dx, 'f', 1), QString::number(dy, 'f', 1)));
    ExpectBounds(a->GetBounds(), {start.x + dx, start.y + dy, start.w, start.h}, "moved");
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    state.undoList->Undo();
    ExpectBounds(a->GetBounds(), start, "undone");
}

TEST_F(SelectionDrag, TheGrabbedVertexLandsOnASnapTargetUnlessCtrlTurnsSnappingOff)
{
    // Overrides the fixture, which turns snapping off; without this the first pass would have no
    // target to land on.
    prefs().SetObjSnapEnabled(true);
    PathShape* b = AddPixelRect(500, 400, 60, 60);
    const Rect2 bb = b->GetBounds();
    // Pressed on a's top edge 2 pixels from its top-left corner, dropped
    // near b's top-left corner.
    for (bool ctrl : {false, true}) {
        state.undoList->Clear();
        // Ctrl comes after the press: held at the press it would start a pick.
        const Qt::KeyboardModifiers mods = ctrl ? Qt::ControlModifier : Qt::NoModifier;
        // Pressed by hand instead of through Drag, since Drag would hold the modifiers at the
        // press as well.
        driver.Press(QPoint(302, 200));
        for (const QPoint& p : {QPoint(400, 300), QPoint(505, 403)})
            driver.Move(p, Qt::LeftButton, mods);
        driver.Release(QPoint(505, 403), Qt::LeftButton, mods);
        const Rect2 got = a->GetBounds();
        if (!ctrl) {
            // The drop is 5 pixels right of and 3 below b's corner. Snapping closes that gap and
            // the 2 pixel offset of the grab, so the left and top edges of both boxes coincide.
            EXPECT_NEAR(got.x, bb.x, 1e-3);
            EXPECT_NEAR(got.y + got.h, bb.y + bb.h, 1e-3);
        } else {
            // With snapping off the box follows the pointer exactly: 505 - 302 = 203 pixels to the
            // right and 403 - 200 = 203 down, which lowers the world y.
            EXPECT_NEAR(got.x, start.x + 203 * Px(), 1e-3);
            EXPECT_NEAR(got.y, start.y - 203 * Px(), 1e-3);
        }
        ASSERT_EQ(state.undoList->GetUndoCount(), 1);
        // Puts a back so that the second pass starts from the same place as the first.
        state.undoList->Undo();
    }
}

TEST_F(SelectionDrag, AltAlignsTheMovedBoxWithAnotherShape)
{
    prefs().SetObjSnapEnabled(true);
    PathShape* b = AddPixelRect(500, 400, 60, 60);
    // The press is on a's left edge at x = 300 and the drop at x = 505, so the unaligned left edge
    // ends at 505 while b's is at 500.
    const float bx = b->GetBounds().x;
    // Dropped with its left edge 5 pixels right of b's left edge.
    for (bool alt : {true, false}) {
        state.undoList->Clear();
        bool guide = false;
        const Qt::KeyboardModifiers mods = alt ? Qt::AltModifier : Qt::NoModifier;
        // GuideActive is sampled before the release because it describes the drag in progress; it
        // must be set with Alt and clear without it.
        Drag(QPoint(300, 240), QPoint(505, 240), mods, [&] { guide = Tool()->GuideActive(); });
        EXPECT_EQ(guide, alt);
        if (alt) {
            EXPECT_NEAR(a->GetBounds().x, bx, 1e-3);
        } else {
            // Object snapping is on in this pass too, so the remaining 5 pixels show that box
            // alignment comes from Alt and not from the snap setting.
            EXPECT_NEAR(a->GetBounds().x, bx + 5 * Px(), 2e-2);
        }
        EXPECT_NEAR(a->GetBounds().y, start.y, 2e-2);
        state.undoList->Undo();
    }
}

TEST_F(SelectionDrag, ShapeControlDragsAreOneStepEach)
{
    auto rect = std::make_unique<RectShape>(20.0f, 15.0f, 0.0f);
    rect->SetTransform(Matrix2x3::FromTranslation(W(600, 450)));
    // Taken before the move into the document, which empties the unique_ptr but leaves the object
    // at the same address.
    RectShape* r = rect.get();
    state.document->AddShape(std::move(rect), false);
    auto poly = std::make_unique<PolygonShape>(20.0f, 20.0f, 6);
    poly->SetTransform(Matrix2x3::FromTranslation(W(150, 450)));
    PolygonShape* g = poly.get();
    state.document->AddShape(std::move(poly), false);

    // The corner radius grows as the control slides left along the top edge.
    Select({r});
    // Ctrl goes down before the handle is looked up, and the drag then carries the modifier in
    // each of its events. Keep this order, here and for the polygon below.
    driver.KeyPress(Qt::Key_Control, Qt::ControlModifier);
    QPoint from = HandlePixel(SelectionHandleKind::CornerRadius);
    Drag(from, from + QPoint(-20, 0), Qt::ControlModifier);
    EXPECT_NEAR(r->cornerRadius, 20 * Px(), 0.6);  // the control sits between pixels
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(state.undoList->GetUndoName(), "Set corner radius");
    state.undoList->Undo();
    // Exact comparison, since undo has to bring back the old value itself and not one computed
    // from the control's position.
    EXPECT_EQ(r->cornerRadius, 0.0f);

    // The side count follows the control around the centre: 45 degrees from
    // straight up gives 3 + 17 / 2 sides.
    Select({g});
    driver.KeyPress(Qt::Key_Control, Qt::ControlModifier);
    from = HandlePixel(SelectionHandleKind::PolygonSides);
    // The polygon is placed by a plain translation, so the translated point is its centre and the
    // pointer positions below can be given relative to it.
    const QPoint centre = P(W(150, 450));
    driver.Press(from, Qt::LeftButton, Qt::ControlModifier);
    for (const QPoint& p : {centre + QPoint(20, -60), centre + QPoint(60, -10), centre + QPoint(40, -40)})
        driver.Move(p, Qt::LeftButton, Qt::ControlModifier);
    // The pointer first swings to about 80 degrees and then back to 45, so the count follows the
    // current angle and does not add up along the way. The fraction is dropped: 3 + 8.5 = 11.5
    // gives 11 sides.
    EXPECT_EQ(g->sides, 11);
    driver.Release(centre + QPoint(40, -40), Qt::LeftButton, Qt::ControlModifier);
    // The count changed during several moves, yet the whole drag has to be a single step that
    // leads straight back to 6.
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(state.undoList->GetUndoName(), "Set polygon sides");
    state.undoList->Undo();
    EXPECT_EQ(g->sides, 6);
}

TEST_F(SelectionDrag, ATextBendDragIsOneStep)
{
    auto text = std::make_unique<TextShape>();
    text->SetText(QStringLiteral("Kestrel"));
    text->height = 10.0f;
    text->bend = true;
    text->bendX = 40.0f;
    // Starting from zero makes the final value equal to the drag itself: 20 pixels upwards,
    // positive because world y grows that way.
    text->bendY = 0.0f;
    text->SetTransform(Matrix2x3::FromTranslation(W(150, 300)));
    TextShape* t = text.get();
    state.document->AddShape(std::move(text), false);
    Select({t});
    const QPoint from = HandlePixel(SelectionHandleKind::TextBend);
    Drag(from, from + QPoint(0, -20));
    EXPECT_NEAR(t->bendY, 20 * Px(), 1e-3);
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(state.undoList->GetUndoName(), "Set text bend");
    state.undoList->Undo();
    EXPECT_EQ(t->bendY, 0.0f);
}

TEST_F(SelectionDrag, AModelTurnsInStepsAndShowsItsAngles)
{
    auto model = std::make_unique<ModelShape>();
    // The eight corners of a cube with sides of 20, centred on the model's own origin.
    for (float x : {-10.0f, 10.0f})
        for (float y : {-10.0f, 10.0f})
            for (float z : {-10.0f, 10.0f})
                model->vertices << Vec3(x, y, z);
    model->SetTransform(Matrix2x3::FromTranslation(W(600, 450)));
    ModelShape* m = model.get();
    state.document->AddShape(std::move(model), false);
    Select({m});
    ASSERT_NE(Handle(SelectionHandleKind::ModelScale, 1), nullptr);
    // One step per 0.1745 mm of drag; 20 pixels are 58 steps.
    const struct {
        QPoint by;
        Qt::KeyboardModifiers mods;
        const char* status;
    } cases[] = {
        {{0, -20}, Qt::NoModifier, "58.0 deg"},
        {{0, -20}, Qt::ShiftModifier, "150.0 deg"},  // 870 degrees
        {{20, -20}, Qt::NoModifier, "-58.0 xdeg, 58.0 ydeg"},
    };
    for (const auto& c : cases) {
        state.undoList->Clear();
        const Matrix3x4 before = m->GetTransform3D();
        const QPoint from = HandlePixel(SelectionHandleKind::ModelRotate, 2);
        QString status;
        Drag(from, from + c.by, c.mods, [&] { status = Status(); });
        EXPECT_EQ(status, c.status);
        ASSERT_EQ(state.undoList->GetUndoCount(), 1);
        EXPECT_EQ(state.undoList->GetUndoName(), "Rotate Model");
        state.undoList->Undo();
        // The matrices must match exactly. Turning the model back by the same angle would leave
        // rounding errors, so undo has to restore the earlier matrix.
        EXPECT_TRUE(m->GetTransform3D() == before) << c.status;
    }
}

TEST_F(SelectionDrag, AGuideDroppedEightPixelsInIsAddedNearerIsNot)
{
    // The layer lists: the guide goes on the first tool layer.
    for (int i = 0; i < 33; ++i)
        state.vectorLayers.push_back(MakeOwned<CutSetting>());
    // Each press lies 3 pixels inside an edge, the top one for horizontal guides and the left one
    // for vertical ones. The drops at 7 and 8 pixels sit on either side of the limit.
    const struct {
        QPoint press, drop;
        bool horizontal;
        bool added;
    } cases[] = {
        {{100, 3}, {100, 7}, true, false},
        {{100, 3}, {100, 8}, true, true},
        {{3, 100}, {7, 100}, false, false},
        {{3, 100}, {8, 100}, false, true},
    };
    for (const auto& c : cases) {
        state.undoList->Clear();
        // With an empty selection there are no handles or selected shapes to take the press, and
        // the undo list is empty again.
        Select({});
        Shape* last = state.document->GetLastShape();
        Drag(c.press, c.drop);
        EXPECT_EQ(state.undoList->GetUndoCount(), c.added ? 1 : 0) << c.drop.x() << "," << c.drop.y();
        if (!c.added) {
            // Comparing the last shape also catches a guide that was added without an undo step.
            EXPECT_EQ(state.document->GetLastShape(), last);
            continue;
        }
        EXPECT_EQ(state.undoList->GetUndoName(), "Add Guide Line");
        auto* guide = dynamic_cast<PathShape*>(state.document->GetLastShape());
        ASSERT_NE(guide, nullptr);
        ASSERT_EQ(guide->verts.Size(), 2);
        const Point2 at = W(c.drop.x(), c.drop.y());
        const PathVertex v0 = guide->verts[0];
        const PathVertex v1 = guide->verts[1];
        if (c.horizontal) {
            // The ends are fixed values, not derived from the view, so they are compared exactly;
            // only the other coordinate comes from the drop and needs a tolerance.
            EXPECT_EQ(v0.x, -40000.0f);
            EXPECT_EQ(v1.x, 40000.0f);
            EXPECT_NEAR(v0.y, at.y, 1e-3);
        } else {
            EXPECT_EQ(v0.y, -40000.0f);
            EXPECT_EQ(v1.y, 40000.0f);
            EXPECT_NEAR(v0.x, at.x, 1e-3);
        }
        // The test fills the vector layer list with 33 entries beforehand so that index 30 exists
        // here.
        EXPECT_EQ(guide->layer, GetCutSetting(30, false));
        state.undoList->Undo();
    }
    state.document.reset();
}

TEST_F(SelectionDrag, EndingADragFromOutsideRestoresTheShapesAndRecordsNothing)
{
    // Finished or cancelled mid-drag (a project is being opened): the move
    // is taken back, and the document may then be replaced under the tool.
    driver.Press(QPoint(300, 240));
    driver.Move(QPoint(320, 240), Qt::LeftButton);
    driver.Move(QPoint(340, 240), Qt::LeftButton);
    // Proves that the shape really moves during the drag; otherwise the restored bounds below
    // would show nothing.
    EXPECT_GT(a->GetBounds().x, start.x + 1.0f);
    ASSERT_TRUE(Tool()->HasPendingRecord());
    canvas->CancelToolAction();
    EXPECT_FALSE(Tool()->HasPendingRecord());
    EXPECT_FALSE(Tool()->IsBusy());
    ExpectBounds(a->GetBounds(), start, "cancelled");

    // The selection still points at a, so it is emptied before the document that owns a is
    // destroyed.
    host.selection.Clear();
    state.undoList->Clear();
    state.document = MakeOwned<Document>();  // a's memory is gone
    a = nullptr;
    // The button was never released, so a move and a release still arrive. They must find no drag
    // to continue, since its shapes no longer exist.
    driver.Move(QPoint(360, 250), Qt::LeftButton);
    driver.Release(QPoint(360, 250));
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    EXPECT_FALSE(Tool()->IsBusy());
}

TEST_F(SelectionDrag, SwitchingToolsMidDragRestoresTheShapes)
{
    driver.Press(QPoint(300, 240));
    driver.Move(QPoint(340, 260), Qt::LeftButton);
    EXPECT_GT(a->GetBounds().x, start.x + 1.0f);
    // The tool is replaced while the button is down, so the old tool has to take the move back on
    // its way out; the release then reaches its successor.
    host.SetToolMode(10);
    ExpectBounds(a->GetBounds(), start, "switched");
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    driver.Release(QPoint(340, 260));
}

TEST_F(SelectionDrag, LeavingTheCanvasScrollsTheView)
{
    driver.Press(QPoint(300, 240));
    driver.Move(QPoint(340, 240), Qt::LeftButton);
    EXPECT_FALSE(Tool()->AutoScrolling());
    driver.Move(QPoint(-20, 240), Qt::LeftButton);
    EXPECT_TRUE(Tool()->AutoScrolling());
    // Taken before the event loop runs again, so the change awaited next comes from the scrolling
    // and not from the pointer move.
    const QPointF centre = canvas->ViewCentre();
    EXPECT_TRUE(WaitFor([&] { return canvas->ViewCentre() != centre; }));
    EXPECT_LT(canvas->ViewCentre().x(), centre.x());  // the page to the left comes into view
    driver.Move(QPoint(100, 240), Qt::LeftButton);
    EXPECT_FALSE(Tool()->AutoScrolling());
    driver.Release(QPoint(100, 240));
    // The scrolling in the middle neither splits the drag nor adds a step of its own.
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
}

}  // namespace
