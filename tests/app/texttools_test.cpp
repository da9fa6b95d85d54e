// The window's side of the barcode tool: the dialog on the provisional
// barcode, Cancel leaving document and history as they were, OK recording
// one selected "Create Bar Code", one dialog at a time, and a barcode that
// left the document under the dialog; editing a selected barcode; the edit
// text dialog on a selected text.
#include "app/mainwindow.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include "app/runapplication.h"
#include "canvas/canvasdriver.h"
#include "document/barcodeshape.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "editing/barcodewidget.h"
#include "editing/edittextdialog.h"
#include "editing/kxtextedit.h"
#include "document/textshape.h"
#include <QTest>
#include "ui_mainwindow.h"
#include "undo/undolist.h"

// Gives each test a main window with the barcode tool chosen and a driver that plays the mouse on
// its canvas. A Drag then places a provisional barcode and opens its dialog, and the tests compare
// the document and the undo count before and after the dialog closes.
class BarCodeWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        // Settings written by an earlier test, such as the last barcode type, must not reach this
        // one, so the folder is emptied before the window is made.
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        // Any message box is answered with its escape button, since nobody is there to close it
        // and the test would hang.
        previousBox = SetMessageBoxResponder([](const MessageBoxCall& call) { return call.escapeButton; });
        w = std::make_unique<MainWindow>();
        ui = w->Form();
        // The canvas gets a fixed size and its transform is brought up to date before the driver
        // turns document points into widget positions.
        ui->ewEdit->resize(800, 600);
        ui->ewEdit->UpdateViewTransform();
        driver = std::make_unique<CanvasDriver>(ui->ewEdit);
        w->SetToolMode(9);
    }
    void TearDown() override
    {
        // The driver points at the window's canvas, so it goes first. The responder is put back
        // last, so that a box raised while the window closes is still answered.
        driver.reset();
        w.reset();
        SetMessageBoxResponder(previousBox);
    }
    // Takes document coordinates and moves in four steps with the button held, as a hand would.
    // The last step is a + (b - a) * 4 / 4, which is exactly the point of release.
    void Drag(float ax, float ay, float bx, float by)
    {
        const QPoint a = driver->At(QPointF(ax, ay)), b = driver->At(QPointF(bx, by));
        driver->Move(a);
        driver->Press(a);
        for (int i = 1; i <= 4; ++i)
            driver->Move(a + (b - a) * i / 4, Qt::LeftButton);
        driver->Release(b);
    }
    QVector<BarCodeShape*> BarCodes() const
    {
        QVector<BarCodeShape*> out;
        // Walks the document's own chain of shapes. The pointers handed out still belong to the
        // document and hold only while the shapes do; the type check is what permits the
        // static_cast.
        for (Shape* s = AppState::Current()->document->GetFirstShape(); s; s = s->Next())
            if (s->GetType() == ShapeType::BarCode)
                out << static_cast<BarCodeShape*>(s);
        return out;
    }
    UndoList& Undo() const { return *AppState::Current()->undoList; }

    // As a member of the fixture it outlives the window, which TearDown has already freed.
    AppState state;
    std::unique_ptr<MainWindow> w;
    Ui::MainWindow* ui = nullptr;
    std::unique_ptr<CanvasDriver> driver;
    MessageBoxResponder previousBox;
};

TEST_F(BarCodeWindowTest, CancelLeavesAllAsItWasAndOkRecordsOneSelectedBarcode)
{
    const int undoBefore = Undo().GetUndoCount();
    Drag(50, 100, 90, 90);
    BarCodeWidget* dialog = w->BarCodeDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Bar Code Properties");
    EXPECT_EQ(w->ModelessDialog(), dialog);
    // The barcode is in the document as soon as the dialog opens, so cancelling has to take it out
    // again without leaving an undo step.
    EXPECT_EQ(BarCodes().size(), 1);
    dialog->reject();
    EXPECT_TRUE(BarCodes().isEmpty());
    EXPECT_EQ(Undo().GetUndoCount(), undoBefore);
    EXPECT_EQ(w->ModelessDialog(), nullptr);

    Drag(50, 100, 90, 90);
    dialog = w->BarCodeDialog();
    ASSERT_NE(dialog, nullptr);
    // A second drag while the dialog is open makes no second barcode.
    Drag(150, 100, 190, 90);
    EXPECT_EQ(BarCodes().size(), 1);
    EXPECT_EQ(w->BarCodeDialog(), dialog);
    dialog->SetData(QStringLiteral("12345"));
    // Read before accept(), because the dialog is closed after that and its pointer is not used
    // again.
    const int type = dialog->CodeType();
    dialog->accept();
    ASSERT_EQ(BarCodes().size(), 1);
    BarCodeShape* made = BarCodes()[0];
    EXPECT_EQ(made->data, QByteArray("12345"));
    EXPECT_TRUE(made->selected);
    EXPECT_EQ(Undo().GetUndoCount(), undoBefore + 1);
    EXPECT_EQ(Undo().GetUndoName(), "Create Bar Code");
    EXPECT_EQ(AppState::Current()->preferences->LastBarCode_CodeType, type);
    Undo().Undo();
    EXPECT_TRUE(BarCodes().isEmpty());
}

TEST_F(BarCodeWindowTest, BarcodeGoneUnderTheDialogIsLeftAlone)
{
    Drag(50, 100, 90, 90);
    BarCodeWidget* dialog = w->BarCodeDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(BarCodes().size(), 1);
    // The provisional barcode leaves the document (a new project, say).
    std::unique_ptr<Shape> gone = AppState::Current()->document->RemoveShape(BarCodes()[0], true);
    // Counted after the removal, so only what accept() adds would show. The shape itself lives on
    // in gone, so the dialog has to notice that it left the document, not that it was destroyed.
    const int undoBefore = Undo().GetUndoCount();
    dialog->accept();
    EXPECT_EQ(Undo().GetUndoCount(), undoBefore);
    EXPECT_TRUE(BarCodes().isEmpty());
}

TEST_F(BarCodeWindowTest, EditingASelectedBarcodeIsOneStep)
{
    Drag(50, 100, 90, 90);
    w->BarCodeDialog()->SetData(QStringLiteral("A"));
    w->BarCodeDialog()->accept();
    ASSERT_EQ(BarCodes().size(), 1);
    // The same pointer is read after the edit and after the undo, so both must change this shape
    // in place and not put a new one in its stead.
    BarCodeShape* b = BarCodes()[0];
    const int undoBefore = Undo().GetUndoCount();
    // The slot is called by name, so a renamed slot still compiles and shows up only as a missing
    // dialog below. The barcode just made is still selected, which the action needs.
    QMetaObject::invokeMethod(w.get(), "on_actionEdit_BarCode_triggered");
    BarCodeWidget* dialog = w->BarCodeDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->SetData(QStringLiteral("B"));
    dialog->accept();
    EXPECT_EQ(b->data, QByteArray("B"));
    EXPECT_EQ(Undo().GetUndoCount(), undoBefore + 1);
    Undo().Undo();
    EXPECT_EQ(b->data, QByteArray("A"));
}

TEST_F(BarCodeWindowTest, EditTextDialogIsOneStepOrARestore)
{
    // Leaves the fixture's barcode tool, so that finding tool 1 after the dialog proves that the
    // earlier tool was restored.
    w->SetToolMode(1);
    auto made = std::make_unique<TextShape>();
    made->SetText("Old");
    made->height = 10.0f;
    // Taken before the move, since the document owns the shape afterwards.
    TextShape* text = made.get();
    AppState::Current()->document->AddShape(std::move(made), false);
    QMetaObject::invokeMethod(w.get(), "on_actionSelect_All_triggered");
    const int undoBefore = Undo().GetUndoCount();
    // Cancel comes first: it must leave text and history untouched, so the round with OK starts
    // from the same state and one undoBefore serves both.
    for (const bool ok : {false, true}) {
        QMetaObject::invokeMethod(w.get(), "on_actionEdit_Text_triggered");
        auto* dialog = qobject_cast<EditTextDialog*>(w->ModelessDialog());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Edit Text Shape");
        EXPECT_EQ(ui->ewEdit->ToolId(), 10) << "the view can be dragged while the dialog is open";
        auto* edit = dialog->findChild<KXTextEdit*>("textEdit");
        // With everything selected the typed "New" replaces "Old" and is not added to it.
        edit->selectAll();
        QTest::keyClicks(edit, "New");
        EXPECT_EQ(text->text, "New") << "the canvas follows each key";
        if (ok)
            dialog->accept();
        else
            dialog->reject();
        EXPECT_EQ(w->ModelessDialog(), nullptr);
        EXPECT_EQ(ui->ewEdit->ToolId(), 1) << "the tool comes back";
        EXPECT_FALSE(AppState::LiveEditActive.load());
        EXPECT_EQ(text->text, ok ? "New" : "Old");
        EXPECT_EQ(Undo().GetUndoCount(), undoBefore + (ok ? 1 : 0));
    }
    EXPECT_EQ(Undo().GetUndoName(), "Edit Text Shape");
    // The shape already read "New" before OK was pressed, so the recorded step has to hold the
    // text from before the dialog opened.
    Undo().Undo();
    EXPECT_EQ(text->text, "Old");
}
