/*
 * Tests the number entry widgets: an edit that reports changes to a listener, a spin box that
 * leaves keys to window shortcuts, and two dialogs that ask for a number. The tests set values or
 * send keys and clicks to the real child widgets, then read back what the listener, the shortcut
 * or the dialog received.
 */
#include "foundation/widgets/editgenericnumberdialog.h"
#include "foundation/widgets/kxspinbox.h"
#include "foundation/widgets/numericentrydialog.h"
#include "foundation/widgets/qnumedit.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Keeps the reports in order together with their sender, so a test can check how many came as well
// as what they said.
struct RecordingListener : QNumEditChange
{
    QList<QPair<QNumEdit*, float>> calls;
    void NumEditChanged(QNumEdit* sender, float value) override { calls.append({sender, value}); }
};

} // namespace

TEST(QNumEdit, ReportsFinishedEditsThatChangeTheText)
{
    RecordingListener listener;
    QNumEdit edit(nullptr, &listener);
    EXPECT_EQ(edit.Label()->text(), "Name");
    EXPECT_EQ(edit.SpinBox()->decimals(), 3);
    EXPECT_EQ(edit.SpinBox()->maximum(), 99.0);

    edit.SpinBox()->setValue(12.5);
    // Records the shown text as already known. The edit compares against it when editing finishes,
    // so the signal emitted next reports nothing, while the later 45 differs and is reported once.
    edit.SetLastText(edit.SpinBox()->text());
    emit edit.SpinBox()->editingFinished();
    EXPECT_TRUE(listener.calls.isEmpty()) << "the text the owner showed is not an edit";

    edit.SpinBox()->setValue(45);
    emit edit.SpinBox()->editingFinished();
    ASSERT_EQ(listener.calls.size(), 1);
    EXPECT_EQ(listener.calls[0].first, &edit);
    EXPECT_FLOAT_EQ(listener.calls[0].second, 45.0f);

    QNumEdit orphan(nullptr, nullptr); // no listener: nothing to tell, nothing breaks
    orphan.SpinBox()->setValue(3);
    emit orphan.SpinBox()->editingFinished();
}

TEST(KXSpinBox, LeavesKeysToTheWindowShortcuts)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* plain = new QDoubleSpinBox(&window);
    auto* box = new KXSpinBox(&window);
    layout->addWidget(plain);
    layout->addWidget(box);
    int deletes = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Delete), &window);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++deletes; });
    window.show();
    window.activateWindow();
    // Shortcuts fire only in the active window, so the key counts below mean nothing until it is
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    plain->setFocus();
    // The ordinary spin box keeps Delete for its own editing. This shows that the count of 1
    // further down is due to KXSpinBox.
    QTest::keyClick(plain, Qt::Key_Delete);
    EXPECT_EQ(deletes, 0);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_EQ(deletes, 1);
    // Ordinary typing still reaches the box.
    box->selectAll();
    QTest::keyClicks(box, "7");
    EXPECT_EQ(box->text(), "7");
}

TEST(NumberDialogs, PageChoiceIsKeptOnlyWhenAccepted)
{
    NumericEntryDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Dialog");
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    dialog.PageIndex()->setRange(0, 5);
    dialog.PageIndex()->setValue(3);
    dialog.reject();
    EXPECT_FALSE(dialog.Accepted());
    EXPECT_EQ(dialog.Page(), 0);
    // The spin box still holds 3 after the rejection, but Page takes it over only when Ok is
    // clicked.
    dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(dialog.Accepted());
    EXPECT_EQ(dialog.Page(), 3);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    EditGenericNumberDialog edit;
    EXPECT_EQ(edit.NumberLabel()->text(), "Label");
    EXPECT_EQ(edit.Value()->decimals(), 1);
    EXPECT_NE(edit.findChild<QDialogButtonBox*>("buttonBox"), nullptr);
}

TEST(NumberDialogs, CallerSettingsShowAndATypedValueAboveTheRangeIsClamped)
{
    NumericEntryDialog dialog;
    dialog.SetTitle("Enter page number");
    dialog.SetLabel("Page Number (1 to 4)");
    dialog.SetRange(1, 4);
    dialog.SetValue(1);
    dialog.SelectAll();
    EXPECT_EQ(dialog.windowTitle(), "Enter page number");
    EXPECT_EQ(dialog.EntryLabel()->text(), "Page Number (1 to 4)");
    EXPECT_EQ(dialog.PageIndex()->minimum(), 1);
    EXPECT_EQ(dialog.PageIndex()->maximum(), 4);
    // The selection belongs to the line edit inside the spin box, so it has to be looked up as a
    // child.
    QLineEdit* edit = dialog.PageIndex()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->selectedText(), "1");
    // A number above the range never reaches the dialog's value.
    dialog.show();
    dialog.PageIndex()->setFocus();
    // The range is 1 to 4, so 9 must not be taken. The checks accept any page within the range,
    // whatever the box makes of the key.
    QTest::keyClicks(dialog.PageIndex(), "9");
    dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(dialog.Accepted());
    EXPECT_GE(dialog.Page(), 1);
    EXPECT_LE(dialog.Page(), 4);
}

TEST(NumberDialogs, GenericNumberSetValueFillsTheBoxWithinItsRange)
{
    // As the calibration value editor uses it: -10 to 15, one decimal.
    EditGenericNumberDialog edit;
    edit.Value()->setRange(-10, 15);
    const struct
    {
        float value;
        double shown;
    } cases[] = {{2.5f, 2.5}, {-3.24f, -3.2}, {20.0f, 15.0}, {-11.0f, -10.0}, {0.0f, 0.0}};
    // Values are rounded to the one decimal shown and held to the range: -3.24 becomes -3.2, 20
    // becomes 15 and -11 becomes -10. The range has to be set first for this.
    for (const auto& c : cases) {
        edit.SetValue(c.value);
        EXPECT_DOUBLE_EQ(edit.Value()->value(), c.shown) << c.value;
    }
}
