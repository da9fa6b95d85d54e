// The controls of the main window reach their work, driven as a user drives
// them: values typed into the numeric edit bar and the corner radius box,
// Ctrl+Y, Nest Selected against a scripted nesting tool, and Resize Slots
// with its dialog over the canvas.
#include "app/mainwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>

#include "app/runapplication.h"
#include "canvas/editwindow.h"
#include "canvas/fillettool.h"
#include "canvas/slotresizertool.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "editing/shapenester.h"
#include "editing/slotresizerdialog.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "foundation/widgets/qnumedit.h"
#include "foundation/widgets/qnumentry.h"
#include "foundation/widgets/qxycontrol.h"
#include "foundation/widgets/kxspinbox.h"
#include "platform/desktopservices.h"
#include "services/helpdialog.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"
#include "ui_slotresizerdialog.h"
#include "undo/undolist.h"

namespace windowcontrols_test {

class WindowControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title;
            boxTexts << call.text;
            if (onBox)
                onBox(call);
            return 0;
        });
        previousDialog = SetFileDialogResponder([this](const FileDialogRequest& request, int&) {
            fileDialogs << request.caption;
            return chosen.isEmpty() ? QStringList() : QStringList{chosen};
        });
        previousOpener = SetUrlOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
        w = std::make_unique<MainWindow>();
        ui = w->Form();
        // The quick help of a first start is closed at once.
        w->SetModalDialogRunner([](QDialog*) { return int(QDialog::Rejected); });
        w->resize(1600, 1000);
        w->show();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    void TearDown() override
    {
        w.reset();
        SetMessageBoxResponder(previousBox);
        SetFileDialogResponder(previousDialog);
        SetUrlOpener(previousOpener);
    }

    PathShape* AddPolygon(const QVector<Point2>& points)
    {
        auto path = std::make_unique<PathShape>();
        for (const Point2& p : points)
            path->AddVertex(PathVertex::Line(p));
        for (int i = 0; i < points.size(); ++i)
            path->AddPrim(0, i, (i + 1) % points.size());
        PathShape* raw = path.get();
        state.document->AddShape(std::move(path), false);
        return raw;
    }
    PathShape* AddSquare(float x, float y, float size)
    {
        return AddPolygon({Point2(x, y), Point2(x + size, y), Point2(x + size, y + size), Point2(x, y + size)});
    }
    QVector<Shape*> TopLevel() const
    {
        QVector<Shape*> list;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            list.append(s);
        return list;
    }
    QByteArray Bytes() const
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(state.document->WriteShapes(&buffer, TopLevel()));
        return buffer.data();
    }
    // Selects everything in the list the way the bar sees it.
    Rect2 SelectionBounds() { return w->GetSelectionList().GetBounds(); }

    // Types `text` over whatever the box shows and ends with `done`
    // (Return in the window; Tab in a dialog, where Return is OK).
    static void TypeInto(QAbstractSpinBox* box, const QString& text, Qt::Key done = Qt::Key_Return)
    {
        ASSERT_TRUE(box->isEnabled()) << box->objectName().toStdString();
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, done);
        QCoreApplication::processEvents();
    }
    QXYControl* Bar(const char* name) const { return w->findChild<QXYControl*>(QString::fromLatin1(name)); }
    QAbstractSpinBox* RotateEntry() const { return w->findChild<QNumEdit*>("rotateBox")->SpinBox(); }
    void SetLock(bool on)
    {
        if (ui->actionLock_Aspect->isChecked() == on)
            return;
        QWidget* button = ui->tbNumericEdits->widgetForAction(ui->actionLock_Aspect);
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(ui->actionLock_Aspect->isChecked(), on);
    }

    AppState state;
    std::unique_ptr<MainWindow> w;
    Ui::MainWindow* ui = nullptr;
    QStringList boxes, boxTexts;
    std::function<void(const MessageBoxCall&)> onBox;
    QStringList fileDialogs;
    QString chosen;
    QVector<QUrl> opened;
    MessageBoxResponder previousBox;
    FileDialogResponder previousDialog;
    UrlOpener previousOpener;
};

TEST_F(WindowControlsTest, EveryNumericBoxTypedIntoChangesTheSelectionInOneStepAboutTheAnchor)
{
    // Two 40 mm squares side by side: 100 x 40, centred on (50, 20), the
    // anchor the bar starts with.
    AddSquare(0, 0, 40);
    AddSquare(60, 0, 40);
    struct Case {
        const char* what;
        const char* control;  // a QXYControl, or "rotateBox"
        bool xField;
        bool lock;
        const char* text;
        float x, y, w, h;  // bounds after the change
    };
    const Case cases[] = {
        {"width, locked", "sizeControl", true, true, "200", -50, -20, 200, 80},
        {"width", "sizeControl", true, false, "200", -50, 0, 200, 40},
        {"height", "sizeControl", false, false, "80", 0, -20, 100, 80},
        {"height, locked", "sizeControl", false, true, "20", 25, 10, 50, 20},
        {"scale x", "scaleControl", true, false, "50", 25, 0, 50, 40},
        {"scale y, locked", "scaleControl", false, true, "200", -50, -20, 200, 80},
        {"x position", "positionControl", true, true, "10", -40, 0, 100, 40},
        {"y position", "positionControl", false, true, "30", 0, 10, 100, 40},
        {"rotation", "rotateBox", true, true, "90", 30, -30, 40, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->SetSelection(TopLevel());
        state.undoList->Clear();
        SetLock(c.lock);
        const QByteArray before = Bytes();
        QAbstractSpinBox* box = nullptr;
        if (QXYControl* xy = Bar(c.control))
            box = c.xField ? static_cast<QAbstractSpinBox*>(xy->XEntry()) : xy->YEntry();
        else
            box = RotateEntry();
        ASSERT_TRUE(box);
        EXPECT_FALSE(box->toolTip().contains("Not available"));
        TypeInto(box, c.text);
        const Rect2 b = SelectionBounds();
        EXPECT_NEAR(b.x, c.x, 1e-3);
        EXPECT_NEAR(b.y, c.y, 1e-3);
        EXPECT_NEAR(b.w, c.w, 1e-3);
        EXPECT_NEAR(b.h, c.h, 1e-3);
        ASSERT_EQ(state.undoList->GetUndoCount(), 1);
        // The bar shows the new selection at once.
        if (QXYControl* size = Bar("sizeControl")) {
            EXPECT_NEAR(size->XEntry()->GetValue(), c.w, 1e-3);
            EXPECT_NEAR(size->YEntry()->GetValue(), c.h, 1e-3);
        }
        state.undoList->Undo();
        EXPECT_EQ(Bytes(), before);
    }
    // The same value typed again changes nothing and records nothing.
    w->SetSelection(TopLevel());
    state.undoList->Clear();
    TypeInto(Bar("sizeControl")->XEntry(), "100");
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
}

TEST_F(WindowControlsTest, WithNothingSelectedTheNumericBarIsEmptyAndGreyed)
{
    PathShape* a = AddSquare(0, 0, 40);
    w->SetSelection({a});
    EXPECT_EQ(Bar("sizeControl")->XEntry()->lineEdit()->text(), "40.000");
    w->SetSelection({});
    for (const char* name : {"positionControl", "sizeControl", "scaleControl"}) {
        QXYControl* c = Bar(name);
        EXPECT_FALSE(c->isEnabled()) << name;
        EXPECT_EQ(c->XEntry()->lineEdit()->text(), "") << name;
        EXPECT_EQ(c->YEntry()->lineEdit()->text(), "") << name;
    }
    EXPECT_FALSE(RotateEntry()->isEnabled());
    EXPECT_EQ(RotateEntry()->text(), "");
    // Selected again, the values are back.
    w->SetSelection({a});
    EXPECT_EQ(Bar("sizeControl")->YEntry()->lineEdit()->text(), "40.000");
    EXPECT_TRUE(Bar("sizeControl")->isEnabled());
}

TEST_F(WindowControlsTest, CtrlYRedoesLikeCtrlShiftZ)
{
    AddSquare(0, 0, 40);
    w->SetSelection(TopLevel());
    state.undoList->Clear();
    TypeInto(Bar("scaleControl")->XEntry(), "50");
    // The keys go to the window, not to the box's own text undo.
    ui->ewEdit->setFocus();
    const QByteArray scaled = Bytes();
    for (const QKeySequence& redo : {QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")}) {
        QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(state.undoList->GetUndoCount(), 0);
        ASSERT_NE(Bytes(), scaled);
        QTest::keySequence(w.get(), redo);
        EXPECT_EQ(state.undoList->GetUndoCount(), 1) << redo.toString().toStdString();
        EXPECT_EQ(Bytes(), scaled) << redo.toString().toStdString();
    }
    // Help names both keys, in its notes and in the table of shortcuts.
    QString hotkeys;
    w->SetModalDialogRunner([&](QDialog* d) {
        if (auto* help = qobject_cast<HelpDialog*>(d))
            hotkeys = help->textBrowser_1->toPlainText();
        return int(QDialog::Rejected);
    });
    ui->actionHelp_and_Notes->trigger();
    w->SetModalDialogRunner(nullptr);
    EXPECT_TRUE(hotkeys.contains("Ctrl+Shift+Z or Ctrl+Y redo")) << hotkeys.toStdString();
    EXPECT_TRUE(hotkeys.contains(QRegularExpression("Redo\\s+Ctrl\\+Shift\\+Z, Ctrl\\+Y"))) << hotkeys.toStdString();
}

TEST_F(WindowControlsTest, RoundCornersUsesTheRadiusTypedInTheToolBar)
{
    ASSERT_FALSE(w->RadiusBox()->isEnabled());
    QTest::mouseClick(ui->tbBoolTools->widgetForAction(ui->actionRound_Corners), Qt::LeftButton);
    ASSERT_EQ(w->ToolMode(), 8);
    QNumEntry* radius = w->RadiusBox();
    // The test screen is small: the bar goes to a row of its own along the
    // bottom, with the smallest icons, as a user may arrange it.
    w->addToolBarBreak(Qt::BottomToolBarArea);
    w->addToolBar(Qt::BottomToolBarArea, ui->tbBoolTools);
    ui->tbBoolTools->setIconSize(QSize(12, 12));
    QCoreApplication::processEvents();
    EXPECT_TRUE(radius->isVisible());
    EXPECT_FALSE(radius->toolTip().contains("Not available"));
    auto* tool = dynamic_cast<FilletTool*>(ui->ewEdit->Tool());
    ASSERT_TRUE(tool);
    EXPECT_FLOAT_EQ(tool->Radius(), 10.0f);
    TypeInto(radius, "2.5");
    EXPECT_FLOAT_EQ(tool->Radius(), 2.5f);
}

TEST_F(WindowControlsTest, NestSelectedHandsTheShapesToTheToolAndMovesThemInOneStep)
{
    QTemporaryDir work;
    state.preferences->NestingToolUrl = QStringLiteral("http://127.0.0.1:9/nest");
    PathShape* a = AddSquare(0, 0, 20);
    PathShape* b = AddSquare(50, 0, 20);
    PathShape* c = AddSquare(0, 50, 20);  // not selected: stays
    w->SetSelection({a, b});
    state.undoList->Clear();
    const Rect2 cBefore = c->GetBounds();
    // The nesting tool: while the window waits, it moves every part it was
    // given 30 mm to the right in the file's axes and saves the result.
    QString handOff, clipboard;
    chosen = work.filePath("nested.svg");
    onBox = [&](const MessageBoxCall& call) {
        if (call.title != "Waiting for nesting..." || chosen.isEmpty())
            return;
        clipboard = QGuiApplication::clipboard()->text();
        handOff = QDir::fromNativeSeparators(clipboard);
        QFile in(handOff);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QString svg = QString::fromUtf8(in.readAll());
        const int open = svg.indexOf(QRegularExpression("<svg[^>]*>"));
        ASSERT_GE(open, 0);
        const int body = svg.indexOf('>', open) + 1;
        svg.insert(svg.lastIndexOf("</svg>"), "</g>");
        svg.insert(body, "<g transform=\"translate(30,0)\">");
        QFile out(chosen);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << chosen.toStdString() << ": " << out.errorString().toStdString();
        out.write(svg.toUtf8());
    };
    ASSERT_TRUE(ui->actionNest_Selected->isEnabled());
    EXPECT_FALSE(ui->actionNest_Selected->toolTip().contains("Not available"));
    ui->actionNest_Selected->trigger();

    EXPECT_EQ(boxes, QStringList{"Waiting for nesting..."});
    EXPECT_TRUE(handOff.endsWith("/KestreluxNest.svg")) << handOff.toStdString();
    EXPECT_FALSE(QFile::exists(handOff)) << "the hand-off file is removed";
    EXPECT_EQ(opened, QVector<QUrl>{QUrl("http://127.0.0.1:9/nest")});
    EXPECT_EQ(fileDialogs, QStringList{"Import Nested SVG"});
    EXPECT_NEAR(a->GetBounds().x, 30, 1e-3);
    EXPECT_NEAR(b->GetBounds().x, 80, 1e-3);
    EXPECT_NEAR(a->GetBounds().y, 0, 1e-3);
    EXPECT_EQ(c->GetBounds().x, cBefore.x);
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(state.undoList->GetUndoName(), "Nest Shapes");
    EXPECT_EQ(ui->actionUndo->text(), "Undo Nest Shapes");
    state.undoList->Undo();
    EXPECT_NEAR(a->GetBounds().x, 0, 1e-3);

    // Cancelled at the file dialog: nothing moves, nothing is recorded.
    chosen.clear();
    state.undoList->Clear();
    ui->actionNest_Selected->trigger();
    EXPECT_NEAR(a->GetBounds().x, 0, 1e-3);
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
}

TEST_F(WindowControlsTest, ResizeSlotsShowsTheMatchesOnTheCanvasAndOkResizesThem)
{
    // A 60 x 30 part with two notches 3 wide and 5 deep up into its bottom.
    PathShape* part = AddPolygon({{0, 0}, {10, 0}, {10, 5}, {13, 5}, {13, 0}, {30, 0}, {30, 5},
                                  {33, 5}, {33, 0}, {60, 0}, {60, 30}, {0, 30}});
    w->SetSelection({part});
    ui->actionFrame_Selection->trigger();
    state.undoList->Clear();
    ASSERT_TRUE(ui->actionResize_Slots->isEnabled());
    EXPECT_FALSE(ui->actionResize_Slots->toolTip().contains("Not available"));
    ui->actionResize_Slots->trigger();
    auto* dialog = w->findChild<SlotResizerDialog*>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Resize Slots");
    EXPECT_EQ(w->ToolMode(), 21);
    ASSERT_TRUE(dynamic_cast<SlotResizerTool*>(ui->ewEdit->Tool()));
    EXPECT_EQ(dialog->Shapes(), QVector<Shape*>{part});
    // Slot depth 5 becomes 4. An old size that nothing has first: the
    // canvas shows the part alone.
    Ui::SlotResizerDialog* form = dialog->Form();
    ASSERT_TRUE(form->rbSlotDepth->isChecked());
    TypeInto(form->sbNewSize, "4", Qt::Key_Tab);
    TypeInto(form->sbTolerance, "0.05", Qt::Key_Tab);
    TypeInto(form->sbOldSize, "9", Qt::Key_Tab);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->Engine()->matches.size(), 0);
    const QImage none = ui->ewEdit->grab().toImage();
    TypeInto(form->sbOldSize, "5", Qt::Key_Tab);
    EXPECT_EQ(dialog->Engine()->matches.size(), 2);
    // The canvas draws the two matches over the part.
    EXPECT_NE(ui->ewEdit->grab().toImage(), none) << "the overlay shows the matches";

    QTest::mouseClick(form->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(w->ToolMode(), 1);
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(state.undoList->GetUndoName(), "Resize Slots");
    const QVector<Shape*> now = TopLevel();
    ASSERT_EQ(now.size(), 1);
    PathShape* resized = now.first()->GetPath();
    ASSERT_TRUE(resized);
    QSet<float> ys;
    for (int i = 0; i < resized->verts.Size(); ++i)
        ys.insert(std::round(now.first()->GetWorldMatrix().Map(resized->verts[i].Pos()).y * 1000.0f) / 1000.0f);
    EXPECT_TRUE(ys.contains(4.0f));
    EXPECT_FALSE(ys.contains(5.0f));
    state.undoList->Undo();
    EXPECT_EQ(TopLevel(), QVector<Shape*>{part});
}

TEST_F(WindowControlsTest, AFileThatIsNoProjectAtAllIsSaidToBeNoProject)
{
    QTemporaryDir work;
    chosen = work.filePath("notes.kstx2");
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Things to cut on Monday:\n- a box\n- two coasters\n");
    file.close();
    ui->action_Open->trigger();
    ASSERT_EQ(boxes, QStringList{"Project not opened"});
    EXPECT_EQ(boxTexts.first(), QStringLiteral("The file '%1' is not a Kestrelux project.").arg(chosen));
    EXPECT_FALSE(boxTexts.first().contains("damaged"));
    EXPECT_EQ(TopLevel().size(), 0);
}

TEST_F(WindowControlsTest, ToggleSidePanelsRestoresWhatItHidAndSaysSoWhenNoPanelIsOpen)
{
    QList<QDockWidget*> open;
    for (QDockWidget* d : w->findChildren<QDockWidget*>())
        if (d->isVisible())
            open << d;
    ASSERT_FALSE(open.isEmpty());
    const auto shown = [this] {
        QList<QDockWidget*> list;
        for (QDockWidget* d : w->findChildren<QDockWidget*>())
            if (d->isVisible())
                list << d;
        return list;
    };
    // F12 as the user presses it, the canvas holding the focus.
    const auto press = [this] {
        w->MessageLabel()->clear();
        ui->ewEdit->setFocus();
        QTest::keyClick(w.get(), Qt::Key_F12);
        QCoreApplication::processEvents();
        return w->MessageLabel()->text();
    };
    const QString none = QStringLiteral("No side panel is open");

    // With the panels open: hidden, then the same panels back.
    EXPECT_EQ(press(), "");
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(press(), "");
    EXPECT_EQ(shown(), open);

    // With every panel closed each press says so and changes nothing: the
    // first as well as the ones after it.
    for (QDockWidget* d : open)
        d->close();
    ASSERT_TRUE(shown().isEmpty());
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(press(), none) << "press " << i;
        EXPECT_TRUE(shown().isEmpty()) << "press " << i;
    }

    // One panel opened again: a round trip hides it and brings it back.
    QDockWidget* one = open.first();
    one->show();
    EXPECT_EQ(press(), "");
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(press(), "");
    EXPECT_EQ(shown(), QList<QDockWidget*>{one});

    // Hidden by the toggle and opened again from the Window menu, the panel
    // is open: the next press hides it, the one after brings it back.
    EXPECT_EQ(press(), "");
    one->toggleViewAction()->trigger();
    ASSERT_EQ(shown(), QList<QDockWidget*>{one});
    EXPECT_EQ(press(), "");
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(press(), "");
    EXPECT_EQ(shown(), QList<QDockWidget*>{one});
}

}  // namespace windowcontrols_test
