// Tool dialogs beside the canvas, one at a time, the timed tool mode, and the
// first show of the window.
#include "app/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/runapplication.h"
#include "canvas/canvasdriver.h"
#include "devicecore/deviceprofile.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "editing/measuretooldialog.h"
#include "foundation/appstate.h"
#include "foundation/clock.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "platform/folders.h"
#include "services/helpdialog.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"

namespace {

// Returns only immediate children. The QObject child list also holds objects that are no widgets,
// such as actions and layouts, and the cast drops them. The order is that of the child list, so
// tests that compare such lists sort both sides first.
QList<QWidget*> DirectChildWidgets(QWidget* parent)
{
    QList<QWidget*> list;
    for (QObject* o : parent->children())
        if (auto* widget = qobject_cast<QWidget*>(o))
            list << widget;
    return list;
}

// Deletes what deleteLater() scheduled.
void RunDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Fixture with a fresh main window whose canvas makes recording tools and whose message boxes are
// answered without a user. The window is never shown here, so checks on its child panels use
// isHidden() or isEnabled().
class ToolDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        // Settings written by an earlier test would otherwise be loaded by the window built below.
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        // Installed before the window is built, so a box raised during construction is recorded
        // too. The escape button is the answer, as if the user had dismissed the box.
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title;
            return call.escapeButton;
        });
        w = std::make_unique<MainWindow>();
        ui = w->Form();
        // Ids 1 to 22 give a recording tool, except 10, which gets null like the ids outside the
        // range.
        ui->ewEdit->SetToolCreator([this](int id, EditWindow* c) -> std::unique_ptr<UITool> {
            if (id >= 1 && id <= 22 && id != 10)
                return std::make_unique<RecordingTool>(id, c, script);
            return nullptr;
        });
        // Set only now that the creator is in place: setting a mode makes a new tool even when the
        // mode is unchanged, so the canvas starts with a recording tool.
        w->SetToolMode(1);
    }
    void TearDown() override
    {
        // The window goes first, while the responder and the members its callbacks use still
        // exist. The responder and the clock are shared by the process and outlive the fixture, so
        // both are handed back here.
        w.reset();
        SetMessageBoxResponder(previousBox);
        Clock::SetFixedNow(QDateTime());
    }
    // Which direct children of the window take input now.
    QList<QWidget*> Enabled() const
    {
        QList<QWidget*> list;
        for (QWidget* widget : DirectChildWidgets(w.get()))
            if (widget->isEnabled())
                list << widget;
        return list;
    }

    // The window is given no state, yet its document and preferences are reached through this
    // object. It is declared before the window and so is destroyed after it.
    AppState state;
    ToolScript script;
    std::unique_ptr<MainWindow> w;
    // Borrowed from the window and fetched in SetUp() only. A test that replaces the window must
    // fetch it again before using it.
    Ui::MainWindow* ui = nullptr;
    // Titles of the message boxes raised so far, in order.
    QStringList boxes;
    MessageBoxResponder previousBox;
};

// Runs the same open and close twice on one window, so the second round also shows that the first
// left nothing behind.
TEST_F(ToolDialogs, OnlyTheKeptWidgetsTakeInputUntilTheDialogFinishes)
{
    ui->tbText->setEnabled(false);  // disabled before: enabled after
    const struct {
        const char* name;
        QList<QWidget*> keep;
    } cases[] = {
        {"central widget", {w->centralWidget()}},
        {"central widget and laser panel", {w->centralWidget(), ui->dwLaser}},
    };
    for (const auto& c : cases) {
        auto* dialog = new QDialog(w.get());
        // Becomes null when the dialog is deleted, which shows that the window disposes of it
        // after closing.
        QPointer<QDialog> watch(dialog);
        QList<int> results;
        w->ShowModelessDialog(dialog, c.keep, [&](int result) { results << result; });
        EXPECT_TRUE(dialog->isVisible()) << c.name;
        EXPECT_EQ(w->ModelessDialog(), dialog) << c.name;
        QList<QWidget*> expected = c.keep;
        // The dialog is itself a direct child of the window, so it belongs among the enabled
        // widgets.
        expected << dialog;
        QList<QWidget*> enabled = Enabled();
        // Sorting by address makes the comparison independent of child order.
        std::sort(expected.begin(), expected.end());
        std::sort(enabled.begin(), enabled.end());
        EXPECT_EQ(enabled, expected) << c.name;
        EXPECT_TRUE(ui->ewEdit->isEnabled()) << c.name;

        // done() runs the handler before it returns, so the result and the cleared dialog can be
        // checked at once. The deletion comes later.
        dialog->done(QDialog::Accepted);
        EXPECT_EQ(results, QList<int>{QDialog::Accepted}) << c.name;
        EXPECT_EQ(w->ModelessDialog(), nullptr) << c.name;
        for (QWidget* widget : DirectChildWidgets(w.get()))
            EXPECT_TRUE(widget->isEnabled()) << c.name << " " << widget->objectName().toStdString();
        // No event loop runs in the test, so a deleteLater() would stay pending without this call.
        RunDeferredDeletes();
        EXPECT_TRUE(watch.isNull()) << c.name;
    }
}

// The handler of the first dialog opens the second from inside the first one's closing. The window
// must have let go of the first by then, or its cleanup would clear the record of the second and
// enable the panels again.
TEST_F(ToolDialogs, AHandlerMayOpenTheNextDialog)
{
    auto* first = new QDialog(w.get());
    auto* second = new QDialog(w.get());
    QPointer<QDialog> firstWatch(first), secondWatch(second);
    QStringList calls;
    w->ShowModelessDialogKeepingWidget(first, w->centralWidget(), [&](int result) {
        calls << QStringLiteral("first %1").arg(result);
        w->ShowModelessDialogKeepingWidget(second, w->centralWidget(),
                                           [&](int r) { calls << QStringLiteral("second %1").arg(r); });
    });
    first->reject();
    // Deletes the first dialog only. The second must survive this, still be the current dialog and
    // keep the rest of the window disabled.
    RunDeferredDeletes();
    EXPECT_TRUE(firstWatch.isNull());
    ASSERT_FALSE(secondWatch.isNull());
    EXPECT_EQ(w->ModelessDialog(), second);
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(ui->dwLaser->isEnabled());
    EXPECT_FALSE(w->menuBar()->isEnabled());

    second->accept();
    RunDeferredDeletes();
    // reject() reports 0 and accept() reports 1, and each handler ran exactly once.
    EXPECT_EQ(calls, (QStringList{"first 0", "second 1"}));
    EXPECT_TRUE(secondWatch.isNull());
    EXPECT_EQ(w->ModelessDialog(), nullptr);
    EXPECT_TRUE(w->menuBar()->isEnabled());
}

// While a dialog is open, each way to replace the document must be refused with a message in the
// status label.
TEST_F(ToolDialogs, TheDocumentStaysWhileADialogIsOpen)
{
    QTemporaryDir dir;
    const QString other = dir.path() + "/other.kstx2";
    // Creates an empty file, closed again at the end of the statement. The file exists, so a
    // refusal can't come from a missing path.
    ASSERT_TRUE(QFile(other).open(QIODevice::WriteOnly));
    auto path = std::make_unique<PathShape>();
    path->AddVertex(PathVertex::Line(Point2(1, 1)));
    path->AddVertex(PathVertex::Line(Point2(5, 1)));
    // Joins vertices 0 and 1, giving one line from (1, 1) to (5, 1).
    path->AddPrim(0, 0, 1);
    state.document->AddShape(std::move(path), false);
    // Kept to compare identity: a new document with equal content would still count as replaced.
    const Document* doc = state.document.get();

    auto* dialog = new QDialog(w.get());
    // A null handler is allowed; the reject() at the end closes the dialog without one.
    w->ShowModelessDialogKeepingWidget(dialog, w->centralWidget(), nullptr);
    const struct {
        const char* name;
        std::function<void()> attempt;
    } attempts[] = {
        {"LoadProject", [&] { w->LoadProject(other, true, true, false); }},
        {"New", [&] { ui->action_New->trigger(); }},
        {"Open", [&] {
             // Answers the file dialog with the project in case the command gets that far, so the
             // test never waits for a user.
             const auto previous = SetFileDialogResponder(
                 [&](const FileDialogRequest&, int&) { return QStringList{other}; });
             ui->action_Open->trigger();
             SetFileDialogResponder(previous);
         }},
    };
    for (const auto& a : attempts) {
        // Cleared each time, so every attempt has to write its own message.
        w->MessageLabel()->clear();
        a.attempt();
        EXPECT_EQ(state.document.get(), doc) << a.name;
        EXPECT_EQ(doc->CountShapes(), 1) << a.name;
        EXPECT_FALSE(w->MessageLabel()->text().isEmpty()) << a.name;
    }
    // A later start's request is answered "busy".
    EXPECT_FALSE(w->OpenRequestedFile(other));
    // The refusals appear in the label only, never as a message box.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(", ").toStdString();
    dialog->reject();
}

TEST_F(ToolDialogs, AnotherToolClosesTheMeasureDialog)
{
    // Choosing mode 20 opens the measure dialog by itself; the test shows none.
    w->SetToolMode(20);
    auto* measure = qobject_cast<MeasureToolDialog*>(w->ModelessDialog());
    ASSERT_NE(measure, nullptr);
    EXPECT_TRUE(measure->isVisible());
    QList<QWidget*> enabled = Enabled();
    QList<QWidget*> expected{w->centralWidget(), measure};
    std::sort(enabled.begin(), enabled.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(enabled, expected);
    // The offsets 3 and 4 give a distance of sqrt(9 + 16) = 5, read out with two decimals.
    measure->SetPoints(Point2(0, 0), Point2(3, 4));
    EXPECT_TRUE(measure->ReadOut().contains("5.00 mm")) << measure->ReadOut().toStdString();

    // Leaving the mode closes the dialog and enables the window again without any result from the
    // user.
    w->SetToolMode(1);
    EXPECT_EQ(w->ModelessDialog(), nullptr);
    EXPECT_EQ(ui->ewEdit->ToolId(), 1);
    EXPECT_TRUE(w->menuBar()->isEnabled());
    EXPECT_TRUE(ui->dwLaser->isEnabled());
}

TEST_F(ToolDialogs, ClosingTheMeasureWindowReturnsToSelectionAndKeepsItsPlace)
{
    w->SetToolMode(20);
    auto* measure = qobject_cast<MeasureToolDialog*>(w->ModelessDialog());
    ASSERT_NE(measure, nullptr);
    EXPECT_EQ(measure->windowTitle(), "Measurement");
    // Moved before closing, since the place is stored in the preferences when the dialog closes.
    measure->move(60, 70);
    measure->accept();
    RunDeferredDeletes();
    EXPECT_EQ(w->ToolMode(), 1);
    EXPECT_EQ(ui->ewEdit->ToolId(), 1);
    EXPECT_EQ(w->ModelessDialog(), nullptr);
    EXPECT_EQ(state.preferences->MeasurePosX, 60.0f);
    EXPECT_EQ(state.preferences->MeasurePosY, 70.0f);
    // Another tool chosen while measuring stays chosen.
    w->SetToolMode(20);
    // Here the mode change closes the dialog, not the user. That closing must not send the window
    // back to mode 1, neither at once nor with the deferred deletes.
    w->SetToolMode(3);
    RunDeferredDeletes();
    EXPECT_EQ(w->ToolMode(), 3);
}

TEST_F(ToolDialogs, OptimizeShapesRunsModallyOverTheNodeToolAndTheNumberEntryHasNoParent)
{
    w->SetToolMode(3);
    QStringList seen;
    // No tool has this id, so the check below fails if the runner is never called.
    int toolDuring = -1;
    // Takes the place of the blocking modal loop. It notes what is active while the dialog would
    // be open and then rejects it.
    w->SetModalDialogRunner([&](QDialog* dialog) {
        seen << dialog->windowTitle();
        toolDuring = ui->ewEdit->ToolId();
        // The number entry, titled "Dialog", must have no parent; the other dialog must belong to
        // the window.
        EXPECT_EQ(dialog->parentWidget(), dialog->windowTitle() == "Dialog" ? nullptr : w.get());
        dialog->reject();
        return int(QDialog::Rejected);
    });
    // trigger() does nothing on a disabled action, and this test selects no shapes, so the action
    // is enabled by hand.
    ui->actionOptimize_selected_shapes->setEnabled(true);
    ui->actionOptimize_selected_shapes->trigger();
    // Tool 12 is active only while the dialog runs; afterwards the earlier tool 3 is back.
    EXPECT_EQ(toolDuring, 12);
    EXPECT_EQ(ui->ewEdit->ToolId(), 3);
    ui->actionTest_QNumEntry->trigger();
    EXPECT_EQ(seen, QStringList({"Optimize Shapes", "Dialog"}));
    // The runner refers to locals of this test, while the window lives on until TearDown(), so it
    // is removed here.
    w->SetModalDialogRunner({});
}

// The times are in milliseconds. Mode 7 holds at 14990 and falls back to 1 at 15010, while modes 3
// and 10 are still set after ten minutes.
TEST_F(ToolDialogs, OnlyPositionLaserFallsBackToSelectAfterFifteenSeconds)
{
    const struct {
        int mode;
        qint64 after;
        int expected;
    } cases[] = {{7, 14990, 7}, {7, 15010, 1}, {3, 600000, 3}, {10, 600000, 10}};
    for (const auto& c : cases) {
        w->SetToolMode(c.mode);
        Clock::Advance(c.after);
        w->CheckToolModeTimeout();
        EXPECT_EQ(w->ToolMode(), c.expected) << c.mode << " after " << c.after;
        // The canvas must follow the window, also for mode 10, where the tool creator returns
        // null.
        EXPECT_EQ(ui->ewEdit->ToolId(), c.expected) << c.mode << " after " << c.after;
    }
}

TEST_F(ToolDialogs, TheCenterFinderHandlerRestoresTheModeAndTheCanvas)
{
    // Rejected and accepted must end the same way.
    for (int result : {0, 1}) {
        w->SetToolMode(3);
        // As the center finder's command leaves the window before it opens.
        ui->ewEdit->SetToolDialogActive(true);
        // The slot is called by name, and invokeMethod() returns false if no slot matches the name
        // and argument. The direct connection runs it before the call returns.
        ASSERT_TRUE(QMetaObject::invokeMethod(w.get(), "actionCenter_Finder_closed", Qt::DirectConnection,
                                              Q_ARG(int, result)));
        EXPECT_EQ(w->ToolMode(), 1) << "the mode saved by a command is select until a command saves another";
        EXPECT_FALSE(ui->ewEdit->ToolDialogActive());
    }
}

TEST_F(ToolDialogs, TheCenterFinderOpensBesideTheMovePanel)
{
    QWidget* move = nullptr;
    // Looks the panel up by its class name, so the test needs no header or pointer for it.
    for (QWidget* child : DirectChildWidgets(w.get()))
        if (child->inherits("MoveLaserWidget"))
            move = child;
    ASSERT_NE(move, nullptr);
    // As with a connected machine that moves.
    move->setEnabled(true);
    w->SetToolMode(3);
    ASSERT_TRUE(QMetaObject::invokeMethod(w.get(), "on_actionCenter_Finder_triggered", Qt::DirectConnection));
    QDialog* finder = nullptr;
    for (QWidget* child : DirectChildWidgets(w.get()))
        if (child->objectName() == QLatin1String("CenterFinderDialog"))
            finder = qobject_cast<QDialog*>(child);
    ASSERT_NE(finder, nullptr);
    EXPECT_FALSE(finder->isHidden());
    EXPECT_FALSE(finder->isModal());
    // Opening the finder puts the window in mode 1 and saves mode 3, which comes back when it is
    // rejected below.
    EXPECT_EQ(w->ToolMode(), 1);
    EXPECT_TRUE(ui->ewEdit->ToolDialogActive());
    // The head is jogged between the points: the canvas and the Move panel stay usable.
    EXPECT_TRUE(w->centralWidget()->isEnabled());
    EXPECT_TRUE(move->isEnabled());
    // isVisible() would be false for a panel of a window that isn't shown; isHidden() tells
    // whether the panel itself was hidden.
    EXPECT_FALSE(move->isHidden());
    EXPECT_FALSE(ui->dwLaser->isEnabled());
    // A second press while it is open opens no second one.
    ASSERT_TRUE(QMetaObject::invokeMethod(w.get(), "on_actionCenter_Finder_triggered", Qt::DirectConnection));
    int finders = 0;
    // Each comparison adds 0 or 1, so this counts the finders.
    for (QWidget* child : DirectChildWidgets(w.get()))
        finders += child->objectName() == QLatin1String("CenterFinderDialog");
    EXPECT_EQ(finders, 1);
    finder->reject();
    EXPECT_EQ(w->ToolMode(), 3);
    EXPECT_FALSE(ui->ewEdit->ToolDialogActive());
    EXPECT_TRUE(ui->dwLaser->isEnabled());
    RunDeferredDeletes();
}

// ---- first show ---------------------------------------------------------------

class FirstShow : public ToolDialogs
{
protected:
    // Runs the first show; the modal dialogs it opens are recorded, as
    // title and page, and answered at once.
    void Run()
    {
        // Run() can be called several times in a test; the list holds the dialogs of the latest
        // run only.
        modals.clear();
        w->SetModalDialogRunner([this](QDialog* dialog) {
            const auto* help = qobject_cast<HelpDialog*>(dialog);
            modals << dialog->windowTitle() + (help ? QStringLiteral(" page %1").arg(help->CurrentPage()) : QString());
            return int(QDialog::Rejected);
        });
        // A failed ASSERT leaves Run() only, and the calling test goes on.
        ASSERT_TRUE(QMetaObject::invokeMethod(w.get(), "main_first_shown", Qt::DirectConnection));
    }
    QStringList modals;
};

// Options and their values must not be taken for projects: the folder after --prefsdir is skipped,
// while -d takes no value, so the path after it is opened. Of two paths, only the second is
// opened.
TEST_F(FirstShow, OnlyTheLastRemainingArgumentIsOpened)
{
    QTemporaryDir dir;
    const QString a = dir.path() + "/a.kstx2";
    const QString b = dir.path() + "/b.kstx2";
    // Two projects that exist; empty files read as projects without shapes.
    for (const QString& p : {a, b})
        ASSERT_TRUE(QFile::copy(QStringLiteral(KX_SOURCE_DIR "/tests/app/data/b.kstx2"), p));
    const struct {
        QStringList args;
        QString opened;
    } cases[] = {
        {{"kestrelux", "-d"}, QString()},
        {{"kestrelux", "--prefsdir", dir.path()}, QString()},
        {{"kestrelux", "-d", "--forcenew", "--prefsdir", dir.path()}, QString()},
        {{"kestrelux", a, b}, b},
        {{"kestrelux", "-d", a}, a},
    };
    for (const auto& c : cases) {
        // The first show does its work once per window, so each case needs a new one. The old
        // window is destroyed before the next is built.
        w.reset();
        w = std::make_unique<MainWindow>();
        w->SetCommandLine(c.args);
        boxes.clear();
        Run();
        EXPECT_EQ(state.document->projectPath, c.opened) << c.args.join(' ').toStdString();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(", ").toStdString();
    }
}

TEST_F(FirstShow, AFirstRunShowsTheQuickHelpInsteadOfTheUpdateCheck)
{
    // January's 31 days plus 10 make day 41, the value stored when a check is scheduled.
    Clock::SetFixedNow(QDateTime(QDate(2026, 2, 10), QTime(9, 0)));  // day 41
    const struct {
        bool prefsFile;
        bool autoCheck;
        bool device;
        int lastCheck;
        bool help;
        int lastCheckAfter;
    } cases[] = {
        {false, true, true, 0, true, 0},     // first run: help, no check
        {false, false, true, 0, true, 0},    // first run, checks off: help
        {true, false, true, 3, false, 3},    // checks off
        {true, true, true, 3, false, 41},    // check scheduled, day stored
        {true, true, true, 41, false, 41},   // already checked today
        {true, true, false, 3, false, 3},    // no device: never
    };
    for (const auto& c : cases) {
        // Destroyed before the folder is emptied, so nothing it might still write ends up in the
        // next case.
        w.reset();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        // The file must exist before the window is built, because the window loads the preferences
        // in its constructor. Without it the load counts as failed, which marks a first run.
        if (c.prefsFile) {
            QFile f(GetSettingsFolder() + "/prefs.ini");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("{\"AutoSaveSeconds\": 120}");
        }
        w = std::make_unique<MainWindow>();
        Preferences* prefs = state.preferences.get();
        ASSERT_EQ(w->PrefsLoadFailed(), !c.prefsFile);
        // Set after the load and before the first show, which reads them.
        prefs->AutoCheckForUpdates = c.autoCheck;
        prefs->LastUpdateCheck = c.lastCheck;
        prefs->DeviceList.clear();
        if (c.device)
            prefs->DeviceList.push_back(std::make_unique<DeviceProfile>());
        Run();
        // The quick help opens on its usage page, the second.
        EXPECT_EQ(modals, c.help ? QStringList{"Help and Notes page 1"} : QStringList()) << &c - cases;
        // With the last check on day 3 the stored day becomes 41 only if checks are on, a device
        // exists and this is no first run. The message gives the index of the case.
        EXPECT_EQ(prefs->LastUpdateCheck, c.lastCheckAfter) << &c - cases;
        // The first show clears the flag, also in the cases that started without a file.
        EXPECT_FALSE(w->PrefsLoadFailed());
        prefs->DeviceList.clear();
    }
}

TEST_F(FirstShow, RunsOnceAndNamesAMissingShxFolderOnce)
{
    state.preferences->SHXPath = "/nowhere/shx";
    w->SetShxFolderMissing(true);
    Run();
    // The second call on the same window must add no further box, so one title is expected for two
    // runs.
    Run();
    EXPECT_EQ(boxes, QStringList{"SHX Font Load"});
    // No usable device: the start-up device prompt is switched on by the
    // program's start-up only (DeviceRoad checks it), so nothing here waits
    // for a user.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
