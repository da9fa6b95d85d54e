// What the selection tool asks of the main window: rotating the selection,
// the highlighted hint, and the commands its keys fire.
#include "app/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>

#include "app/runapplication.h"
#include "canvas/canvasdriver.h"
#include "canvas/selectiontool.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "undo/undolist.h"
#include "ui_mainwindow.h"

namespace {

class SelectionCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        w = std::make_unique<MainWindow>();
        ui = w->Form();
        auto path = std::make_unique<PathShape>();
        for (const Point2& p : {Point2(100, 100), Point2(120, 100), Point2(120, 110), Point2(100, 110)})
            path->AddVertex(PathVertex::Line(p));
        for (int i = 0; i < 4; ++i)
            path->AddPrim(0, i, (i + 1) % 4);
        shape = path.get();
        state.document->AddShape(std::move(path), false);
        w->SetSelection({shape});
        state.undoList->Clear();
    }
    void TearDown() override { w.reset(); }

    Point2 Vertex0() const { return shape->GetWorldMatrix().Map(shape->verts[0].Pos()); }

    bool NativeKey(int key, quint32 scanCode, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, key, mods, scanCode, quint32(key), quint32(mods), QString(QChar(key)));
        QApplication::sendEvent(ui->ewEdit, &e);
        return e.isAccepted();
    }

    AppState state;
    std::unique_ptr<MainWindow> w;
    Ui::MainWindow* ui = nullptr;
    PathShape* shape = nullptr;
};

TEST_F(SelectionCommandsTest, RotateSelectionTurnsAboutTheCentreAsOneStep)
{
    const Point2 centre(110, 105);
    w->RotateSelection(float(M_PI / 2));
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(state.undoList->GetUndoName(), "Rotate Selection");
    const Rect2 b = shape->GetBounds();
    EXPECT_NEAR(b.w, 10.0f, 1e-3);
    EXPECT_NEAR(b.h, 20.0f, 1e-3);
    EXPECT_NEAR(b.x + b.w / 2, centre.x, 1e-3);
    EXPECT_NEAR(b.y + b.h / 2, centre.y, 1e-3);
    const Point2 plain = Vertex0();

    // With exactly one axis mirrored the same angle turns the other way:
    // a quarter turn either way puts the corner on opposite sides.
    state.undoList->Undo();
    state.preferences->MirrorX = true;
    w->RotateSelection(float(M_PI / 2));
    const Point2 mirrored = Vertex0();
    EXPECT_NEAR(mirrored.x - centre.x, -(plain.x - centre.x), 1e-3);
    EXPECT_NEAR(mirrored.y - centre.y, -(plain.y - centre.y), 1e-3);
    state.preferences->MirrorY = true;  // both mirrored: as unmirrored
    state.undoList->Undo();
    w->RotateSelection(float(M_PI / 2));
    EXPECT_NEAR(Vertex0().x, plain.x, 1e-3);

    // Nothing to turn: nothing recorded.
    state.undoList->Clear();
    shape->locked = 1;
    w->RotateSelection(1.0f);
    w->SetSelection({});
    w->RotateSelection(1.0f);
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
}

TEST_F(SelectionCommandsTest, HighlitMessageShowsOnItsBackgroundUntilCleared)
{
    QLabel* label = w->MessageLabel();
    const QColor normal = label->palette().color(QPalette::Window);
    const bool normalFill = label->autoFillBackground();
    const struct {
        bool flag;
        QColor colour;
    } cases[] = {{true, QColor(160, 255, 255)}, {false, QColor(192, 255, 192)}};
    for (const auto& c : cases) {
        w->SetHighlitMessage("Hint", c.flag);
        EXPECT_EQ(label->text(), "Hint");
        EXPECT_EQ(label->palette().color(QPalette::Window), c.colour);
        EXPECT_TRUE(label->autoFillBackground());
        EXPECT_TRUE(w->HighlitMessageShown());
    }
    w->ClearHighlitMessage_Slot();
    EXPECT_EQ(label->text(), "");
    EXPECT_EQ(label->palette().color(QPalette::Window), normal);
    EXPECT_EQ(label->autoFillBackground(), normalFill);
    // Without a hint shown, a clear leaves the status text alone.
    label->setText("Other");
    w->ClearHighlitMessage_Slot();
    EXPECT_EQ(label->text(), "Other");
}

TEST_F(SelectionCommandsTest, TheSelectionToolShowsItsHintInTheStatusBar)
{
    ASSERT_NE(dynamic_cast<SelectionTool*>(ui->ewEdit->Tool()), nullptr);
    auto rect = std::make_unique<RectShape>(10.0f, 5.0f, 0.0f);
    RectShape* r = rect.get();
    state.document->AddShape(std::move(rect), false);
    w->SetSelection({r});
    static_cast<SelectionTool*>(ui->ewEdit->Tool())->UpdateModifierHint();
    EXPECT_EQ(w->MessageLabel()->text(),
              QString::fromUtf8("Hold the (Ctrl/\u2318) key to show the corner radius control"));
    w->SetSelection({shape});
    static_cast<SelectionTool*>(ui->ewEdit->Tool())->UpdateModifierHint();
    EXPECT_FALSE(w->HighlitMessageShown());
}

TEST_F(SelectionCommandsTest, KeysOnTheCanvasRotateAndReachTheCommands)
{
    // The native comma key turns the selection a quarter turn back.
    EXPECT_TRUE(NativeKey(Qt::Key_Comma, 59));
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(state.undoList->GetUndoName(), "Rotate Selection");
    EXPECT_NEAR(shape->GetBounds().w, 10.0f, 1e-3);

    // The align and flip commands work: their actions are on (align only
    // once there is something to align with), and their keys reach them.
    // Key H flips the selection about its centre.
    Ui::MainWindow* ui = w->Form();
    const QVector<QAction*> aligns = {ui->actionAlign_Bottom,          ui->actionAlign_Top,
                                      ui->actionAlign_Left,            ui->actionAlign_Right,
                                      ui->actionAlign_Vertical_Centers, ui->actionAlign_Horizontal_Centers};
    for (QAction* a : {ui->actionFlip_Horizontal, ui->actionFlip_Vertical, ui->actionMove_to_Page_Center})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    for (QAction* a : aligns) {
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_FALSE(a->toolTip().contains("Not available")) << a->objectName().toStdString();
    }
    state.undoList->Clear();
    EXPECT_TRUE(NativeKey(Qt::Key_H, 0));
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(state.undoList->GetUndoName(), "Scale Selection");
    // One shape has nothing to align with: key B records nothing.
    EXPECT_TRUE(NativeKey(Qt::Key_B, 0));
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    // With a second shape below it, key B lines up the bottoms.
    auto rect = std::make_unique<RectShape>(5.0f, 5.0f, 0.0f);
    rect->transform.Translate(Point2(0, 20));
    RectShape* r = rect.get();
    state.document->AddShape(std::move(rect), false);
    w->SetSelection({shape, r});
    for (QAction* a : aligns)
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(NativeKey(Qt::Key_B, 0));
    ASSERT_EQ(state.undoList->GetUndoCount(), 2);
    EXPECT_EQ(state.undoList->GetUndoName(), "Move selection");
    EXPECT_NEAR(shape->GetBounds().y, 15.0f, 1e-4);
}

}  // namespace
