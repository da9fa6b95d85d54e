#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

class QAction;
class QWidget;

// One group of commands in the hotkey editor: a top-level menu, a tool bar,
// or (empty name) the commands that belong to neither.
struct ActionCategory {
    QString name;                    // object name of the menu or tool bar
    QWidget* widget = nullptr;       // its title gives the category's label
    QMap<QString, QAction*> actions; // by object name
};

// Every command of the main window that can have a shortcut: its category,
// its default shortcut (what the window's form gave it) and the present owner
// of each shortcut. Users' changes are kept in "hotkeys.json", which holds
// only the differences from the defaults.
class ActionRegistry
{
public:
    ActionRegistry() = default;
    ~ActionRegistry();
    ActionRegistry(const ActionRegistry&) = delete;
    ActionRegistry& operator=(const ActionRegistry&) = delete;

    // Collects the window's commands, keeps their present shortcuts as the
    // defaults and applies the settings folder's "hotkeys.json".
    void SetUp(QWidget* mainWindow);
    // The same with the hotkeys file named.
    void Build(QWidget* mainWindow, const QString& hotkeysPath);
    void Clear();
    void CollectActions(QWidget* widget, int depth);

    // Applies a hotkeys file. False when it cannot be read (missing, too
    // large, not a JSON object), with the reason in `error`; nothing changes
    // then. Names without a command are logged and skipped. When the file
    // gives one shortcut to two commands, the later one keeps it.
    bool LoadShortcuts(const QString& path, QString* error = nullptr);
    // Writes the shortcuts that differ from the defaults, through a
    // temporary file that replaces `path` only when complete.
    bool SaveShortcuts(const QString& path, QString* error = nullptr) const;
    void ResetToDefaults();
    // Gives `action` a new shortcut (empty: none) and keeps the owner map in
    // step. The previous owner of the sequence keeps its own shortcut.
    void SetShortcut(QAction* action, const QKeySequence& sequence);

    QAction* FindActionByName(const QString& name) const { return actionsByName_.value(name, nullptr); }
    QAction* FindActionByShortcut(const QKeySequence& sequence) const;
    QList<QAction*> SearchActions(const QString& text) const;
    QString GetActionDisplayText(const QAction* action) const;

    const QMap<QString, ActionCategory*>& Categories() const { return categories_; }
    bool IsRegistered(QAction* action) const { return registered_.contains(action); }
    // The default shortcut; empty when the command has none.
    QKeySequence DefaultShortcut(QAction* action) const { return defaults_.value(action); }
    bool HasDefault(QAction* action) const { return defaults_.contains(action); }
    int Count() const { return registered_.size(); }

private:
    QSet<QString> excludedNames_;
    QSet<QString> viewModeNames_;
    QMap<QString, ActionCategory*> categories_;
    QMap<QString, QAction*> actionsByName_;
    QMap<QKeySequence, QAction*> currentShortcuts_;
    QHash<QAction*, QKeySequence> defaults_;
    QSet<QAction*> registered_;
};
