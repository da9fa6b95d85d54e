/*
 * Walks a window's widget tree, groups its named actions by outermost menu, by tool bar or under
 * an empty name, and tracks which action owns each shortcut. Build works in a fixed order: clear,
 * collect, snapshot the defaults, then apply the user's file, so that saving and resetting can
 * compare with what the form set. Later changes go through SetShortcut, which updates the owner
 * map together with the action. The registry holds plain pointers to the actions, so it must not
 * be used after they are destroyed.
 */
#include "services/actionregistry.h"

#include <QAction>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QSaveFile>
#include <QToolBar>
#include <QWidget>

#include "foundation/regularfile.h"
#include "platform/folders.h"

namespace {

constexpr qint64 kMaxHotkeyFileSize = 1024 * 1024;

// Compares the meta-object itself, so a subclass with its own Q_OBJECT does not match. Null gives
// false, which also ends the walk up the parents in CollectActions.
bool IsExactly(const QObject* object, const QMetaObject& type)
{
    return object && object->metaObject() == &type;
}

bool IsMenu(const QWidget* widget)
{
    return IsExactly(widget, QMenu::staticMetaObject) && widget->objectName() != QLatin1String("menuBar");
}

} // namespace

ActionRegistry::~ActionRegistry()
{
    Clear();
}

void ActionRegistry::SetUp(QWidget* mainWindow)
{
    Build(mainWindow, GetSettingsFolder() + QStringLiteral("/hotkeys.json"));
}

void ActionRegistry::Build(QWidget* mainWindow, const QString& hotkeysPath)
{
    excludedNames_ = {QStringLiteral("actionView_Style"), QStringLiteral("actionTest_Fire_Tarnix")};
    viewModeNames_ = {QStringLiteral("actionView_Filled_Coarse"), QStringLiteral("actionView_Filled_Smooth"),
                      QStringLiteral("actionView_Wireframe_Coarse"), QStringLiteral("actionView_Wireframe_Smooth")};
    // CollectActions only adds, so entries of an earlier window have to go first. The excluded
    // names are set by now because collecting consults them.
    Clear();
    if (mainWindow)
        CollectActions(mainWindow, 0);
    // The defaults are what the form gave the commands, taken before the
    // user's file is read.
    defaults_.clear();
    // Turns the owner map round, from shortcut to action into action to shortcut. An action
    // without a shortcut gets no entry, and HasDefault is then false for it.
    for (auto it = currentShortcuts_.cbegin(); it != currentShortcuts_.cend(); ++it)
        defaults_.insert(it.value(), it.key());
    QString error;
    // A missing file is the normal state before any change was saved, so only a file that exists
    // and fails is worth a warning.
    if (!LoadShortcuts(hotkeysPath, &error) && QFile::exists(hotkeysPath))
        qWarning().noquote() << "Hotkeys not loaded:" << error;
}

void ActionRegistry::Clear()
{
    // Only the category records belong to the registry; the actions are left alone.
    qDeleteAll(categories_);
    categories_.clear();
    actionsByName_.clear();
    currentShortcuts_.clear();
    registered_.clear();
}

void ActionRegistry::CollectActions(QWidget* widget, int depth)
{
    if (!widget)
        return;
    QString categoryName;
    if (IsMenu(widget)) {
        categoryName = widget->objectName();
        // Climbs while the parent is still a menu, so commands of nested menus land in the
        // outermost one: a menu C inside B inside A is filed under A.
        for (QWidget* p = widget->parentWidget(); IsMenu(p); p = p->parentWidget())
            categoryName = p->objectName();
    } else if (IsExactly(widget, QToolBar::staticMetaObject)) {
        // The arrangement tool bar repeats commands of the menus under
        // shortcuts of their own; it is no category.
        if (widget->objectName() == QLatin1String("tbArrangement"))
            return;
        categoryName = widget->objectName();
    }
    ActionCategory*& category = categories_[categoryName];
    if (!category) {
        category = new ActionCategory;
        category->name = categoryName;
        category->widget = categoryName.isEmpty() ? nullptr : widget;
    }
    for (QAction* action : widget->actions()) {
        const QString name = action->objectName();
        if (name.isEmpty())
            continue;
        // The nameless group takes only what no menu or tool bar visited earlier has registered. A
        // menu and a tool bar can both list the same action.
        if (categoryName.isEmpty() && registered_.contains(action))
            continue;
        if (excludedNames_.contains(name) || category->actions.contains(name))
            continue;
        category->actions.insert(name, action);
        registered_.insert(action);
        actionsByName_.insert(name, action);
        if (!action->shortcut().isEmpty())
            currentShortcuts_.insert(action->shortcut(), action);
    }
    for (QObject* child : widget->children()) {
        if (child->isWidgetType())
            CollectActions(static_cast<QWidget*>(child), depth + 1);
    }
}

bool ActionRegistry::LoadShortcuts(const QString& path, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    };
    // Read at start-up: only a regular file, opened without waiting.
    RegularFile f;
    QString reason;
    if (!f.OpenForReading(path, reason))
        return fail(reason);
    if (f.size() > kMaxHotkeyFileSize)
        return fail(QStringLiteral("the file is too large"));
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (pe.error != QJsonParseError::NoError) {
        qDebug().noquote() << pe.errorString();
        return fail(pe.errorString());
    }
    if (!doc.isObject())
        return fail(QStringLiteral("not an object"));
    const QJsonObject obj = doc.object();
    // QJsonObject iterates its keys in sorted order, so "later" means later by name, not by
    // position in the text.
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        QAction* action = FindActionByName(it.key());
        if (!action) {
            qDebug().noquote() << "Action not found:" << it.key();
            continue;
        }
        // An empty string, which SaveShortcuts writes for a removed default, becomes an empty
        // sequence and clears the shortcut. A value that is not a string ends up the same way.
        const QKeySequence sequence(it.value().toString(), QKeySequence::PortableText);
        // Qt fires neither of two commands that share a shortcut: the one
        // the file names later takes it.
        QAction* owner = FindActionByShortcut(sequence);
        if (owner && owner != action && owner->shortcut() == sequence) {
            qDebug().noquote() << "Shortcut" << sequence.toString(QKeySequence::PortableText) << "moves from"
                               << owner->objectName() << "to" << action->objectName();
            // Clearing the old owner first also lets a file swap two shortcuts. With A on Ctrl+1
            // and B on Ctrl+2, giving A Ctrl+2 empties B and frees Ctrl+1, which B then takes in
            // its own turn.
            SetShortcut(owner, QKeySequence());
        }
        SetShortcut(action, sequence);
    }
    return true;
}

bool ActionRegistry::SaveShortcuts(const QString& path, QString* error) const
{
    QJsonObject obj;
    for (QAction* action : registered_) {
        const QKeySequence present = action->shortcut();
        const bool hasDefault = defaults_.contains(action);
        // With a default of Ctrl+S, an unchanged action writes nothing, one moved to Ctrl+K writes
        // "Ctrl+K", and a cleared one writes an empty string. Leaving the cleared one out would
        // bring Ctrl+S back at the next start.
        if (present.isEmpty()) {
            if (hasDefault)
                obj.insert(action->objectName(), QString());
        } else if (!hasDefault || defaults_.value(action) != present) {
            obj.insert(action->objectName(), present.toString(QKeySequence::PortableText));
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = QJsonDocument(obj).toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

// The set has no fixed order, and none is needed: an action returning to its default may overwrite
// the map entry of one not yet reset, which later leaves that entry alone and adds its own.
void ActionRegistry::ResetToDefaults()
{
    for (QAction* action : registered_) {
        const QKeySequence present = action->shortcut();
        const bool hasDefault = defaults_.contains(action);
        const QKeySequence def = defaults_.value(action);
        if (present.isEmpty()) {
            if (hasDefault)
                SetShortcut(action, def);
        } else if (!hasDefault) {
            SetShortcut(action, QKeySequence());
        } else if (present != def) {
            SetShortcut(action, def);
        }
    }
}

void ActionRegistry::SetShortcut(QAction* action, const QKeySequence& sequence)
{
    if (!action)
        return;
    const QKeySequence present = action->shortcut();
    // Only the action's own entry goes: another command that was given the
    // same sequence keeps its place as owner.
    if (!present.isEmpty() && currentShortcuts_.value(present) == action)
        currentShortcuts_.remove(present);
    // This replaces the map entry of a previous owner but not that action's shortcut, so a caller
    // that wants no clash must clear the previous owner first, as LoadShortcuts does.
    if (!sequence.isEmpty())
        currentShortcuts_.insert(sequence, action);
    // Done last, because setShortcut emits changed() and a slot that looks up the owner should
    // find the map already updated.
    action->setShortcut(sequence);
}

QAction* ActionRegistry::FindActionByShortcut(const QKeySequence& sequence) const
{
    if (sequence.isEmpty())
        return nullptr;
    return currentShortcuts_.value(sequence, nullptr);
}

QList<QAction*> ActionRegistry::SearchActions(const QString& text) const
{
    QList<QAction*> found;
    // An empty text matches every action, and the results come in the set's arbitrary order.
    for (QAction* action : registered_) {
        if (action->text().contains(text, Qt::CaseInsensitive)
            || action->objectName().contains(text, Qt::CaseInsensitive))
            found.append(action);
    }
    return found;
}

QString ActionRegistry::GetActionDisplayText(const QAction* action) const
{
    if (!action)
        return QString();
    QString text = action->text();
    text.remove(QLatin1Char('&'));
    const QString name = action->objectName();
    // Only the view mode commands lose this prefix: "-  &Smooth" has become "-  Smooth" above and
    // ends as "Smooth".
    if (viewModeNames_.contains(name) && name.startsWith(QLatin1String("actionView_")))
        text.remove(QStringLiteral("-  "));
    return text;
}
