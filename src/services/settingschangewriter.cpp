/*
 * Writes settings to disk by difference: a snapshot of the options as last stored is compared with
 * the options now, and the keys that differ are merged into the file's current content.
 * NoteWritten sets the snapshot and must run after a load or whole save, or WriteChanges compares
 * against stale values. A successful WriteChanges moves the snapshot forward itself.
 */
#include "services/settingschangewriter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include "foundation/newoldfile.h"
#include "foundation/regularfile.h"
#include "services/preferences.h"

namespace {

// The bound the program's own read of the file keeps.
constexpr qint64 kMaxSettingsFileBytes = 64 * 1024 * 1024;

QString TrSettings(const char* text)
{
    return QCoreApplication::translate("SettingsChangeWriter", text);
}

} // namespace

void SettingsChangeWriter::NoteWritten(const Preferences& prefs)
{
    written_ = prefs.WriteOptionsJson();
}

bool SettingsChangeWriter::WriteChanges(const Preferences& prefs, const QString& path, bool* wrote,
                                        QString* error)
{
    if (wrote)
        *wrote = false;
    auto fail = [&](const QString& reason) {
        // Both values go in through one arg call, so a "%2" inside the path is not mistaken for a
        // place marker.
        if (error)
            *error = TrSettings("The changed settings were not written to %1: %2").arg(path, reason);
        return false;
    };
    const QJsonObject now = prefs.WriteOptionsJson();
    QSet<QString> changed;
    // A key absent from the snapshot gives Undefined, which differs from any stored value, so new
    // keys count too. With {A:1, B:2} before and {A:1, B:3, C:4} now, B and C are changed.
    for (auto it = now.constBegin(); it != now.constEnd(); ++it)
        if (written_.value(it.key()) != it.value())
            changed.insert(it.key());
    for (auto it = written_.constBegin(); it != written_.constEnd(); ++it)
        if (!now.contains(it.key()))
            changed.insert(it.key());
    if (changed.isEmpty())
        return true;

    QJsonObject file;
    // Stays true for a missing file, broken JSON or a top-level array, where there is nothing to
    // merge into.
    bool whole = true;
    if (QFileInfo::exists(path)) {
        RegularFile in;
        QString reason;
        if (!in.OpenForReading(path, reason))
            return fail(reason);
        if (in.size() > kMaxSettingsFileBytes)
            return fail(TrSettings("the file is larger than %1 bytes").arg(kMaxSettingsFileBytes));
        QJsonParseError parse;
        // Read as long as the file was measured: a read of the bound itself
        // would allocate the whole bound for every change written.
        const QJsonDocument doc = QJsonDocument::fromJson(in.read(in.size()), &parse);
        if (parse.error == QJsonParseError::NoError && doc.isObject()) {
            file = doc.object();
            whole = false;
        }
    }
    if (whole) {
        file = prefs.WithLayerKeys(now);
    } else {
        for (const QString& key : qAsConst(changed)) {
            if (now.contains(key))
                file.insert(key, now.value(key));
            else
                file.remove(key);
        }
    }
    QString reason;
    const QByteArray text = QJsonDocument(file).toJson(QJsonDocument::Indented);
    if (!NewOldFileWriter().Write(path, text, NewOldFileWriter::OldCopy::Keep, &reason))
        return fail(reason);
    // Moved only after the write succeeded; after a failure the same keys still differ and the
    // next call tries them again.
    written_ = now;
    if (wrote)
        *wrote = true;
    return true;
}
