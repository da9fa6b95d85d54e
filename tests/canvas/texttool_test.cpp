// The text tool: typing a new text and recording it as one step, editing an
// existing one a step per change, the editing keys, paste, input-method
// commits and queries, keys that must reach the text before the window's
// shortcuts, and a text that leaves the document while it is typed.
#include "pathtoolsfixture.h"

#include "canvas/texttool.h"
#include "document/textshape.h"
#include "undo/undodeleteshapes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QPixmap>
#include <QTest>

class TextToolTest : public PathToolsFixture
{
protected:
    void SetUp() override
    {
        prefs().DefaultFontName = QStringLiteral("DejaVu Sans");
        prefs().DefaultFontHeight = 10.0f;
        host.SetToolMode(6);
    }
    TextTool* Tool6() const { return dynamic_cast<TextTool*>(canvas->Tool()); }
    QVector<TextShape*> Texts() const
    {
        QVector<TextShape*> out;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            if (s->GetType() == ShapeType::Text)
                out << static_cast<TextShape*>(s);
        return out;
    }
    void Type(const QString& s) { QTest::keyClicks(canvas.get(), s); }
    void Key(int key, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(canvas.get(), Qt::Key(key), m); }
    TextShape* AddText(const QString& s, float x, float y)
    {
        auto t = std::make_unique<TextShape>();
        t->font = KXFont(0, QStringLiteral("DejaVu Sans"));
        t->height = 10.0f;
        t->SetText(s);
        t->layer = GetCutSetting(0, false);
        t->Translate(Point2(x, y));
        TextShape* raw = t.get();
        state.document->AddShape(std::move(t), true);
        return raw;
    }
    void PaintOnce()
    {
        QPixmap target(canvas->size());
        canvas->render(&target);
    }
};

TEST_F(TextToolTest, NewTextIsOneStepAndAnEmptyOneLeavesNoTrace)
{
    ClickAt(50, 50);
    ASSERT_NE(Tool6()->Text(), nullptr);
    EXPECT_TRUE(canvas->TextEditing());
    EXPECT_TRUE(AppState::LiveEditActive.load());
    Type("abc");
    PaintOnce();
    Key(Qt::Key_Escape);
    ASSERT_EQ(Texts().size(), 1);
    EXPECT_EQ(Texts()[0]->text, "abc");
    EXPECT_TRUE(Texts()[0]->selected);
    EXPECT_EQ(UndoNames(), QStringList{"Create Text"});
    EXPECT_FALSE(canvas->TextEditing());
    EXPECT_FALSE(AppState::LiveEditActive.load());
    state.undoList->Undo();
    EXPECT_TRUE(Texts().isEmpty());

    state.undoList->Clear();
    ClickAt(50, 50);
    ClickAt(100, 50);  // the first empty text goes, a second starts
    EXPECT_EQ(Texts().size(), 1);
    Key(Qt::Key_Escape);
    EXPECT_TRUE(Texts().isEmpty());
    EXPECT_TRUE(UndoNames().isEmpty());
}

TEST_F(TextToolTest, EditingKeysAndPaste)
{
    ClickAt(50, 50);
    Type("ab");
    Key(Qt::Key_Home);
    Key(Qt::Key_Backspace);  // at caret 0: nothing
    Key(Qt::Key_End);
    Key(Qt::Key_Delete);  // at the end: nothing
    EXPECT_EQ(Tool6()->Text()->text, "ab");
    Key(Qt::Key_Left);
    Key(Qt::Key_Return);
    EXPECT_EQ(Tool6()->Text()->text, "a\nb");
    EXPECT_EQ(Tool6()->Caret(), 2);
    Key(Qt::Key_Up);
    EXPECT_EQ(Tool6()->Caret(), 0);
    Key(Qt::Key_Up);  // no line above: the caret stays
    EXPECT_EQ(Tool6()->Caret(), 0);
    Key(Qt::Key_Down);
    EXPECT_EQ(Tool6()->Caret(), 2);
    QApplication::clipboard()->setText(QStringLiteral("xy"));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Tool6()->Text()->text, "a\nxyb");
    // Ctrl+Shift+V is no paste; its text (a control character) is not
    // printable either.
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, QString(QChar(0x16)));
    QApplication::sendEvent(canvas.get(), &shifted);
    EXPECT_EQ(Tool6()->Text()->text, "a\nxyb");
    // An input method commits composed text at the caret.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("é"));
    QApplication::sendEvent(canvas.get(), &commit);
    EXPECT_EQ(Tool6()->Text()->text, "a\nxyéb");
    EXPECT_TRUE(canvas->inputMethodQuery(Qt::ImEnabled).toBool());
    EXPECT_FALSE(canvas->inputMethodQuery(Qt::ImCursorRectangle).toRect().isEmpty());
    EXPECT_TRUE(canvas->testAttribute(Qt::WA_InputMethodEnabled));
    Key(Qt::Key_Escape);
    EXPECT_FALSE(canvas->inputMethodQuery(Qt::ImEnabled).toBool());
    EXPECT_EQ(UndoNames(), QStringList{"Create Text"});
}

TEST_F(TextToolTest, ExistingTextChangesAreStepsAndEmptiedTextIsDeleted)
{
    TextShape* t = AddText("hi", 50, 50);
    const Rect2 b = t->GetBounds();
    ClickAt(b.x + b.w - 0.2f, b.y + b.h / 2);
    ASSERT_EQ(Tool6()->Text(), t);
    EXPECT_TRUE(Tool6()->Existing());
    EXPECT_EQ(Tool6()->Caret(), 2);
    Type("!?");
    EXPECT_EQ(t->text, "hi!?");
    EXPECT_EQ(UndoNames(), (QStringList{"Edit Text", "Edit Text"}));
    for (int i = 0; i < 4; ++i)
        Key(Qt::Key_Backspace);
    ClickAt(150, 150);  // clicking away ends the edit
    EXPECT_FALSE(state.document->ContainsShape(t));
    state.undoList->Undo();
    EXPECT_TRUE(state.document->ContainsShape(t));
    Key(Qt::Key_Escape);
}

TEST_F(TextToolTest, CommaAndPeriodReachTheText)
{
    // The window's shortcuts: "," and "." rotate the selection, Tab selects
    // the next shape.
    int shortcuts = 0;
    for (const char* keys : {",", ".", "Tab"}) {
        auto* action = new QAction(canvas.get());
        action->setShortcut(QKeySequence(QString::fromLatin1(keys)));
        action->setShortcutContext(Qt::ApplicationShortcut);
        QObject::connect(action, &QAction::triggered, [&shortcuts] { ++shortcuts; });
        canvas->addAction(action);
    }
    canvas->show();
    QApplication::setActiveWindow(canvas.get());
    canvas->setFocus();
    PathShape* p = AddPath({{120, 20}, {160, 20}});
    SelectOnly({p});
    // Not typing: the keys are the window's.
    Key(Qt::Key_Comma);
    EXPECT_EQ(shortcuts, 1) << "the shortcut harness works";

    ClickAt(50, 50);
    Type("1,5");
    Type(".");
    Key(Qt::Key_Tab);
    EXPECT_EQ(shortcuts, 1);
    EXPECT_EQ(Tool6()->Text()->text, "1,5.");
    Key(Qt::Key_Escape);
    EXPECT_EQ(p->verts[0].y, 20.0f);
    EXPECT_EQ(p->verts[1].y, 20.0f);
    EXPECT_EQ(p->GetWorldMatrix().Map(Point2(160, 20)).y, 20.0f) << "the selection is not rotated";
}

TEST_F(TextToolTest, TextTakenAwayWhileTypedIsLetGoWithoutRecords)
{
    ClickAt(50, 50);
    Type("ab");
    TextShape* t = Tool6()->Text();
    ASSERT_NE(t, nullptr);
    // Select All and Cut: a delete record now owns the new text.
    SelectOnly({t});
    state.undoList->Push(std::make_unique<UndoDeleteShapes>(QVector<Shape*>{t}, true));
    EXPECT_EQ(Tool6()->Text(), nullptr);
    EXPECT_FALSE(canvas->TextEditing());
    EXPECT_FALSE(driver.KeyPress(Qt::Key_X) && Tool6()->Text());
    Key(Qt::Key_Escape);
    EXPECT_EQ(UndoNames().size(), 1);
    state.undoList->Undo();
    EXPECT_TRUE(state.document->ContainsShape(t));
    EXPECT_EQ(t->text, "ab");
}
