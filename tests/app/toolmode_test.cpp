/*
 * Drives the main window's tool modes and checks what reaches the canvas, the document and the
 * undo list. Mode changes and application events are followed through the calls that recording
 * tools write into a shared script, which tests clear before the step they look at. Key presses go
 * through a canvas driver and end as undoable changes to the selection or as moves of a recording
 * machine. The fixture's application state holds the document and undo list that the window works
 * on, so it must outlive the window.
 */
#include "support/jogrecordingprotocol.h"
#include "app/mainwindow.h"

#include <QAction>
#include <QDir>

#include <gtest/gtest.h>

#include "app/runapplication.h"
#include "canvas/canvasdriver.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "platform/folders.h"
#include "undo/undolist.h"
#include "ui_mainwindow.h"

namespace {

// The main window with recording tools in its canvas's tool table (every id
// but the view drag) and one square in the document.
class ToolModeTest : public ::testing::Test
{
protected:
    // The tool creator is set before the mode, so the first tool already records. The document's
    // changed flag and the recorded calls are reset last, so a test sees only its own effects.
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        w = std::make_unique<MainWindow>();
        ui = w->Form();
        canvas = ui->ewEdit;
        canvas->SetToolCreator([this](int id, EditWindow* c) -> std::unique_ptr<UITool> {
            if (id >= 1 && id <= 22 && id != 10)
                return std::make_unique<RecordingTool>(id, c, script);
            return nullptr;
        });
        w->SetToolMode(1);
        auto path = std::make_unique<PathShape>();
        // Three corners joined by two lines, from (100, 100) to (120, 100) to (120, 120). The path
        // stays open, with bounds 20 wide and 20 high.
        for (const Point2& p : {Point2(100, 100), Point2(120, 100), Point2(120, 120)})
            path->AddVertex(PathVertex::Line(p));
        path->AddPrim(0, 0, 1);
        path->AddPrim(0, 1, 2);
        // Taken before the document receives the ownership; the tests use it without owning it.
        square = path.get();
        state.document->AddShape(std::move(path), false);
        state.document->modified = false;
        script.calls.clear();
    }
    void TearDown() override
    {
        // Destroys the window and its canvas tools while the script they record into still exists.
        w.reset();
    }

    AppState state;
    ToolScript script;
    std::unique_ptr<MainWindow> w;
    Ui::MainWindow* ui = nullptr;
    EditWindow* canvas = nullptr;
    PathShape* square = nullptr;
};

TEST_F(ToolModeTest, ModeActionsSwitchTheCanvasToolAndTheirChecks)
{
    for (QAction* a : {ui->actionSelect, ui->actionPan_Drag_View})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();

    ui->actionPan_Drag_View->trigger();
    EXPECT_EQ(w->ToolMode(), 10);
    ASSERT_NE(canvas->Tool(), nullptr);
    // The creator returns null for id 10, so this tool comes from the canvas itself.
    EXPECT_STREQ(canvas->Tool()->GetName(), "ViewDrag");
    EXPECT_TRUE(ui->actionPan_Drag_View->isChecked());
    EXPECT_FALSE(ui->actionSelect->isChecked());

    // A finished modeless tool sends the window back to the selection tool.
    SendLaserEvent(LaserEventId::ModelessToolClosed);
    EXPECT_EQ(w->ToolMode(), 1);
    EXPECT_EQ(canvas->ToolId(), 1);
    EXPECT_TRUE(ui->actionSelect->isChecked());

    // Setting the same mode again makes a new tool.
    script.calls.clear();
    // The old tool must be destroyed before the new one is created, so two tools never exist
    // together.
    ui->actionSelect->trigger();
    EXPECT_EQ(script.calls, (QStringList{"Destroy 1", "Create 1", "Activated"}));
}

TEST_F(ToolModeTest, ApplicationEventsReachTheTool)
{
    const struct {
        unsigned id;
        const char* want;
    } cases[] = {
        {LaserEventId::ToolDragUpdate, "DragUpdate"},
        {LaserEventId::ToolRefresh, "Refresh"},
        {LaserEventId::ToolFinishAndUndoText, "FinishOrCancel"},
        {LaserEventId::SelectionChanged, "Refresh"},
        {LaserEventId::SelectionModified, "Refresh"},
    };
    for (const auto& c : cases) {
        script.calls.clear();
        EXPECT_TRUE(SendLaserEvent(c.id));
        // The whole list is compared, so each event must cause exactly one call.
        EXPECT_EQ(script.calls, QStringList{c.want}) << c.id - QEvent::User + 1000;
    }
    EXPECT_TRUE(state.document->modified);  // 1014 marks the document modified
}

TEST_F(ToolModeTest, DeleteKeyDeletesTheSelectionUnlessTheToolIsBusy)
{
    CanvasDriver driver(canvas);
    w->SetSelection({square});
    // Emptied so that the counts and names below come from the key press alone.
    state.undoList->Clear();

    script.busy = true;
    // The key counts as handled even though the busy tool keeps the selection from being deleted.
    EXPECT_TRUE(driver.KeyPress(Qt::Key_Delete));
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    EXPECT_TRUE(state.document->ContainsShape(square));

    script.busy = false;
    EXPECT_TRUE(driver.KeyPress(Qt::Key_Delete));
    EXPECT_EQ(state.undoList->GetUndoName(), "Delete selection");
    EXPECT_FALSE(state.document->ContainsShape(square));
    // Undo puts back the same shape object, not a copy, so the pointer is still good for the
    // check.
    state.undoList->Undo();
    EXPECT_TRUE(state.document->ContainsShape(square));
}

TEST_F(ToolModeTest, ArrowKeysMoveTheSelectionAndNothingElse)
{
    CanvasDriver driver(canvas);
    state.undoList->Clear();
    // Without a selection the key is still handled, but records no undo step and leaves the
    // document unmodified.
    EXPECT_TRUE(driver.KeyPress(Qt::Key_Right));
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    EXPECT_FALSE(state.document->modified);

    w->SetSelection({square});
    const float x = square->GetBounds().x;
    EXPECT_TRUE(driver.KeyPress(Qt::Key_Right));
    EXPECT_EQ(state.undoList->GetUndoName(), "Move selection");
    // One press moves the shape by 5, so its left edge goes from 100 to 105.
    EXPECT_FLOAT_EQ(square->GetBounds().x, x + 5);
    EXPECT_TRUE(state.document->modified);
}

TEST_F(ToolModeTest, KeypadJogsTheMachineThroughTheMovePanel)
{
    CanvasDriver driver(canvas);
    auto* machine = new JogRecordingProtocol;
    // The jog starts from this position. Keypad 7 goes left and up by 10 each, from (100, 100) to
    // (90, 110), which lies inside the 400 by 300 work area set below.
    machine->position[0] = 100;
    machine->position[1] = 100;
    // The state takes ownership with its own deleter. The raw pointer stays usable for reading the
    // moves until the reset at the end.
    state.protocol = Owned<Protocol>(machine, [](Protocol* p) { delete p; });
    state.workArea.width = 400;
    state.workArea.height = 300;
    EXPECT_TRUE(driver.KeyPress(Qt::Key_7, Qt::KeypadModifier));
    EXPECT_EQ(machine->moves, QStringList{"MoveTo 90 110 100 0 abs"});
    state.protocol.reset();
}

}  // namespace
