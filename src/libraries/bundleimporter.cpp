/*
 * Reads a bundle's manifest and works out, entry by entry, what importing it would change.
 * LoadManifest turns each manifest object into a model line, and EvaluateEntry sends it by its
 * action to the evaluator for that kind. The evaluators compare the bundle's member with what is
 * installed, return a status, and leave their results (target path, merged JSON, failure reason)
 * in the line's data map. That map is the shared state between reading and the later steps, and
 * the status also decides which lines start ticked.
 */
#include "libraries/bundleimporter.h"

#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/startupconstants.h"
#include "foundation/widgets/messagebox.h"
#include "libraries/artlibrary.h"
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
#include <QJsonArray>
#include <QJsonDocument>
#include <QPixmap>
#include <QSaveFile>

namespace {
// The status values kept in each line: done when no difference was found, merge when there is
// something to bring in, clone for a device installed with equal settings, error when the entry
// cannot be used.
const QString kImportDone = QStringLiteral("done");
const QString kImportMerge = QStringLiteral("merge");
const QString kImportClone = QStringLiteral("clone");
const QString kImportError = QStringLiteral("error");

QString ImportTr(const char* text)
{
    return QCoreApplication::translate("BundleImportDialog", text);
}

// Writes to the output only on success, so callers can pass an object whose earlier content must
// survive a failure. Valid JSON with an array at the top is refused too.
bool ParseBundleObject(const QByteArray& bytes, QJsonObject& out)
{
    if (bytes.isEmpty())
        return false;
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    out = doc.object();
    return true;
}

// A device of the bundle that is installed already says so in its notes
// column and lets the user choose: replace the installed one (first, the
// default: the bundle's device is that device) or add a copy beside it.
void OfferInstalledDeviceChoice(QVariantMap& data, const QString& installedName, bool same)
{
    // Short enough for the notes column; the tool tip names the device.
    const QString installed = same ? ImportTr("Already installed") : ImportTr("Installed, changed");
    // The order matters: the choice stored below is an index into this list, and 0 means replace.
    // The state text is put in first, giving for example "Already installed: replace it".
    data.insert(QStringLiteral("choices"),
                QStringList{ImportTr("%1: replace it").arg(installed), ImportTr("%1: add a copy").arg(installed)});
    data.insert(QStringLiteral("choice"), 0);
    const QString settings = same ? ImportTr("with the same settings") : ImportTr("with other settings");
    // Both texts go in through one arg call, so a device name that itself contains "%2" is not
    // taken for a placeholder.
    data.insert(QStringLiteral("note-tip"),
                ImportTr("This device is installed already as \"%1\", %2. Replace it: the installed device takes "
                         "the bundle's settings and keeps its place and identity. Add a copy: the bundle's device "
                         "is added as another device.")
                    .arg(installedName, settings));
}

// The entry's failure reason goes into its tool tip.
QString FailEntry(QVariantMap& data, const QString& why)
{
    // Returning the error status lets an evaluator record the reason and leave in one statement.
    data.insert(QStringLiteral("desc"), why);
    return kImportError;
}
}

BundleImporter::BundleImporter(const QString& path, ZipActionModel& model)
    : m_Reader(std::make_unique<ZipReader>(path)), m_Model(model)
{
    m_Model.SetLinkKeys(QStringLiteral("filename"), QStringLiteral("link-filename"));
}

BundleImporter::~BundleImporter() = default;

// Checks the archive, the manifest text, its outer object and the version in that order. Each
// failure sets m_LoadError and returns before a line is added, so a refused bundle leaves the
// model without entries.
bool BundleImporter::LoadManifest(const std::function<void(int)>& progress)
{
    if (m_Reader->State() != 1) {
        m_LoadError = ImportTr("%1 is not a bundle that can be read: %2").arg(m_Reader->Path(), m_Reader->OpenError());
        return false;
    }
    QString why;
    const QByteArray bytes = m_Reader->ReadFile(Bundle::kManifestName, ZipReader::kMemberLimit, &why);
    QJsonObject doc;
    if (bytes.isEmpty()) {
        m_LoadError = ImportTr("%1 holds no readable manifest: %2").arg(m_Reader->Path(), why);
        return false;
    }
    if (!ParseBundleObject(bytes, doc) || !doc.value(QStringLiteral("KestreluxSoftware")).isObject()) {
        m_LoadError = ImportTr("%1: the manifest %2 is not a bundle description").arg(m_Reader->Path(), Bundle::kManifestName);
        return false;
    }
    const QJsonObject body = doc.value(QStringLiteral("KestreluxSoftware")).toObject();
    const QJsonObject version = body.value(QStringLiteral("version")).toObject();
    // A version that is missing or not an object counts as refused without asking CheckVersion.
    // The message below then shows empty texts for both version fields.
    const Bundle::VersionCheck check = body.value(QStringLiteral("version")).isObject()
                                           ? Bundle::CheckVersion(version, Bundle::kFormatProgramVersion)
                                           : Bundle::VersionCheck::Refused;
    if (check == Bundle::VersionCheck::Refused || !body.value(QStringLiteral("manifest")).isArray()) {
        m_LoadError = ImportTr("%1 was made by a version this program cannot read (bundle format \"%2\", version \"%3\")")
                          .arg(m_Reader->Path(), version.value(QStringLiteral("Bundle")).toString(),
                               version.value(QStringLiteral("Kestrelux")).toString());
        return false;
    }
    // A newer bundle is only warned about; loading goes on once the box is closed.
    if (check == Bundle::VersionCheck::AcceptedNewer)
        MessageBoxWarning(QCoreApplication::translate("Preferences", "Newer Bundle Format"),
                          QCoreApplication::translate(
                              "Preferences", "Warning: This bundle was created with a later version of the application."));
    const QJsonArray manifest = body.value(QStringLiteral("manifest")).toArray();
    const QStringList textKeys = StartupConstants::BundleManifestKeys();
    for (int i = 0; i < manifest.size(); ++i) {
        // Progress runs on a scale of 1000: with 8 entries, the one at index 3 reports 375. The
        // final 1000 comes after the loop.
        if (progress && !manifest.isEmpty())
            progress(1000 * i / manifest.size());
        if (!manifest.at(i).isObject())
            continue;
        const QJsonObject element = manifest.at(i).toObject();
        auto line = std::make_unique<BundleLine>();
        // Copies only the listed keys, and only when their value is text, so other manifest
        // content does not reach the line's data.
        for (const QString& key : textKeys)
            if (element.value(key).isString())
                line->data.insert(key, element.value(key).toString());
        // Takes whole numbers from 0 to 2147483647; a missing size, -3, 12.5 or the text "12" all
        // become 0. The range is tested before the cast because converting a double that does not
        // fit the integer type is undefined.
        const double size = element.value(QStringLiteral("size")).toDouble(-1);
        line->data.insert(QStringLiteral("size"),
                          (size >= 0 && size <= 2147483647.0 && size == static_cast<qint64>(size)) ? static_cast<int>(size) : 0);
        line->data.insert(QStringLiteral("class"), QStringLiteral("reader"));
        // Must run before the tick is set, as the status decides it: done and merge lines start
        // ticked, clone and error lines do not.
        const QString status = EvaluateEntry(*line);
        line->data.insert(QStringLiteral("status"), status);
        line->data.insert(QStringLiteral("checkable"), true);
        line->data.insert(QStringLiteral("checked"), status != kImportClone && status != kImportError);
        QString group = line->Text(QStringLiteral("group"));
        if (group.isEmpty())
            group = QStringLiteral("Ungrouped");
        m_Model.AddToGroup(std::move(line), group);
    }
    if (progress)
        progress(1000);
    // Waits until all lines are in the model with their first ticks, so that links between them do
    // not depend on the manifest's order.
    m_Model.InitLinkChecks();
    return true;
}

// Returns false and leaves the description as it was when the vendor document is absent, empty or
// not a JSON object. The dialog then hides its vendor area.
bool BundleImporter::ReadVendorInfo(QJsonObject& description)
{
    return ParseBundleObject(m_Reader->ReadFile(Bundle::kVendorName, ZipReader::kMemberLimit), description);
}

// Actions are matched exactly, including case. An unknown one still gives a line in the list, with
// the error status and the reason in its tool tip.
QString BundleImporter::EvaluateEntry(BundleLine& line)
{
    QVariantMap& data = line.data;
    const QString action = line.Text(QStringLiteral("action"));
    const QString settings = GetSettingsFolder();
    if (action == QLatin1String("import-settings"))
        return EvaluateSettings(data);
    if (action == QLatin1String("import-hotkeys"))
        return EvaluateHotkeys(data);
    if (action == QLatin1String("import-imagepresets"))
        return EvaluatePresets(data, settings + QStringLiteral("/presets/image_presets.kximg"));
    if (action == QLatin1String("import-materialtestpresets"))
        return EvaluatePresets(data, settings + QStringLiteral("/presets/material_test_presets.kxmt"));
    if (action == QLatin1String("import-device"))
        return EvaluateDevice(line);
    if (action == QLatin1String("import-artlib"))
        return EvaluateArtLibrary(data);
    if (action == QLatin1String("import-cutlib"))
        return EvaluateCutLibrary(data);
    return FailEntry(data, ImportTr("unknown kind of entry \"%1\"").arg(action));
}

QString BundleImporter::EvaluateSettings(QVariantMap& data)
{
    Preferences* prefs = CurrentPreferences();
    if (!prefs)
        return FailEntry(data, ImportTr("there are no preferences to import into"));
    QString why;
    QJsonObject bundle;
    // A reason from the reader is shown first; the general text covers a member that was read but
    // is not a JSON object.
    if (!ParseBundleObject(m_Reader->ReadFile(data.value(QStringLiteral("filename")).toString(), ZipReader::kMemberLimit, &why),
                     bundle))
        return FailEntry(data, why.isEmpty() ? ImportTr("the settings are not a JSON object") : why);
    // Keys that describe one machine never come from a bundle.
    bundle = Bundle::StripSettings(bundle);
    const QJsonObject current = prefs->WriteJson();
    bool differs = false;
    // Fills the bundle's gaps from the current preferences, so the stored object is complete. Only
    // keys present on both sides can count as a difference: current {A:1, B:2} with bundle {A:1,
    // C:3} gives {A:1, B:2, C:3} and the status done.
    for (auto it = current.constBegin(); it != current.constEnd(); ++it) {
        if (!bundle.contains(it.key()))
            bundle.insert(it.key(), it.value());
        else if (bundle.value(it.key()) != it.value())
            differs = true;
    }
    data.insert(QStringLiteral("import-json"), bundle);
    return differs ? kImportMerge : kImportDone;
}

QString BundleImporter::EvaluateHotkeys(QVariantMap& data)
{
    const QString target = GetSettingsFolder() + QStringLiteral("/hotkeys.json");
    data.insert(QStringLiteral("path"), target);
    data.insert(QStringLiteral("desc"), target);
    // The file is compared as a whole, with no merge key by key. A missing local file gives merge
    // as well.
    if (QFileInfo(target).isFile() && m_Reader->SameAsFile(data.value(QStringLiteral("filename")).toString(), target))
        return kImportDone;
    return kImportMerge;
}

QString BundleImporter::EvaluatePresets(QVariantMap& data, const QString& local)
{
    data.insert(QStringLiteral("path"), local);
    data.insert(QStringLiteral("desc"), local);
    // With no local file there is nothing to combine, so merge is returned without a "merge-json"
    // object and without parsing the member.
    if (!QFileInfo(local).isFile())
        return kImportMerge;
    QJsonObject localObject;
    QFile file(local);
    if (file.size() <= ZipReader::kExtractLimit && file.open(QIODevice::ReadOnly))
        ParseBundleObject(file.readAll(), localObject);
    QString why;
    QJsonObject bundle;
    if (!ParseBundleObject(m_Reader->ReadFile(data.value(QStringLiteral("filename")).toString(), ZipReader::kMemberLimit, &why),
                     bundle))
        return FailEntry(data, why.isEmpty() ? ImportTr("the presets are not a JSON object") : why);
    bool changed = false;
    // Adds the bundle's presets to the local ones. On a clash the bundle's preset gets the name
    // and the local one moves to a free key: local Oak=1 with bundle Oak=2 ends as Oak=2 plus a
    // renamed entry holding 1. Equal presets change nothing.
    for (auto it = bundle.constBegin(); it != bundle.constEnd(); ++it) {
        if (!localObject.contains(it.key())) {
            localObject.insert(it.key(), it.value());
            changed = true;
        } else if (localObject.value(it.key()) != it.value()) {
            // An empty result means no free key within the limit. The entry then fails as a whole,
            // since the merged object is stored only after the loop.
            const QString moved = Bundle::MakeUniqueKey(localObject, it.key(), 999);
            if (moved.isEmpty())
                return FailEntry(data, ImportTr("no free name for the preset \"%1\"").arg(it.key()));
            // The local value has to be copied to its new key first; the next insert overwrites
            // it.
            localObject.insert(moved, localObject.value(it.key()));
            localObject.insert(it.key(), it.value());
            changed = true;
        }
    }
    if (!changed)
        return kImportDone;
    data.insert(QStringLiteral("merge-json"), localObject);
    return kImportMerge;
}

// Finds where a library file belongs in the given folder. The name on disk comes from "source", or
// from "filename" when that is empty, while the bytes are always those of the member called
// "filename".
QString BundleImporter::EvaluateLibraryFile(QVariantMap& data, const QString& folder)
{
    QString source = data.value(QStringLiteral("source")).toString();
    if (source.isEmpty())
        source = data.value(QStringLiteral("filename")).toString();
    if (source.isEmpty())
        return FailEntry(data, ImportTr("the entry names no file"));
    // The name comes from the bundle, so it must be a plain file name before it is joined to a
    // folder; ".." for example ends as an error.
    const QString name = Bundle::SafeFileName(source);
    if (name.isEmpty())
        return FailEntry(data, ImportTr("\"%1\" is not a plain file name; the entry is not imported").arg(source));
    if (folder.isEmpty())
        return FailEntry(data, ImportTr("the documents folder cannot be made"));
    // Joined without a separator, so the folder has to end with a slash, as GetDocumentsSubfolder
    // gives it.
    const QString existing = folder + name;
    // An identical file already in place is reused under its own path, and no new target is
    // reserved for it.
    if (QFileInfo(existing).isFile()
        && m_Reader->SameAsFile(data.value(QStringLiteral("filename")).toString(), existing)) {
        data.insert(QStringLiteral("path"), existing);
        data.insert(QStringLiteral("desc"), existing);
        return kImportDone;
    }
    const QString target = m_Model.ReserveTargetPath(folder, name);
    // Tests the final path in canonical form, and does so before the path is stored in the line.
    if (!Bundle::PathIsInside(target, folder))
        return FailEntry(data, ImportTr("%1 lies outside %2").arg(target, folder));
    data.insert(QStringLiteral("path"), target);
    data.insert(QStringLiteral("desc"), target);
    return kImportMerge;
}

// Having the same file on disk is not enough for done: the library must also be in the loaded
// list. If it is not, the status goes back to merge with "skip-file" set, because the file itself
// is already there.
QString BundleImporter::EvaluateArtLibrary(QVariantMap& data)
{
    const QString status = EvaluateLibraryFile(data, Bundle::GetDocumentsSubfolder(QStringLiteral("ArtLibraries")));
    if (status != kImportDone)
        return status;
    const QString path = data.value(QStringLiteral("path")).toString();
    for (int i = 0; i < GetArtLibraryCount(); ++i)
        if (GetArtLibrary(i) && GetArtLibrary(i)->path == path)
            return kImportDone;
    data.insert(QStringLiteral("skip-file"), true);
    return kImportMerge;
}

// Works like the art library check, but against the paths in the preferences. Without preferences
// an identical file still gives merge.
QString BundleImporter::EvaluateCutLibrary(QVariantMap& data)
{
    const QString status = EvaluateLibraryFile(data, Bundle::GetDocumentsSubfolder(QStringLiteral("MaterialLibraries")));
    if (status != kImportDone)
        return status;
    Preferences* prefs = CurrentPreferences();
    if (prefs && prefs->MaterialLibraries.contains(data.value(QStringLiteral("path")).toString()))
        return kImportDone;
    data.insert(QStringLiteral("skip-file"), true);
    return kImportMerge;
}

QString BundleImporter::EvaluateDevice(BundleLine& line)
{
    QVariantMap& data = line.data;
    QString why;
    QJsonObject doc;
    if (!ParseBundleObject(m_Reader->ReadFile(line.Text(QStringLiteral("filename")), ZipReader::kMemberLimit, &why), doc))
        return FailEntry(data, why.isEmpty() ? ImportTr("the device file is not a JSON object") : why);
    bool single = false;
    QJsonObject device = Bundle::SingleDeviceFromDocument(doc, &single);
    // The identifier must be text, because the search for an installed device below relies on it.
    if (!single || !device.value(QStringLiteral("GUID")).isString())
        return FailEntry(data, ImportTr("the device file does not hold exactly one device with an identifier"));
    const QJsonValue settings = device.value(QStringLiteral("Settings"));
    if (settings.isObject()) {
        const QString icon = settings.toObject().value(QStringLiteral("DeviceIcon")).toString();
        // The text length is tested before decoding; the limit of 10485760 base64 characters
        // stands for at most 7864320 bytes. An icon that is too long or unreadable only leaves the
        // line without a picture.
        if (!icon.isEmpty() && icon.size() <= Bundle::kMaxDeviceIconText) {
            const QImage image = Bundle::ImageFromBase64Png(icon);
            if (!image.isNull())
                data.insert(QStringLiteral("icon-pixmap"),
                            QPixmap::fromImage(image.scaledToHeight(32, Qt::SmoothTransformation)));
        }
    }
    // Stored before the installed devices are searched, so the returns without a match carry the
    // device too. A match replaces it with the adjusted object.
    data.insert(QStringLiteral("import-json"), device);
    Preferences* prefs = CurrentPreferences();
    if (!prefs)
        return kImportMerge;
    const QString guid = device.value(QStringLiteral("GUID")).toString();
    for (const auto& installed : prefs->DeviceList) {
        if (!installed || installed->GUID != guid)
            continue;
        // A bundle carries the library link cut to its file name, while the installed device may
        // hold a full path. Taking over the installed path keeps that alone from counting as a
        // changed setting, and keeps the working link in the object to import.
        const QJsonObject own = Bundle::DeviceObjectWithCorrection(*installed);
        if (own.value(QStringLiteral("LastDevLibraryPath")).isString())
            device.insert(QStringLiteral("LastDevLibraryPath"), own.value(QStringLiteral("LastDevLibraryPath")));
        data.insert(QStringLiteral("import-json"), device);
        const bool same = own == device;
        OfferInstalledDeviceChoice(data, installed->DisplayName, same);
        // Equal settings give clone, which starts unticked; changed settings give merge, which
        // starts ticked. The first device with the identifier settles it.
        return same ? kImportClone : kImportMerge;
    }
    return kImportMerge;
}

void BundleImporter::SetAllChecked(bool state)
{
    // Lines that are done are passed over, so the two buttons do not set them directly. Clone and
    // error lines are included, although they start unticked.
    m_Model.ForEachLineRecord([&](BundleLine& line) {
        if (line.Flag(QStringLiteral("checkable")) && line.Text(QStringLiteral("status")) != kImportDone)
            m_Model.SetChecked(&line, state);
    });
}

void BundleImporter::SelectAll()
{
    SetAllChecked(true);
}

void BundleImporter::SelectNone()
{
    SetAllChecked(false);
}
