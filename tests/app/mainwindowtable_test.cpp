// The main window's actions, menus, pictures and slots against a table written
// out by hand from the design (data/mainwindow_actions.txt and
// data/mainwindow_slots.txt), not from the form.
#include "app/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/pendingslots.h"
#include "app/runapplication.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "platform/folders.h"
#include "ui_mainwindow.h"

namespace {

// One "action" line of the table. An empty icon or checkedIcon means that the action has no such
// picture, and flags lists only what differs from a plain, enabled, uncheckable action or needs an
// extra check.
struct ActionRow {
    QString name, text, shortcut, icon, checkedIcon;
    QStringList flags;
};

struct MenuRow {
    QString name, title, icon, parent;
};

// The whole hand-written table, filled once by Table(). The lists keep the order of the lines in
// the file, which the tests compare with the order in which the form creates its actions and fills
// its menus.
struct Transcription {
    QList<ActionRow> actions;
    QList<MenuRow> menus;
    QMap<QString, QStringList> items;        // menu (or "menuBar") -> entries
    QMap<QString, QStringList> toolTips;     // action -> texts its tool tip holds
    QMap<QString, QString> statusTips;
    // Pairs of action name and the tool mode in which that action is checked.
    QList<QPair<QString, int>> tools;
};

// Turns backslash sequences of the data file into characters: \n becomes a line break, \t a tab,
// and a backslash before another character gives that character, so a doubled backslash gives one.
QString Unescape(const QString& s)
{
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (s[i] == '\\' && i + 1 < s.size()) {
            const QChar c = s[++i];
            out += c == 'n' ? QChar('\n') : c == 't' ? QChar('\t') : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

QStringList DataLines(const char* file)
{
    QFile f(QStringLiteral(KX_SOURCE_DIR "/tests/app/data/") + QLatin1String(file));
    // EXPECT rather than ASSERT, since ASSERT can only be used in a function returning void. The
    // failure is recorded, and the counts checked by the tests then fail as well.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << file;
    QStringList lines;
    QTextStream in(&f);
    // Set explicitly so that characters outside ASCII read the same whatever the locale of the
    // machine running the test.
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // A line is a comment only when "#" is its first character; with a space before it, the
        // line counts as data.
        if (!line.isEmpty() && !line.startsWith('#'))
            lines << line;
    }
    return lines;
}

const Transcription& Table()
{
    // Read on the first call and shared by the later ones in the same process. Callers get a const
    // reference, so no test can change the table for another.
    static const Transcription t = [] {
        Transcription t;
        for (const QString& line : DataLines("mainwindow_actions.txt")) {
            // Split before the fields are unescaped, so an escaped tab stays inside its field.
            // Empty fields are kept, which holds the later ones in place: an action line needs
            // seven fields even when icon or flags are empty.
            QStringList f = line.split('\t');
            for (QString& s : f)
                s = Unescape(s);
            // The first field decides where the rest goes. Lines for items and tool tips append,
            // so several lines with the same key build up a list in file order, while a repeated
            // status tip replaces the earlier one.
            const QString kind = f.value(0);
            if (kind == "action")
                t.actions << ActionRow{f[1], f[2], f[3], f[4], f[5], f[6].split(',', Qt::SkipEmptyParts)};
            else if (kind == "menu")
                t.menus << MenuRow{f[1], f[2], f[3], f[4]};
            else if (kind == "item")
                t.items[f[1]] << f[2];
            else if (kind == "tooltip")
                t.toolTips[f[1]] << f[2];
            else if (kind == "statustip")
                t.statusTips[f[1]] = f[2];
            else if (kind == "tool")
                t.tools << qMakePair(f[1], f[2].toInt());
        }
        return t;
    }();
    return t;
}

// A name that already starts with ":/" is taken as a full resource path; blank.png becomes
// :/res/icons/blank.png.
QString ResourcePath(const QString& icon)
{
    return icon.startsWith(":/") ? icon : QStringLiteral(":/res/icons/") + icon;
}

// QIcon has no comparison of its own, so icons are compared as images. A fixed size and one pixel
// format make the comparison depend on the pixels alone.
QImage Render(const QIcon& icon, QIcon::State state = QIcon::Off)
{
    return icon.pixmap(QSize(24, 24), QIcon::Normal, state).toImage().convertToFormat(QImage::Format_ARGB32);
}

// One pixel that is not fully transparent is enough, so an empty image or one without opaque or
// half-transparent pixels gives false.
bool PaintsPixels(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

QString PlainText(QString html)
{
    // Tags go before the entities are decoded, otherwise a decoded "<" could be removed as the
    // start of a tag. "&amp;" is decoded last for a similar reason: "&amp;lt;" must end as "&lt;"
    // and not as "<".
    html.remove(QRegularExpression("<[^>]*>"));
    html.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&#39;", "'");
    return html.replace("&amp;", "&");
}

// Accepts null, so a failure message or a comparison of parent names can use it without a check of
// its own.
std::string Name(const QObject* o) { return o ? o->objectName().toStdString() : std::string("(none)"); }

// Keeps the icon theme as the test found it.
class ThemeGuard
{
public:
    ThemeGuard() : name_(QIcon::themeName()), paths_(QIcon::themeSearchPaths()) {}
    ~ThemeGuard()
    {
        QIcon::setThemeSearchPaths(paths_);
        QIcon::setThemeName(name_);
    }

private:
    QString name_;
    QStringList paths_;
};

// Collects warnings while it lives.
class WarningLog
{
public:
    WarningLog()
    {
        // The list is static because a Qt message handler is a plain function without an object.
        // It is emptied here, so it belongs to the newest log, and it can still be read after that
        // log has ended; two logs alive at once would mix.
        Messages().clear();
        previous_ = qInstallMessageHandler(&Handler);
    }
    ~WarningLog() { qInstallMessageHandler(previous_); }
    static QStringList& Messages()
    {
        static QStringList list;
        return list;
    }

private:
    static void Handler(QtMsgType type, const QMessageLogContext&, const QString& msg)
    {
        // Qt ends the program after a fatal message, and the collected list would be lost with it,
        // so this one is printed at once.
        if (type == QtFatalMsg)
            fprintf(stderr, "%s\n", qPrintable(msg));
        if (type != QtDebugMsg && type != QtInfoMsg)
            Messages() << msg;
    }
    QtMessageHandler previous_ = nullptr;
};

// The form alone, built on a plain window under an icon theme that does not
// exist, so that every picture is the compiled-in one and nothing of the
// window's own constructor changes what the form made.
class FormTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        // Has to come before setupUi(): QIcon::fromTheme chooses between the theme's picture and
        // the fallback at the moment it is called.
        QIcon::setThemeName(QStringLiteral("kx-no-such-theme"));
        ui.setupUi(&host);
    }

    QAction* Action(const QString& name) const { return host.findChild<QAction*>(name); }

    // Declared first, so it notes the theme before SetUp() changes it and puts it back only after
    // the window and the state are destroyed.
    ThemeGuard theme;
    AppState state;
    QMainWindow host;
    Ui::MainWindow ui;
};

TEST_F(FormTable, ActionsHaveTheirTextsShortcutsAndStatesInCreationOrder)
{
    const Transcription& t = Table();
    // Fixes the size of the table itself. If the data file came out empty or short, the loop below
    // would check fewer rows and still pass.
    ASSERT_EQ(t.actions.size(), 292);
    QStringList made;
    // Direct children are listed in the order of their creation. Unnamed actions, such as
    // separators, and the actions that stand for menus are left out because the table has no
    // action row for them.
    for (QAction* a : host.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        if (!a->objectName().isEmpty() && !a->menu())
            made << a->objectName();
    QStringList wanted;
    int checkable = 0;
    for (const ActionRow& row : t.actions) {
        wanted << row.name;
        QAction* a = Action(row.name);
        ASSERT_TRUE(a) << row.name.toStdString();
        const std::string n = row.name.toStdString();
        EXPECT_EQ(a->text(), row.text) << n;
        // The table writes keys in Qt's portable form, so it does not depend on the key names of a
        // language or platform.
        EXPECT_EQ(a->shortcut(), QKeySequence(row.shortcut, QKeySequence::PortableText)) << n;
        EXPECT_EQ(a->isCheckable(), row.flags.contains("checkable")) << n;
        EXPECT_EQ(a->isChecked(), row.flags.contains("checked")) << n;
        EXPECT_EQ(a->isEnabled(), !row.flags.contains("disabled")) << n;
        EXPECT_EQ(a->menuRole(), row.flags.contains("norole") ? QAction::NoRole : QAction::TextHeuristicRole) << n;
        // Context and priority are checked only for rows with this flag; for the others the test
        // makes no statement about them.
        if (row.flags.contains("windowshortcut")) {
            EXPECT_EQ(a->shortcutContext(), Qt::WindowShortcut) << n;
            EXPECT_EQ(a->priority(), QAction::NormalPriority) << n;
        }
        EXPECT_TRUE(a->isVisible()) << n;
        checkable += a->isCheckable() ? 1 : 0;
    }
    // Compares whole lists, so it catches what the loop cannot see: an action in the form that the
    // table lacks, and a changed order.
    EXPECT_EQ(made, wanted);
    EXPECT_EQ(checkable, 61);
}

TEST_F(FormTable, EveryPictureIsItsFileAndPaintsWithoutATheme)
{
    int withIcon = 0, withChecked = 0;
    for (const ActionRow& row : Table().actions) {
        QAction* a = Action(row.name);
        ASSERT_TRUE(a);
        const std::string n = row.name.toStdString();
        if (row.icon.isEmpty()) {
            EXPECT_TRUE(a->icon().isNull()) << n;
            continue;
        }
        ++withIcon;
        const QImage off = Render(a->icon());
        // The expected image is rendered from the resource file through the same function, so both
        // sides go through the same scaling and conversion.
        EXPECT_EQ(off, Render(QIcon(ResourcePath(row.icon)))) << n << " is not " << row.icon.toStdString();
        // The empty picture only keeps menu texts aligned.
        EXPECT_EQ(PaintsPixels(off), row.icon != "blank.png") << n;
        if (row.checkedIcon.isEmpty())
            continue;
        ++withChecked;
        const QImage on = Render(a->icon(), QIcon::On);
        EXPECT_EQ(on, Render(QIcon(ResourcePath(row.checkedIcon)))) << n;
        EXPECT_TRUE(PaintsPixels(on)) << n;
        // When an icon has no picture for the On state, QIcon hands out the Off one. Different
        // images therefore show that a separate checked picture was really added.
        EXPECT_NE(on, off) << n << ": the checked picture looks like the normal one";
    }
    EXPECT_EQ(withIcon, 201);
    EXPECT_EQ(withChecked, 12);
}

TEST_F(FormTable, MenusHoldTheirEntriesInOrder)
{
    const Transcription& t = Table();
    EXPECT_EQ(t.menus.size(), 24);
    EXPECT_EQ(host.findChildren<QMenu*>().size(), 24);
    // Writes a menu the way the table does: "-" for a separator, "menu:" and the object name for a
    // submenu, and the plain object name for a command.
    auto entries = [](const QList<QAction*>& actions) {
        QStringList out;
        for (QAction* a : actions)
            out << (a->isSeparator() ? QStringLiteral("-")
                    : a->menu()      ? QStringLiteral("menu:") + a->menu()->objectName()
                                     : a->objectName());
        return out;
    };
    EXPECT_EQ(entries(host.menuBar()->actions()), t.items.value("menuBar"));
    for (const MenuRow& row : t.menus) {
        const std::string n = row.name.toStdString();
        auto* menu = host.findChild<QMenu*>(row.name);
        ASSERT_TRUE(menu) << n;
        EXPECT_EQ(menu->title(), row.title) << n;
        EXPECT_EQ(Name(menu->parent()), row.parent.toStdString()) << n;
        if (row.icon.isEmpty())
            EXPECT_TRUE(menu->icon().isNull()) << n;
        else
            EXPECT_EQ(Render(menu->icon()), Render(QIcon(ResourcePath(row.icon)))) << n;
        // A menu without item lines in the table gives an empty list here, so it has to be empty
        // in the form too.
        EXPECT_EQ(entries(menu->actions()), t.items.value(row.name)) << n;
    }
    // The language menu is filled at start-up; the window menu ends with a
    // separator that the panel toggles follow.
    EXPECT_TRUE(ui.menuLanguage->actions().isEmpty());
    EXPECT_TRUE(ui.menuWindow->actions().constLast()->isSeparator());
}

TEST_F(FormTable, TipsThatCarryBehaviourAreSet)
{
    const Transcription& t = Table();
    ASSERT_GE(t.toolTips.size(), 25);
    for (auto it = t.toolTips.cbegin(); it != t.toolTips.cend(); ++it) {
        const QString tip = Action(it.key())->toolTip();
        const std::string n = it.key().toStdString();
        // A rich text tip only has to contain the listed pieces once its markup is gone. A plain
        // tip must equal the one listed text in full; two lines for it in the table would fail.
        if (Qt::mightBeRichText(tip)) {
            for (const QString& part : it.value())
                EXPECT_TRUE(PlainText(tip).contains(part)) << n << ": " << part.toStdString();
        } else {
            EXPECT_EQ(QStringList{tip}, it.value()) << n;
        }
    }
    for (auto it = t.statusTips.cbegin(); it != t.statusTips.cend(); ++it)
        EXPECT_EQ(Action(it.key())->statusTip(), it.value()) << it.key().toStdString();
    // Plain commands name their shortcut.
    EXPECT_EQ(ui.action_New->toolTip(), "New (Ctrl/⌘ + N)");
    EXPECT_EQ(ui.actionZoom_In->toolTip(), "Zoom In (Ctrl/⌘ + =)");
    EXPECT_EQ(ui.actionDelete->toolTip(), "Delete (Del/Backspace)");
    EXPECT_EQ(ui.actionSelect->toolTip(), "Select (Esc)");
    EXPECT_EQ(ui.actionCut_7->toolTip(), "C07");
}

// For tests of the real window. The fixture builds none, because several tests must first set up
// an icon theme, a preferences file or a warning log that the constructor is meant to meet.
class MainWindowTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
    }

    ThemeGuard theme;
    AppState state;
};

TEST_F(MainWindowTable, TheMetaObjectIsTheSlotTableAndNothingElse)
{
    auto w = std::make_unique<MainWindow>();
    const QMetaObject* mo = w->metaObject();
    QSet<QString> wanted;
    QMap<QString, QString> returns;
    for (const QString& line : DataLines("mainwindow_slots.txt")) {
        QString sig = line;
        // A line without a return type means void. The signature of a bool slot is stored as
        // written and looked up later in Qt's normalized form, so such a line has to be written in
        // that form already.
        if (sig.startsWith("bool ")) {
            sig = sig.mid(5);
            returns[sig] = "bool";
        }
        wanted << QString::fromLatin1(QMetaObject::normalizedSignature(sig.toLatin1()));
    }
    // Counted on a set, so a line written twice makes the number too small instead of passing
    // unnoticed.
    EXPECT_EQ(wanted.size(), 406);
    QSet<QString> declared;
    // methodOffset() is where the window's own methods begin; those inherited from QMainWindow lie
    // below it and are not compared.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        EXPECT_EQ(m.methodType(), QMetaMethod::Slot) << m.methodSignature().toStdString();
        const QString sig = QString::fromLatin1(m.methodSignature());
        declared << sig;
        EXPECT_EQ(QString::fromLatin1(m.typeName()), returns.value(sig, "void")) << sig.toStdString();
    }
    EXPECT_EQ(mo->methodCount() - mo->methodOffset(), 406);
    // Two differences instead of one comparison, so a failure shows whether a slot is too many in
    // the class or missing from it.
    EXPECT_EQ(declared - wanted, QSet<QString>());
    EXPECT_EQ(wanted - declared, QSet<QString>());
    // Equal numbers mean that the window adds no property of its own to those it inherits.
    EXPECT_EQ(mo->propertyCount(), mo->propertyOffset());
    EXPECT_EQ(mo->superClass(), &QMainWindow::staticMetaObject);

    // Casting by class name.
    for (const char* name : {"MainWindow", "QNumEditChange", "QXYControlChange", "ProtocolMsgCallback", "QMainWindow"})
        EXPECT_NE(w->qt_metacast(name), nullptr) << name;
    // With several base classes, the part belonging to one of them can lie at another address than
    // the window. The name lookup must return that adjusted address, the same that static_cast
    // gives.
    EXPECT_EQ(w->qt_metacast("QNumEditChange"), static_cast<void*>(static_cast<QNumEditChange*>(w.get())));
    EXPECT_EQ(w->qt_metacast("ProtocolMsgCallback"), static_cast<void*>(static_cast<ProtocolMsgCallback*>(w.get())));
    EXPECT_EQ(w->qt_metacast("NoSuchClass"), nullptr);

    // The event override answers through the meta-object.
    bool handled = false;
    LaserEvent redraw(LaserEventId::Redraw);
    ASSERT_TRUE(QMetaObject::invokeMethod(w.get(), "event", Qt::DirectConnection, Q_RETURN_ARG(bool, handled),
                                          Q_ARG(QEvent*, &redraw)));
    EXPECT_TRUE(handled);
    // A type below the user range that neither the window nor its bases know.
    QEvent unknown(QEvent::Type(999));
    // The call through the meta-object must succeed although the event is not handled. The
    // variable still holds true from the call before, so false can only come from this one.
    ASSERT_TRUE(QMetaObject::invokeMethod(w.get(), "event", Qt::DirectConnection, Q_RETURN_ARG(bool, handled),
                                          Q_ARG(QEvent*, &unknown)));
    EXPECT_FALSE(handled);
}

// The by-name rule: "on_" + the name of the window or one of its objects
// + "_" + a signal of that object whose arguments the slot can take. The
// index of that signal of `o` for the slot's signature, or -1.
int ByNameSignal(const QObject* o, const QByteArray& slot)
{
    const QByteArray name = o->objectName().toLatin1();
    // The underscore after the name is part of the test, so an object called "menu" does not claim
    // a slot beginning with "on_menuFile_". Objects without a name never match.
    if (name.isEmpty() || !slot.startsWith("on_") || !slot.mid(3).startsWith(name + "_"))
        return -1;
    // Cuts off "on_", the object name and the underscore. For actionExit and
    // "on_actionExit_triggered()" that is 3 + 10 + 1 = 14 characters, which leaves "triggered()".
    const QByteArray signal = slot.mid(3 + name.size() + 1);
    const QByteArray signalName = signal.left(signal.indexOf('('));
    const QMetaObject* om = o->metaObject();
    // A slot may take fewer arguments than the signal sends, so triggered(bool) fits
    // "triggered()". The search runs upwards from 0 and returns the first signal that fits,
    // inherited ones included.
    for (int s = 0; s < om->methodCount(); ++s) {
        const QMetaMethod m = om->method(s);
        if (m.methodType() == QMetaMethod::Signal && m.name() == signalName &&
            QMetaObject::checkConnectArgs(m.methodSignature(), signal))
            return s;
    }
    return -1;
}

TEST_F(MainWindowTable, OnlyEightSlotsWithoutAnObjectFindNoSignalAndNoneWarnsAtStart)
{
    std::unique_ptr<MainWindow> w;
    QStringList warned;
    {
        // The log covers only the construction. Its scope ends before the checks, so the usual
        // message handler is back while the window is examined.
        WarningLog log;
        w = std::make_unique<MainWindow>();
        const QString prefix = "QMetaObject::connectSlotsByName: No matching signal for ";
        for (const QString& msg : WarningLog::Messages())
            if (msg.startsWith(prefix))
                warned << msg.mid(prefix.size()).section('(', 0, 0);
    }
    // Qt warns only for the names of the by-name rule's shape, so the rule is
    // applied here to every "on_" slot.
    QList<QObject*> objects = w->findChildren<QObject*>();
    // findChildren() does not return the window itself, but a slot may be named after the window's
    // own signal.
    objects << w.get();
    const QMetaObject* mo = w->metaObject();
    QStringList unmatched;
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        const QByteArray slot = mo->method(i).methodSignature();
        if (!slot.startsWith("on_"))
            continue;
        const bool found = std::any_of(objects.begin(), objects.end(),
                                       [&](const QObject* o) { return ByNameSignal(o, slot) >= 0; });
        if (!found)
            unmatched << QString::fromLatin1(mo->method(i).name());
    }
    // Kept in the order that sort() produces, with capitals before small letters; a new name has
    // to be inserted at that place.
    const QStringList eight = {"on_EditOriginChanged", "on_JobOriginChanged", "on_SerialExcludePort",
                               "on_SerialHideExcluded", "on_SerialIncludePort", "on_SerialShowExcluded",
                               "on_doWindowSizeCheck", "on_quickCutTabMoved"};
    unmatched.sort();
    EXPECT_EQ(unmatched, eight);
    // None of them has the "on_<object>_<signal>" shape that Qt warns about:
    // a start prints no "No matching signal" line.
    EXPECT_TRUE(warned.isEmpty()) << warned.join(", ").toStdString();
}

// The form is compiled without Qt's matching by name; the window connects
// the slots itself. Every "on_" slot that the by-name rule pairs with an
// object of the form and one of its signals must still hear that signal.
TEST_F(MainWindowTable, EveryFormSlotHearsTheSignalItIsNamedAfter)
{
    auto w = std::make_unique<MainWindow>();
    QList<QObject*> objects = w->findChildren<QObject*>();
    objects << w.get();
    const QMetaObject* mo = w->metaObject();
    QStringList unheard;
    int heard = 0;
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        const QByteArray slot = mo->method(i).methodSignature();
        if (!slot.startsWith("on_"))
            continue;
        for (QObject* o : objects) {
            int index = ByNameSignal(o, slot);
            if (index < 0)
                continue;
            const QMetaObject* om = o->metaObject();
            // A signal with default arguments has clones after it; a
            // connection is made to the one with all arguments.
            while (index > 0 && (om->method(index).attributes() & QMetaMethod::Cloned))
                --index;
            // Any connection from that signal to the window: the slot's own
            // is one made by member pointer, which the slot's index does
            // not find.
            if (QMetaObject::disconnect(o, index, w.get(), -1))
                ++heard;
            else
                unheard << QString::fromLatin1(slot);
            // The first object that fits settles the slot, so heard counts slots and not
            // connections. The probe removes the connections it finds: a second slot named after
            // the same signal of the same object would be reported as unheard.
            break;
        }
    }
    EXPECT_TRUE(unheard.isEmpty()) << "not connected: " << unheard.join(", ").toStdString();
    // Together with the eight slots that match no object this makes 352 slots beginning with
    // "on_"; the remaining 54 of the 406 have names of another form.
    EXPECT_EQ(heard, 344);
}

TEST_F(MainWindowTable, CheckedPicturesSurviveADesktopThemeThatHasTheIcons)
{
    // A desktop theme with a red picture under each name the form asks for.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + "/kxdesk/22";
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile index(dir.path() + "/kxdesk/index.theme");
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // The smallest theme Qt accepts here: one folder, 22, holding pictures of one fixed size, the
    // size of the red images saved into it.
    index.write("[Icon Theme]\nName=kxdesk\nDirectories=22\n\n[22]\nSize=22\nType=Fixed\n");
    index.close();
    QImage red(22, 22, QImage::Format_ARGB32);
    red.fill(Qt::red);
    for (const char* name : {"draw-line", "draw-rectangle", "draw-ellipse", "draw-polygon", "node-transform",
                             "draw-text", "pin", "object-unlocked", "object-locked", "edit-select"})
        ASSERT_TRUE(red.save(folder + "/" + name + ".png"));
    // Both settings are global to the process; the fixture's ThemeGuard puts them back after the
    // test.
    QIcon::setThemeSearchPaths({dir.path()});
    QIcon::setThemeName("kxdesk");
    // Confirms that the theme was found before the window is built. If it were not, the
    // comparisons of the checked tools would pass without having tested anything.
    ASSERT_TRUE(QIcon::hasThemeIcon("draw-line"));

    auto w = std::make_unique<MainWindow>();
    Ui::MainWindow* ui = w->Form();
    // The theme serves the plain pictures...
    EXPECT_EQ(Render(ui->actionSelect->icon()).pixel(11, 11), QColor(Qt::red).rgba());
    // ...and the tools with a checked picture keep both of theirs.
    int checked = 0;
    for (const ActionRow& row : Table().actions) {
        if (row.checkedIcon.isEmpty())
            continue;
        ++checked;
        QAction* a = w->findChild<QAction*>(row.name);
        ASSERT_TRUE(a);
        // A red picture from the theme in either state would differ from the resource file, so
        // both states are compared.
        EXPECT_EQ(Render(a->icon()), Render(QIcon(ResourcePath(row.icon)))) << row.name.toStdString();
        EXPECT_EQ(Render(a->icon(), QIcon::On), Render(QIcon(ResourcePath(row.checkedIcon))))
            << row.name.toStdString();
    }
    EXPECT_EQ(checked, 12);
}

TEST_F(MainWindowTable, NoTwoShortcutsCanMeet)
{
    // Not a first run: on a first run the quick help opens over the window
    // and takes the keys.
    {
        QFile prefs(GetSettingsFolder() + QStringLiteral("/prefs.ini"));
        ASSERT_TRUE(prefs.open(QIODevice::WriteOnly | QIODevice::Truncate));
        prefs.write("{\"AutoSaveSeconds\": 120}");
    }
    auto w = std::make_unique<MainWindow>();
    // Shows that the text written above was accepted as preferences.
    ASSERT_FALSE(w->PrefsLoadFailed());
    // Every shortcut of the window, pending ones included: they come alive
    // later. Window-wide keys share one space; widget keys one per widget.
    QMap<QString, QStringList> owners;
    // Collects the owners under a key made of space and shortcut, such as "window Ctrl+L".
    // Shortcuts limited to a widget use the name of that widget instead, so the same key on two
    // differently named widgets is no clash.
    auto add = [&](const QKeySequence& key, Qt::ShortcutContext context, const QObject* scope, const QString& who) {
        if (key.isEmpty())
            return;
        const QString space = context == Qt::WidgetShortcut || context == Qt::WidgetWithChildrenShortcut
                                  ? scope->objectName()
                                  : QStringLiteral("window");
        owners[space + " " + key.toString(QKeySequence::PortableText)] << who;
    };
    for (QAction* a : w->findChildren<QAction*>())
        if (!a->menu() && !a->isSeparator())
            for (const QKeySequence& k : a->shortcuts())
                add(k, a->shortcutContext(), a->parent(), a->objectName());
    for (QShortcut* s : w->findChildren<QShortcut*>())
        add(s->key(), s->context(), s->parent(), "shortcut of " + s->parent()->objectName());
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        EXPECT_EQ(it.value().size(), 1) << it.key().toStdString() << ": " << it.value().join(", ").toStdString();

    // Pressed for real, with every action enabled and none acting: no key
    // finds two owners.
    w->show();
    // Window shortcuts are only matched in the active window, so the key presses have to wait
    // until it is.
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // The blockers live to the end of the test. A blocked action still changes its checked state
    // but emits nothing, so no dialog opens and no command runs while all the keys are pressed.
    std::vector<std::unique_ptr<QSignalBlocker>> quiet;
    for (QAction* a : w->findChildren<QAction*>()) {
        quiet.push_back(std::make_unique<QSignalBlocker>(a));
        a->setEnabled(true);
    }
    Ui::MainWindow* ui = w->Form();
    const bool linesBefore = ui->actionDraw_Lines->isChecked();
    {
        WarningLog log;
        for (QAction* a : w->findChildren<QAction*>()) {
            // Only the first key of the main shortcut is pressed. k[0] holds key and modifiers in
            // one number, and the mask separates the two for the event.
            const QKeySequence k = a->shortcut();
            if (k.isEmpty() || a->shortcutContext() != Qt::WindowShortcut)
                continue;
            // With its text given, the test library takes any key.
            QTest::sendKeyEvent(QTest::Click, w.get(), Qt::Key(k[0] & ~Qt::KeyboardModifierMask), QString(),
                                Qt::KeyboardModifiers(k[0] & Qt::KeyboardModifierMask));
        }
        for (const QString& msg : WarningLog::Messages())
            EXPECT_FALSE(msg.contains("Ambiguous shortcut overload")) << msg.toStdString();
    }
    // The keys did arrive: a checkable tool turned over.
    EXPECT_NE(ui->actionDraw_Lines->isChecked(), linesBefore);

    // A second owner of a key is caught.
    auto* twin = new QAction(w.get());
    // Tests the test: the warning text searched for above must really appear once two actions
    // share a key. The key pressed below is written out as Ctrl+L and has to follow if the
    // shortcut of this action changes.
    twin->setShortcut(ui->actionDraw_Lines->shortcut());
    w->addAction(twin);
    {
        WarningLog log;
        QTest::keyClick(w.get(), Qt::Key_L, Qt::ControlModifier);
        EXPECT_TRUE(WarningLog::Messages().join('\n').contains("Ambiguous shortcut overload"));
    }
}

TEST_F(MainWindowTable, ThePendingListNamesOnlySlotsWithEmptyBodies)
{
    // Slot bodies as written in the window's sources. A body that only says
    // its work is not built yet counts as empty.
    QSet<QByteArray> empty;
    QSet<QByteArray> defined;
    const QDir src(QStringLiteral(KX_SOURCE_DIR "/src/app"));
    // Group 1 is the method name. Group 2 is filled only for a body that is blank or holds a
    // single ShowNotYetAvailable call; for a body with other content the pattern still matches and
    // leaves it empty. A body with just a comment in it therefore counts as work.
    const QRegularExpression def(R"((?:void|bool) MainWindow::(\w+)\([^)]*\)\s*\{(\s*\}|\s*ShowNotYetAvailable\([^;]*\);\s*\})?)");
    for (const QString& file : src.entryList({"mainwindow*.cpp"}, QDir::Files)) {
        QFile f(src.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        for (auto it = def.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            const QByteArray name = m.captured(1).toLatin1();
            defined << name;
            if (!m.captured(2).isEmpty())
                empty << name;
        }
    }
    MainWindow w;
    QSet<QByteArray> slotNames;
    const QMetaObject* mo = w.metaObject();
    // Names without arguments, as the source scan gives them, so overloads of a slot share one
    // entry.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        slotNames << mo->method(i).name();
    for (const QByteArray& name : slotNames)
        EXPECT_TRUE(defined.contains(name)) << name.toStdString() << " has no body in src/app";

    // The three that do nothing by design are complete, not pending.
    const QSet<QByteArray> nothing = {"CheckLinuxArch", "action_measureToolClosed",
                                      "edit_game_controllers_triggered"};
    for (const QByteArray& name : PendingSlots::Names()) {
        EXPECT_TRUE(slotNames.contains(name)) << name.toStdString() << " is not a slot";
        EXPECT_TRUE(empty.contains(name)) << name.toStdString() << " has work in its body";
    }
    // The opposite direction of the loop before: that one rejects listed slots that do work, this
    // one rejects empty slots that are not listed. Empty methods that are not slots drop out
    // through the intersection.
    for (const QByteArray& name : (empty & slotNames) - nothing)
        EXPECT_TRUE(PendingSlots::Contains(name)) << name.toStdString() << " is empty but not pending";
    for (const QByteArray& name : nothing)
        EXPECT_FALSE(PendingSlots::Contains(name)) << name.toStdString();

    // What the list means for the user: nothing waits, so no control of
    // the window is held back or says it is not available.
    Ui::MainWindow* ui = w.Form();
    // With an empty list, the loop over the pending names has nothing to check, and the one after
    // it allows no empty slot apart from the three.
    EXPECT_TRUE(PendingSlots::Names().isEmpty());
    EXPECT_TRUE(PendingSlots::Controls().isEmpty());
    for (QObject* o : w.findChildren<QObject*>()) {
        EXPECT_FALSE(w.IsPending(o)) << o->objectName().toStdString();
        if (auto* a = qobject_cast<QAction*>(o)) {
            EXPECT_FALSE(a->toolTip().contains("Not available")) << Name(a);
        } else if (auto* widget = qobject_cast<QWidget*>(o)) {
            EXPECT_FALSE(widget->toolTip().contains("Not available")) << o->objectName().toStdString();
        }
    }
    for (QAction* a : {ui->actionExit, ui->action_Save, ui->actionZoom_In, ui->actionDebug_Drawing, ui->actionSelect,
                       ui->actionImport, ui->actionExport})
        EXPECT_TRUE(a->isEnabled()) << Name(a);
}

TEST_F(MainWindowTable, ToolActionsFollowTheToolModeAndDebugDrawingShowsItsSwitches)
{
    MainWindow w;
    const auto& tools = Table().tools;
    ASSERT_EQ(tools.size(), 14);
    for (const auto& tool : tools) {
        w.SetToolMode(tool.second);
        // Compares all the tools for each mode, so a tool left checked from the mode before is
        // found as well as one that was not checked.
        for (const auto& other : tools)
            EXPECT_EQ(w.findChild<QAction*>(other.first)->isChecked(), other == tool)
                << "mode " << tool.second << ", " << other.first.toStdString();
    }
    // Leaves the tool modes behind before the debug switches are tested.
    w.SetToolMode(1);

    Ui::MainWindow* ui = w.Form();
    const QList<QAction*> details = {ui->actionDebug_BezierPoints, ui->actionDebug_BoundingBox,
                                     ui->actionDebug_ClosingPrim};
    // The three switches start checked but hidden, so turning on debug drawing shows them with all
    // details selected.
    for (QAction* a : details) {
        EXPECT_FALSE(a->isVisible()) << Name(a);
        EXPECT_TRUE(a->isChecked()) << Name(a);
    }
    ui->actionDebug_Drawing->trigger();
    EXPECT_TRUE(state.debugDrawing);
    for (QAction* a : details)
        EXPECT_TRUE(a->isVisible()) << Name(a);
    // The switch was checked, so one trigger turns it off, and the flag in the state must follow.
    ui->actionDebug_BoundingBox->trigger();
    EXPECT_FALSE(state.debugBoundingBox);
    ui->actionDebug_Drawing->trigger();
    EXPECT_FALSE(state.debugDrawing);
    for (QAction* a : details)
        EXPECT_FALSE(a->isVisible()) << Name(a);
}

} // namespace

namespace {

TEST_F(MainWindowTable, TheConstructorAdjustsTheFormAsTheWindowNeedsIt)
{
    MainWindow w;
    Ui::MainWindow* ui = w.Form();
    for (QAction* a : {ui->actionDelete_Overlapping_Lines, ui->actionTest_QNumEntry, ui->actionPathTree_Debug,
                       ui->actionInspect_Project_Shapes, ui->actionLens_Correction_Test, ui->actionShape_Maker,
                       ui->actionContact_GrendaleLaser_Support,
                       ui->actionContact_MirabethLaser_Support, ui->menuProfiles->menuAction(),
                       ui->menuTarnix2->menuAction(), ui->menuiLaser->menuAction()})
        EXPECT_FALSE(a->isVisible()) << Name(a);
    // Being disabled is checked apart from being hidden: the view style entry appears only in this
    // list, while three others are in both.
    for (QAction* a : {ui->actionView_Style, ui->actionInspect_Project_Shapes, ui->actionLens_Correction_Test,
                       ui->actionShape_Maker})
        EXPECT_FALSE(a->isEnabled()) << Name(a);
    // The form's "Meta+Ctrl+Shift+" docking keys do not apply.
    for (QAction* a : {ui->actionDock_Left, ui->actionDock_Right, ui->actionDock_Up, ui->actionDock_Down})
        EXPECT_TRUE(a->shortcut().isEmpty()) << Name(a);
    // Machine keys work wherever the focus is.
    for (QAction* a : {ui->actionTest_Fire_Tarnix, ui->actionStartLaser, ui->actionSend_to_Laser,
                       ui->actionPause_Laser, ui->actionStop_Laser, ui->actionHome_Laser, ui->actionGo_to_User_Origin,
                       ui->actionFrame_Laser, ui->actionRubber_Band_Frame_Laser})
        EXPECT_TRUE(w.actions().contains(a)) << Name(a);
    // Recent projects go directly before Open.
    const QList<QAction*> file = ui->menu_File->actions();
    // indexOf() gives -1 when Open is not in the menu and 0 when nothing stands before it. The
    // next check stops the test in both cases, before open - 1 is used as an index.
    const int open = file.indexOf(ui->action_Open);
    ASSERT_GT(open, 0);
    ASSERT_TRUE(file[open - 1]->menu());
    EXPECT_EQ(file[open - 1]->menu()->title(), "&Recent Projects");
    // Every installation offers both bundle exports.
    for (QAction* a : {ui->actionImport_Bundle, ui->actionExport_Bundle, ui->actionExport_Vendor_Bundle}) {
        EXPECT_TRUE(a->isVisible()) << Name(a);
        EXPECT_TRUE(ui->menuFileBundles->actions().contains(a)) << Name(a);
    }
}

} // namespace
