// The registry of the window's commands over a small window built like the
// main window: a menu bar named "menuBar", nested menus, tool bars (one of
// them "tbArrangement"), commands in several places.
#include <QAction>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

#include "services/actionregistry.h"

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing file and an
// empty one look alike to the caller.
QByteArray RegistryFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the file's content. The QFile destructor flushes and closes it, so the registry can
// read the bytes as soon as this returns. ASSERT_TRUE needs a void function and leaves only this
// helper, not the calling test.
void PutRegistryFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Builds a fresh window, registry and temporary folder for each test. The window owns the actions
// through their parent, and since members are destroyed in reverse order, the registry goes before
// the window whose actions it refers to.
class ActionRegistryTest : public ::testing::Test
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
        // Nested inside File, so its command shows whether a category comes from the outermost
        // menu or from the nearest one.
        auto* recent = new QMenu("Recent", file);
        recent->setObjectName("menuRecent");
        file->addMenu(recent);
        auto* view = new QMenu("&View", bar);
        view->setObjectName("menuView");
        bar->addMenu(view);
        auto* tools = new QToolBar("Tools", &window);
        tools->setObjectName("tbTools");
        window.addToolBar(tools);
        auto* arrange = new QToolBar("Arrange", &window);
        arrange->setObjectName("tbArrangement");
        window.addToolBar(arrange);

        // Placed in a menu and a tool bar at once: it must appear under both categories but be
        // counted once.
        open = Make("action_Open", "&Open", "Ctrl+O", {file, tools});
        save = Make("action_Save", "&Save", "Ctrl+S", {file});
        last = Make("actionLast_File", "Last File", "", {recent});
        // The leading dash and spaces are part of the text, for the display text check.
        coarse = Make("actionView_Filled_Coarse", "-  Filled / Coarse", "", {view});
        // Sits in an ordinary menu yet must not be registered, so its place alone cannot be the
        // reason for leaving it out.
        style = Make("actionView_Style", "Style", "F3", {view});
        tarnix = Make("actionTest_Fire_Tarnix", "Test Fire", "", {tools});
        align = Make("actionAlign_Vertically", "Align", "Ctrl+Shift+V", {arrange});
        // Has no menu or tool bar, only the window itself, which puts it in the category with the
        // empty name.
        hidden = Make("actionHidden", "Hidden", "Ctrl+H", {});
        window.addAction(hidden);
        // Must come after the actions exist and have their shortcuts, because Build takes those as
        // the defaults. No hotkeys file exists yet, so the form's shortcuts stay in force.
        registry.Build(&window, dir.path() + "/hotkeys.json");
    }
    // Creates an action owned by the window and adds it to each given widget; adding does not
    // change the owner. An empty key text gives an empty shortcut, that is, an action without a
    // default.
    QAction* Make(const char* name, const char* text, const char* keys, std::initializer_list<QWidget*> places)
    {
        auto* a = new QAction(QString::fromUtf8(text), &window);
        a->setObjectName(name);
        a->setShortcut(QKeySequence(QString::fromLatin1(keys), QKeySequence::PortableText));
        for (QWidget* w : places)
            w->addAction(a);
        return a;
    }
    QString Hotkeys() const { return dir.path() + "/hotkeys.json"; }

    QMainWindow window;
    QTemporaryDir dir;
    ActionRegistry registry;
    QAction *open, *save, *last, *coarse, *style, *tarnix, *align, *hidden;
};

TEST_F(ActionRegistryTest, CategoriesFollowTheOutermostMenuAndSkipExcludedCommands)
{
    const auto& categories = registry.Categories();
    ASSERT_TRUE(categories.contains("menuFile"));
    // The keys come out sorted by character code, where 'L' is before '_', so actionLast_File
    // leads.
    EXPECT_EQ(categories["menuFile"]->actions.keys(), QStringList({"actionLast_File", "action_Open", "action_Save"}))
        << "the submenu's command belongs to File";
    EXPECT_FALSE(categories.contains("menuRecent"));
    EXPECT_EQ(categories["tbTools"]->actions.keys(), QStringList({"action_Open"})) << "in two categories";
    EXPECT_FALSE(categories.contains("tbArrangement"));
    EXPECT_EQ(categories[""]->actions.keys(), QStringList({"actionHidden"}));
    for (QAction* never : {style, tarnix, align})
        EXPECT_FALSE(registry.IsRegistered(never)) << never->objectName().toStdString();
    // Eight actions were made and three are excluded; open counts once despite its two categories.
    EXPECT_EQ(registry.Count(), 5);
    EXPECT_EQ(registry.FindActionByShortcut(QKeySequence("Ctrl+O")), open);
    // Many actions may have no shortcut, so an empty sequence must not find one of them.
    EXPECT_EQ(registry.FindActionByShortcut(QKeySequence()), nullptr);
    EXPECT_EQ(registry.GetActionDisplayText(coarse), QString("Filled / Coarse"));
    EXPECT_EQ(registry.GetActionDisplayText(open), QString("Open"));
    EXPECT_EQ(registry.SearchActions("OPEN"), QList<QAction*>({open}));
    // Matches the object name actionLast_File; the text "Last File" has a space where the search
    // has an underscore.
    EXPECT_EQ(registry.SearchActions("last_f"), QList<QAction*>({last}));
}

TEST_F(ActionRegistryTest, OnlyDifferencesAreSavedAndResetGivesAnEmptyObject)
{
    registry.SetShortcut(open, QKeySequence("Alt+Shift+O"));
    // Clearing a default is itself a difference, so it is saved as an empty string rather than
    // left out.
    registry.SetShortcut(save, QKeySequence());
    registry.SetShortcut(last, QKeySequence("Ctrl+L, Ctrl+F"));
    ASSERT_TRUE(registry.SaveShortcuts(Hotkeys()));
    const QByteArray saved = RegistryFile(Hotkeys());
    // Only the three changed commands are written, in key order; coarse and hidden still match
    // their defaults and are absent.
    EXPECT_EQ(saved, QByteArray("{\n    \"actionLast_File\": \"Ctrl+L, Ctrl+F\",\n    \"action_Open\": \"Alt+Shift+O\",\n"
                                "    \"action_Save\": \"\"\n}\n"));

    registry.ResetToDefaults();
    EXPECT_EQ(open->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(save->shortcut(), QKeySequence("Ctrl+S"));
    EXPECT_TRUE(last->shortcut().isEmpty()) << "no default: the user's shortcut goes";
    ASSERT_TRUE(registry.SaveShortcuts(Hotkeys()));
    EXPECT_EQ(RegistryFile(Hotkeys()), QByteArray("{\n}\n"));

    // Loading the saved file, twice, gives the same shortcuts each time.
    PutRegistryFile(Hotkeys(), saved);
    // The second pass starts from shortcuts that are already changed, so loading must not depend
    // on finding the defaults in place.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(registry.LoadShortcuts(Hotkeys()));
        EXPECT_EQ(open->shortcut(), QKeySequence("Alt+Shift+O"));
        EXPECT_TRUE(save->shortcut().isEmpty());
        EXPECT_EQ(last->shortcut(), QKeySequence("Ctrl+L, Ctrl+F"));
        // Save was cleared by the file, so its old default must no longer lead to it.
        EXPECT_EQ(registry.FindActionByShortcut(QKeySequence("Ctrl+S")), nullptr);
    }
    // A file that cannot be written: false and the reason.
    QString error;
    // The folder does not exist, so the file cannot be created there.
    EXPECT_FALSE(registry.SaveShortcuts(dir.path() + "/no/such/folder/hotkeys.json", &error));
    EXPECT_TRUE(error.contains("hotkeys.json"));
}

TEST_F(ActionRegistryTest, ASharedShortcutStaysWithTheLaterCommandOfTheFile)
{
    // Given away by the user's own command: the old owner's entry stays
    // until that owner is changed, and only its own entry is dropped then.
    registry.SetShortcut(last, QKeySequence("Ctrl+S"));
    EXPECT_EQ(registry.FindActionByShortcut(QKeySequence("Ctrl+S")), last);
    // Save now lets go of Ctrl+S, but the lookup entry for it already belongs to last and must
    // survive.
    registry.SetShortcut(save, QKeySequence("F2"));
    EXPECT_EQ(registry.FindActionByShortcut(QKeySequence("Ctrl+S")), last) << "another command's entry kept";
    registry.ResetToDefaults();

    // A file naming one shortcut twice: Qt would fire neither, so the later
    // name (in key order) keeps it.
    PutRegistryFile(Hotkeys(), R"({"actionLast_File": "Ctrl+O", "action_Save": "Ctrl+O"})");
    ASSERT_TRUE(registry.LoadShortcuts(Hotkeys()));
    // actionLast_File is applied first and takes Ctrl+O from open; action_Save comes next and
    // takes it from last.
    EXPECT_EQ(save->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_TRUE(last->shortcut().isEmpty());
    EXPECT_TRUE(open->shortcut().isEmpty()) << "the default owner loses it too";
    EXPECT_EQ(registry.FindActionByShortcut(QKeySequence("Ctrl+O")), save);
}

TEST_F(ActionRegistryTest, BadHotkeyFilesChangeNothing)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool loads;
    };
    // Well-formed JSON of a little over ten megabytes, so it is not bad syntax that makes this
    // case fail.
    const QByteArray huge = "{\"action_Open\": \"" + QByteArray(10 * 1024 * 1024, 'x') + "\"}";
    const Case cases[] = {
        {"not json", "keys please", false},
        {"array", "[\"action_Open\", \"F5\"]", false},
        {"ten megabytes", huge, false},
        {"empty object", "{}", true},
        {"unknown and excluded names", R"({"actionNoSuch": "F9", "actionView_Style": "F9", "actionAlign_Vertically": "F9"})", true},
    };
    // One registry serves the whole loop, so a shortcut changed by one case would also show up in
    // the cases after it.
    for (const Case& c : cases) {
        PutRegistryFile(Hotkeys(), c.bytes);
        QString error;
        EXPECT_EQ(registry.LoadShortcuts(Hotkeys(), &error), c.loads) << c.name;
        EXPECT_EQ(open->shortcut(), QKeySequence("Ctrl+O")) << c.name;
        EXPECT_EQ(style->shortcut(), QKeySequence("F3")) << c.name;
        EXPECT_EQ(align->shortcut(), QKeySequence("Ctrl+Shift+V")) << c.name;
        if (!c.loads) {
            EXPECT_TRUE(error.contains("hotkeys.json")) << c.name;
        }
    }
    // A number or an array as a value reads as no shortcut.
    PutRegistryFile(Hotkeys(), R"({"action_Open": 5, "action_Save": ["Ctrl+Q"]})");
    ASSERT_TRUE(registry.LoadShortcuts(Hotkeys()));
    // A key that is present with an unusable value clears the shortcut, unlike the empty object
    // above, which left Ctrl+O alone.
    EXPECT_TRUE(open->shortcut().isEmpty());
    EXPECT_TRUE(save->shortcut().isEmpty());
    EXPECT_FALSE(registry.LoadShortcuts(dir.path() + "/missing.json"));
}

TEST_F(ActionRegistryTest, BuildKeepsTheFormsShortcutsAsDefaultsBeforeTheFile)
{
    PutRegistryFile(Hotkeys(), R"({"action_Open": "F7"})");
    ActionRegistry second;
    // A second registry over the same window. It has to note Ctrl+O as the default before it
    // applies F7 from the file; the other way round, F7 would become the default and the reset
    // below could not bring Ctrl+O back.
    second.Build(&window, Hotkeys());
    EXPECT_EQ(open->shortcut(), QKeySequence("F7"));
    EXPECT_EQ(second.DefaultShortcut(open), QKeySequence("Ctrl+O"));
    // The form gives this action no shortcut, and an empty one does not count as a default.
    EXPECT_FALSE(second.HasDefault(last));
    second.ResetToDefaults();
    EXPECT_EQ(open->shortcut(), QKeySequence("Ctrl+O"));
}

} // namespace
