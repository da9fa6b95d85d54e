// "Edit Text Shape": the canvas follows each key while the weld waits for
// the pause, pasted tabs, Tab and images, and what OK and Cancel leave.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include "document/document.h"
#include "document/textshape.h"
#include "editing/edittextdialog.h"
#include "editing/kxtextedit.h"
#include "editing/qtextoptions.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "services/preferences.h"
#include "text/fontregistry.h"
#include "undo/undolist.h"

namespace {

// Drives an EditTextDialog on one text shape, "Hello" at height 10, with key events, pasted data
// and button clicks. The outcome is read from the shape, the editor and two signs of a postponed
// weld: the flag AppState::LiveEditActive and the dialog's RenderPending(). The document owns the
// shape and the tests borrow a raw pointer to it. The flag is static and outlives a test, so it is
// cleared before and after each one.
class EditTextDialogTest : public ::testing::Test
{
protected:
    EditTextDialogTest()
    {
        state.preferences = MakeOwned<Preferences>();
        state.fontRegistry = MakeOwned<FontRegistry>();
        state.undoList = MakeOwned<UndoList>();
        state.document = MakeOwned<Document>();
        auto t = std::make_unique<TextShape>();
        t->font = FontRegistry::GetTTFFont("DejaVu Sans");
        t->height = 10.0f;
        t->SetText("Hello");
        text = t.get();
        state.document->AddShape(std::move(t), false);
        AppState::LiveEditActive.store(false);
    }
    ~EditTextDialogTest() override { AppState::LiveEditActive.store(false); }

    AppState state;
    TextShape* text = nullptr;
};

TEST_F(EditTextDialogTest, TheCanvasFollowsEachKeyAndTheWeldWaitsForThePause)
{
    EditTextDialog dialog;
    dialog.SetShape(text);
    EXPECT_EQ(dialog.windowTitle(), "Edit Text Shape");
    // isVisibleTo asks whether the widget would show along with the dialog. The dialog is never
    // shown here, so isVisible() would be false for every control and prove nothing.
    EXPECT_FALSE(dialog.Options()->findChild<QWidget*>("cbEvalType")->isVisibleTo(&dialog));
    auto* edit = dialog.findChild<KXTextEdit*>("textEdit");
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->toPlainText(), "Hello");
    // The keys have to land behind "Hello" for the shape to end up as "Hello!?x".
    edit->moveCursor(QTextCursor::End);
    for (const char* key : {"!", "?", "x"}) {
        QTest::keyClicks(edit, key);
        EXPECT_TRUE(AppState::LiveEditActive.load()) << "no weld while typing";
        EXPECT_TRUE(dialog.RenderPending());
    }
    EXPECT_EQ(text->text, "Hello!?x");
    // Tab typed into the editor does nothing.
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(edit->toPlainText(), "Hello!?x");
    // The macro runs the event loop so that the timer can fire, and goes on as soon as the render
    // is done. The 30 seconds are only the upper limit.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.RenderPending(), 30000);
    EXPECT_FALSE(AppState::LiveEditActive.load()) << "the pause welds";
}

TEST_F(EditTextDialogTest, PasteExpandsTabsAndIgnoresImages)
{
    struct Case {
        const char* before;
        int cursor;
        const char* pasted;
        const char* after;
    };
    // A tab fills up to the next multiple of four columns, counted from the start of the line.
    // After "a" it takes three spaces, after "xy" already in the editor two, after "xyz" one, and
    // after "abcd" a full four. A line break starts the count again.
    const Case cases[] = {
        {"", 0, "a\tb", "a   b"},
        {"xy", 2, "\tb", "xy  b"},
        {"", 0, "abcd\tb\n\tc", "abcd    b\n    c"},
        {"xyz", 3, "\t", "xyz "},
    };
    EditTextDialog dialog;
    dialog.SetShape(text);
    auto* edit = dialog.findChild<KXTextEdit*>("textEdit");
    for (const Case& c : cases) {
        edit->setPlainText(c.before);
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(c.cursor);
        // textCursor() hands out a copy, so the moved cursor has no effect until it is set back.
        edit->setTextCursor(cursor);
        QMimeData data;
        data.setText(c.pasted);
        edit->insertFromMimeData(&data);
        EXPECT_EQ(edit->toPlainText(), c.after) << c.pasted;
    }
    edit->setPlainText("keep");
    QMimeData image;
    image.setImageData(QImage(4, 4, QImage::Format_RGB32));
    edit->insertFromMimeData(&image);
    EXPECT_EQ(edit->toPlainText(), "keep");
}

TEST_F(EditTextDialogTest, OkWeldsAtOnceAndAnEmptyEditorKeepsTheText)
{
    {
        EditTextDialog dialog;
        dialog.SetShape(text);
        auto* edit = dialog.findChild<KXTextEdit*>("textEdit");
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        EXPECT_TRUE(AppState::LiveEditActive.load());
        // click() runs the handlers before it returns and no event loop turns in between, so the
        // checks below show that OK did not wait for the timer.
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.RenderPending());
        EXPECT_FALSE(AppState::LiveEditActive.load()) << "the outline after OK is welded";
        EXPECT_EQ(text->text, "Hello");
        EXPECT_EQ(dialog.Clone()->text, "Hello");
    }
    // Closing while the timer runs leaves the flag as it was before.
    AppState::LiveEditActive.store(true);
    {
        EditTextDialog dialog;
        dialog.SetShape(text);
        QTest::keyClicks(dialog.findChild<KXTextEdit*>("textEdit"), "z");
        // Cleared by hand while the dialog lives, so the true found after the block can only come
        // from the dialog putting the earlier value back.
        AppState::LiveEditActive.store(false);
    }
    EXPECT_TRUE(AppState::LiveEditActive.load());
}

TEST_F(EditTextDialogTest, LargePasteIsOneChangeAndWaitsForTheTimer)
{
    EditTextDialog dialog;
    dialog.SetShape(text);
    auto* edit = dialog.findChild<KXTextEdit*>("textEdit");
    QMimeData data;
    data.setText(QString(200000, QLatin1Char('w')));
    QStringList boxes;
    // Takes the place of the real box and notes each call as one "title: text" entry.
    const MessageBoxResponder previous = SetMessageBoxResponder([&boxes](const MessageBoxCall& call) {
        boxes << call.title + ": " + call.text;
        return 0;
    });
    edit->insertFromMimeData(&data);
    // Put back before the test ends, because the responder refers to the local list of boxes.
    SetMessageBoxResponder(previous);
    EXPECT_TRUE(dialog.RenderPending());
    EXPECT_TRUE(AppState::LiveEditActive.load());
    // Cut at the length a text holds, in the shape and in the box, said once.
    EXPECT_EQ(text->text.size(), TextShape::MaxLength);
    EXPECT_EQ(edit->toPlainText(), text->text);
    // Comparing the whole list also proves the count: a second box would make it longer.
    EXPECT_EQ(boxes, QStringList{"Edit Text: A text holds at most 20000 characters; the rest was cut."});
}

} // namespace
