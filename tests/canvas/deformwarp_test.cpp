// The deform and warp tools: the mirror rules of the modifiers, a double
// click putting a point back, nothing changed before a drag, the whole
// activation as one undo step, and a selection with no width refused.
#include "canvastoolsfixture.h"

#include "canvas/deformtool.h"
#include "canvas/warptool.h"

// Drives the deform tool (mode 16) and the warp tool (mode 15) with simulated drags in
// millimetres, and checks the control points, the document and the undo list. The order matters: a
// shape is selected in mode 1 before the tool starts, since the tool builds its points on that
// selection, and going back to mode 1 ends the activation and records its undo step. Until then
// the changes are only pending, so the grid has to be read while the tool is still active.
class DeformWarpTest : public CanvasToolsFixture
{
protected:
    // Null when the active tool is not a control grid, so the result is good only between entering
    // mode 15 or 16 and leaving it.
    ControlGridTool* Grid() const { return dynamic_cast<ControlGridTool*>(canvas->Tool()); }
    PathShape* Box() { return AddPath({{50, 50}, {110, 50}, {110, 80}, {50, 80}}, true); }
    // Prints six significant digits, so points that differ only by float rounding compare equal.
    static QString Txt(const Point2& p) { return QStringLiteral("(%1 %2)").arg(double(p.x)).arg(double(p.y)); }
};

TEST_F(DeformWarpTest, ModifiersAtReleaseMirrorTheGrabbedPoint)
{
    enum Mirror { None, LeftRight, TopBottom };
    struct Case {
        int tool;
        Qt::KeyboardModifiers mods;
        Mirror mirror;
    };
    // The point at (50, 50) moves by about (-10, -5); its left-right
    // partner rests at (110, 50), its top-bottom partner at (50, 80).
    const Case cases[] = {
        {16, Qt::ShiftModifier, LeftRight},
        {16, Qt::AltModifier, TopBottom},
        {16, Qt::ControlModifier, None},
        {16, Qt::ShiftModifier | Qt::AltModifier, None},
        {15, Qt::ShiftModifier, LeftRight},
        {15, Qt::AltModifier, TopBottom},
        {15, Qt::ControlModifier, None},
        {15, Qt::ShiftModifier | Qt::AltModifier, None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tool " << c.tool << " modifiers " << int(c.mods));
        ClearDocument();
        host.SetToolMode(1);
        SelectOnly({Box()});
        host.SetToolMode(c.tool);
        ASSERT_NE(Grid(), nullptr);
        // Highest point index along each side: deform has four points a side, warp just the two
        // corners.
        const int last = c.tool == 16 ? 3 : 1;
        DragMm(50, 50, 40, 45, c.mods);
        const Point2 moved = Grid()->Target(0, 0);
        EXPECT_NEAR(moved.x, 40.0f, 0.3f);
        EXPECT_NEAR(moved.y, 45.0f, 0.3f);
        // The offset is taken from where the point really landed: at 1.96 pixels per mm half a
        // pixel is about 0.26 mm, which the 0.3 tolerance above allows and the mirror checks must
        // not inherit.
        const Point2 d = moved - Point2(50, 50);
        const Point2 right = Grid()->Target(last, 0), top = Grid()->Target(0, last);
        // A mirrored partner repeats the offset with one axis negated: for (-10, -5) the right one
        // goes to (120, 45), the bottom one to (40, 85).
        EXPECT_EQ(Txt(right), Txt(c.mirror == LeftRight ? Point2(110 - d.x, 50 + d.y) : Point2(110, 50)));
        EXPECT_EQ(Txt(top), Txt(c.mirror == TopBottom ? Point2(50 + d.x, 80 - d.y) : Point2(50, 80)));
        host.SetToolMode(1);
    }
}

TEST_F(DeformWarpTest, ActivationIsOneUndoStepThatRestoresShapesAndSelection)
{
    for (int tool : {16, 15}) {
        SCOPED_TRACE(tool);
        ClearDocument();
        host.SetToolMode(1);
        PathShape* box = Box();
        SelectOnly({box});
        const QByteArray before = DocumentBytes();
        host.SetToolMode(tool);
        EXPECT_EQ(ToolStatus(), tool == 16 ? "Drag points to deform.  Hold Shift or Ctrl for symmetry"
                                           : "Drag corners to warp.  Hold Shift or Ctrl for symmetry");
        // A press away from every point changes nothing.
        DragMm(80, 65, 85, 70);
        EXPECT_FALSE(Grid()->HasPendingStep());
        EXPECT_EQ(DocumentBytes(), before);

        DragMm(110, 80, 120, 90);
        // The first effective drag swaps the selected shape for a new one; the original must
        // survive outside the document, as undo brings back the same object.
        EXPECT_FALSE(state.document->ContainsShape(box));
        ASSERT_EQ(host.selection.Shapes().size(), 1);
        EXPECT_NE(host.selection.Shapes().first(), box);
        // A second drag in the same activation, so that the single name expected below proves both
        // were merged.
        DragMm(50, 50, 45, 45);
        EXPECT_EQ(state.undoList->GetUndoCount(), 0);  // held until the tool ends
        host.SetToolMode(1);
        EXPECT_EQ(UndoNames(), QStringList{tool == 16 ? "Deform shapes" : "Warp shapes"});
        state.undoList->Undo();
        EXPECT_TRUE(state.document->ContainsShape(box));
        EXPECT_EQ(host.selection.Shapes(), QVector<Shape*>{box});
        EXPECT_EQ(DocumentBytes(), before);
    }
    // Without a drag nothing is recorded.
    host.SetToolMode(16);
    // The undo above left the box selected and the count at 0, so a step recorded by merely
    // entering and leaving would show.
    host.SetToolMode(1);
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
}

TEST_F(DeformWarpTest, DoubleClickPutsAPointBack)
{
    PathShape* box = Box();
    SelectOnly({box});
    host.SetToolMode(16);
    // The deform columns rest at 50, 70, 90 and 110, so this grabs the second point of the first
    // row.
    DragMm(70, 50, 70, 40);
    EXPECT_NEAR(Grid()->Target(1, 0).y, 40.0f, 0.3f);
    // Clicks where the point now lies, not where it rested.
    driver.DoubleClick(At(70, 40));
    EXPECT_EQ(Txt(Grid()->Target(1, 0)), Txt({70, 50}));
    // All points back: the copy has the box's shape.
    PathShape* copy = OnlyPath();
    ASSERT_NE(copy, nullptr);
    const Rect2 b = copy->GetBounds();
    EXPECT_NEAR(b.x, 50.0f, 1e-3f);
    EXPECT_NEAR(b.y, 50.0f, 1e-3f);
    EXPECT_NEAR(b.w, 60.0f, 1e-3f);
    EXPECT_NEAR(b.h, 30.0f, 1e-3f);
}

TEST_F(DeformWarpTest, SelectionWithoutWidthIsRefusedWithAReason)
{
    for (int tool : {16, 15}) {
        SCOPED_TRACE(tool);
        ClearDocument();
        host.SetToolMode(1);
        // Both points share x = 60, which gives bounds of zero width.
        PathShape* line = AddPath({{60, 40}, {60, 90}});
        SelectOnly({line});
        const QByteArray before = DocumentBytes();
        host.SetToolMode(tool);
        DragMm(60, 40, 70, 30);
        EXPECT_FALSE(Grid()->HasPendingStep());
        // Checked before the status line, as two empty texts would also match.
        EXPECT_FALSE(Grid()->Refusal().isEmpty());
        EXPECT_EQ(ToolStatus(), Grid()->Refusal());
        EXPECT_EQ(DocumentBytes(), before);
        host.SetToolMode(1);
        EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    }
}
