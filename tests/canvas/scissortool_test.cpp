// The scissor tool: the hovered piece between crossings, the click that
// removes it (or the whole shape when nothing crosses it), groups refused,
// and a target that left the document before the click; the node highlight
// tool swallowing every key.
#include "pathtoolsfixture.h"

#include "canvas/scissortool.h"
#include "document/groupshape.h"
#include "undo/undodeleteshapes.h"
#include "undo/undogroupshapes.h"

#include <QPixmap>

class ScissorToolTest : public PathToolsFixture
{
protected:
    void SetUp() override { host.SetToolMode(18); }
    ScissorTool* Scissor() const { return dynamic_cast<ScissorTool*>(canvas->Tool()); }
    void PaintOnce()
    {
        QPixmap target(canvas->size());
        canvas->render(&target);
    }
};

TEST_F(ScissorToolTest, HoverShowsThePieceAndAClickRemovesIt)
{
    // A rectangle crossed by a line: the right side between the crossings.
    PathShape* rect = AddPath({{20, 20}, {60, 20}, {60, 60}, {20, 60}}, true);
    AddPath({{40, 10}, {40, 70}});
    MoveTo(60, 40);
    ASSERT_EQ(Scissor()->Target(), rect);
    EXPECT_TRUE(Scissor()->Trimmable());
    EXPECT_NEAR(Scissor()->Trimmer().startPoint.x, 40.0f, 1e-3);
    PaintOnce();
    ClickAt(60, 40);
    EXPECT_EQ(UndoNames(), QStringList{"Trim Path"});
    EXPECT_FALSE(state.document->ContainsShape(rect));
    const QStringList paths = DescribeAll();
    ASSERT_EQ(paths.size(), 2);
    EXPECT_TRUE(paths.contains("(40.0 60.0) (20.0 60.0) (20.0 20.0) (40.0 20.0) | 0:0-1 0:1-2 0:2-3"))
        << paths.join("; ").toStdString();
    EXPECT_EQ(Scissor()->Target(), nullptr);

    // Moving off to empty canvas drops the target and the message.
    MoveTo(20, 40);
    ASSERT_NE(Scissor()->Target(), nullptr);
    MoveTo(150, 150);
    EXPECT_EQ(Scissor()->Target(), nullptr);
    EXPECT_TRUE(host.hint.isEmpty());
}

TEST_F(ScissorToolTest, UncrossedShapeIsDeletedWholeAndGroupsAreRefused)
{
    PathShape* lone = AddPath({{20, 20}, {60, 20}, {60, 60}, {20, 60}}, true);
    MoveTo(60, 40);
    ASSERT_EQ(Scissor()->Target(), lone);
    EXPECT_FALSE(Scissor()->Trimmable());
    PaintOnce();
    ClickAt(60, 40);
    EXPECT_FALSE(state.document->ContainsShape(lone));
    EXPECT_EQ(UndoNames(), QStringList{"Delete selection"});

    ClearDocument();
    PathShape* a = AddPath({{20, 20}, {60, 20}});
    PathShape* b = AddPath({{20, 40}, {60, 40}});
    state.undoList->Push(std::make_unique<UndoGroupShapes>(QVector<Shape*>{a, b}));
    state.undoList->Clear();
    MoveTo(40, 20);
    EXPECT_EQ(host.hint, "Indicated shape is grouped - Ungroup first to trim");
    EXPECT_EQ(Scissor()->Target(), nullptr);
    ClickAt(40, 20);
    EXPECT_TRUE(UndoNames().isEmpty());
}

TEST_F(ScissorToolTest, TargetGoneBeforeTheClickIsLeftAlone)
{
    PathShape* rect = AddPath({{20, 20}, {60, 20}, {60, 60}, {20, 60}}, true);
    AddPath({{40, 10}, {40, 70}});
    MoveTo(60, 40);
    ASSERT_EQ(Scissor()->Target(), rect);
    // Delete takes the hovered shape away; its selection change reaches
    // the tool.
    SelectOnly({rect});
    state.undoList->Push(std::make_unique<UndoDeleteShapes>(QVector<Shape*>{rect}, false));
    EXPECT_EQ(Scissor()->Target(), nullptr);
    // Without any event: the click still checks the document.
    MoveTo(40, 30);
    ASSERT_NE(Scissor()->Target(), nullptr);
    Shape* line = Scissor()->Target();
    std::unique_ptr<Shape> taken = state.document->RemoveShape(line, true);
    driver.Press(At(40, 30));
    driver.Release(At(40, 30));
    EXPECT_EQ(UndoNames(), QStringList{"Delete selection"});
    state.document->AddShape(std::move(taken), true);
}

TEST_F(ScissorToolTest, NodeHighlightSwallowsEveryKey)
{
    PathShape* p = AddPath({{20, 20}, {60, 20}});
    SelectOnly({p});
    host.SetToolMode(12);
    PaintOnce();
    for (int key : {int(Qt::Key_Delete), int(Qt::Key_Left), int(Qt::Key_D)})
        EXPECT_TRUE(driver.KeyPress(key));
    EXPECT_TRUE(state.document->ContainsShape(p));
    EXPECT_EQ(DescribeAll(), QStringList{"(20.0 20.0) (60.0 20.0) | 0:0-1"});
    EXPECT_TRUE(UndoNames().isEmpty());
}
