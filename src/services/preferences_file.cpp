// "prefs.ini": loading with retries, the safe save and the overlays.

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QThread>
#include <QtDebug>

#include "foundation/appstate.h"
#include "foundation/newoldfile.h"
#include "foundation/regularfile.h"
#include "platform/folders.h"
#include "services/preferences.h"

namespace {

constexpr int kOpenAttempts = 10;
constexpr int kOpenRetryMs = 500;
// Far above any real preferences file (devices with icons stay well below a
// megabyte); a larger file is not ours and is not read into memory.
constexpr qint64 kMaxPrefsFileSize = 64 * 1024 * 1024;

} // namespace

// Result of one attempt to read one file; `parsed` tells a missing or broken
// file (worth falling back) from one that is only locked.
bool Preferences::LoadOne(const QString& path, ReadMode mode, int* attempts, bool* parsed)
{
    *parsed = false;
    if (!QFileInfo::exists(path)) {
        qWarning() << "No preferences file found" << path;
        return false;
    }

    // Only a regular file, opened without waiting (a FIFO here would stop
    // the start-up for good); anything else at the name counts as held by
    // someone else and is tried again a few times, as a locked file is.
    RegularFile file;
    QString reason;
    int tries = 0;
    bool open = false;
    while (tries < kOpenAttempts) {
        ++tries;
        if (file.OpenForReading(path, reason)) {
            open = true;
            break;
        }
        if (tries < kOpenAttempts)
            QThread::msleep(kOpenRetryMs);
    }
    if (attempts)
        *attempts = tries;
    if (!open) {
        qWarning() << "Couldn't open preferences file for reading" << path << reason;
        *parsed = true; // present but held by someone else: do not fall back
        return false;
    }

    if (file.size() > kMaxPrefsFileSize) {
        qWarning() << "Preferences file" << path << "is too large:" << file.size() << "bytes";
        return false;
    }
    const QByteArray data = file.readAll();
    file.close();

    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        qDebug() << "Preferences file" << path << "is not valid:"
                 << (err.error != QJsonParseError::NoError ? err.errorString() : QStringLiteral("not a JSON object"));
        return false;
    }
    *parsed = true;
    return ReadJson(doc.object(), mode);
}

bool Preferences::Load(const QString& path, int* attempts)
{
    bool parsed = false;
    if (LoadOne(path, ReadMode::Whole, attempts, &parsed))
        return true;
    if (parsed)
        return false;

    // A save that was cut short (or a damaged file) leaves the previous
    // contents under ".old"; reading them keeps the user's devices and
    // options instead of starting over as a first run.
    const QString oldPath = path + QStringLiteral(".old");
    if (!QFileInfo::exists(oldPath))
        return false;
    bool oldParsed = false;
    if (!LoadOne(oldPath, ReadMode::Whole, nullptr, &oldParsed))
        return false;
    qWarning() << "Preferences read from the previous copy" << oldPath;
    return true;
}

bool Preferences::LoadOverlay(const QString& path)
{
    bool parsed = false;
    return LoadOne(path, ReadMode::Overlay, nullptr, &parsed);
}

bool Preferences::Save(const QString& path) const
{
    const QByteArray text = QJsonDocument(WriteJson()).toJson(QJsonDocument::Indented);
    QString error;
    if (!NewOldFileWriter().Write(path, text, NewOldFileWriter::OldCopy::Keep, &error)) {
        qWarning() << "Couldn't open preferences file for writing:" << error;
        return false;
    }
    return true;
}

bool ReadLayersFromPreferencesFile(const QString& settingsFolder)
{
    Preferences temp;
    if (!temp.Load(settingsFolder + QStringLiteral("/prefs.ini")))
        return false;
    temp.ApplyLayers();
    return true;
}

bool LoadPreferencesWithDefaults(Preferences& target, const QString& settingsFolder, const QString& programFolder)
{
    Preferences temp;
    if (!temp.Load(settingsFolder + QStringLiteral("/prefs.ini")))
        return false;
    target = temp;

    for (const QString& folder : {settingsFolder, programFolder}) {
        const QString overlay = folder + QStringLiteral("/defaultprefs.ini");
        if (folder.isEmpty() || !QFileInfo::exists(overlay))
            continue;
        if (temp.LoadOverlay(overlay))
            target = temp;
    }
    return true;
}

bool LoadPreferencesWithDefaults()
{
    AppState* app = AppState::Current();
    if (!app)
        return false;
    if (!app->preferences)
        app->preferences = MakeOwned<Preferences>();
    const bool loaded = LoadPreferencesWithDefaults(*app->preferences, GetSettingsFolder(), GetApplicationFolder());
    if (loaded)
        app->deviceProfile = nullptr;
    return loaded;
}

bool ReplacePreferencesFile(const QString& source, const QString& settingsFolder)
{
    if (source.isEmpty())
        return false;
    // The current file goes only once the replacement has been read whole,
    // and it stays as "prefs.ini.old".
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        qWarning() << "Cannot read preferences" << source << in.errorString();
        return false;
    }
    if (in.size() > kMaxPrefsFileSize) {
        qWarning() << "Preferences file" << source << "is too large";
        return false;
    }
    const QByteArray data = in.readAll();
    QString error;
    if (!NewOldFileWriter().Write(settingsFolder + QStringLiteral("/prefs.ini"), data,
                                  NewOldFileWriter::OldCopy::Keep, &error)) {
        qWarning() << "Cannot replace the preferences file:" << error;
        return false;
    }
    return true;
}
