/*
 * Drives a ConsoleWidget through its entry, log, menu and macro buttons, and checks what reaches
 * the machine and what the user is told. In the fixture a recording protocol and a message
 * collector stand at the two ends: typed lines land in the machine's sent list, macro streams in
 * its calls, and echoes and refusals in messages. The panel is handed neither machine nor profile,
 * so both must sit in an AppState before a test uses it. Macros are kept in the DeviceProfile
 * under keys built from their number. The last test swaps the recorder for the GRBL protocol and a
 * peer that answers it, to check the pacing of lines.
 */
#include "machine/consolewidget.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "gcode/protocol_grbl.h"
#include "gcode/streamrig.h"
#include "machine/consolelineedit.h"
#include "machine/consolemacro.h"
#include "support/grblpeer.h"
#include "support/recordingprotocol.h"

namespace {

// A console machine that records what the panel hands it.
class ConsoleRecorder : public RecordingProtocol
{
public:
    // One string per command, "Raw", the bytes and the wait flag, so a single comparison covers
    // the text, its line ending and the way it was sent.
    QStringList sent;
    bool SendRawCommand(const QByteArray& bytes, bool wait) override
    {
        sent << QStringLiteral("Raw %1 %2").arg(QString::fromLatin1(bytes), wait ? "wait" : "nowait");
        // The command is recorded before the answer is looked up, so a refused one shows in sent
        // as well. A test refuses it by setting answers["SendRawCommand"] to false.
        return Answer("SendRawCommand", true);
    }
};

// Collects what the panel reports through the message queue.
class ConsoleMessages : public ProtocolMsgCallback
{
public:
    // Text and code in order of arrival. Code 0 goes with the echo of a typed line, a code above
    // zero with a line that was not sent.
    QList<QPair<QString, int>> messages;
    void OnProtocolMessage(const QString& text, int code) override { messages.append({text, code}); }
};

class Console : public ::testing::Test
{
protected:
    void SetUp() override
    {
        machine = new ConsoleRecorder;
        machine->SetMsgCallback(&messages);
        // The state takes ownership and deletes the recorder, so the raw pointer is good only
        // until state.protocol is reset.
        state.protocol = Owned<Protocol>(machine, [](Protocol* p) { delete p; });
        state.deviceProfile = &device;
        panel = std::make_unique<ConsoleWidget>();
    }

    // Keys go in at the cursor and add to what the entry already holds, so the entry must be empty
    // for the line to arrive as given.
    void Type(const QString& text)
    {
        QTest::keyClicks(panel->Entry(), text);
        QTest::keyClick(panel->Entry(), Qt::Key_Return);
    }

    // Answers the next "Edit Macro" with a label and content, or cancels.
    void AnswerMacroEditor(const QString& label, const QString& content, bool ok)
    {
        // Must be called before EditMacro, which does not return until its dialog is closed. The
        // zero timer fires inside the dialog's own event loop. The strings are captured by copy
        // because this function has returned by then.
        QTimer::singleShot(0, [=] {
            auto* dialog = qobject_cast<ConsoleMacro*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            static_cast<QLineEdit*>(dialog->LabelEdit())->setText(label);
            static_cast<QPlainTextEdit*>(dialog->ContentEdit())->setPlainText(content);
            // Pressing the real Ok button runs the same path as a user's click.
            if (ok)
                dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            else
                dialog->reject();
        });
    }

    AppState state;
    DeviceProfile device;
    ConsoleRecorder* machine = nullptr;  // owned by the state
    ConsoleMessages messages;
    // Declared last and so destroyed first, while the state, profile and message collector still
    // exist.
    std::unique_ptr<ConsoleWidget> panel;
};

TEST_F(Console, HistoryKeepsThirtyThreeLinesAndUpDownWalkIt)
{
    Type(QStringLiteral("G0 X1"));
    // The line feed is added by the panel, and the command goes out without waiting. The echo
    // checked next carries the text without it.
    EXPECT_EQ(machine->sent, QStringList{"Raw G0 X1\n nowait"});
    EXPECT_EQ(messages.messages.value(0), qMakePair(QStringLiteral("G0 X1"), 0));
    EXPECT_TRUE(panel->Entry()->text().isEmpty());

    QTest::keyClick(panel->Entry(), Qt::Key_Up);
    EXPECT_EQ(panel->Entry()->text(), "G0 X1");
    QTest::keyClick(panel->Entry(), Qt::Key_Up);   // the oldest: nothing changes
    EXPECT_EQ(panel->Entry()->text(), "G0 X1");
    QTest::keyClick(panel->Entry(), Qt::Key_Down);
    EXPECT_TRUE(panel->Entry()->text().isEmpty());
    panel->Entry()->setText(QStringLiteral("typed"));
    QTest::keyClick(panel->Entry(), Qt::Key_Down);  // not browsing: swallowed
    EXPECT_EQ(panel->Entry()->text(), "typed");
    // Type adds to the present text, so leftover "typed" would turn the first line below into
    // "typedL1".
    panel->Entry()->clear();

    // With "G0 X1" this makes 34 lines, one more than is kept. The newest stands at index 0.
    for (int i = 1; i <= 33; ++i)
        Type(QStringLiteral("L%1").arg(i));
    const QStringList& history = panel->Entry()->History();
    ASSERT_EQ(history.size(), 33);
    EXPECT_EQ(history.first(), "L33");
    EXPECT_EQ(history.last(), "L1");   // "G0 X1" dropped off
    // 40 presses on 33 lines: the walk has to stop at the oldest, neither wrapping round nor
    // emptying the entry.
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(panel->Entry(), Qt::Key_Up);
    EXPECT_EQ(panel->Entry()->text(), "L1");
}

TEST_F(Console, ALineWithoutAMachineStaysInTheEntry)
{
    // This deletes the recorder, so machine must not be touched in the rest of the test.
    state.protocol.reset();
    Type(QStringLiteral("$$"));
    EXPECT_EQ(panel->Entry()->text(), "$$");
    // The line enters the history even though it went nowhere, so it can be recalled as well as
    // sent again from the entry.
    EXPECT_EQ(panel->Entry()->History().value(0), "$$");
}

TEST_F(Console, ARefusedCommandIsReportedNotDropped)
{
    machine->answers["SendRawCommand"] = false;
    Type(QStringLiteral("G0 X5"));
    ASSERT_EQ(messages.messages.size(), 2);
    // The notice comes second, and its code above zero sets it apart from the 0 of an echoed line.
    EXPECT_EQ(messages.messages[1].first, ConsoleWidget::NotSentText());
    EXPECT_GT(messages.messages[1].second, 0);
}

TEST_F(Console, LinesArePlainTextCappedAndErrorsMarked)
{
    // The tags must come back unchanged from Text(); a view that took them as rich text would
    // swallow them.
    panel->AddMessage(QStringLiteral("error:<b>20</b>"), true);
    panel->AddMessage(QStringLiteral("ok"), false);
    EXPECT_EQ(panel->Text(), "error:<b>20</b>\nok");
    EXPECT_TRUE(panel->LineIsError(0));
    EXPECT_FALSE(panel->LineIsError(1));
    const QTextBlock first = panel->View()->document()->firstBlock();
    EXPECT_EQ(first.begin().fragment().charFormat().foreground().color(), QColor(Qt::darkRed));

    // Control bytes do not break the line; an endless line is cut.
    panel->View()->clear();
    panel->AddMessage(QString::fromLatin1("a\rb\x1b[2Jc\x7f"), false);
    panel->AddMessage(QString(1 << 20, QLatin1Char('x')), false);
    // A cleared document still has one empty block. The first message fills it and the second adds
    // one, so a line broken by the carriage return would give a third.
    ASSERT_EQ(panel->View()->document()->blockCount(), 2);
    EXPECT_EQ(panel->View()->document()->firstBlock().text(), QString::fromUtf8("a\uFFFDb\uFFFD[2Jc\uFFFD"));
    const QString cut = panel->View()->document()->lastBlock().text();
    // The limit applies to the message's own characters; up to 63 more are allowed for whatever is
    // put after the cut.
    EXPECT_LT(cut.size(), ConsoleWidget::kMaxLineLength + 64);
    EXPECT_TRUE(cut.startsWith(QString(ConsoleWidget::kMaxLineLength, QLatin1Char('x'))));

    panel->View()->clear();
    for (int i = 0; i < 2050; ++i)
        panel->AddMessage(QString::number(i), false);
    EXPECT_EQ(panel->View()->document()->blockCount(), 2000);
    EXPECT_EQ(panel->View()->document()->firstBlock().text(), "50");
}

TEST_F(Console, ViewMenuOffersCopyOnlyWithASelection)
{
    panel->AddMessage(QStringLiteral("one"), false);
    std::unique_ptr<QMenu> menu(panel->BuildViewMenu());
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Copy", "Select All", "Clear Console"}));
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    menu->actions()[1]->trigger();
    // A menu's Copy state is settled when it is built, so a second menu is needed to see the
    // selection made through the first.
    std::unique_ptr<QMenu> second(panel->BuildViewMenu());
    EXPECT_TRUE(second->actions()[0]->isEnabled());
    second->actions()[2]->trigger();
    EXPECT_TRUE(panel->Text().isEmpty());
}

TEST_F(Console, MacroDispatch)
{
    panel->RefreshMacroButtons();
    // With no labels in the profile the buttons fall back to "Macro" and their number, counted
    // from 0.
    for (int n = 0; n < ConsoleWidget::kMacroCount; ++n)
        EXPECT_EQ(panel->MacroButton(n)->text(), QStringLiteral("Macro%1").arg(n));

    // Empty: nothing at all.
    EXPECT_FALSE(panel->RunMacro(0));
    EXPECT_TRUE(machine->calls.filter("StartJob").isEmpty());
    EXPECT_TRUE(messages.messages.isEmpty());

    // Without "$": a job stream.
    device.SetString("Macro1_Content", "G0 X10\nG0 X0\n");
    panel->MacroButton(1)->click();
    // "G0 X10" and "G0 X0" with their line feeds are 7 + 6 = 13 bytes, sent as one stream.
    EXPECT_EQ(machine->calls.filter("StartJob"), QStringList{"StartJob 13 bytes"});

    // While a job runs or without a link: nothing is sent, and the console says so.
    struct Case
    {
        const char* answer;
        bool value;
    } refusals[] = {{"IsJobRunning", true}, {"IsConnected", false}};
    for (const Case& c : refusals) {
        machine->answers[c.answer] = c.value;
        messages.messages.clear();
        EXPECT_FALSE(panel->RunMacro(1)) << c.answer;
        // Still the one call from the button click above: these refusals are decided before
        // StartJob is reached.
        EXPECT_EQ(machine->calls.filter("StartJob").size(), 1) << c.answer;
        ASSERT_EQ(messages.messages.size(), 1) << c.answer;
        EXPECT_EQ(messages.messages[0].first, ConsoleWidget::NotSentText());
        // Left in place, the running job would go on refusing and the case without a link would
        // prove nothing.
        machine->answers.remove(c.answer);
    }

    // A refused job stream is reported too.
    machine->transferResult = Protocol::TransferFailed;
    messages.messages.clear();
    EXPECT_FALSE(panel->RunMacro(1));
    EXPECT_EQ(messages.messages.size(), 1);
    machine->transferResult = Protocol::TransferDone;

    // "$" on a machine that is not a text protocol is not sent.
    device.SetString("Macro2_Content", "$$\n");
    messages.messages.clear();
    EXPECT_FALSE(panel->RunMacro(2));
    // The two calls are the button click and the failed transfer; the "$" macro must not add a
    // third.
    EXPECT_EQ(machine->calls.filter("StartJob").size(), 2);
    EXPECT_EQ(messages.messages.size(), 1);
}

TEST_F(Console, EditMacroKeepsAnEmptiedLabelAndEndsContentWithALineFeed)
{
    device.SetString("Macro3_Label", "Unlock");
    // An empty label leaves the stored "Unlock" alone, while empty content is stored as a bare
    // line feed.
    AnswerMacroEditor(QString(), QString(), true);
    ASSERT_TRUE(panel->EditMacro(3));
    QString label, content;
    EXPECT_TRUE(device.GetString("Macro3_Label", label));
    EXPECT_TRUE(device.GetString("Macro3_Content", content));
    EXPECT_EQ(label, "Unlock");
    EXPECT_EQ(content, "\n");
    EXPECT_EQ(panel->MacroButton(3)->text(), "Unlock");

    AnswerMacroEditor(QStringLiteral("Home"), QStringLiteral("$H"), true);
    ASSERT_TRUE(panel->EditMacro(4));
    EXPECT_TRUE(device.GetString("Macro4_Content", content));
    EXPECT_EQ(content, "$H\n");
    EXPECT_EQ(panel->MacroButton(4)->text(), "Home");

    // Cancelling must leave the "$H" stored just before, although the dialog's fields were already
    // changed.
    AnswerMacroEditor(QStringLiteral("Other"), QStringLiteral("G0"), false);
    EXPECT_FALSE(panel->EditMacro(4));
    EXPECT_TRUE(device.GetString("Macro4_Content", content));
    EXPECT_EQ(content, "$H\n");
    EXPECT_FALSE(device.GetString("Macro5_Label", label));
}

TEST_F(Console, RightClickEditsOnlyOnAMacroButton)
{
    panel->resize(400, 317);
    panel->show();
    // The widgets need their final places before positions inside the panel can be worked out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    QWidget* entry = panel->Entry();
    QContextMenuEvent elsewhere(QContextMenuEvent::Mouse, entry->mapTo(panel.get(), QPoint(2, 2)));
    // No answer is queued here, so an editor opened by mistake would wait for a user. The event
    // goes to the panel itself, which has to find the button from the position.
    QApplication::sendEvent(panel.get(), &elsewhere);
    QString none;
    EXPECT_FALSE(device.GetString("Macro0_Label", none));

    AnswerMacroEditor(QStringLiteral("Air"), QStringLiteral("M8"), true);
    QPushButton* button = panel->MacroButton(5);
    QContextMenuEvent onButton(QContextMenuEvent::Mouse, button->mapTo(panel.get(), button->rect().center()));
    QApplication::sendEvent(panel.get(), &onButton);
    EXPECT_EQ(button->text(), "Air");
}

// The look, for a person to check: KX_FORM_SHOTS names a folder to keep it.
TEST_F(Console, Picture)
{
    device.SetString("Macro0_Label", "Unlock");
    panel->RefreshMacroButtons();
    panel->AddMessage(QStringLiteral("ok"), false);
    panel->AddMessage(QStringLiteral("error:<b>20</b>"), true);
    panel->resize(400, 317);
    ConsoleMacro editor;
    editor.label = QStringLiteral("Unlock");
    editor.content = QStringLiteral("$X\n$$\n");
    editor.show();
    panel->show();
    // Removed with its contents when the test ends, so without the variable the pictures are
    // written but not kept.
    QTemporaryDir scratch;
    QString folder = qEnvironmentVariable("KX_FORM_SHOTS");
    if (folder.isEmpty())
        folder = scratch.path();
    ASSERT_TRUE(QDir().mkpath(folder));
    QApplication::processEvents();
    EXPECT_TRUE(panel->grab().save(QDir(folder).filePath(QStringLiteral("consolewidget.png"))));
    EXPECT_TRUE(editor.grab().save(QDir(folder).filePath(QStringLiteral("consolemacro.png"))));
}

// A "$" macro goes to a GRBL controller one line at a time, each after the
// controller answered the one before.
TEST(ConsoleGrbl, SettingsMacroWaitsForEachOk)
{
    StreamRig<Protocol_GRBL, GrblPeer> rig;
    // Set before the start so that the answer to "$$" contains it; the log is searched for it at
    // the end.
    rig.peer.SetSetting(110, "5000.000");
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());
    AppState state;
    DeviceProfile device;
    state.deviceProfile = &device;
    // The rig owns the protocol, so the state gets a deleter that does nothing.
    state.protocol = Owned<Protocol>(&rig.protocol, [](Protocol*) {});
    ConsoleWidget panel;
    // "Show all" makes the stream echo what it sends.
    panel.findChild<QCheckBox*>("cbVerbose")->setChecked(true);
    EXPECT_TRUE(rig.protocol.consoleEcho.load());
    panel.findChild<QCheckBox*>("cbVerbose")->setChecked(false);
    EXPECT_FALSE(rig.protocol.consoleEcho.load());

    // Drops the lines exchanged while connecting, so that only the macro's three are compared.
    rig.peer.ClearRecord();
    const int answeredBefore = rig.peer.Answered();
    device.SetString("Macro0_Content", "$$\n$I\nG0 X1\n");
    EXPECT_TRUE(panel.RunMacro(0));
    ASSERT_TRUE(rig.peer.WaitForLineCount(3, 30000));
    ASSERT_TRUE(rig.WaitIdle());
    // On GRBL's wire G-code goes without blanks.
    EXPECT_EQ(rig.peer.Lines(), (QList<QByteArray>{"$$", "$I", "G0X1"}));
    const QList<int> arrivals = rig.peer.AnsweredAtArrival();
    ASSERT_GE(arrivals.size(), 3);
    // Each number is how many answers the peer had given when a line arrived. From a base of n the
    // three must read n, n+1, n+2; a line sent too early would show a smaller one.
    const QList<int> answered = arrivals.mid(arrivals.size() - 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(answered[i], answeredBefore + i) << "line " << i << " came before the answer to the one before";
    EXPECT_TRUE(rig.log.WaitFor("$110=5000.000", 0));
    state.protocol.reset();
}

} // namespace
