#include "services/actionregistry.h"

#include <QAction>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>

#include "foundation/regularfile.h"

namespace {
constexpr qint64 kMaxHotkeyFileSize = 1024 * 1024;
}

void ActionRegistry::CollectActions(QObject* root)
{
    actions_.clear();
    if (!root)
        return;
    for (QAction* a : root->findChildren<QAction*>()) {
        if (!a->objectName().isEmpty())
            actions_.insert(a->objectName(), a);
    }
}

bool ActionRegistry::LoadShortcuts(const QString& path, QString* error)
{
    if (!QFileInfo::exists(path))
        return true;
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
    if (pe.error != QJsonParseError::NoError)
        return fail(pe.errorString());
    if (!doc.isObject())
        return fail(QStringLiteral("not an object"));
    const QJsonObject obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        QAction* a = Find(it.key());
        if (!a) {
            qDebug() << "Hotkey for unknown action skipped:" << it.key();
            continue;
        }
        a->setShortcut(QKeySequence(it.value().toString(), QKeySequence::PortableText));
    }
    return true;
}
