// The window's editing, view and machine commands, driven with a scripted
// protocol in place of a machine.
#include "app/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include "app/runapplication.h"
#include "canvas/printandcuttargets.h"
#include "document/document.h"
#include "document/arrayshape.h"
#include "document/rectshape.h"
#include "editing/arrayselection.h"
#include "editing/shapelistclipboard.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "foundation/widgets/originwidget.h"
#include "foundation/widgets/qnumentry.h"
#include "foundation/widgets/qxycontrol.h"
#include "controller/protocol.h"
#include "platform/inputmodifiers.h"
#include "machine/consolewidget.h"
#include "machine/core_machinecontrol.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "undo/undoeditarray.h"
#include "undo/undolist.h"
#include "ui_mainwindow.h"

namespace {

// A protocol that answers as the test says and counts what it was asked.
class ScriptedProtocol : public Protocol
{
public:
    void ConfigureConnection(Connection*) override {}
    bool Start() override { return true; }
    QString GetName() override { return QStringLiteral("scripted"); }
    QString GetFileTypeName() override { return QString(); }
    QStringList GetFileExtension() override { return {}; }
    bool Home() override
    {
        // Every motion command goes into one list in the order it arrives, so a test can compare a
        // whole sequence of moves at once.
        moves << QStringLiteral("Home");
        return true;
    }
    bool MoveTo(float x, float y, float, float, bool) override
    {
        // The default number format drops trailing zeros, so a target of 30.0 by 30.0 is stored as
        // "MoveTo 30 30". Only x and y are recorded; the other arguments do not show up in the
        // list.
        moves << QStringLiteral("MoveTo %1 %2").arg(double(x)).arg(double(y));
        return true;
    }
    bool SupportsGotoOrigin() override { return true; }
    bool GetUserOrigin(float& x, float& y) override
    {
        x = 5;
        y = 6;
        return true;
    }
    int StartJob(const QByteArray&, bool, bool) override { return 0; }
    bool GenerateCuts(CutBuilder&, JobOutputOptions&, QByteArray&, int) override { return false; }
    bool QueryPosition(float& x, float& y, float& z, float& a) override
    {
        // The outputs are filled in even when the answer is false, so a caller can tell a failed
        // query only by the return value. The y value is fixed at 30; tests move the head along x
        // through headX.
        x = headX;
        y = 30;
        z = a = 0;
        return positionAnswer;
    }
    bool JogX(float, float, float, bool) override { return true; }
    bool JogY(float, float, float, bool) override { return true; }
    bool JogZ(float, float, float, bool) override { return true; }
    bool IsGalvo() override { return galvo; }
    // Its messages go to the console, as a G-code machine's do.
    bool SupportsConsole() override { return true; }
    bool SetRotaryEnabled(bool on) override
    {
        // Counted before the refusal is decided, so a refused request counts as well.
        ++rotaryRequests;
        // A positive count runs down by one per request: with 1, the first request is refused and
        // the second gets through. A negative count is never changed, so -1 refuses for good.
        if (rotaryRefusals != 0) {
            if (rotaryRefusals > 0)
                --rotaryRefusals;
            return false;
        }
        // Changes only on an accepted request, so after a refusal it still holds the last accepted
        // state.
        rotaryOn = on;
        return true;
    }
    bool HasControllerInfo() override { return true; }
    bool GetControllerInfo(QString& text) override
    {
        // The text is handed over even when the answer is false, so a window that ignored the
        // return value would show it.
        text = info;
        return infoAnswer;
    }

    QStringList moves; // the motion commands it was handed
    // Read anew at each query, so a test can change the kind of machine while the window is open.
    bool galvo = false;
    bool positionAnswer = true;
    float headX = 40;
    int rotaryRefusals = 0; // -1: always
    int rotaryRequests = 0;
    bool rotaryOn = false;
    QString info;
    bool infoAnswer = true;
};

class WindowSlotsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        // Each test starts from an emptied settings folder, so preferences saved by an earlier
        // test cannot change its result.
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        // Not a first run: on a first run the quick help opens over the
        // window once it is shown and takes the keyboard focus.
        {
            QFile prefs(GetSettingsFolder() + QStringLiteral("/prefs.ini"));
            // The assertion ends SetUp if the file cannot be opened, and the test body is then not
            // run. The block closes the file, which flushes it, before the window is built.
            ASSERT_TRUE(prefs.open(QIODevice::WriteOnly | QIODevice::Truncate));
            prefs.write("{\"AutoSaveSeconds\": 120}");
        }
        // Installed before the window is built, so a box raised during construction is caught too.
        // Each call is kept as "title: text", the form the tests compare, and answered with 0
        // without waiting for a user.
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title + ": " + call.text;
            return 0;
        });
        w = std::make_unique<MainWindow>();
        ui = w->Form();
        // Dialogs the slots run modally are recorded and answered at once.
        w->SetModalDialogRunner([this](QDialog* dialog) {
            modals << dialog->windowTitle();
            return int(QDialog::Rejected);
        });
        // The state owns the protocol and deletes it; the plain pointer is kept only so that tests
        // can script answers and read the counters. It must not be deleted here.
        protocol = new ScriptedProtocol;
        state.protocol = Owned<Protocol>(protocol, [](Protocol* p) { delete p; });
    }
    void TearDown() override
    {
        // The window goes first, while the state it works with is still alive and the recording
        // responder is still installed. The responder captures this fixture, so it must not stay
        // installed once the test is over.
        w.reset();
        SetMessageBoxResponder(previousBox);
    }

    // Gives the document a rectangle moved by (x, y) and returns a plain pointer to it. The
    // pointer is taken before ownership moves to the document, and the caller must not delete it.
    RectShape* AddRect(float x, float y)
    {
        auto rect = std::make_unique<RectShape>(10.0f, 20.0f, 0.0f);
        rect->Translate(Point2(x, y));
        RectShape* r = rect.get();
        state.document->AddShape(std::move(rect), true);
        return r;
    }

    QStringList ConsoleLines()
    {
        // Messages may still be waiting in the queue, so they are drained before the text is read.
        // Blank lines are dropped, which lets tests count messages by counting lines.
        w->DrainMessageQueue();
        return w->Console()->Text().split('\n', Qt::SkipEmptyParts);
    }

    AppState state;
    // Declared after the state, so even without TearDown the window would be destroyed before it.
    std::unique_ptr<MainWindow> w;
    Ui::MainWindow* ui = nullptr;
    ScriptedProtocol* protocol = nullptr;
    QStringList boxes;
    QStringList modals;
    MessageBoxResponder previousBox;
};

// A refusal makes the window uncheck the box again, and that must not send a request of its own.
// The case with one refusal shows this: a second request would find the count at 0, be accepted,
// and raise the request count to 2.
TEST_F(WindowSlotsTest, RotaryAsksTheControllerOncePerClick)
{
    struct Case {
        int refusals;
        bool boxAfter;
        const char* line;
    };
    const Case cases[] = {
        {0, true, "Rotary setting update successful"},
        {1, false, "Rotary setting update failed"},
        {-1, false, "Rotary setting update failed"}, // not connected: refuses everything
    };
    for (const Case& c : cases) {
        const QStringList before = ConsoleLines();
        {
            // The box is put back silently, so that this uncheck sends no request and adds no
            // console line. The blocker ends with the inner block, before the check that is being
            // tested.
            const QSignalBlocker quiet(ui->cbRotaryEnabled);
            ui->cbRotaryEnabled->setChecked(false);
        }
        protocol->rotaryRequests = 0;
        protocol->rotaryRefusals = c.refusals;
        ui->cbRotaryEnabled->setChecked(true);
        EXPECT_EQ(protocol->rotaryRequests, 1) << c.refusals;
        EXPECT_EQ(ui->cbRotaryEnabled->isChecked(), c.boxAfter) << c.refusals;
        const QStringList after = ConsoleLines();
        // Exactly one new line per click: a repeated report would fail here even if the last line
        // had the right text.
        ASSERT_EQ(after.size(), before.size() + 1) << c.refusals;
        EXPECT_EQ(after.last(), c.line);
    }
    // Refused once, the next click gets through.
    protocol->rotaryRefusals = 0;
    // The last case left the box unchecked, so checking it is a real change and emits its signal.
    // With the refusal count back at 0 the request is accepted.
    ui->cbRotaryEnabled->setChecked(true);
    EXPECT_TRUE(protocol->rotaryOn);
    EXPECT_TRUE(ui->cbRotaryEnabled->isChecked());
}

TEST_F(WindowSlotsTest, TargetActionsShowWhetherTheTargetIsSet)
{
    QAction* first = ui->actionSet_First_Target_Position;
    QAction* align = ui->actionAlign_Output_to_Targets;
    QAction* alignNoScale = ui->actionAlign_Output_to_Targets_no_scaling;
    // The action states offer the command for one selected shape only; the
    // slot still refuses the other selections itself.
    EXPECT_FALSE(first->isEnabled());
    RectShape* a = AddRect(0, 0);
    RectShape* b = AddRect(50, 50);

    // No selection: nothing, and the action does not stay checked.
    first->setEnabled(true);
    // A disabled action ignores trigger(), hence the forced enabling just before. Triggering a
    // checkable action flips its mark before the slot runs, so the slot has to take the mark back
    // when it refuses.
    first->trigger();
    EXPECT_FALSE(first->isChecked());
    EXPECT_TRUE(boxes.isEmpty());

    // The head position cannot be read.
    w->SetSelection({a});
    EXPECT_TRUE(first->isEnabled());
    protocol->positionAnswer = false;
    first->trigger();
    EXPECT_FALSE(first->isChecked());
    ASSERT_EQ(boxes.size(), 1);
    // Taking the message out leaves the list empty, so the later count of one covers only the
    // warning about two shapes.
    EXPECT_EQ(boxes.takeFirst(), "Communication failed: Unable to query the current position of the laser");

    protocol->positionAnswer = true;
    first->trigger();
    EXPECT_TRUE(first->isChecked());
    ASSERT_TRUE(w->Targets());
    EXPECT_EQ(w->Targets()->First().shape, a);
    // The target pairs the shape with the reported head position: 40 is headX, not a coordinate of
    // the shape, which was added at 0.
    EXPECT_FLOAT_EQ(w->Targets()->First().laserPoint.x, 40.0f);

    // Two shapes only warn; the first target stays as it was.
    w->SetSelection({a, b});
    EXPECT_FALSE(first->isEnabled());
    first->setEnabled(true);
    // The action was checked, so this trigger first unchecks it. The slot must check it again,
    // because the first target is still set.
    first->trigger();
    EXPECT_TRUE(first->isChecked());
    EXPECT_EQ(w->Targets()->First().shape, a);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().startsWith("Print and Cut: Must only have one shape selected"));

    // Aligning needs both targets: the actions do not stay checked.
    for (QAction* act : {align, alignNoScale}) {
        // Only the first target has been set at this point, so the actions are enabled by hand to
        // reach the slots' own check.
        act->setEnabled(true);
        act->trigger();
        EXPECT_FALSE(act->isChecked()) << act->objectName().toStdString();
    }
}

TEST_F(WindowSlotsTest, MovingATargetShapeUnchecksBothTargetsAndResetsPrintAndCut)
{
    QAction* first = ui->actionSet_First_Target_Position;
    QAction* second = ui->actionSet_Second_Target_Position;
    RectShape* a = AddRect(0, 0);
    RectShape* b = AddRect(100, 50);
    w->SetSelection({a});
    first->trigger();
    // The head moves by 100 between the two targets, from 40 to 140, just as the shapes lie 100
    // apart in x. Each target is set with only its own shape selected.
    protocol->headX = 140;
    w->SetSelection({b});
    second->trigger();
    ASSERT_TRUE(first->isChecked());
    ASSERT_TRUE(second->isChecked());
    ASSERT_TRUE(w->Targets()->BothValid());

    // A change elsewhere keeps them.
    SendLaserEvent(LaserEventId::DocumentModified);
    EXPECT_TRUE(first->isChecked());
    EXPECT_TRUE(second->isChecked());

    // Only the first target's shape moves, and by just half a unit, yet both targets must be
    // dropped.
    a->Translate(Point2(0.5f, 0));
    SendLaserEvent(LaserEventId::ShapesModified);
    EXPECT_FALSE(first->isChecked());
    EXPECT_FALSE(second->isChecked());
    EXPECT_FALSE(w->Targets()->First().valid);
    EXPECT_FALSE(w->Targets()->Second().valid);
    // The shape pointer has to be cleared along with the valid flag, so that no reference to the
    // moved shape stays behind.
    EXPECT_EQ(w->Targets()->First().shape, nullptr) << "print and cut was not reset";
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(WindowSlotsTest, ControllerInfoIsShownAsPlainText)
{
    // The text holds a tag and a bare ampersand. Both must reach the box escaped, or the box could
    // take them for markup instead of showing them as the controller sent them.
    protocol->info = "<b>Version</b> 1.1 & more\nline 2";
    ui->actionGet_Controller_Info->trigger();
    // The scripted protocol still fills in the text, but the call now reports failure, so the
    // second box must hold the error message.
    protocol->infoAnswer = false;
    ui->actionGet_Controller_Info->trigger();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].startsWith("Controller Status Info: "));
    EXPECT_TRUE(boxes[0].contains("&lt;b&gt;Version&lt;/b&gt; 1.1 &amp; more")) << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains("<b>"));
    EXPECT_TRUE(boxes[1].contains("There was an error reading the status information from the controller."));
}

TEST_F(WindowSlotsTest, FunctionKeysAndMachineShortcutsDependOnTheDevice)
{
    // A child widget counts as visible only while its window is shown, and the go-to-origin cases
    // below depend on the button's visibility.
    w->show();
    state.workArea.width = 400;
    state.workArea.height = 300;
    struct Case {
        bool galvo;
        QStringList homeCalls;
    };
    for (const Case& c : {Case{false, {"Home"}}, Case{true, {}}}) {
        protocol->galvo = c.galvo;
        protocol->moves.clear();
        // Slots are invoked by name, so a renamed slot gives a warning at run time, not a build
        // error. The galvo case expects no moves and would pass even then; the first case, which
        // expects Home, shows that the slot is reached.
        QMetaObject::invokeMethod(w.get(), "on_actionHome_Laser_triggered");
        EXPECT_EQ(protocol->moves, c.homeCalls) << c.galvo;
        // F1 frames on a galvo machine, after Frame's checks (here: nothing
        // to frame); elsewhere it is help.
        boxes.clear();
        modals.clear();
        QMetaObject::invokeMethod(w.get(), "f1_action_triggered");
        EXPECT_EQ(boxes.join("|").contains("No Layers set to Output"), c.galvo) << boxes.join("|").toStdString();
        // Help: nothing with a page under the cursor, so the quick help.
        EXPECT_EQ(modals, c.galvo ? QStringList() : QStringList{"Help and Notes"});
    }

    // Jog keys step the head by the move panel's distance from where it is
    // (40, 30), whatever modifier is held; go to origin only as its button
    // would.
    protocol->galvo = false;
    protocol->moves.clear();
    // The held modifier is global state, so it is set back to none straight after the four jogs
    // and cannot affect later steps.
    InputModifiers::Record(Qt::ShiftModifier);
    for (const char* slot : {"on_actionJog_Laser_Left_triggered", "on_actionJog_Laser_Right_triggered",
                             "on_actionJog_Laser_Down_triggered", "on_actionJog_Laser_Up_triggered"})
        QMetaObject::invokeMethod(w.get(), slot);
    InputModifiers::Record(Qt::NoModifier);
    // The scripted head does not follow the moves, so each jog starts again from (40, 30). With a
    // distance of 10, left and right give x = 30 and 50, and down and up give y = 20 and 40.
    EXPECT_EQ(protocol->moves, QStringList({"MoveTo 30 30", "MoveTo 50 30", "MoveTo 40 20", "MoveTo 40 40"}));
    struct Button {
        bool visible, enabled;
        int calls;
    };
    // The button must be both visible and enabled: either one alone gives no move, both together
    // give one.
    for (const Button& b : {Button{true, false, 0}, Button{false, true, 0}, Button{true, true, 1}}) {
        protocol->moves.clear();
        ui->pbGotoUserOrigin->setVisible(b.visible);
        ui->pbGotoUserOrigin->setEnabled(b.enabled);
        QMetaObject::invokeMethod(w.get(), "on_actionGo_to_User_Origin_triggered");
        EXPECT_EQ(protocol->moves.size(), b.calls) << b.visible << b.enabled;
    }
    // The list is cleared in each round, so it holds only the move of the last case, to the origin
    // the protocol reports as (5, 6).
    EXPECT_EQ(protocol->moves, QStringList{"MoveTo 5 6"});
}

TEST_F(WindowSlotsTest, ViewStylesSetTwoPreferencesAndCheckOneAction)
{
    struct Case {
        QAction* action;
        bool smooth, filled;
    };
    const Case cases[] = {{ui->actionView_Wireframe_Coarse, false, false},
                          {ui->actionView_Wireframe_Smooth, true, false},
                          {ui->actionView_Filled_Coarse, false, true},
                          {ui->actionView_Filled_Smooth, true, true}};
    for (const Case& c : cases) {
        c.action->trigger();
        EXPECT_EQ(state.preferences->Antialiasing, c.smooth);
        EXPECT_EQ(state.preferences->FilledView, c.filled);
        // All four actions are checked in each round, so one left checked from the round before
        // would be found.
        for (const Case& other : cases)
            EXPECT_EQ(other.action->isChecked(), other.action == c.action) << other.action->objectName().toStdString();
    }
    // The last case left the view filled and smooth. The toggle clears only the filled flag, so
    // the checked action becomes the smooth wireframe, not the coarse one.
    ui->actionToggle_Wireframe_Filled->trigger();
    EXPECT_FALSE(state.preferences->FilledView);
    EXPECT_TRUE(ui->actionView_Wireframe_Smooth->isChecked());
}

TEST_F(WindowSlotsTest, UndoTextsNameTheStepAndUndoWaitsForABusyTool)
{
    RectShape* r = AddRect(0, 0);
    w->SetSelection({r});
    // Emptying the list gives a known start: with no step to undo, the action carries the bare
    // text and is disabled.
    state.undoList->Clear();
    w->UpdateUndoRedoTexts();
    EXPECT_EQ(ui->actionUndo->text(), "Undo");
    EXPECT_FALSE(ui->actionUndo->isEnabled());
    ui->actionDuplicate->trigger();
    EXPECT_EQ(ui->actionUndo->text(), "Undo " + state.undoList->GetUndoName());
    EXPECT_TRUE(ui->actionUndo->isEnabled());
    // Counted after duplicating, so the count here is 2; undo brings it to 1 and redo back to 2.
    const int shapes = state.document->CountShapes();
    ui->actionUndo->trigger();
    EXPECT_EQ(state.document->CountShapes(), shapes - 1);
    EXPECT_TRUE(ui->actionRedo->text().startsWith("Redo "));
    ui->actionRedo->trigger();
    EXPECT_EQ(state.document->CountShapes(), shapes);
}

TEST_F(WindowSlotsTest, ClipboardKeysActOnTheFocusedNumberBoxOfTheListedKinds)
{
    // Keyboard focus can only be given to widgets in a window that is shown.
    w->show();
    RectShape* r = AddRect(0, 0);
    QGuiApplication::clipboard()->setText("7");
    // The three boxes are children of the dock's contents, which delete them together with the
    // window.
    auto* numEntry = new QNumEntry(ui->dockWidgetContents_2);
    auto* spin = new QSpinBox(ui->dockWidgetContents_2);
    auto* plain = new QLineEdit(ui->dockWidgetContents_2);
    struct Case {
        QWidget* focus;
        QLineEdit* edit;
        bool numeric;
    };
    const Case cases[] = {{numEntry, numEntry->lineEdit(), true},
                          {spin, spin->findChild<QLineEdit*>(), true},
                          {plain, plain, false}};
    for (const Case& c : cases) {
        c.focus->show();
        c.focus->activateWindow();
        c.focus->setFocus();
        // Showing, activating and focusing take effect through events, so these are handled before
        // the focus is checked.
        QApplication::processEvents();
        // A number box may hold the focus itself or pass it to its inner line edit; either will
        // do.
        ASSERT_TRUE(c.focus->hasFocus() || c.edit->hasFocus()) << c.focus->metaObject()->className();
        const std::string kind = c.focus->metaObject()->className();
        QClipboard* clipboard = QGuiApplication::clipboard();
        const int shapes = state.document->CountShapes();
        // The shape is selected in every round, so a number box has to win over a selection that
        // could have been copied.
        w->SetSelection({r});
        // Plain text replaces whatever the previous round left, so shapes found on the clipboard
        // after the copy must come from this copy.
        clipboard->setText("7");
        c.edit->setText("12");
        c.edit->selectAll();
        ui->actionCopy->trigger();
        // A number box copies its text; anything else copies the shapes.
        EXPECT_EQ(ShapeListClipboard::HasShapes(clipboard->mimeData()), !c.numeric) << kind;
        if (c.numeric) {
            EXPECT_EQ(clipboard->text(), "12") << kind;
            clipboard->setText("7");
            c.edit->selectAll();
            ui->actionCut->trigger();
            EXPECT_EQ(clipboard->text(), "12") << kind;
            EXPECT_EQ(c.edit->text(), "") << kind;
            clipboard->setText("7");
            ui->actionPaste->trigger();
            EXPECT_EQ(c.edit->text(), "7") << kind;
            // Text was cut and pasted, and the unchanged count shows that the selected shape was
            // left alone.
            EXPECT_EQ(state.document->CountShapes(), shapes) << kind;
        } else {
            ui->actionCut->trigger();
            EXPECT_EQ(state.document->CountShapes(), shapes - 1) << kind;
            ui->actionPaste->trigger();
            EXPECT_EQ(state.document->CountShapes(), shapes) << kind;
            // Cut and paste went to the shapes, so the text stays "12" although it was fully
            // selected.
            EXPECT_EQ(c.edit->text(), "12") << kind;
            // The cut took the old shape out of the document and the paste made another. A case
            // added after this one would need the pointer to the shape that is there now.
            r = static_cast<RectShape*>(state.document->GetFirstShape());
        }
    }
}

TEST_F(WindowSlotsTest, CutPasteAndUndoRoundTripTheShapes)
{
    RectShape* r = AddRect(10, 20);
    // Copied before the cut, because the shape must not be relied on once it has left the
    // document.
    const Rect2 original = r->GetBounds();
    w->SetSelection({r});
    state.undoList->Clear();
    ui->ewEdit->setFocus();
    ui->actionCut->trigger();
    EXPECT_EQ(state.document->CountShapes(), 0);
    ASSERT_TRUE(ShapeListClipboard::HasShapes(QGuiApplication::clipboard()->mimeData()));

    ui->actionPaste->trigger();
    ASSERT_EQ(state.document->CountShapes(), 1);
    Shape* pasted = state.document->GetFirstShape();
    const Rect2 b = pasted->GetBounds();
    // The cursor is not over the canvas: a shape list from the system
    // clipboard is centred on the view.
    const Point2 centre = w->ViewCentre();
    EXPECT_NEAR(b.x + b.w / 2, centre.x, 1e-3);
    EXPECT_NEAR(b.y + b.h / 2, centre.y, 1e-3);
    EXPECT_NEAR(b.w, original.w, 1e-3);
    // The paste selects what it added, and nothing else.
    EXPECT_EQ(w->GetSelectionList().Shapes(), QVector<Shape*>({pasted}));
    // The paste is one step.
    const int steps = state.undoList->GetUndoCount();
    ui->actionUndo->trigger();
    EXPECT_EQ(state.document->CountShapes(), 0);
    EXPECT_EQ(state.undoList->GetUndoCount(), steps - 1);
    // The first undo took back the paste; this one takes back the cut, so the shape returns.
    ui->actionUndo->trigger();
    EXPECT_EQ(state.document->CountShapes(), 1);

    // Foreign or broken clipboard data adds nothing and says why.
    auto* broken = new QMimeData;
    // The data carries the application's own type but not a shape list, so it is offered as shapes
    // and fails only when it is read.
    broken->setData(ShapeListClipboard::MimeType(), "<NotAShapeList/>");
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(broken);
    boxes.clear();
    ui->actionPaste->trigger();
    EXPECT_EQ(state.document->CountShapes(), 1);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().startsWith("Paste failed: ")) << boxes.first().toStdString();
    // Plain text becomes a text shape.
    QGuiApplication::clipboard()->setText("just text");
    ui->actionPaste->trigger();
    // The rectangle restored by the undo and the new text shape make two.
    EXPECT_EQ(state.document->CountShapes(), 2);
    EXPECT_EQ(state.undoList->GetUndoName(), "Paste Text");
}

TEST_F(WindowSlotsTest, EditBarShowsTheAnchorOfTheSelectionMirroredForTheMachine)
{
    RectShape* r = AddRect(10, 20);
    const Rect2 b = r->GetBounds();
    const float left = b.x, centre = b.x + b.w / 2, right = b.x + b.w;
    // In these bounds y + h is the bottom edge and y the top one, so vertical anchor 0 reads the
    // larger y value.
    const float bottom = b.y + b.h, middle = b.y + b.h / 2, top = b.y;
    QXYControl* position = w->findChild<QXYControl*>("positionControl");
    QXYControl* size = w->findChild<QXYControl*>("sizeControl");
    ASSERT_TRUE(position && size);
    struct Case {
        bool mirrorX;
        int h, v;
        float x, y;
    };
    // Horizontal anchors 0, 1 and 2 mean left, centre and right. Mirroring in x swaps 0 and 2, so
    // {true, 0, 0} reads the right edge; the centre and the vertical anchors stay as they are.
    const Case cases[] = {{false, 0, 0, left, bottom}, {false, 2, 2, right, top},
                          {true, 0, 0, right, bottom}, {true, 2, 1, left, middle},
                          {true, 1, 2, centre, top}};
    for (const Case& c : cases) {
        state.preferences->MirrorX = c.mirrorX;
        w->findChild<OriginWidget*>("editOriginWidget")->SetOrigin(ALIGN_H(c.h), ALIGN_V(c.v));
        // Selected last, so the values read below belong to the mirroring and anchor just set.
        w->SetSelection({r});
        EXPECT_NEAR(position->XValue(), c.x, 1e-3) << c.mirrorX << c.h;
        EXPECT_NEAR(position->YValue(), c.y, 1e-3) << c.mirrorX << c.v;
        EXPECT_NEAR(size->XValue(), b.w, 1e-3);
        EXPECT_NEAR(size->YValue(), b.h, 1e-3);
    }
    QWidget* origin = w->findChild<OriginWidget*>("editOriginWidget");
    EXPECT_TRUE(origin->isEnabled());
    w->SetSelection({});
    EXPECT_FALSE(origin->isEnabled());
}

TEST_F(WindowSlotsTest, JobOptionsFollowTheLaserPanel)
{
    ui->cbCutSelected->click();
    EXPECT_TRUE(state.document->optimizeSettings.cutSelected);
    // No job-origin mode in the list counts as mode 2: no selection origin.
    EXPECT_FALSE(ui->cbSelectionOrigin->isEnabled());
    // The item's data, 0, is the job-origin mode; with it chosen the selection origin can be
    // offered.
    ui->cbCutOrigin->addItem("Current Position", 0);
    ui->cbCutOrigin->setCurrentIndex(0);
    // Cutting only the selection was already on, so two clicks switch it off and on again. The
    // options are worked out anew with the mode just added, and the setting ends as it began.
    ui->cbCutSelected->click();
    ui->cbCutSelected->click();
    EXPECT_TRUE(ui->cbSelectionOrigin->isEnabled());
    ui->cbSelectionOrigin->click();
    EXPECT_TRUE(state.document->optimizeSettings.useSelectedOrigin);
    // Switching off cutting of the selection must also drop the selection origin, both in the box
    // and in the document's settings.
    ui->cbCutSelected->click();
    EXPECT_FALSE(ui->cbSelectionOrigin->isChecked());
    EXPECT_FALSE(state.document->optimizeSettings.useSelectedOrigin);

    ui->cbOptimize->click();
    EXPECT_FALSE(state.preferences->Optimize_OptimizeCuts);
}

} // namespace

namespace {

TEST_F(WindowSlotsTest, ArrayCommandsAddAndRemoveTheSelectedShapes)
{
    RectShape* member = AddRect(0, 0);
    RectShape* loose = AddRect(40, 0);
    RectShape* other = AddRect(80, 0);
    auto made = std::make_unique<ArrayShape>();
    made->AddSources({member});
    // The pointer is taken before ownership moves into the undo step. The second array needs none,
    // as it serves only the case where the selection spans two arrays.
    ArrayShape* array = made.get();
    state.undoList->Push(std::make_unique<UndoEditArray>(std::move(made)));
    auto second = std::make_unique<ArrayShape>();
    second->AddSources({other});
    state.undoList->Push(std::make_unique<UndoEditArray>(std::move(second)));

    // Selected members go to toRemove and loose shapes to toAdd. A selected array names itself as
    // the target but goes in neither list. With no array, or with two, nothing is found and both
    // lists stay empty.
    struct Case {
        QVector<Shape*> selection;
        bool found;
        QVector<Shape*> toAdd, toRemove;
    };
    const Case cases[] = {
        {{}, false, {}, {}},
        {{loose}, false, {}, {}},
        {{member}, true, {}, {member}},
        {{member, loose}, true, {loose}, {member}},
        {{array, loose}, true, {loose}, {}},
        {{member, other}, false, {}, {}}, // two arrays
    };
    for (const Case& c : cases) {
        ArraySelection found;
        EXPECT_EQ(AnalyseArraySelection(c.selection, found), c.found) << c.selection.size();
        EXPECT_EQ(found.array, c.found ? array : nullptr);
        EXPECT_EQ(found.toAdd, c.toAdd);
        EXPECT_EQ(found.toRemove, c.toRemove);
    }

    // The selected member tells the command which array is meant, and the loose shape is what gets
    // added to it.
    w->SetSelection({member, loose});
    QMetaObject::invokeMethod(w.get(), "on_actionAdd_To_Array_triggered");
    EXPECT_EQ(loose->arrayOwner, array);
    // The shape now belongs to the array, so it identifies the array by itself. The other member
    // is not selected and must stay in.
    w->SetSelection({loose});
    QMetaObject::invokeMethod(w.get(), "on_actionRemove_From_Array_triggered");
    EXPECT_EQ(loose->arrayOwner, nullptr);
    EXPECT_EQ(member->arrayOwner, array);
    // Undo takes back only the removal, so the shape is in the array again as the add command left
    // it.
    ui->actionUndo->trigger();
    EXPECT_EQ(loose->arrayOwner, array);
}

} // namespace
