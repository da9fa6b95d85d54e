// Every command of every menu and tool bar, with two shapes selected and
// with none: an enabled command must do something a user can see (the
// design, the undo list, the selection, a box, a dialog or window, the
// view, the log, a switch), and no command may be greyed as "not available
// in this version". Every button of the panels the window builds, pressed
// as a user presses it, must do something too.
#include "app/mainwindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPointer>
#include <QProgressBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include "app/runapplication.h"
#include "canvas/editwindow.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "machine/consolewidget.h"
#include "platform/desktopservices.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "support/testtime.h"
#include "text/fontregistry.h"
#include "ui_mainwindow.h"
#include "undo/undolist.h"

namespace actionsweep_test {

int g_logLines = 0;
QtMessageHandler g_previousHandler = nullptr;

void CountingHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    ++g_logLines;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

class ActionSweepTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        g_previousHandler = qInstallMessageHandler(CountingHandler);
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            asked << call.title;
            return call.escapeButton >= 0 ? call.escapeButton : 0;
        });
        previousDialog = SetFileDialogResponder([this](const FileDialogRequest& request, int&) {
            asked << request.caption;
            return QStringList();
        });
        previousOpener = SetUrlOpener([this](const QUrl& url) {
            asked << url.toString();
            return true;
        });
        w = std::make_unique<MainWindow>();
        ui = w->Form();
        w->SetModalDialogRunner([this](QDialog* dialog) {
            asked << dialog->windowTitle();
            return int(QDialog::Rejected);
        });
        // A pop-up menu offers its choices; none is taken.
        w->SetPopupMenuRunner([this](QMenu& menu, const QPoint&) {
            asked << menu.title() + QString::number(menu.actions().size());
            return static_cast<QAction*>(nullptr);
        });
        w->resize(1600, 1000);
        w->show();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        // A dialog that runs its own loop is noted and closed.
        watchdog = std::make_unique<QTimer>();
        QObject::connect(watchdog.get(), &QTimer::timeout, [this] { CloseOtherWindows(); });
        watchdog->start(20);
    }
    void TearDown() override
    {
        watchdog.reset();
        w.reset();
        SetMessageBoxResponder(previousBox);
        SetFileDialogResponder(previousDialog);
        SetUrlOpener(previousOpener);
        qInstallMessageHandler(g_previousHandler);
    }

    void CloseOtherWindows()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top == w.get() || !top->isVisible())
                continue;
            // A menu a control runs itself (not through the window's menu
            // runner) is noted and closed like a dialog.
            if (auto* menu = qobject_cast<QMenu*>(top)) {
                asked << QStringLiteral("menu ") + menu->title() + QString::number(menu->actions().size());
                menu->close();
                continue;
            }
            asked << top->windowTitle();
            if (auto* dialog = qobject_cast<QDialog*>(top))
                dialog->reject();
            else
                top->close();
        }
    }

    void AddSquare(float x, float y, float size)
    {
        auto path = std::make_unique<PathShape>();
        for (const Point2& p : {Point2(x, y), Point2(x + size, y), Point2(x + size, y + size), Point2(x, y + size)})
            path->AddVertex(PathVertex::Line(p));
        for (int i = 0; i < 4; ++i)
            path->AddPrim(0, i, (i + 1) % 4);
        state.document->AddShape(std::move(path), false);
    }
    QVector<Shape*> TopLevel() const
    {
        QVector<Shape*> list;
        if (state.document)
            for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
                list.append(s);
        return list;
    }
    // A serial-number text: what the variable text panel works on.
    void AddSerialText()
    {
        auto text = std::make_unique<TextShape>();
        text->font = FontRegistry::GetTTFFont("DejaVu Sans");
        text->height = 10.0f;
        text->SetText(QStringLiteral("SN-0ddd"));
        text->variableMode = 3;
        state.document->AddShape(std::move(text), false);
    }
    // The design of every run: two squares, selected or not (and for the
    // panels a serial-number text beside them).
    void Reset(bool select, bool withText = false, bool pickLayerRow = false)
    {
        // A tool window closed is gone, with its preview, before the design
        // it previewed on is replaced.
        CloseOtherWindows();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w->SetSelection({});
        // Each command is judged by what it says itself, not by the line
        // the one before it left.
        w->MessageLabel()->clear();
        for (Shape* s : TopLevel())
            (void)state.document->RemoveShape(s, false);
        state.undoList->Clear();
        // Of different sizes, one inside the other, nowhere aligned: every
        // arrange, boolean and grouping command has something to do.
        AddSquare(0, 0, 40);
        AddSquare(10, 15, 20);
        if (withText) {
            // Three layers: the squares' two and the text's.
            AddSerialText();
            const QVector<Shape*> shapes = TopLevel();
            for (int i = 0; i < shapes.size(); ++i) {
                w->SetSelection({shapes[i]});
                state.paletteActions[i]->trigger();
            }
            state.undoList->Clear();
        }
        if (w->ToolMode() != 1)
            w->SetToolMode(1);
        // A view off the page, so that framing commands have work.
        ui->actionZoom_In->trigger();
        w->SetSelection(select ? TopLevel() : QVector<Shape*>{});
        QGuiApplication::clipboard()->clear();
        w->UpdateUndoRedoTexts();
        w->UpdateActionStates();
        QApplication::processEvents();
        if (pickLayerRow) {
            // The middle layer's row clicked, as the layer buttons act on
            // the row the user picked.
            QTreeWidget* tree = ui->tvCutSettings;
            if (tree->topLevelItemCount() == 3) {
                ui->dwCuts->show();
                ui->dwCuts->raise();
                QApplication::processEvents();
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                                  tree->visualItemRect(tree->topLevelItem(1)).center());
            }
            QApplication::processEvents();
        }
    }

    // What the panels show, as one text: for every widget of every dock its
    // shown and enabled state and what it holds (text, value, check, items).
    QString PanelState() const
    {
        QStringList out;
        for (QDockWidget* dock : w->findChildren<QDockWidget*>()) {
            out << dock->objectName() + (dock->isVisible() ? "+" : "-") + dock->windowTitle();
            for (QWidget* c : dock->findChildren<QWidget*>()) {
                QString v = c->objectName() + ':' + (c->isVisibleTo(dock) ? 'v' : 'h') + (c->isEnabled() ? 'e' : 'd');
                if (auto* l = qobject_cast<QLabel*>(c))
                    v += l->text() + l->toolTip() + QString::number(l->pixmap(Qt::ReturnByValue).cacheKey());
                else if (auto* b = qobject_cast<QAbstractButton*>(c))
                    v += b->text() + b->toolTip() + (b->isChecked() ? '1' : '0');
                else if (auto* e = qobject_cast<QLineEdit*>(c))
                    v += e->text();
                else if (auto* n = qobject_cast<QAbstractSpinBox*>(c))
                    v += n->text();
                else if (auto* box = qobject_cast<QComboBox*>(c))
                    v += QString::number(box->count()) + '/' + box->currentText();
                else if (auto* p = qobject_cast<QPlainTextEdit*>(c))
                    v += p->toPlainText();
                else if (auto* t = qobject_cast<QTextEdit*>(c))
                    v += t->toPlainText();
                else if (auto* bar = qobject_cast<QProgressBar*>(c))
                    v += QString::number(bar->value());
                else if (auto* tabs = qobject_cast<QTabBar*>(c))
                    v += QString::number(tabs->count()) + '/' + QString::number(tabs->currentIndex());
                else if (auto* stack = qobject_cast<QStackedWidget*>(c))
                    v += QString::number(stack->currentIndex());
                else if (auto* view = qobject_cast<QAbstractItemView*>(c); view && view->model()) {
                    v += QString::number(view->model()->rowCount()) + '/' +
                         QString::number(view->currentIndex().row());
                    for (int r = 0; r < view->model()->rowCount(); ++r)
                        v += view->model()->index(r, 0).data().toString() + ';';
                    if (view->selectionModel())
                        v += QString::number(view->selectionModel()->selectedIndexes().size());
                }
                out << v;
            }
        }
        if (state.preferences)
            out << QString::fromUtf8(QJsonDocument(state.preferences->WriteJson()).toJson(QJsonDocument::Compact));
        return out.join('\n');
    }

    // What the user can see of the program, as one text.
    QString Snapshot(bool withLog = true)
    {
        QStringList s;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        if (state.document)
            state.document->WriteShapes(&buffer, TopLevel());
        s << QString::fromLatin1(QCryptographicHash::hash(buffer.data(), QCryptographicHash::Md5).toHex());
        s << QString::number(state.undoList->GetUndoCount()) << state.undoList->GetUndoName()
          << QString::number(state.undoList->GetRedoCount());
        QStringList selected;
        for (Shape* shape : w->GetSelectionList().Shapes())
            selected << QString::number(quintptr(shape), 16);
        s << selected.join(',');
        s << asked.join('|') << (withLog ? QString::number(g_logLines) : QString());
        s << QString::number(w->ToolMode()) << w->windowTitle() << w->MessageLabel()->text();
        w->DrainMessageQueue();
        s << w->Console()->Text();
        QString switches;
        for (QAction* a : w->findChildren<QAction*>())
            switches += a->isChecked() ? '1' : '0';
        s << switches;
        QString shown;
        for (QDockWidget* d : w->findChildren<QDockWidget*>())
            shown += d->isVisible() ? '1' : '0';
        for (QToolBar* t : w->findChildren<QToolBar*>())
            shown += t->isVisible() ? '1' : '0';
        s << shown;
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        s << (mime ? mime->formats().join(',') + mime->text() : QString());
        s << QString::number(w->InternalClipboard().Count());
        const QImage view = ui->ewEdit->grab().toImage();
        s << QString::fromLatin1(QCryptographicHash::hash(
                                     QByteArray(reinterpret_cast<const char*>(view.constBits()), int(view.sizeInBytes())),
                                     QCryptographicHash::Md5)
                                     .toHex());
        s << QString::number(AppState::DebugLogging);
        return s.join('\n');
    }

    // Whether the user can reach the command: on a shown tool bar, or in a
    // menu whose own entry (and its menu's, up to the menu bar) is shown.
    bool Reachable(QAction* a) const
    {
        for (QWidget* where : a->associatedWidgets()) {
            if (auto* bar = qobject_cast<QToolBar*>(where); bar && bar->isVisibleTo(w.get()))
                return true;
            auto* menu = qobject_cast<QMenu*>(where);
            while (menu && menu->menuAction()->isVisible()) {
                QMenu* up = nullptr;
                for (QWidget* parent : menu->menuAction()->associatedWidgets()) {
                    if (qobject_cast<QMenuBar*>(parent))
                        return true;
                    if (auto* m = qobject_cast<QMenu*>(parent))
                        up = m;
                }
                menu = up;
            }
        }
        return false;
    }

    // The commands of the menus (with their submenus) and the tool bars.
    QList<QAction*> Commands() const
    {
        QList<QAction*> out;
        std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
            for (QAction* a : actions) {
                if (a->isSeparator() || qobject_cast<QWidgetAction*>(a) || out.contains(a))
                    continue;
                if (a->menu()) {
                    walk(a->menu()->actions());
                    continue;
                }
                out << a;
            }
        };
        walk(w->menuBar()->actions());
        for (QToolBar* bar : w->findChildren<QToolBar*>())
            walk(bar->actions());
        return out;
    }

    AppState state;
    std::unique_ptr<MainWindow> w;
    Ui::MainWindow* ui = nullptr;
    QStringList asked;
    std::unique_ptr<QTimer> watchdog;
    MessageBoxResponder previousBox;
    FileDialogResponder previousDialog;
    UrlOpener previousOpener;
};

TEST_F(ActionSweepTest, EveryEnabledCommandDoesSomethingAndNoneIsGreyedAsNotAvailable)
{
    // Commands that reach beyond the test: they are checked by the checks
    // of the real program, never triggered here.
    const QSet<QString> outside = {
        "actionExit",               // ends the program (Ctrl+Q in every X check)
        "actionNew_Window",         // starts another copy of the program
        "actionCheck_for_Updates",  // asks the update server
    };
    // Commands that rightly do nothing in this design: the tool already in
    // use, selections of kinds the design does not hold.
    const QSet<QString> nothingToDo = {
        "actionSelect",                          // the selection tool is in use
        "actionSelect_open_vectors",             // no open shape
        "actionSelect_open_shapes_set_to_scan",  // no open shape on a fill layer
        // The whole design is selected: it has nowhere to go in the drawing
        // order (the draw-order tests move parts of a design).
        "actionPush_forward_in_draw_order",
        "actionPush_backward_in_draw_order",
        "actionPush_to_front",
        "actionPush_to_back",
    };
    // A command may rebuild a menu (the profile list): what it replaced is
    // gone, and skipped.
    QList<QPointer<QAction>> commands;
    for (QAction* a : Commands())
        commands << a;
    ASSERT_GT(commands.size(), 200);
    for (bool select : {true, false}) {
        QStringList dead;
        int triggered = 0;
        for (const QPointer<QAction>& a : commands) {
            if (!a)
                continue;
            const QString name = a->objectName().isEmpty() ? a->text() : a->objectName();
            Reset(select);
            EXPECT_FALSE(a->toolTip().contains("Not available in this version yet")) << name.toStdString();
            if (!a->isEnabled() || !a->isVisible() || !Reachable(a) || outside.contains(name) ||
                nothingToDo.contains(name))
                continue;
            const QString before = Snapshot();
            a->trigger();
            QApplication::processEvents();
            CloseOtherWindows();
            ++triggered;
            if (Snapshot() == before)
                dead << name;
        }
        EXPECT_GT(triggered, 60) << (select ? "with two shapes" : "with none");
        EXPECT_TRUE(dead.isEmpty()) << (select ? "with two shapes selected" : "with nothing selected")
                                    << ", enabled but doing nothing: " << dead.join(", ").toStdString();
    }
}

// Every button of every dock panel the program builds, pressed and released
// with the mouse as a user does, with a design of two selected squares and a
// serial-number text on three layers, once without and once with a layer
// row picked in the layer list: a button must change something the user
// sees (a dialog or box asked for, the design, the undo list, the
// selection, a setting, a panel's text, value or list, the view). What
// shows only while the button is held (Test of variable text) counts; a
// debug log line alone does not. Disabled and hidden buttons are not
// pressed (no device is connected here).
TEST_F(ActionSweepTest, EveryPanelButtonDoesSomething)
{
    // Buttons that rightly do nothing in this set-up, and why.
    const QSet<QString> nothingToDo = {
        "CutLibraryWidget/pbNew",      // the material library is new, empty and unchanged already
        "VariableTextWidget/pbReset",  // the serial number stands at the start of its sequence already
        "VariableTextWidget/pbClear",  // no CSV file is loaded
    };
    // The layer buttons act on the layer row the user picked.
    const QSet<QString> nothingWithoutRow = {
        "dwCuts/pbDecPriority", "dwCuts/pbIncPriority", "dwCuts/pbDeleteLayer",
        "dwCuts/pbCopyCut",     "dwCuts/pbPasteCut",
    };
    for (bool pickRow : {false, true}) {
        QList<QPointer<QDockWidget>> docks;
        for (QDockWidget* d : w->findChildren<QDockWidget*>())
            docks << d;
        QStringList dead;
        int pressed = 0;
        for (const QPointer<QDockWidget>& dock : docks) {
            QList<QPointer<QAbstractButton>> buttons;
            for (QAbstractButton* b : dock->findChildren<QAbstractButton*>()) {
                // The dock's own title buttons and a tab bar's scroll arrows
                // are the toolkit's; check boxes and radio buttons show
                // their own state whatever they do.
                if (!qobject_cast<QPushButton*>(b) && !qobject_cast<QToolButton*>(b))
                    continue;
                if (b->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<QTabBar*>(b->parentWidget()))
                    continue;
                buttons << b;
            }
            for (const QPointer<QAbstractButton>& b : buttons) {
                if (!dock || !b)
                    continue;
                const QString name = dock->objectName() + '/' +
                                     (b->objectName().isEmpty() ? b->text() + b->toolTip() : b->objectName());
                Reset(true, true, pickRow);
                dock->show();
                dock->raise();
                QApplication::processEvents();
                if (!b->isVisible() || !b->isEnabled() || nothingToDo.contains(name) ||
                    (!pickRow && nothingWithoutRow.contains(name)))
                    continue;
                const QString before = Snapshot(false) + PanelState();
                const QPoint at = b->rect().center();
                QTest::mousePress(b, Qt::LeftButton, {}, at);
                QApplication::processEvents();
                const QString held = b ? Snapshot(false) + PanelState() : QString();
                if (b)
                    QTest::mouseRelease(b, Qt::LeftButton, {}, at);
                QApplication::processEvents();
                CloseOtherWindows();
                ++pressed;
                // Some buttons act a moment later (the layer order waits for
                // the list's own click to end): waited for, bounded against
                // a hang.
                if (held == before && !WaitUntil([&] { return Snapshot(false) + PanelState() != before; }, 1000))
                    dead << name;
            }
        }
        EXPECT_GE(pressed, 10) << (pickRow ? "with a layer row picked" : "without");
        EXPECT_TRUE(dead.isEmpty()) << (pickRow ? "with a layer row picked" : "without a layer row picked")
                                    << ", panel buttons doing nothing: " << dead.join(", ").toStdString();
    }
}

}  // namespace actionsweep_test
