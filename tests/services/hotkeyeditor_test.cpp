// The hotkey editor over a small window with a menu and a tool bar.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>

#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "foundation/widgets/qkeysequenceeditcustom.h"
#include "services/actionregistry.h"
#include "services/hotkeyeditor.h"
#include "ui_hotkeyeditor.h"

namespace {

// Each test gets a fresh window with Open and Save in a menu and Frame in a tool bar, a registry
// built over them, and a hotkey file in a temporary folder. The fixture also answers every message
// box, so no test waits for a user.
class HotKeyEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto* bar = new QMenuBar(&window);
        bar->setObjectName("menuBar");
        window.setMenuBar(bar);
        auto* file = new QMenu("&File", bar);
        file->setObjectName("menuFile");
        bar->addMenu(file);
        auto* tools = new QToolBar("Tools", &window);
        tools->setObjectName("tbTools");
        window.addToolBar(tools);
        open = Make("action_Open", "&Open", "Ctrl+O", file);
        save = Make("action_Save", "&Save", "Ctrl+S", file);
        frame = Make("actionFrame", "Frame", "", tools);
        // Comes last among the widgets, so that the registry is given a window whose menu, tool
        // bar and named actions are all in place. The hotkey file does not exist yet at this
        // point, so the shortcuts given to Make are the ones in effect.
        registry.Build(&window, Hotkeys());
        previousBoxes = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title;
            return 0;  // Yes
        });
    }
    // The responder writes to this fixture's list, so it must be taken out before the fixture is
    // destroyed.
    void TearDown() override { SetMessageBoxResponder(previousBoxes); }

    // The window owns the action, and the menu or tool bar only shows it. The object name matters:
    // it identifies the command's row in the editor and is its key in the saved file.
    QAction* Make(const char* name, const char* text, const char* keys, QWidget* place)
    {
        auto* a = new QAction(QString::fromUtf8(text), &window);
        a->setObjectName(name);
        a->setShortcut(QKeySequence(QString::fromLatin1(keys), QKeySequence::PortableText));
        place->addAction(a);
        return a;
    }
    QString Hotkeys() const { return dir.path() + "/hotkeys.json"; }
    // A file that cannot be opened gives empty bytes, the same as an empty file.
    QByteArray SavedFile() const
    {
        QFile f(Hotkeys());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Selects the command row of `action` in the category shown.
    void Select(HotKeyEditor& editor, QAction* action)
    {
        // Rows carry the action's object name as user data, which is compared here instead of the
        // visible text. An action that is not in the list shown leaves nothing selected: with
        // "File Menu" shown, Frame would not be found.
        QTreeWidget* tree = editor.Form()->twCommands;
        tree->clearSelection();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->data(0, Qt::UserRole).toString() == action->objectName())
                tree->topLevelItem(i)->setSelected(true);
    }
    void Type(HotKeyEditor& editor, const char* keys)
    {
        // Setting the sequence from code is not the same as a user finishing it, so the slot is
        // called by hand afterwards to have the editor judge and apply the key.
        editor.Form()->ksEditKey->setKeySequence(QKeySequence(QString::fromLatin1(keys), QKeySequence::PortableText));
        editor.on_ksEditKey_editingFinished();
    }

    // Declared before the registry and so destroyed after it: the actions are children of the
    // window and outlive the registry that hands them out.
    QMainWindow window;
    QTemporaryDir dir;
    ActionRegistry registry;
    QAction *open, *save, *frame;
    MessageBoxResponder previousBoxes;
    QStringList boxes;
};

TEST_F(HotKeyEditorTest, CategoriesAndCommands)
{
    HotKeyEditor editor(&registry, nullptr, Hotkeys());
    QListWidget* categories = editor.Form()->lwCategories;
    ASSERT_EQ(categories->count(), 2);
    EXPECT_EQ(categories->item(0)->text(), "File Menu");
    EXPECT_EQ(categories->item(1)->text(), "Tools Toolbar");
    EXPECT_EQ(categories->currentRow(), 0);
    QTreeWidget* tree = editor.Form()->twCommands;
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Open");
    EXPECT_EQ(tree->topLevelItem(0)->text(1), QKeySequence("Ctrl+O").toString(QKeySequence::NativeText));
    // With no command selected there is nothing a key could be assigned to.
    EXPECT_FALSE(editor.Form()->ksEditKey->isEnabled());

    // A search spans the categories; clearing it shows the category again.
    editor.Form()->leSearch->setText("e");  // "Open", "Save", "Frame"
    // Frame belongs to the tool bar and not to the File menu shown before, so three rows prove
    // that the search left the category.
    EXPECT_EQ(tree->topLevelItemCount(), 3);
    editor.Form()->leSearch->setText("r");  // "Frame"
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Frame");
    editor.Form()->leSearch->clear();
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Open");

    // Two selected commands: nothing to edit.
    Select(editor, open);
    EXPECT_TRUE(editor.Form()->ksEditKey->isEnabled());
    EXPECT_EQ(editor.Form()->ksEditKey->keySequence(), QKeySequence("Ctrl+O"));
    // Adds to the selection instead of replacing it, so Open and Save are now both selected.
    tree->topLevelItem(1)->setSelected(true);
    EXPECT_FALSE(editor.Form()->ksEditKey->isEnabled());
    EXPECT_TRUE(editor.Form()->ksEditKey->keySequence().isEmpty());
    EXPECT_EQ(editor.CurrentAction(), nullptr);
}

TEST_F(HotKeyEditorTest, RefusesUnmodifiedAndUsedKeys)
{
    HotKeyEditor editor(&registry, nullptr, Hotkeys());
    Select(editor, save);
    // A single key without Ctrl or Alt passes only if it is a free one, such as F5, F12 or PgUp;
    // F1 is not free, and Shift does not count as a modifier. Every further chord needs a modifier
    // of its own: "Ctrl+K, Ctrl+L" passes, while "Ctrl+K, L" fails on its second chord.
    struct Case {
        const char* keys;
        bool accepted;
        const char* status;
    } cases[] = {
        {"F5", true, ""},
        {"F12", true, ""},
        {"PgUp", true, ""},
        {"Ctrl+Shift+K", true, ""},
        {"Alt+K", true, ""},
        {"Ctrl+K, Ctrl+L", true, ""},
        {"F1", false, "uses an un-modified character key"},
        {"Shift+F5", false, "uses an un-modified character key"},
        {"K", false, "uses an un-modified character key"},
        {"Shift+K", false, "uses an un-modified character key"},
        {"Ctrl+K, L", false, "uses an un-modified character key"},
        {"Ctrl+K, F5", false, "uses an un-modified character key"},  // only the first chord may be a free key
        {"Ctrl+O", false, "is already used by Open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // An accepted case leaves its own key on Save, so each round starts again from Ctrl+S.
        // Without this, the check that a refused key left Ctrl+S in place would fail after the
        // accepted rows.
        registry.SetShortcut(save, QKeySequence("Ctrl+S"));
        editor.Form()->lblStatus->clear();
        Type(editor, c.keys);
        const QKeySequence typed(QString::fromLatin1(c.keys), QKeySequence::PortableText);
        if (c.accepted) {
            EXPECT_EQ(save->shortcut(), typed);
            // The registry's lookup must follow the change as well as the action itself, since the
            // check for used keys depends on finding the owner.
            EXPECT_EQ(registry.FindActionByShortcut(typed), save);
            EXPECT_TRUE(editor.Form()->lblStatus->text().isEmpty());
        } else {
            // A refusal empties the edit field but leaves the command's shortcut alone.
            EXPECT_EQ(save->shortcut(), QKeySequence("Ctrl+S"));
            EXPECT_TRUE(editor.Form()->ksEditKey->keySequence().isEmpty());
            // The message starts with the key as the platform writes it, hence the native text
            // here although the table is parsed as portable text.
            EXPECT_EQ(editor.Form()->lblStatus->text(),
                      typed.toString(QKeySequence::NativeText) + " " + c.status);
        }
    }
    // The command's own shortcut counts as used, by itself.
    registry.SetShortcut(save, QKeySequence("Ctrl+S"));
    Type(editor, "Ctrl+S");
    EXPECT_TRUE(editor.Form()->lblStatus->text().endsWith("is already used by Save"));
}

// The rounds build on each other: the first leaves Open without a key and saves that, the second
// resets and saves, and the third starts from the defaults and cancels. Each editor is destroyed
// before the next one is built.
TEST_F(HotKeyEditorTest, OkWritesAndCancelPutsBack)
{
    {
        HotKeyEditor editor(&registry, nullptr, Hotkeys());
        Select(editor, open);
        editor.on_pbClear_clicked();
        EXPECT_TRUE(open->shortcut().isEmpty());
        EXPECT_TRUE(editor.Form()->twCommands->selectedItems()[0]->text(1).isEmpty());
        editor.accept();
    }
    // Save and Frame still have their default keys and are absent: the file holds only what
    // differs from the defaults.
    EXPECT_EQ(QJsonDocument::fromJson(SavedFile()).object(), (QJsonObject{{"action_Open", ""}}));

    {
        HotKeyEditor editor(&registry, nullptr, Hotkeys());
        editor.on_pbResetAll_clicked();
        // The single entry also shows that clearing and accepting in the first round asked
        // nothing.
        EXPECT_EQ(boxes, QStringList{"Are you sure?"});
        EXPECT_EQ(open->shortcut(), QKeySequence("Ctrl+O"));
        editor.accept();
    }
    // After the reset nothing differs from the defaults, so the saved object has no entries.
    EXPECT_EQ(QJsonDocument::fromJson(SavedFile()).object(), QJsonObject());

    const QByteArray before = SavedFile();
    {
        HotKeyEditor editor(&registry, nullptr, Hotkeys());
        Select(editor, open);
        Type(editor, "Ctrl+Shift+O");
        EXPECT_EQ(open->shortcut(), QKeySequence("Ctrl+Shift+O")) << "in effect at once";
        editor.reject();
    }
    EXPECT_EQ(open->shortcut(), QKeySequence("Ctrl+O"));
    // Cancel has to undo the registry's lookup too; otherwise Ctrl+Shift+O would still count as
    // used, and Ctrl+O would no longer lead to Open.
    EXPECT_EQ(registry.FindActionByShortcut(QKeySequence("Ctrl+O")), open);
    EXPECT_EQ(registry.FindActionByShortcut(QKeySequence("Ctrl+Shift+O")), nullptr);
    EXPECT_EQ(SavedFile(), before);
}

TEST_F(HotKeyEditorTest, ImportOfABadFileChangesNothing)
{
    const QString bad = dir.path() + "/bad.kxhk";
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not json");
    }
    // Answers the file dialog with the bad file. The lambda holds a reference to the local path,
    // so the earlier responder is put back as soon as the import is done.
    auto previous = SetFileDialogResponder([&](const FileDialogRequest&, int&) { return QStringList{bad}; });
    HotKeyEditor editor(&registry, nullptr, Hotkeys());
    editor.on_pbImport_clicked();
    SetFileDialogResponder(previous);
    EXPECT_TRUE(editor.Form()->lblStatus->text().contains("bad.kxhk")) << qPrintable(editor.Form()->lblStatus->text());
    EXPECT_EQ(open->shortcut(), QKeySequence("Ctrl+O"));
}

}  // namespace
