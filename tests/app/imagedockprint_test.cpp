// The window's image, docking, print and red-light commands: which shapes
// they act on, one undo step each, failures shown and nothing changed.
#include "app/mainwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QTest>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QSignalBlocker>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/runapplication.h"
#include "canvas/editwindow.h"
#include "devicecore/deviceprofile.h"
#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "controller/protocol.h"
#include "machine/consolewidget.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "undo/undolist.h"
#include "support/standinprotocol.h"
#include "ui_mainwindow.h"

namespace {

// Plays a device that has a red light. Every request is noted in order and answered with `accept`,
// so a test can read what the window asked for and also see how it takes a refusal.
class RedLightProtocol : public StandInProtocol
{
public:
    RedLightProtocol() : StandInProtocol(QStringLiteral("red light")) {}
    // Messages of a device without a console reach only the status bar.
    bool SupportsConsole() override { return true; }
    // The request is noted before the answer is given, so a refused one counts as well: on, off
    // and a refused on leave three entries.
    bool SetRedPointer(bool on) override
    {
        requests << on;
        return accept;
    }
    QList<bool> requests;
    bool accept = true;
};

// A new QImage of a given size has undefined pixels, so the fill is needed before the picture is
// compared or saved.
QImage Picture(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

class WindowCommandsTest : public ::testing::Test
{
protected:
    // The settings folder is emptied and both responders are installed before the window is built,
    // so the window starts from known preferences and a question asked while it is being built
    // already finds its answer.
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        {
            // The inner block closes the file, and so flushes it, before the window is built
            // further down.
            QFile prefs(GetSettingsFolder() + QStringLiteral("/prefs.ini"));
            ASSERT_TRUE(prefs.open(QIODevice::WriteOnly | QIODevice::Truncate));
            prefs.write("{\"AutoSaveSeconds\": 120}");
        }
        // Every box is answered with button 0 and kept as "title: text", the form in which the
        // tests compare it.
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title + ": " + call.text;
            return 0;
        });
        // An empty `chosenFile` plays a cancelled dialog. The question is counted either way, so a
        // test can tell "not asked" from "asked and cancelled".
        previousFiles = SetFileDialogResponder([this](const FileDialogRequest&, int&) {
            ++fileQuestions;
            return chosenFile.isEmpty() ? QStringList() : QStringList{chosenFile};
        });
        w = std::make_unique<MainWindow>();
        ui = w->Form();
        // Undo counts in the tests are absolute numbers, so the list has to start empty whatever
        // building the window put there.
        state.undoList->Clear();
    }
    void TearDown() override
    {
        // The window goes first, while the state it works on and the responders are still there.
        // The responders capture this fixture, so they must be replaced before it is destroyed.
        w.reset();
        SetMessageBoxResponder(previousBox);
        SetFileDialogResponder(previousFiles);
    }

    // Takes the corner, while RectShape takes half sizes around its own centre: AddRect(50, 40)
    // makes half sizes of 5, moves the centre to (55, 45) and so has bounds starting at x 50. No
    // undo step is recorded. The parameter w hides the window member of the same name.
    RectShape* AddRect(float x, float y, float w = 10.0f, float h = 10.0f)
    {
        auto rect = std::make_unique<RectShape>(w / 2.0f, h / 2.0f, 0.0f);
        rect->Translate(Point2(x + w / 2.0f, y + h / 2.0f));
        // Taken before the move, which leaves `rect` empty. The document owns the shape from then
        // on.
        RectShape* r = rect.get();
        state.document->AddShape(std::move(rect), true);
        return r;
    }

    // The pixels are made here and not read from `file`, which is only noted as the name. A test
    // can therefore give the shape another size than the file has and see from the size whether
    // the file was read.
    BitmapShape* AddBitmap(const QString& file, QSize size)
    {
        auto bitmap = std::make_unique<BitmapShape>();
        EXPECT_TRUE(bitmap->SetImage(Picture(size.width(), size.height(), Qt::black), false, false, true));
        bitmap->InitSizeFromImage(false);
        bitmap->fileName = file;
        BitmapShape* b = bitmap.get();
        state.document->AddShape(std::move(bitmap), true);
        return b;
    }

    QStringList ConsoleLines()
    {
        // Messages wait in a queue until it is drained, so reading the console without this could
        // miss the latest ones.
        w->DrainMessageQueue();
        return w->Console()->Text().split('\n', Qt::SkipEmptyParts);
    }

    // Declared before the window, so that it is also destroyed after it.
    AppState state;
    std::unique_ptr<MainWindow> w;
    Ui::MainWindow* ui = nullptr;
    QStringList boxes;
    MessageBoxResponder previousBox;
    FileDialogResponder previousFiles;
    QString chosenFile;
    int fileQuestions = 0;
    QTemporaryDir dir;
};

TEST_F(WindowCommandsTest, ImageCommandsActOnAFirstSelectedBitmapAsOneStep)
{
    const QString own = dir.filePath("own.png");
    const QString other = dir.filePath("other.png");
    // The file is 30 pixels wide but the shape below starts with 20, and the other file is 12 x
    // 12, so each size names the source of the picture.
    ASSERT_TRUE(Picture(30, 10, Qt::black).save(own));
    ASSERT_TRUE(Picture(12, 12, Qt::white).save(other));
    BitmapShape* bitmap = AddBitmap(own, QSize(20, 10));
    RectShape* rect = AddRect(50, 50);
    for (QAction* a : {ui->actionRefresh_Image, ui->actionReplace_Image, ui->actionReplace_Image_To_Fit})
        EXPECT_FALSE(a->toolTip().contains("Not available")) << a->objectName().toStdString();

    // A bitmap that is not the first selected shape is left alone.
    w->SetSelection({rect, bitmap});
    ui->actionRefresh_Image->trigger();
    ui->actionReplace_Image->trigger();
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    EXPECT_EQ(fileQuestions, 0);

    // Refresh reads the bitmap's own file again.
    w->SetSelection({bitmap, rect});
    ui->actionRefresh_Image->trigger();
    EXPECT_EQ(state.undoList->GetUndoName(), "Refresh Image");
    EXPECT_EQ(bitmap->sourceImage.size(), QSize(30, 10));
    EXPECT_EQ(fileQuestions, 0);

    // Replace asks for the file; a cancelled question changes nothing.
    ui->actionReplace_Image->trigger();
    EXPECT_EQ(fileQuestions, 1);
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    chosenFile = other;
    ui->actionReplace_Image_To_Fit->trigger();
    EXPECT_EQ(state.undoList->GetUndoName(), "Replace Image");
    EXPECT_EQ(bitmap->sourceImage.size(), QSize(12, 12));
    EXPECT_EQ(bitmap->fileName, other);
    EXPECT_EQ(ui->actionUndo->text(), "Undo Replace Image");

    // A file that cannot be read is named in a box and changes nothing.
    const QString broken = dir.filePath("broken.png");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    chosenFile = broken;
    ui->actionReplace_Image->trigger();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().startsWith("Image not loaded: ")) << qPrintable(boxes.first());
    EXPECT_TRUE(boxes.first().contains(QDir::toNativeSeparators(broken)));
    // Two steps are left from the refresh and the first successful replace; the failed one adds
    // none.
    EXPECT_EQ(state.undoList->GetUndoCount(), 2);
    EXPECT_EQ(bitmap->fileName, other);

    // The first undo takes back the replace, the second the refresh, which leads back to the 20 x
    // 10 picture that was never in a file.
    ui->actionUndo->trigger();
    ui->actionUndo->trigger();
    EXPECT_EQ(bitmap->sourceImage.size(), QSize(20, 10));
    EXPECT_EQ(bitmap->fileName, own);
}

TEST_F(WindowCommandsTest, CropImageBakesTheMaskIntoThePictureAsOneStep)
{
    BitmapShape* bitmap = AddBitmap(QString(), QSize(100, 100));  // 100 x 100 px, centred on the origin
    const Rect2 before = bitmap->GetBounds();
    // A quarter of the width in from the left and half the width across leaves a quarter on the
    // right too, so the mask sits in the middle.
    RectShape* mask = AddRect(before.x + before.w / 4, before.y + before.h / 4, before.w / 2, before.h / 2);
    w->SetSelection({mask, bitmap});
    ASSERT_TRUE(ui->actionCrop_Image->isEnabled());
    ui->actionCrop_Image->trigger();
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(state.undoList->GetUndoName(), "Crop Image");
    EXPECT_FALSE(state.document->ContainsShape(mask));
    // The tolerance is two percent of the old width, two of its 100 pixels.
    EXPECT_NEAR(bitmap->GetBounds().w, before.w / 2, before.w / 50);
    EXPECT_EQ(w->GetSelectionList().Shapes(), QVector<Shape*>{bitmap});

    ui->actionUndo->trigger();
    EXPECT_TRUE(state.document->ContainsShape(mask));
    EXPECT_EQ(bitmap->sourceImage.size(), QSize(100, 100));
    EXPECT_NEAR(bitmap->GetBounds().w, before.w, 1e-3);

    // Two shapes without a bitmap, or a bitmap as the mask: nothing.
    RectShape* other = AddRect(300, 300);
    BitmapShape* second = AddBitmap(QString(), QSize(10, 10));
    state.undoList->Clear();
    for (const QVector<Shape*>& sel : {QVector<Shape*>{mask, other}, QVector<Shape*>{second, bitmap}}) {
        w->SetSelection(sel);
        // The action states keep it off; the command refuses it as well.
        EXPECT_FALSE(ui->actionCrop_Image->isEnabled());
        // Triggering a disabled QAction does nothing, so it is enabled by hand; otherwise the
        // command's own check would not be reached.
        ui->actionCrop_Image->setEnabled(true);
        ui->actionCrop_Image->trigger();
        EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    }
}

TEST_F(WindowCommandsTest, DockCommandsMoveTheSelectionTowardsTheScreenSideAsOneStep)
{
    state.workArea.width = 200.0f;
    state.workArea.height = 100.0f;
    // With shapes docked one by one and no padding, the first stops at the edge and the second
    // against the first, one width of 10 further on.
    state.preferences->DockMoveAsGroup = false;
    state.preferences->DockPadding = 0.0f;
    RectShape* a = AddRect(50, 40);
    RectShape* b = AddRect(80, 40);
    w->SetSelection({a, b});
    ui->actionDock_Left->trigger();
    EXPECT_NEAR(a->GetBounds().x, 0.0f, 0.02f);
    EXPECT_NEAR(b->GetBounds().x, 10.0f, 0.02f);
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(ui->actionUndo->text(), "Undo Dock Shapes");
    const QStringList lines = ConsoleLines();
    // Guards the mid() below against a negative start. Only the last two lines are compared, as
    // earlier messages may stand above them.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.mid(lines.size() - 2), QStringList({"Docking 2 objects", "2 shapes docked"}));
    ui->actionUndo->trigger();
    EXPECT_NEAR(a->GetBounds().x, 50.0f, 0.001f);

    // A machine that mirrors X: the screen's left is the work area's right.
    DeviceProfile device;
    device.MirrorX = true;
    state.deviceProfile = &device;
    ui->actionDock_Left->trigger();
    // Going right, b is the one in front: it stops with its right edge at 200, and a, 10 wide,
    // stops behind it at 190.
    EXPECT_NEAR(b->GetBounds().Right(), 200.0f, 0.02f);
    EXPECT_NEAR(a->GetBounds().Right(), 190.0f, 0.02f);
    // The state holds only a pointer to the local profile, so it has to be cleared before the
    // profile goes out of scope.
    state.deviceProfile = nullptr;
}

// The dockProgress hook cancels by returning true. Cancelled while shapes move, the run is put
// back but stays available to Redo; cancelled while analysing, it leaves no trace.
TEST_F(WindowCommandsTest, ACancelledDockPutsEverythingBackAndCanBeRedone)
{
    state.workArea.width = 200.0f;
    state.workArea.height = 100.0f;
    state.preferences->DockMoveAsGroup = false;
    state.preferences->DockPadding = 0.0f;
    RectShape* a = AddRect(50, 40);
    RectShape* b = AddRect(80, 40);
    // Cancelled in the docking dialog once the first shape has stopped.
    w->dockProgress = [](int stage, int value, int) { return stage == 2 && value >= 1; };
    w->SetSelection({a, b});
    ui->actionDock_Left->trigger();
    EXPECT_NEAR(a->GetBounds().x, 50.0f, 0.001f);
    EXPECT_NEAR(b->GetBounds().x, 80.0f, 0.001f);
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    EXPECT_EQ(ui->actionRedo->text(), "Redo Dock Shapes");
    EXPECT_TRUE(ui->actionRedo->isEnabled());
    const QStringList lines = ConsoleLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.mid(lines.size() - 2), QStringList({"Docking 2 objects", "Docking operation cancelled"}));

    // Redo makes the moves of the cancelled run after all.
    ui->actionRedo->trigger();
    // The cancelling hook is still set at this point, and the shape reaches the edge all the same.
    EXPECT_NEAR(a->GetBounds().x, 0.0f, 0.02f);

    // Cancelled while analysing: nothing moves and nothing is said.
    w->dockProgress = [](int stage, int, int) { return stage == 1; };
    // Read after the redo, so that a line written by it is not taken for one of the next command.
    const int before = ConsoleLines().size();
    ui->actionDock_Right->trigger();
    EXPECT_NEAR(a->GetBounds().x, 0.0f, 0.02f);
    EXPECT_EQ(ConsoleLines().size(), before);
}

TEST_F(WindowCommandsTest, PrintCommandsPrintInBlackOrColourThroughTheDialog)
{
    int asked = 0;
    // Returning false plays a dialog that was declined, so the test counts the questions without
    // printing anything.
    ui->ewEdit->SetPrintDialogSeam([&](QPrinter&, bool) {
        ++asked;
        return false;
    });
    ui->actionPrint->trigger();
    EXPECT_EQ(asked, 0);  // nothing to print
    AddRect(0, 0);
    ui->actionPrint->trigger();
    ui->actionPrint_Color->trigger();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(ui->actionPrint->isEnabled());
    EXPECT_TRUE(ui->actionPrint_Color->isEnabled());
}

TEST_F(WindowCommandsTest, RedLightFollowsTheBoxAndARefusalUnticksIt)
{
    // The raw pointer is kept for reading the requests. The state owns the object, so the pointer
    // is good only until the protocol is reset near the end.
    auto* protocol = new RedLightProtocol;
    state.protocol = Owned<Protocol>(protocol, [](Protocol* p) { delete p; });
    QCheckBox* box = w->findChild<QCheckBox*>("redLightBox");
    ASSERT_TRUE(box);
    // The switch is live: clicked as a user clicks it.
    EXPECT_TRUE(box->isEnabled());
    EXPECT_FALSE(box->toolTip().contains("Not available"));
    // The click lands near the left edge, on the tick mark. The middle of a wide checkbox can lie
    // beyond its label, where clicks are not taken.
    const auto click = [box] { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); };
    click();
    EXPECT_TRUE(box->isChecked());
    click();
    EXPECT_EQ(protocol->requests, QList<bool>({true, false}));

    protocol->accept = false;
    const int before = ConsoleLines().size();
    box->setChecked(true);
    EXPECT_EQ(protocol->requests.size(), 3);  // asked once, not again by the untick
    // The refusal is handled while setChecked runs, so the box is already unticked when the call
    // returns.
    EXPECT_FALSE(box->isChecked());
    const QStringList lines = ConsoleLines();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.last(), "The red light could not be switched on");

    // Without a machine the box asks nothing and stays as the user set it.
    state.protocol.reset();
    box->setChecked(true);
    EXPECT_TRUE(box->isChecked());
}

TEST_F(WindowCommandsTest, CameraCaptureWaitsForAnOpenCamera)
{
    QAction* capture = ui->actionCapture_Camera_Image;
    EXPECT_FALSE(capture->isEnabled());
    EXPECT_EQ(capture->toolTip(), "Update the background from the camera (Alt + C)");
    w->SetCaptureCameraImageEnabled(true);
    EXPECT_TRUE(capture->isEnabled());
    // The count is compared with itself and not with zero, so only a step made by the trigger
    // would fail the test.
    const int steps = state.undoList->GetUndoCount();
    capture->trigger();  // no camera: nothing is captured
    EXPECT_EQ(state.undoList->GetUndoCount(), steps);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(WindowCommandsTest, TaperWarpKeepsTheWarpOnOkAndTakesItBackOnCancel)
{
    RectShape* r = AddRect(0, 0, 100, 150);
    w->SetSelection({r});
    // Cancel has to come first: it leaves the rectangle in the document and selected for the
    // second round, while OK takes it out.
    for (int answer : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        // Stands in for the modal loop, which would wait for a user: the dialog is shown and
        // hidden, then the prepared answer is returned.
        w->SetModalDialogRunner([answer](QDialog* dialog) {
            dialog->show();  // the dialog shows its warp in the document
            dialog->hide();
            return answer;
        });
        ui->actionTaper_Warp->trigger();
        if (answer == QDialog::Rejected) {
            EXPECT_TRUE(state.document->ContainsShape(r));
            EXPECT_EQ(state.undoList->GetUndoCount(), 0);
            EXPECT_EQ(w->GetSelectionList().Shapes(), QVector<Shape*>{r});
        } else {
            EXPECT_FALSE(state.document->ContainsShape(r));
            EXPECT_EQ(state.undoList->GetUndoName(), "Warp shapes");
        }
    }
    ui->actionUndo->trigger();
    // The same pointer is found again, so undo brings back the original shape and not a copy of
    // it.
    EXPECT_TRUE(state.document->ContainsShape(r));
    w->SetModalDialogRunner({});
}

TEST_F(WindowCommandsTest, TaperWarpCancelLeavesTheModifiedMarkAsItWas)
{
    RectShape* r = AddRect(0, 0, 100, 150);
    w->SetSelection({r});
    w->SetModalDialogRunner([](QDialog* dialog) {
        dialog->show();  // the warp preview marks the project modified
        dialog->hide();
        return int(QDialog::Rejected);
    });
    // Starting unmodified catches a cancel that leaves the preview's mark behind; starting
    // modified catches one that wipes out a mark that was there before.
    for (bool before : {false, true}) {
        SCOPED_TRACE(before);
        state.document->modified = before;
        // The flag was set directly, so the title is brought in line with it before the command
        // runs.
        w->UpdateWindowTitle(true);
        ui->actionTaper_Warp->trigger();
        EXPECT_TRUE(state.document->ContainsShape(r));
        EXPECT_EQ(state.document->modified, before);
        EXPECT_EQ(w->windowTitle().contains('*'), before) << w->windowTitle().toStdString();
    }
    w->SetModalDialogRunner({});
}

} // namespace
