// Applying the checked entries of a bundle to the running installation.
#include "libraries/bundleimporter.h"

#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "libraries/artlibrarylist.h"
#include "libraries/bundleformat.h"
#include "libraries/cutlibrary.h"
#include "libraries/zipactionmodel.h"
#include "libraries/zipreader.h"
#include "platform/folders.h"
#include "services/preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace {
// For settings, hotkeys, presets and libraries this is the one status that leads to a change.
// Another status short of "error" means there is nothing to do, and the entry counts as imported.
const QString kApplyMerge = QStringLiteral("merge");
const QString kApplyError = QStringLiteral("error");

// Free functions have no tr() of their own, so the context is given by hand; translations are
// looked up under "BundleImportDialog".
QString ApplyTr(const char* text)
{
    return QCoreApplication::translate("BundleImportDialog", text);
}

// A member that replaces one of the user's files is read whole and checked
// to be a JSON object first, so that a broken member cannot take the place
// of a good file.
bool ReplaceWithJsonMember(ZipReader& reader, const QString& member, const QString& target, QString& error)
{
    // `why` carries the reader's own reason. If it stays empty, the bytes were read but did not
    // parse to a JSON object, and the general message is used. A top-level array such as [1, 2]
    // parses without error and is still refused by isObject().
    QString why;
    const QByteArray bytes = reader.ReadFile(member, ZipReader::kExtractLimit, &why);
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
    if (bytes.isEmpty() || pe.error != QJsonParseError::NoError || !doc.isObject()) {
        error = why.isEmpty() ? ApplyTr("%1 is not a JSON object").arg(member) : why;
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place at commit(), so each early return
    // leaves the old target untouched. A short write counts as a failure, hence the comparison
    // with the full size.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        error = ApplyTr("%1 cannot be written: %2").arg(target, out.errorString());
        return false;
    }
    return true;
}

// Extracts a library member to a target that must still be free: a library
// import never replaces a file.
bool ExtractNewLibrary(ZipReader& reader, const QVariantMap& data, qint64 limit, QString& error)
{
    const QString path = data.value(QStringLiteral("path")).toString();
    // exists() follows symbolic links and says false for a link whose target is gone. The
    // isSymLink() test catches that case, so nothing is extracted through a dangling link.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        error = ApplyTr("%1 appeared while the bundle was open; it is left as it is").arg(path);
        return false;
    }
    return reader.ExtractFile(data.value(QStringLiteral("filename")).toString(), path, limit, &error);
}
}

// Writes a presets file in one of two ways, depending on what the evaluation left in `data`. With
// "merge-json" present, that finished object is written out; without it, the bundle's member takes
// the place of the file after the JSON check.
bool BundleImporter::ApplyPresets(QVariantMap& data, QString& error)
{
    if (data.value(QStringLiteral("status")).toString() != kApplyMerge)
        return true;
    const QString path = data.value(QStringLiteral("path")).toString();
    const QVariant merged = data.value(QStringLiteral("merge-json"));
    if (merged.isValid()) {
        const QByteArray text = QJsonDocument(merged.toJsonObject()).toJson(QJsonDocument::Indented);
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
            error = ApplyTr("%1 cannot be written: %2").arg(path, out.errorString());
            return false;
        }
        return true;
    }
    // QSaveFile does not create folders, so "presets" has to exist before the member is written.
    // mkpath() also succeeds when the folder is already there.
    if (!QDir(GetSettingsFolder()).mkpath(QStringLiteral("presets"))) {
        error = ApplyTr("the presets folder cannot be made in %1").arg(GetSettingsFolder());
        return false;
    }
    return ReplaceWithJsonMember(*m_Reader, data.value(QStringLiteral("filename")).toString(), path, error);
}

// Adds the device to the preferences or replaces its installed twin. The JSON is completed first
// (library link, correction file) and handed to the preferences last, so a failure on the way
// leaves the device list as it was.
bool BundleImporter::ApplyDevice(BundleLine& line, QString& error)
{
    Preferences* prefs = CurrentPreferences();
    if (!prefs) {
        error = ApplyTr("there is no device list to add to");
        return false;
    }
    QJsonObject device = line.data.value(QStringLiteral("import-json")).toJsonObject();
    // An installed twin offers replace (choice 0) or a copy (choice 1).
    const bool replace = !ZipActionModel::ChoicesOf(line).isEmpty() && line.data.value(QStringLiteral("choice")).toInt() == 0;
    // A replaced device keeps its own library link (the evaluation put it in)
    // unless the bundle brings the device's library along.
    if (!replace)
        device.insert(QStringLiteral("LastDevLibraryPath"), QString());
    // The linked library is found by its member name in the bundle, and its local path becomes the
    // device's link. Entries are applied in list order, so a library listed earlier that failed
    // already has the status "error" here and is not linked.
    if (line.Flag(QStringLiteral("link-checked"))) {
        BundleLine* library = m_Model.FindLine(QStringLiteral("filename"), line.data.value(QStringLiteral("link-filename")));
        if (library && library->Text(QStringLiteral("status")) != kApplyError)
            device.insert(QStringLiteral("LastDevLibraryPath"), library->Text(QStringLiteral("path")));
    }
    // The flag belongs to the importer, not to the entry: with three devices to replace, the hook
    // runs before the first one and not again, so the backup does not already contain a
    // replacement. If the hook refuses, the flag stays false and the next replacement asks again.
    if (replace && !m_SavedBeforeReplace) {
        // The dated backup of the preferences keeps the device as it was.
        if (m_Hooks.savePreferences && !m_Hooks.savePreferences()) {
            error = ApplyTr("the current preferences could not be saved first; the installed device is left as it is");
            return false;
        }
        m_SavedBeforeReplace = true;
    }
    // A bundle can carry the lens correction inline as Base64 text. It is decoded into a file
    // under "CorFiles", and the settings then refer to the stored name instead of holding the
    // data. An empty "CorrectionData" leaves the settings as they are.
    QJsonObject settings = device.value(QStringLiteral("Settings")).toObject();
    const QString data = settings.value(QStringLiteral("CorrectionData")).toString();
    if (!data.isEmpty()) {
        QString why;
        const QString stored = Bundle::StoreContentFile(QStringLiteral("CorFiles"),
                                                        settings.value(QStringLiteral("CorrectionFile")).toString(),
                                                        QByteArray::fromBase64(data.toLatin1()), &why);
        if (stored.isEmpty()) {
            error = ApplyTr("the lens correction file cannot be stored: %1").arg(why);
            return false;
        }
        settings.insert(QStringLiteral("CorrectionFile"), stored);
        settings.remove(QStringLiteral("CorrectionData"));
        // `settings` is a copy, as QJsonObject is a value type; without this insert the edits
        // above would be lost.
        device.insert(QStringLiteral("Settings"), settings);
    }
    // A replacement is found by the GUID in the device's JSON. A new device goes through the list
    // merge instead, which takes a whole device list document, so the single device is wrapped in
    // one.
    if (replace) {
        if (!prefs->ReplaceDevice(device.value(QStringLiteral("GUID")).toString(), device)) {
            error = ApplyTr("the installed device could not be replaced; it is left as it is");
            return false;
        }
    } else if (!prefs->MergeDeviceList(Bundle::MakeDeviceListDocument(device))) {
        error = ApplyTr("the device could not be added");
        return false;
    }
    m_DevicesAdded = true;
    return true;
}

// Dispatches on the entry's "action". True also covers entries that need no change; on false,
// `error` holds the text that ImportChecked puts into the line and the failure list.
bool BundleImporter::ApplyEntry(BundleLine& line, QString& error)
{
    QVariantMap& data = line.data;
    const QString action = line.Text(QStringLiteral("action"));
    // This is the status from when the entry was last evaluated. The settings branch does not rely
    // on it, since it evaluates again and goes by `now`.
    const bool merge = line.Text(QStringLiteral("status")) == kApplyMerge;
    if (action == QLatin1String("import-settings")) {
        // The running preferences may have changed since the bundle was opened.
        const QString now = EvaluateSettings(data);
        if (now == kApplyError) {
            // EvaluateSettings works on `data`, which is a reference to line.data, so the
            // description read here is the one in the line after the second evaluation.
            error = line.Text(QStringLiteral("desc"));
            return false;
        }
        if (now != kApplyMerge)
            return true;
        if (m_Hooks.savePreferences && !m_Hooks.savePreferences()) {
            error = ApplyTr("the current preferences could not be saved first; they are left as they are");
            return false;
        }
        // The bundle's JSON is read into a separate object, and the running preferences are then
        // overwritten in one assignment. The event follows the assignment, so that its receivers
        // find the new values.
        Preferences fresh;
        fresh.ReadJson(data.value(QStringLiteral("import-json")).toJsonObject());
        if (AppState* state = AppState::Current())
            state->deviceProfile = nullptr;
        *CurrentPreferences() = fresh;
        SendLaserEvent(LaserEventId::PreferencesReloaded);
        return true;
    }
    if (action == QLatin1String("import-hotkeys")) {
        if (!merge)
            return true;
        const QString path = data.value(QStringLiteral("path")).toString();
        if (!ReplaceWithJsonMember(*m_Reader, data.value(QStringLiteral("filename")).toString(), path, error))
            return false;
        // The hook reloads the shortcuts from disk, so it has to come after the file was replaced
        // successfully.
        if (m_Hooks.hotkeysReplaced)
            m_Hooks.hotkeysReplaced(path);
        return true;
    }
    if (action == QLatin1String("import-imagepresets") || action == QLatin1String("import-materialtestpresets"))
        return ApplyPresets(data, error);
    if (action == QLatin1String("import-device"))
        return ApplyDevice(line, error);
    if (action == QLatin1String("import-artlib")) {
        if (!merge)
            return true;
        const QString path = data.value(QStringLiteral("path")).toString();
        // With "skip-file" set, the file already at `path` is used and nothing is extracted. The
        // same flag decides the cleanup below: a file is removed after a failed load if this call
        // extracted it, not if it was there before.
        const bool extract = !line.Flag(QStringLiteral("skip-file"));
        if (extract && !ExtractNewLibrary(*m_Reader, data, ZipReader::kArtLibraryLimit, error))
            return false;
        // The library is already in the list, so it is neither loaded a second time nor announced
        // through the hook.
        if (FindArtLibraryIndex(path) >= 0)
            return true;
        QString why;
        if (!LoadArtLibrary(path, &why)) {
            if (extract)
                QFile::remove(path);
            error = why;
            return false;
        }
        if (m_Hooks.artLibraryLoaded)
            m_Hooks.artLibraryLoaded(path);
        return true;
    }
    if (action == QLatin1String("import-cutlib")) {
        if (!merge)
            return true;
        const QString path = data.value(QStringLiteral("path")).toString();
        const bool extract = !line.Flag(QStringLiteral("skip-file"));
        if (extract && !ExtractNewLibrary(*m_Reader, data, ZipReader::kExtractLimit, error))
            return false;
        QString name;
        // Used as a check here: it fails unless the file can be opened and does not start with a
        // foreign root element. The name itself is not needed, and the reason for a failure goes
        // straight into `error`.
        if (!CutLibrary::ReadDisplayName(path, name, &error)) {
            if (extract)
                QFile::remove(path);
            return false;
        }
        Preferences* prefs = CurrentPreferences();
        // The path is added once; the hook runs when the list really grew.
        if (prefs && !prefs->MaterialLibraries.contains(path)) {
            prefs->MaterialLibraries.append(path);
            if (m_Hooks.materialLibrariesChanged)
                m_Hooks.materialLibrariesChanged();
        }
        return true;
    }
    error = ApplyTr("unknown kind of entry \"%1\"").arg(action);
    return false;
}

// Runs in two passes: the first adds up the sizes for the progress scale, the second applies the
// entries. A failed entry is recorded and the loop goes on, so one bad entry does not hold back
// the others.
QStringList BundleImporter::ImportChecked(const std::function<void(int)>& progress)
{
    qint64 total = 0;
    m_Model.ForEachLine([&](QVariantMap& data) {
        if (data.value(QStringLiteral("checked")).toBool())
            total += data.value(QStringLiteral("size")).toLongLong();
    });
    qint64 done = 0;
    QStringList failures;
    m_Model.ForEachLineRecord([&](BundleLine& line) {
        // Group lines and other lines whose class is not "reader" have nothing to apply.
        if (!line.Flag(QStringLiteral("checked")) || line.Text(QStringLiteral("class")) != QLatin1String("reader"))
            return;
        const QString name = line.Text(QStringLiteral("name")).isEmpty() ? line.Text(QStringLiteral("filename"))
                                                                         : line.Text(QStringLiteral("name"));
        if (line.Text(QStringLiteral("status")) == kApplyError) {
            // An entry that could not be read is never applied, checked or not.
            failures.append(ApplyTr("%1: not imported (%2)").arg(name, line.Text(QStringLiteral("desc"))));
        } else {
            QString error;
            if (!ApplyEntry(line, error)) {
                line.data.insert(QStringLiteral("status"), kApplyError);
                line.data.insert(QStringLiteral("desc"), error);
                m_Model.NotifyLineChanged(&line);
                failures.append(ApplyTr("%1: %2").arg(name, error));
            }
        }
        // Failed entries are counted too, so the progress moves on past them.
        done += line.data.value(QStringLiteral("size")).toLongLong();
        // Multiplied before dividing, because whole-number division would otherwise give 0 until
        // the end: 100 of 400 bytes gives 1000 * 100 / 400 = 250. A total of 0 is skipped to avoid
        // dividing by it.
        if (progress && total > 0)
            progress(static_cast<int>(qBound<qint64>(0, 1000 * done / total, 1000)));
    });
    // Sent once after the loop, however many devices went in.
    if (m_DevicesAdded)
        SendLaserEvent(LaserEventId::DeviceListChanged);
    return failures;
}
