/*
 * Checks that the checklist dialog hands back edited text only when accepted, and that it leaves
 * storing to its caller. The cases load a profile's text, let a driver edit it and press a button
 * while exec runs, then compare the text, the modified flag and the return code. The last step
 * plays the caller, which needs both an accepted result and a modified text before it changes the
 * profile.
 */
#include "devicecore/deviceprofile.h"
#include "devices/checklisteditdialog.h"
#include "foundation/modaldriver.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Finds a child by type and object name. ASSERT cannot be used in a function that returns a value,
// so a missing child is recorded as a failure and null is returned.
template <class T>
T* Child(QWidget* parent, const char* name)
{
    T* child = parent->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Clicks the real button, so the connections from the button box to the dialog are tested too.
void Press(QDialog* dlg, QDialogButtonBox::StandardButton which)
{
    Child<QDialogButtonBox>(dlg, "buttonBox")->button(which)->click();
}

} // namespace

TEST(ChecklistEditDialog, Form)
{
    ChecklistEditDialog dlg;
    EXPECT_EQ(dlg.windowTitle(), "Job Checklist");
    EXPECT_EQ(dlg.size(), QSize(400, 300));
    EXPECT_FALSE(dlg.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_TRUE(Child<QGroupBox>(&dlg, "groupBox")->title().isEmpty());
    EXPECT_EQ(Child<QLabel>(&dlg, "label")->text(),
              "Enter reminders to yourself below (water, air, etc.)");
    // Called for its built-in check that the editor exists; the result is not needed.
    Child<QPlainTextEdit>(&dlg, "teChecklist");
    EXPECT_TRUE(dlg.ChecklistText().isEmpty());
    EXPECT_FALSE(dlg.IsModified());
}

TEST(ChecklistEditDialog, EditAcceptAndCancel)
{
    const QString loaded = "Water on\nAir assist on";
    struct Case {
        const char* what;
        std::function<void(QPlainTextEdit*)> edit;
        QDialogButtonBox::StandardButton button;
        bool accepted;
        QString result;
        bool modified;
    };
    // Cancel is the case to note: the text returned is the loaded one, yet the modified flag stays
    // true. The flag alone therefore cannot decide whether to store.
    const Case cases[] = {
        {"OK without changes", [](QPlainTextEdit*) {}, QDialogButtonBox::Ok, true, loaded, false},
        {"edit and OK",
         [](QPlainTextEdit* e) { e->appendPlainText("Lid closed"); },
         QDialogButtonBox::Ok, true, loaded + "\nLid closed", true},
        {"edit and Cancel",
         [](QPlainTextEdit* e) { e->setPlainText("everything gone"); },
         QDialogButtonBox::Cancel, false, loaded, true},
        {"edit, restore and OK",
         [&](QPlainTextEdit* e) {
             // Two changes that end at the loaded text count as unmodified, so the flag has to
             // compare contents rather than record that an edit took place.
             e->setPlainText("something else");
             e->setPlainText(loaded);
         },
         QDialogButtonBox::Ok, true, loaded, false},
        {"emptied and OK", [](QPlainTextEdit* e) { e->clear(); }, QDialogButtonBox::Ok, true,
         QString(), true},
    };
    for (const Case& c : cases) {
        DeviceProfile profile;
        profile.Checklist = loaded;
        ChecklistEditDialog dlg;
        dlg.SetChecklist(&profile);
        EXPECT_EQ(dlg.Owner(), &profile);
        EXPECT_FALSE(dlg.IsModified()) << c.what;
        // Created before exec, which blocks until the dialog closes; the edit and the button press
        // run from inside that call.
        ModalDriver<ChecklistEditDialog> driver([&](ChecklistEditDialog* d) {
            auto* editor = Child<QPlainTextEdit>(d, "teChecklist");
            EXPECT_EQ(editor->toPlainText(), loaded) << c.what;
            c.edit(editor);
            Press(d, c.button);
        });
        const int rc = dlg.exec();
        // Without this check a driver that never met the dialog would leave the edit checks unrun.
        EXPECT_TRUE(driver.Seen()) << c.what;
        EXPECT_EQ(rc == QDialog::Accepted, c.accepted) << c.what;
        EXPECT_EQ(dlg.ChecklistText(), c.result) << c.what;
        EXPECT_EQ(dlg.IsModified(), c.modified) << c.what;

        // The device settings dialog's part: store only an accepted change.
        const bool store = rc == QDialog::Accepted && dlg.IsModified();
        if (store)
            profile.Checklist = dlg.ChecklistText();
        // Expected to change only for an accepted edit; after Cancel the profile still has the
        // loaded text.
        EXPECT_EQ(profile.Checklist, c.accepted ? c.result : loaded) << c.what;
        EXPECT_EQ(store, c.accepted && c.modified) << c.what;
    }
}
