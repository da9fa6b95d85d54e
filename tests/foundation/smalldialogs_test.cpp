/*
 * Tests the dialog that asks for a target file name, first by calling Setup and reading the
 * widgets, then through the two functions that run it modally. Those calls block until the dialog
 * closes, so each test makes a ModalDriver before the call; its timer fires inside the dialog's
 * event loop and its action checks the widgets, types and presses a button. The result, the name
 * and the overwrite choice are checked once the call has returned.
 */
#include "foundation/appstate.h"
#include "foundation/widgets/gettargetfilenamedialog.h"
#include "foundation/modaldriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Finds a widget by object name at any depth, so renaming one in the form breaks these tests. The
// check is an EXPECT because gtest's fatal ASSERT needs a function that returns void.
template <class T>
T* Child(QWidget* parent, const char* name)
{
    T* child = parent->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Clicks the real button, so the dialog's own accept and reject connections are tested too.
void Press(QDialog* dlg, QDialogButtonBox::StandardButton which)
{
    Child<QDialogButtonBox>(dlg, "buttonBox")->button(which)->click();
}

} // namespace

TEST(GetTargetFilenameDialog, SetupFillsTheForm)
{
    struct Case {
        const char* name;
        int maxLength;
        bool checked;
        bool enabled;
        const char* shown;
    };
    const Case cases[] = {
        {"JOB1", 8, true, true, "JOB1"},
        {"LONGFILENAME", 8, false, false, "LONGFILE"},
        {"LONGFILENAME", 0, true, false, "LONGFILENAME"},  // no limit
        {"", 12, false, true, ""},
    };
    for (const Case& c : cases) {
        GetTargetFilenameDialog dlg;
        EXPECT_EQ(dlg.windowTitle(), "Dialog");
        // Title and size are read before Setup, so these are the form's own defaults; Setup then
        // replaces the title.
        EXPECT_EQ(dlg.size(), QSize(267, 119));
        EXPECT_FALSE(dlg.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
        dlg.Setup("Enter a name for the target file", "Filename: ", c.name, c.maxLength,
                  c.checked, c.enabled);
        EXPECT_EQ(dlg.windowTitle(), "Enter a name for the target file");
        EXPECT_EQ(Child<QLabel>(&dlg, "lblLabel")->text(), "Filename: ");
        auto* edit = Child<QLineEdit>(&dlg, "leEdit");
        EXPECT_EQ(edit->text(), QString(c.shown)) << c.name;
        // The whole text must be selected, so that the first key typed replaces the proposed name.
        EXPECT_EQ(edit->selectedText(), QString(c.shown)) << c.name;
        EXPECT_EQ(dlg.Name(), QString(c.shown)) << c.name;
        EXPECT_EQ(dlg.NameLatin1(), QByteArray(c.shown)) << c.name;
        auto* box = Child<QCheckBox>(&dlg, "defaultOverwrite");
        EXPECT_EQ(box->text(), "Overwrite files by default");
        EXPECT_EQ(box->isChecked(), c.checked);
        EXPECT_EQ(box->isEnabled(), c.enabled);
        // The tool tip explains why the box is disabled, so it must be empty exactly when the box
        // is enabled.
        EXPECT_EQ(box->toolTip().isEmpty(), c.enabled);
        if (!c.enabled) {
            EXPECT_EQ(box->toolTip(),
                      "Kestrelux can't check existing files in your machine's memory.");
        }
    }

    // Set up again with the check box enabled: the old tool tip goes.
    GetTargetFilenameDialog dlg;
    dlg.Setup("t", "p", "a", 8, false, false);
    dlg.Setup("t", "p", "a", 8, false, true);
    EXPECT_TRUE(Child<QCheckBox>(&dlg, "defaultOverwrite")->toolTip().isEmpty());
}

TEST(GetTargetFilenameDialog, AskFilenameOverTheMainWindow)
{
    AppState state;
    QWidget mainWindow;
    // AskFilename takes no parent argument; the driver's action below checks that the dialog's
    // parent is this widget.
    state.MainWidget = &mainWindow;

    // OK: the name as shown, cut to the maximum length.
    QString name = "LONGFILENAME";
    ModalDriver<GetTargetFilenameDialog> ok([&](GetTargetFilenameDialog* d) {
        EXPECT_EQ(d->parentWidget(), &mainWindow);
        EXPECT_GE(d->minimumWidth(), 400);
        EXPECT_EQ(Child<QLineEdit>(d, "leEdit")->text(), "LONGFILE");
        auto* box = Child<QCheckBox>(d, "defaultOverwrite");
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(box->isEnabled());
        EXPECT_FALSE(box->toolTip().isEmpty());
        Press(d, QDialogButtonBox::Ok);
    });
    // The name goes in and comes out through the same variable: the 12 letters of LONGFILENAME are
    // cut to 8 in the edit, and OK returns the cut text.
    EXPECT_TRUE(GetTargetFilenameDialog::AskFilename("Rename", "Name: ", 8, name));
    EXPECT_TRUE(ok.Seen());
    EXPECT_EQ(name, "LONGFILE");

    // Typing past the limit is cut too.
    ModalDriver<GetTargetFilenameDialog> typed([&](GetTargetFilenameDialog* d) {
        Child<QLineEdit>(d, "leEdit")->setText("ANOTHERLONGNAME");
        Press(d, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(GetTargetFilenameDialog::AskFilename("Rename", "Name: ", 8, name));
    // The limit also holds for text set later: the first 8 letters of ANOTHERLONGNAME are
    // ANOTHERL.
    EXPECT_EQ(name, "ANOTHERL");

    // Cancel leaves the name alone.
    name = "KEEP";
    ModalDriver<GetTargetFilenameDialog> cancel([&](GetTargetFilenameDialog* d) {
        Child<QLineEdit>(d, "leEdit")->setText("OTHER");
        Press(d, QDialogButtonBox::Cancel);
    });
    EXPECT_FALSE(GetTargetFilenameDialog::AskFilename("Rename", "Name: ", 8, name));
    EXPECT_TRUE(cancel.Seen());
    EXPECT_EQ(name, "KEEP");
}

// A controller reads a name byte from 0x80 on as a command: the prompt
// proposes and returns printable ASCII only.
TEST(GetTargetFilenameDialog, PromptTargetFilenameReturnsPrintableAsciiAndOverwrite)
{
    // The overwrite flag starts as true and the action clicks the box. Enabled and accepted, it
    // comes back false; disabled, the click does nothing and it stays true; cancelled, the click
    // took effect in the box but neither name nor flag is written back.
    struct Case {
        const char* what;
        bool enabled;
        QDialogButtonBox::StandardButton button;
        bool result;
        QByteArray name;
        bool overwrite;
    };
    const Case cases[] = {
        {"accepted", true, QDialogButtonBox::Ok, true, "NEU", false},
        {"accepted, check box disabled", false, QDialogButtonBox::Ok, true, "NEU", true},
        {"cancelled", true, QDialogButtonBox::Cancel, false, "JOB\xe9", true},
    };
    for (const Case& c : cases) {
        QByteArray name = "JOB\xe9";  // a stored name with a byte outside printable ASCII
        bool overwrite = true;
        ModalDriver<GetTargetFilenameDialog> driver([&](GetTargetFilenameDialog* d) {
            EXPECT_GE(d->minimumWidth(), 400) << c.what;
            EXPECT_EQ(d->windowTitle(), "Enter a name for the target file") << c.what;
            auto* edit = Child<QLineEdit>(d, "leEdit");
            EXPECT_EQ(edit->text(), QStringLiteral("JOB")) << c.what;
            EXPECT_EQ(edit->maxLength(), 12) << c.what;
            // The last letter is outside ASCII and must be dropped on return, leaving NEU.
            edit->setText(QString::fromUtf8("NEU\xc3\xbc"));
            auto* box = Child<QCheckBox>(d, "defaultOverwrite");
            EXPECT_TRUE(box->isChecked()) << c.what;
            EXPECT_EQ(box->isEnabled(), c.enabled) << c.what;
            box->click();  // a disabled box ignores the click
            Press(d, c.button);
        });
        EXPECT_EQ(PromptTargetFilename(nullptr, "Enter a name for the target file", "Filename: ",
                                       12, name, overwrite, c.enabled),
                  c.result)
            << c.what;
        EXPECT_TRUE(driver.Seen()) << c.what;
        // On cancel the stored name comes back with its 0xE9 byte, although the edit showed just
        // JOB: filtering applies to what is proposed and accepted, not to the caller's variable.
        EXPECT_EQ(name, c.name) << c.what;
        EXPECT_EQ(overwrite, c.overwrite) << c.what;
    }
}
