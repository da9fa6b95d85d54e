/*
 * Checks what the message box functions return for each way of closing a box, and how the box
 * looks while it is up. A box call blocks until it is answered, so a test first sets up a
 * ModalDriver whose callback notes what it needs from the box and then answers it, usually through
 * AnswerWith. The call then returns and the notes are compared. One test installs a responder
 * instead, which receives the call as data and supplies the button index.
 */
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"

#include "widgets_modal.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// How a test answers a box once it is up.
enum class Answer { Return, Escape, Close, KeyY, KeyN, Click0, Click1, Click2, AltY, AltN };

// Only the click answers use order, which lists button texts by position. They are consecutive
// enumerators, so the position is a difference: Click2 is 7 and Click0 is 5, which gives 2, the
// third label.
void AnswerWith(Answer answer, QMessageBox* box, const QList<QString>& order = {})
{
    switch (answer) {
    case Answer::Return: QTest::keyClick(box, Qt::Key_Return); break;
    case Answer::Escape: QTest::keyClick(box, Qt::Key_Escape); break;
    case Answer::Close: box->close(); break;
    case Answer::KeyY: QTest::keyClick(box, Qt::Key_Y); break;
    case Answer::KeyN: QTest::keyClick(box, Qt::Key_N); break;
    case Answer::AltY: QTest::keyClick(box, Qt::Key_Y, Qt::AltModifier); break;
    case Answer::AltN: QTest::keyClick(box, Qt::Key_N, Qt::AltModifier); break;
    case Answer::Click0:
    case Answer::Click1:
    case Answer::Click2: {
        const int index = int(answer) - int(Answer::Click0);
        QAbstractButton* b = ButtonByText(box, order.value(index));
        ASSERT_NE(b, nullptr);
        b->click();
        break;
    }
    }
}

// Indexed by the enumerator's value, so the names must stay in the order of Answer, and a new
// answer needs its name at the same place.
const char* Name(Answer a)
{
    static const char* names[] = {"Return", "Escape", "Close", "Y", "N", "first", "second", "third", "Alt+Y", "Alt+N"};
    return names[int(a)];
}

} // namespace

TEST(MessageBox, ThreeButtonDefaultsAndEscape)
{
    const QStringList labels{"&Save", "&Discard", "&Cancel"};
    struct Case
    {
        // Not the index of the default button: 0 makes the first button the default, 1 the third
        // and 2 the second, while other values leave none. The result is always a button index, so
        // Return with a default choice of 1 gives 2.
        int defaultChoice;
        Answer answer;
        int expected;
        const char* defaultLabel; // the button shown as default, or null
    };
    const Case cases[] = {
        {0, Answer::Return, 0, "&Save"},    {0, Answer::Escape, 2, "&Save"},
        {0, Answer::Click1, 1, "&Save"},    {0, Answer::Close, 2, "&Save"},
        {1, Answer::Return, 2, "&Cancel"}, {1, Answer::Click0, 0, "&Cancel"},
        {2, Answer::Return, 1, "&Discard"}, {2, Answer::Escape, 2, "&Discard"},
        {5, Answer::Click2, 2, nullptr},    {-1, Answer::Escape, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "default " << c.defaultChoice << ", " << Name(c.answer));
        // Stays in place if the callback never runs, so the cases that expect no default button
        // cannot pass by accident.
        QString shownDefault = "unseen";
        int minimumWidth = 0;
        ModalDriver<QMessageBox> answer([&](QMessageBox* box) {
            shownDefault = box->defaultButton() ? box->defaultButton()->text() : QString();
            // Has to be read before the answer, which closes the box.
            minimumWidth = box->width();
            AnswerWith(c.answer, box, labels);
        });
        const int result = MessageBoxWarningChoice("Unsaved changes", "Save the project first?",
                                                   labels[0], labels[1], labels[2],
                                                   c.defaultChoice);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(shownDefault, c.defaultLabel ? QString(c.defaultLabel) : QString());
        EXPECT_GE(minimumWidth, 500);
    }
}

TEST(MessageBox, YesNoAnswersByKeyAndDefault)
{
    struct Case
    {
        bool defaultYes;
        Answer answer;
        bool expected;
    };
    // Escape and closing the window mean No even when Yes is the default. Y and N answer both as
    // bare keys and with Alt.
    const Case cases[] = {
        {false, Answer::Return, false}, {false, Answer::KeyY, true},  {true, Answer::Return, true},
        {true, Answer::KeyN, false},    {true, Answer::Escape, false}, {true, Answer::Close, false},
        {false, Answer::AltY, true},    {true, Answer::AltN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "defaultYes " << c.defaultYes << ", " << Name(c.answer));
        QStringList texts;
        ModalDriver<QMessageBox> answer([&](QMessageBox* box) {
            for (QAbstractButton* b : box->buttons())
                texts << b->text();
            AnswerWith(c.answer, box);
        });
        EXPECT_EQ(MessageBoxQuestion("Delete", "Delete the selected shapes?", true, c.defaultYes),
                  c.expected);
        // The order of the buttons depends on the platform's layout, so the texts are sorted
        // before they are compared.
        texts.sort();
        EXPECT_EQ(texts, QStringList({"&No", "&Yes"}));
    }
}

TEST(MessageBox, OkBoxIsTrueHoweverClosed)
{
    for (Answer a : {Answer::Return, Answer::Escape, Answer::Close}) {
        SCOPED_TRACE(Name(a));
        ModalDriver<QMessageBox> answer([&](QMessageBox* box) { AnswerWith(a, box); });
        EXPECT_TRUE(MessageBoxWarning("Warning", "The file could not be read.", false));
    }
    ModalDriver<QMessageBox> answer([&](QMessageBox* box) { AnswerWith(Answer::Escape, box); });
    EXPECT_TRUE(MessageBoxPlain("Plain", "No picture here."));
}

TEST(MessageBox, OkOrCustomEscapeMeansOk)
{
    const QList<QString> order{"&Ok", "Keep going"};
    struct Case
    {
        bool defaultOk;
        Answer answer;
        bool expected;
    };
    // The default decides only what Return does. With the custom button as default, Return gives
    // false but Escape still gives true.
    const Case cases[] = {
        {true, Answer::Escape, true},  {false, Answer::Escape, true}, {true, Answer::Return, true},
        {false, Answer::Return, false}, {true, Answer::Click1, false}, {false, Answer::Click0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "defaultOk " << c.defaultOk << ", " << Name(c.answer));
        int width = 0;
        ModalDriver<QMessageBox> answer([&](QMessageBox* box) {
            width = box->width();
            AnswerWith(c.answer, box, order);
        });
        EXPECT_EQ(MessageBoxWarningOkOrCustom("Device busy", "The laser is busy.", "Keep going",
                                              c.defaultOk),
                  c.expected);
        EXPECT_GE(width, 400);
    }
}

TEST(MessageBox, ResponderAnswersWithoutShowing)
{
    QList<MessageBoxCall> calls;
    int answer = 0;
    // The lambda reads answer by reference, so each assignment below sets the reply to the calls
    // that follow it.
    MessageBoxResponder previous = SetMessageBoxResponder([&](const MessageBoxCall& call) {
        calls << call;
        return answer;
    });

    answer = 1;
    EXPECT_EQ(MessageBoxCriticalChoice("T", "Which?", "A", "B", "C", 1), 1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].title, "T");
    EXPECT_EQ(calls[0].text, "Which?");
    EXPECT_EQ(calls[0].buttons, QStringList({"A", "B", "C"}));
    // The responder is given a button index and not the caller's choice number: the 1 passed above
    // arrives as 2, the third button.
    EXPECT_EQ(calls[0].defaultButton, 2);
    EXPECT_EQ(calls[0].escapeButton, 2);

    // An answer outside the buttons counts as Escape.
    answer = 9;
    EXPECT_EQ(MessageBoxQuestionChoice("T", "Which?", "A", "B", "C"), 2);
    // The same answer of 9 gives a different result for each kind of box, because Escape stands
    // for another button: index 2 above, No here and Ok in the next call.
    EXPECT_FALSE(MessageBoxQuestion("T", "Sure?", true, true));
    EXPECT_TRUE(MessageBoxCriticalOkOrCustom("T", "Go on?", "Stop"));

    answer = 0;
    EXPECT_TRUE(MessageBoxQuestion("T", "Sure?", true, false));
    EXPECT_EQ(calls.last().defaultButton, 1);
    EXPECT_EQ(calls.last().escapeButton, 1);
    answer = 1;
    // Index 1 is the custom button, so the result is false.
    EXPECT_FALSE(MessageBoxCriticalOkOrCustom("T", "Go on?", "Stop", false));
    EXPECT_EQ(calls.last().buttons, QStringList({"&Ok", "Stop"}));
    EXPECT_EQ(calls.last().defaultButton, 1);
    EXPECT_EQ(calls.last().escapeButton, 0);

    MessageBoxFormatted("Crash", "Fault at %p", reinterpret_cast<const void*>(0x1234));
    // The form of %p varies between platforms in prefix, case and padding, so only the digits are
    // looked for.
    EXPECT_TRUE(calls.last().text.contains("1234")) << calls.last().text.toStdString();
    // Without arguments the text must come through unformatted, as the percent sign here would
    // otherwise begin a conversion.
    MessageBoxFormatted("Crash", "100% sure");
    EXPECT_EQ(calls.last().text, "100% sure");

    // The responder holds references to locals of this test and would outlive them if it stayed
    // installed.
    SetMessageBoxResponder(previous);
}

TEST(MessageBox, ParentDefaultsToTheMainWindow)
{
    AppState state;
    QWidget mainWindow;
    state.MainWidget = &mainWindow;
    QWidget other;
    for (QWidget* given : {static_cast<QWidget*>(nullptr), &other}) {
        // Neither expected parent is null, so a callback that never runs fails the comparison.
        QWidget* parent = nullptr;
        ModalDriver<QMessageBox> answer([&](QMessageBox* box) {
            parent = box->parentWidget();
            box->close();
        });
        MessageBoxInformation("Done", "Job finished.", false, false, given);
        EXPECT_EQ(parent, given ? given : &mainWindow);
    }
}

TEST(MessageBox, EveryKindShowsItsOwnPicture)
{
    // The five compiled-in pictures, 64 pixels square and all different; the
    // plain box has none.
    using Box = bool (*)(const QString&, const QString&, bool, bool, QWidget*);
    // These functions share one signature and can be called through one pointer type. Default
    // arguments do not carry over to a pointer, so the call below passes all five.
    const std::pair<const char*, Box> boxes[] = {
        {"information", MessageBoxInformation}, {"question", MessageBoxQuestion},
        {"warning", MessageBoxWarning},         {"critical", MessageBoxCritical},
        {"tick", MessageBoxTick},
    };
    QList<QImage> seen;
    for (const auto& [name, box] : boxes) {
        SCOPED_TRACE(name);
        QPixmap picture;
        ModalDriver<QMessageBox> answer([&](QMessageBox* shown) {
            // The pixmap is copied out because the box is gone by the time it is checked.
            picture = shown->iconPixmap();
            AnswerWith(Answer::Escape, shown);
        });
        box("Title", "Text", false, false, nullptr);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(64, 64));
        const QImage image = picture.toImage();
        EXPECT_FALSE(seen.contains(image)) << "each kind has a picture of its own";
        seen.append(image);
    }
    QPixmap plain;
    ModalDriver<QMessageBox> answerPlain([&](QMessageBox* shown) {
        plain = shown->iconPixmap();
        AnswerWith(Answer::Escape, shown);
    });
    MessageBoxPlain("Plain", "No picture here.");
    EXPECT_TRUE(plain.isNull());
}
