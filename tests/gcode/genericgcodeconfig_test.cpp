// The custom device's configuration page, driven offscreen.

#include "devicecore/deviceprofile.h"
#include "foundation/widgets/messagebox.h"
#include "gcode/blockedit.h"
#include "gcode/genericgcodeconfig.h"
#include "gcode/protocol_gcode_generic.h"

#include <gtest/gtest.h>

#include "support/manualclock.h"
#include "support/testtime.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

namespace {

// The page is declared last and so destroyed first, while the profile and protocol it was given
// still exist.
struct Page
{
    explicit Page(const QVariantMap& blocks = {})
    {
        profile.SetString(QStringLiteral("GCodeFlavor"), QStringLiteral("grbl"));
        // Without blocks the key stays unset, which is how a test gets a page showing nothing but
        // defaults.
        if (!blocks.isEmpty())
            profile.SetObject(QStringLiteral("GCodeBlocks"), blocks);
        protocol.SetDeviceProfile(&profile);
        page.SetDevice(&profile, &protocol);
        page.resize(511, 643);
        page.LoadSettings();
    }
    DeviceProfile profile;
    Protocol_GCode_Generic protocol;
    GenericGCodeConfig page;
};

// Goes through real key events instead of setting the text, so the page sees typing and starts its
// pause. Delete removes the selected old text first, which also makes this work on an editor that
// is already filled.
void TypeInto(BlockEdit* editor, const QString& text)
{
    editor->setFocus();
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, text);
}

} // namespace

TEST(GenericGCodeConfig, DefaultsShowAsGreyPlaceholders)
{
    Page p;
    EXPECT_EQ(p.page.editors.size(), 22);
    // An empty editor means the default applies; the default itself is only the placeholder, so it
    // never counts as text the user typed.
    for (auto it = p.page.editors.constBegin(); it != p.page.editors.constEnd(); ++it) {
        EXPECT_TRUE(it.value()->toPlainText().isEmpty()) << it.key().toStdString();
    }
    EXPECT_EQ(p.page.editors.value(QStringLiteral("home"))->placeholderText(), QStringLiteral("$H"));
    EXPECT_EQ(p.page.cmbFlavor->count(), 6);
    EXPECT_EQ(p.page.cmbFlavor->currentText(), QStringLiteral("GRBL"));
    EXPECT_EQ(p.page.cmbDwellUnits->currentText(), QStringLiteral("seconds"));
    // Emptied first, so that the limit of two is counted from the first key typed here.
    p.page.txtCommentChars->clear();
    QTest::keyClicks(p.page.txtCommentChars, QStringLiteral("();"));
    EXPECT_EQ(p.page.txtCommentChars->text(), QStringLiteral("()")) << "a third character is refused";
}

TEST(GenericGCodeConfig, ErrorShowsOnlyAfterTheTypingPause)
{
    // The pause is timed on a count the test moves on: the page's own timer
    // may fire at any moment meanwhile and must change nothing.
    ManualClock clock;
    // Declared after the clock, so the page is gone before the clock whose source it reads.
    Page p;
    p.page.steadyMs = clock.Source();
    p.page.show();
    BlockEdit* cut = p.page.editors.value(QStringLiteral("move_cut"));
    QLabel* error = p.page.errorLabels.value(QStringLiteral("move_cut"));
    QLabel* example = p.page.exampleLabels.value(QStringLiteral("move_cut"));
    const int pause = GenericGCodeConfig::kCheckDelayMs;
    // The brace is left open on purpose: the text is already wrong, yet no error may show before
    // the pause is over.
    TypeInto(cut, QStringLiteral("G1 X{x"));
    EXPECT_TRUE(error->isHidden()) << "not while typing";
    clock.Advance(pause - 1);
    p.page.CheckAfterTypingPause();
    EXPECT_TRUE(error->isHidden()) << "not before the typing pause";
    // Completes the text to "G1 X{xx}". This key comes at pause - 1, so the check at 2 * pause - 2
    // is still one millisecond early, and the next step lands exactly one pause after the key.
    QTest::keyClicks(cut, QStringLiteral("x}"));
    clock.Advance(pause - 1);
    p.page.CheckAfterTypingPause();
    EXPECT_TRUE(error->isHidden()) << "a key starts the pause again";
    clock.Advance(1);
    p.page.CheckAfterTypingPause();
    EXPECT_FALSE(error->isHidden()) << "shown once the pause is over";
    EXPECT_TRUE(error->text().contains(QLatin1String("Unknown variable provided: {xx}"))) << error->text().toStdString();

    TypeInto(cut, QStringLiteral("G1 X{x}"));
    clock.Advance(pause);
    p.page.CheckAfterTypingPause();
    EXPECT_TRUE(error->isHidden());
    // The example fills in a sample position, in which x is 10.
    EXPECT_TRUE(example->text().contains(QLatin1String("X10"))) << example->text().toStdString();
}

// A stored text that does not compile keeps its editor, its text and its
// error, so that it can be mended.
TEST(GenericGCodeConfig, BrokenStoredBlockIsShownWithItsError)
{
    // Nothing is typed here: the error has to come from loading the settings alone, without any
    // typing pause.
    Page p({{QStringLiteral("tool_off"), QStringLiteral("M5 {nope}")}});
    ASSERT_TRUE(p.page.editors.contains(QStringLiteral("tool_off")));
    EXPECT_EQ(p.page.editors.value(QStringLiteral("tool_off"))->toPlainText(), QStringLiteral("M5 {nope}"));
    EXPECT_FALSE(p.page.errorLabels.value(QStringLiteral("tool_off"))->isHidden());
}

TEST(GenericGCodeConfig, FlavourChangeAsksAndKeepsTypedText)
{
    // One answer to the question and what must be left of the page afterwards. Abort puts the old
    // flavour back, Keep changes the flavour but not the typed block, and Overwrite empties the
    // editor so that the new flavour's default applies.
    struct Case
    {
        int button;   // 0 Overwrite, 1 Keep, 2 Abort
        QString flavourAfter;
        QString toolOnAfter;
    };
    const Case cases[] = {{2, QStringLiteral("GRBL"), QStringLiteral("M3 S1")},
                          {1, QStringLiteral("Marlin"), QStringLiteral("M3 S1")},
                          {0, QStringLiteral("Marlin"), QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // A new page for each answer, so that no case starts from the flavour or text the last one
        // left.
        Page p;
        p.page.show();
        TypeInto(p.page.editors.value(QStringLiteral("tool_on")), QStringLiteral("M3 S1"));
        QStringList asked;
        // Answers in place of the user, so no dialog blocks the test. The lambda refers to locals
        // of this round and must be taken out again before they go.
        const MessageBoxResponder previous = SetMessageBoxResponder([&](const MessageBoxCall& call) {
            asked << call.title << call.text;
            return c.button;
        });
        p.page.cmbFlavor->setCurrentIndex(p.page.cmbFlavor->findText(QStringLiteral("Marlin")));
        SetMessageBoxResponder(previous);
        // Title and text are added per question, so two entries mean it was asked exactly once.
        // The check is fatal because the entries are indexed next.
        ASSERT_EQ(asked.size(), 2);
        EXPECT_EQ(asked[0], QStringLiteral("Overwrite GCode Blocks?"));
        // The question names the blocks that would be lost, and the one typed above closes that
        // list.
        EXPECT_TRUE(asked[1].endsWith(QLatin1String("Tool On\n")));
        EXPECT_EQ(p.page.cmbFlavor->currentText(), c.flavourAfter);
        EXPECT_EQ(p.page.editors.value(QStringLiteral("tool_on"))->toPlainText(), c.toolOnAfter);
    }
}

TEST(GenericGCodeConfig, CommentCharactersAndStore)
{
    Page p;
    p.page.show();
    p.page.txtCommentChars->clear();
    // Of the four keys, "!" and "x" are refused and the two brackets stay, so a refused key does
    // not use up one of the two places.
    QTest::keyClicks(p.page.txtCommentChars, QStringLiteral("!(x)"));
    EXPECT_EQ(p.page.txtCommentChars->text(), QStringLiteral("()"));
    BlockEdit* home = p.page.editors.value(QStringLiteral("home"));
    // Typed text that happens to equal the default, to show below that it is not stored as a
    // change.
    TypeInto(home, QStringLiteral("$H"));
    TypeInto(p.page.editors.value(QStringLiteral("end_cmd")), QStringLiteral("M2 (done)"));
    const QLabel* exampleLabel = p.page.exampleLabels.value(QStringLiteral("end_cmd"));
    // This test leaves the page on its own clock, so the example appears only after a real typing
    // pause. The wait ends as soon as the text is there; the 30 seconds matter only on failure.
    EXPECT_TRUE(WaitUntil([&] { return exampleLabel->text().contains(QLatin1String("M2 (done)")); }, 30000))
        << exampleLabel->text().toStdString();
    p.page.StoreSettings();
    QVariantMap stored;
    ASSERT_TRUE(p.profile.GetObject(QStringLiteral("GCodeBlocks"), stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("home"))) << "equal to the default";
    EXPECT_EQ(stored.value(QStringLiteral("end_cmd")).toString(), QStringLiteral("M2 (done)"));
    QString chars;
    EXPECT_TRUE(p.profile.GetString(QStringLiteral("CommentChars"), chars));
    EXPECT_EQ(chars, QStringLiteral("()"));
}

// Under a real display (xvfb-run) with KX_SCREENSHOT set: the page at its
// dialog size with a broken "Cut Move", kept for a look.
TEST(GenericGCodeConfig, ScreenshotWithABrokenCutMove)
{
    const QString target = qEnvironmentVariable("KX_SCREENSHOT");
    // An ordinary run has no target file and stops here, before a window is opened.
    if (target.isEmpty())
        GTEST_SKIP() << "KX_SCREENSHOT not set";
    Page p;
    p.page.setWindowTitle(QStringLiteral("Custom GCode"));
    p.page.show();
    p.page.activateWindow();
    BlockEdit* cut = p.page.editors.value(QStringLiteral("move_cut"));
    TypeInto(cut, QStringLiteral("G1 X{xx}"));
    ASSERT_TRUE(WaitUntil([&] { return !p.page.errorLabels.value(QStringLiteral("move_cut"))->isHidden(); }, 30000));
    // The label may lie below the visible part of the scroll area, and the picture takes in only
    // what is visible.
    p.page.scrollGeneric->ensureWidgetVisible(p.page.errorLabels.value(QStringLiteral("move_cut")));
    // Lets the event loop handle the scrolling and repainting before the page is grabbed.
    QTest::qWait(100);
    EXPECT_EQ(p.page.size(), QSize(511, 643));
    EXPECT_TRUE(p.page.grab().save(target));
    const QString hold = qEnvironmentVariable("KX_SCREENSHOT_HOLD_MS");
    // Keeps the window open for the given time with events still handled; a value that is no
    // number becomes 0 and adds no delay.
    if (!hold.isEmpty())
        QTest::qWait(hold.toInt());
}
