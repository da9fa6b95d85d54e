#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

class QAction;
class QObject;

// The window's actions by object name: the keys of the hotkey file.
class ActionRegistry
{
public:
    ActionRegistry() = default;

    // Collects every named action below `root` (the main window).
    void CollectActions(QObject* root);
    QAction* Find(const QString& name) const { return actions_.value(name, nullptr); }
    int Count() const { return actions_.size(); }

    // Reads the hotkey file (an object of action name to key-sequence text)
    // and applies each shortcut. Names without an action are logged and
    // skipped. A missing file changes nothing and is no failure; a file that
    // cannot be read or parsed gives false and the reason in `error`.
    bool LoadShortcuts(const QString& path, QString* error = nullptr);

private:
    QMap<QString, QAction*> actions_;
};
