/*
 * Builds and checks the pieces of a bundle: stripped settings, device documents, member names, the
 * manifest, version rules, pictures and files stored from content. For an export,
 * AssignMemberNames must run before BuildManifest, because the manifest copies the "filename" it
 * sets. Device documents have one shape, a "DeviceList" with a single object, which
 * MakeDeviceListDocument wraps and SingleDeviceFromDocument unwraps. Pictures travel as base64
 * text of a PNG, with empty text standing for no picture. Failures come back as false or an empty
 * value, in some functions with a reason through an optional error pointer.
 */
#include "libraries/bundleformat.h"

#include "devicecore/deviceprofile.h"
#include "libraries/zipactionmodel.h"
#include "libraries/zipwriter.h"
#include "platform/folders.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPixmap>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

namespace Bundle {

// Settings tied to this installation, such as recent paths and the window position, plus the
// device and art library lists, which are exported separately.
const QStringList& RemovedSettingsKeys()
{
    static const QStringList keys = {
        QStringLiteral("ArtLibraries"),      QStringLiteral("DeviceList"),
        QStringLiteral("LastArtLibraryPath"), QStringLiteral("LastCSVPath"),
        QStringLiteral("LastExportPath"),    QStringLiteral("LastImportPath"),
        QStringLiteral("LastLibraryPath"),   QStringLiteral("LastMachineSettingsPath"),
        QStringLiteral("LastProjectPath"),   QStringLiteral("LastUpdateCheck"),
        QStringLiteral("RecentFiles"),       QStringLiteral("WindowPosX"),
        QStringLiteral("WindowPosY"),        QStringLiteral("WindowSizeX"),
        QStringLiteral("WindowSizeY"),       QStringLiteral("WindowState"),
    };
    return keys;
}

// Works on its own copy, so the caller's object stays whole. Only keys at the top level are
// removed; the same name inside a nested object stays, and a key that is not present is no error.
QJsonObject StripSettings(QJsonObject settings)
{
    for (const QString& key : RemovedSettingsKeys())
        settings.remove(key);
    return settings;
}

// Makes the device independent of its correction file by placing the file's bytes in the document.
// If the file is missing or cannot be opened, the settings stay as WriteJson gave them.
QJsonObject DeviceObjectWithCorrection(const DeviceProfile& profile)
{
    // The profile is const, so WriteJson runs on a copy.
    DeviceProfile copy(profile);
    QJsonObject device;
    copy.WriteJson(device, false);
    QJsonObject settings = device.value(QStringLiteral("Settings")).toObject();
    const QString correction = settings.value(QStringLiteral("CorrectionFile")).toString();
    if (!correction.isEmpty()) {
        QFile file(correction);
        if (QFileInfo(correction).isFile() && file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            // The folder is dropped, so "/data/lens.cor" becomes "lens.cor", with the content
            // beside it in "CorrectionData".
            settings.insert(QStringLiteral("CorrectionFile"), QFileInfo(correction).fileName());
            settings.insert(QStringLiteral("CorrectionData"), QString::fromLatin1(bytes.toBase64()));
            // `settings` is a separate copy of the nested object, so the changes count only once
            // it is put back.
            device.insert(QStringLiteral("Settings"), settings);
        }
    }
    return device;
}

// Reduces the library link to a bare file name, since a full path means nothing on another
// machine. If AssignMemberNames later renames that library, the new name is carried by the line's
// "link-filename", not by this document.
QJsonObject MakeDeviceDocument(const DeviceProfile& profile, bool vendor, const QImage& vendorDeviceImage)
{
    QJsonObject device = DeviceObjectWithCorrection(profile);
    const QJsonValue link = device.value(QStringLiteral("LastDevLibraryPath"));
    if (link.isString() && !link.toString().isEmpty()) {
        const QString name = QFileInfo(link.toString()).fileName();
        if (!name.isEmpty())
            device.insert(QStringLiteral("LastDevLibraryPath"), name);
    }
    if (vendor) {
        QJsonObject settings = device.value(QStringLiteral("Settings")).toObject();
        // A device's own icon wins; the vendor picture only fills an empty one.
        if (settings.value(QStringLiteral("DeviceIcon")).toString().isEmpty()) {
            QString icon;
            if (!vendorDeviceImage.isNull())
                icon = ImageToBase64Png(
                    vendorDeviceImage.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            settings.insert(QStringLiteral("DeviceIcon"), icon);
            device.insert(QStringLiteral("Settings"), settings);
        }
    }
    return MakeDeviceListDocument(device);
}

// Accepts exactly one entry, and it must be an object. A missing, empty or longer list gives an
// empty object, which only `ok` can tell from a device that is itself empty; `ok` may be null.
QJsonObject SingleDeviceFromDocument(const QJsonObject& document, bool* ok)
{
    const QJsonArray list = document.value(QStringLiteral("DeviceList")).toArray();
    const bool good = list.size() == 1 && list.at(0).isObject();
    if (ok)
        *ok = good;
    return good ? list.at(0).toObject() : QJsonObject();
}

QJsonObject MakeDeviceListDocument(const QJsonObject& device)
{
    QJsonObject doc;
    doc.insert(QStringLiteral("DeviceList"), QJsonArray{device});
    return doc;
}

namespace {
// Major and minor of a version text of exactly three "."-separated parts.
bool SplitBundleVersion(const QString& text, int& major, int& minor)
{
    // "1.6.0" gives 1 and 6, while "1.6" is refused for having two parts. The third part is not
    // looked at, so "1.6.x" passes.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return false;
    bool okMajor = false;
    bool okMinor = false;
    major = parts.at(0).toInt(&okMajor, 10);
    minor = parts.at(1).toInt(&okMinor, 10);
    return okMajor && okMinor && major >= 0 && minor >= 0;
}
}

// Refuses a wrong format mark, an unreadable version and anything before 1.6: 1.5.9 is refused,
// 1.6.0 and 2.0.0 pass. A bundle newer than the program is still accepted but reported as such.
// With a program at 1.8.0, 1.9.0 is newer and 1.8.5 is not, because the third part does not count.
VersionCheck CheckVersion(const QJsonObject& version, const QString& programVersion)
{
    if (version.value(QStringLiteral("Bundle")).toString() != kBundleFormat
        || !version.value(QStringLiteral("Bundle")).isString())
        return VersionCheck::Refused;
    const QJsonValue text = version.value(QStringLiteral("Kestrelux"));
    int major = 0;
    int minor = 0;
    if (!text.isString() || !SplitBundleVersion(text.toString(), major, minor) || (major == 0 && minor == 0))
        return VersionCheck::Refused;
    if (!(major > 1 || (major == 1 && minor >= 6)))
        return VersionCheck::Refused;
    int ownMajor = 0;
    int ownMinor = 0;
    // A program version without three parts leaves both numbers at 0, and every bundle that got
    // this far then counts as newer.
    SplitBundleVersion(programVersion, ownMajor, ownMinor);
    if (major > ownMajor || (major == ownMajor && minor > ownMinor))
        return VersionCheck::AcceptedNewer;
    return VersionCheck::Accepted;
}

// Gives each checked file line a member name of its own, then points device links at the names
// chosen. With three files called "steel.lib" from different folders, the first keeps its name and
// the others become "steel_1.lib" and "steel_2.lib". Lines without a path are skipped and keep the
// name they were made with.
void AssignMemberNames(ZipActionModel& model)
{
    QHash<QString, int> count;
    // Reserves the names of the manifest and the vendor file, so a user's file with one of these
    // names gets a number from the start.
    count.insert(kManifestName, 1);
    count.insert(kVendorName, 1);
    QHash<QString, BundleLine*> byPath;
    model.ForEachLineRecord([&](BundleLine& line) {
        if (!line.Flag(QStringLiteral("checked")) || line.Text(QStringLiteral("path")).isEmpty())
            return;
        const QString path = line.Text(QStringLiteral("path"));
        const QString f = QFileInfo(path).fileName();
        int n = count.value(f, 0);
        int last = 0;
        if (n == 0) {
            line.data.insert(QStringLiteral("filename"), f);
        } else {
            // Splits at the first dot to keep compound endings whole: "a.tar.gz" becomes
            // "a_1.tar.gz", and "notes" becomes "notes_1".
            const int dot = f.indexOf(QLatin1Char('.'));
            const QString base = dot < 0 ? f : f.left(dot);
            const QString suffix = dot < 0 ? QString() : f.mid(dot + 1);
            for (;; ++n) {
                const QString candidate = base + QLatin1Char('_') + QString::number(n)
                                          + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
                // A numbered name may already belong to a real file, so the number goes up until
                // one is free. The chosen name is recorded too: a later file really called
                // "steel_1.lib" then becomes "steel_1_1.lib".
                if (count.value(candidate, 0) == 0) {
                    line.data.insert(QStringLiteral("filename"), candidate);
                    count.insert(candidate, 1);
                    break;
                }
            }
            last = n;
        }
        // Stores the next number to try, so a further file of this name does not start again at 1.
        count.insert(f, last + 1);
        // Points into the model, so no line may be added or removed before the second pass ends.
        // If two lines have the same path, the later one is found.
        byPath.insert(path, &line);
    });
    // Needs its own pass, because a device can come before the library it links to, whose member
    // name is settled only when the first pass is done.
    model.ForEachLineRecord([&](BundleLine& line) {
        if (!line.Flag(QStringLiteral("checked")) || !line.data.contains(QStringLiteral("link-path")))
            return;
        BundleLine* target = byPath.value(line.Text(QStringLiteral("link-path")), nullptr);
        if (target) {
            line.data.insert(QStringLiteral("link-name"), target->data.value(QStringLiteral("name")));
            line.data.insert(QStringLiteral("link-filename"), target->data.value(QStringLiteral("filename")));
        } else {
            // The library is not in the bundle, so its name must not appear in the manifest.
            // "link-path" stays, and a later export with the library checked can fill both entries
            // again.
            line.data.remove(QStringLiteral("link-name"));
            line.data.remove(QStringLiteral("link-filename"));
        }
    });
}

namespace {
// Turns a line's value into JSON. Dates become ISO text with milliseconds. Pictures become null,
// so "icon-pixmap" keeps its key in the manifest but carries no image.
QJsonValue ManifestValue(const QVariant& value)
{
    switch (static_cast<int>(value.type())) {
    case QVariant::String: return value.toString();
    case QVariant::Bool: return value.toBool();
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong: return value.toLongLong();
    case QVariant::Double: return value.toDouble();
    case QVariant::DateTime: return value.toDateTime().toString(Qt::ISODateWithMs);
    case QVariant::Pixmap:
    case QVariant::Image: return QJsonValue();
    default: return QJsonValue::fromVariant(value);
    }
}
}

// Makes one entry for each checked writer line from all its keys except those that only matter
// here. Besides "path" and "link-path" that includes "desc", which holds the full path for file
// lines. "filename" stays and ties an entry to its archive member.
QJsonObject BuildManifest(ZipActionModel& model, const QString& programVersion, const QString& guid)
{
    static const QStringList dropped = {
        QStringLiteral("id"),       QStringLiteral("class"),   QStringLiteral("path"),
        QStringLiteral("link-path"), QStringLiteral("checked"), QStringLiteral("checkable"),
        QStringLiteral("desc"),
    };
    QJsonArray entries;
    model.ForEachLine([&](QVariantMap& data) {
        // Has to select the same lines as BundleExporter::Export, or the manifest would name
        // members the archive does not hold.
        if (!data.value(QStringLiteral("checked")).toBool()
            || data.value(QStringLiteral("class")).toString() != QLatin1String("writer"))
            return;
        QJsonObject entry;
        for (auto it = data.constBegin(); it != data.constEnd(); ++it)
            if (!dropped.contains(it.key()))
                entry.insert(it.key(), ManifestValue(it.value()));
        entries.append(entry);
    });
    QJsonObject version;
    // This object with "Bundle" and "Kestrelux" is the form CheckVersion expects.
    version.insert(QStringLiteral("Bundle"), kBundleFormat);
    version.insert(QStringLiteral("Kestrelux"), programVersion);
    QJsonObject body;
    body.insert(QStringLiteral("version"), version);
    body.insert(QStringLiteral("manifest"), entries);
    body.insert(QStringLiteral("guid"), guid);
    QJsonObject doc;
    doc.insert(QStringLiteral("KestreluxSoftware"), body);
    return doc;
}

bool WriteBundleManifest(ZipWriter& writer, ZipActionModel& model, const QString& programVersion,
                         const QString& memberName)
{
    const QJsonObject doc = BuildManifest(model, programVersion, MakeBundleGuid());
    return writer.AddData(memberName, QJsonDocument(doc).toJson(QJsonDocument::Indented));
}

// Returns ten letters and digits cut from a random place in the base64 text of a new UUID. The 38
// characters of the UUID text encode to 52, the last of them padding, so there is enough to cut
// from.
QString MakeBundleGuid()
{
    QString text = QString::fromLatin1(QUuid::createUuid().toString().toUtf8().toBase64());
    QString clean;
    for (QChar c : text)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            clean.append(c);
    if (clean.size() <= 10)
        return clean;
    // bounded() excludes its limit, so the start is at most size - 11 and ten characters always
    // follow. The test above keeps the limit from being zero or negative.
    const int start = static_cast<int>(QRandomGenerator::global()->bounded(clean.size() - 10));
    return clean.mid(start, 10);
}

// Both sides must be at least 256. The picture is scaled, up or down, to fill a 1024x512 box with
// its proportions kept: 256x256 becomes 512x512 and 2000x500 becomes 1024x256. `out` is not
// touched on failure.
bool FitBannerImage(const QImage& in, QImage& out)
{
    if (in.isNull() || in.width() < 256 || in.height() < 256)
        return false;
    out = in.scaled(1024, 512, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return true;
}

bool FitDeviceImage(const QImage& in, QImage& out)
{
    if (in.isNull() || in.width() < 128 || in.height() < 128)
        return false;
    if (in.width() == in.height()) {
        out = in;
        return true;
    }
    // Squeezes the whole picture into a square instead of cropping it: 600x300 gives side 300, and
    // 900x700 gives 512.
    const int side = qMin(qMin(in.width(), in.height()), 512);
    out = in.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return true;
}

// A null image becomes empty text, which ImageFromBase64Png turns back into a null image, so "no
// picture" survives the round trip.
QString ImageToBase64Png(const QImage& image)
{
    if (image.isNull())
        return QString();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// Empty text returns a null image without setting `error`, because having no picture is not a
// failure.
QImage ImageFromBase64Png(const QString& text, QString* error)
{
    if (text.isEmpty())
        return QImage();
    return ReadBoundedImage(QByteArray::fromBase64(text.toLatin1()), "png", QStringLiteral("The picture"), error);
}

QImage LoadBoundedImage(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
        return QImage();
    }
    return ReadBoundedImage(&file, "png", path, error);
}

// Refuses instead of repairing: "logo.png" comes back unchanged, while "a/b.png", "c:x", ".." and
// names with a control character give an empty string.
QString SafeFileName(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1Char(':')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QString();
    return name;
}

// True only for a direct child of the folder; a file in a subfolder fails. Both folders are
// compared after links are resolved and must exist, since the canonical path is otherwise empty.
// The file itself need not exist yet.
bool PathIsInside(const QString& path, const QString& folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QFileInfo info(path);
    const QString canonicalParent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (canonicalFolder.isEmpty() || canonicalParent.isEmpty() || canonicalParent != canonicalFolder)
        return false;
    // An existing target that is a link must not lead out of the folder.
    if (info.isSymLink())
        return false;
    return true;
}

// Creates the folder if needed and returns it with a closing slash, so callers can append a file
// name directly. Empty means there is no base folder or it could not be made.
QString GetDocumentsSubfolder(const QString& sub)
{
    QString documents = GetDocumentsFolder();
    if (documents.isEmpty())
        documents = QDir::homePath();
    if (documents.isEmpty())
        return QString();
    const QString relative = sub.isEmpty() ? QStringLiteral("Kestrelux") : QStringLiteral("Kestrelux/") + sub;
    if (!QDir(documents).mkpath(relative))
        return QString();
    return documents + QLatin1Char('/') + relative + QLatin1Char('/');
}

// Stores bytes under a name that contains their hash and returns the path. If the folder already
// holds the same bytes, that file is returned, even if it was stored under another base name.
// "logo.v2.png" becomes "logo.", 16 hex digits and ".png".
QString StoreContentFile(const QString& sub, const QString& fileName, const QByteArray& bytes, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QString();
    };
    // Any folder part is cut off first, so "a/b.png" is stored as "b.png"; SafeFileName then
    // judges what is left.
    const QString name = SafeFileName(QFileInfo(fileName).fileName());
    if (name.isEmpty())
        return fail(QStringLiteral("\"%1\" is not a plain file name").arg(fileName));
    const QString folder = GetDocumentsSubfolder(sub);
    if (folder.isEmpty())
        return fail(QStringLiteral("the documents folder for %1 cannot be made").arg(sub));
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16));
    const QString tail = (hash + QLatin1Char('.') + QFileInfo(name).suffix()).toLower();
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : files) {
        // The cheap tests on name and size come first, so only likely matches are read. The
        // shortened hash merely narrows the search; the comparison of the bytes decides.
        if (!info.fileName().toLower().endsWith(tail) || info.size() != bytes.size() || info.isSymLink())
            continue;
        QFile f(info.filePath());
        if (f.open(QIODevice::ReadOnly) && f.readAll() == bytes)
            return info.filePath();
    }
    const QString base = name.section(QLatin1Char('.'), 0, 0).left(64);
    for (int n = 0; n < 100000; ++n) {
        const QString candidate = folder + base + (n == 0 ? QString() : QLatin1Char('_') + QString::number(n))
                                  + QLatin1Char('.') + tail;
        // exists() follows links and is false for one whose target is gone, so links need the
        // second test.
        if (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink())
            continue;
        if (!PathIsInside(candidate, folder))
            return fail(QStringLiteral("%1 lies outside %2").arg(candidate, folder));
        // QSaveFile puts the file in place only on commit(), so a failed write leaves no partial
        // file under the final name.
        QSaveFile out(candidate);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            return fail(QStringLiteral("%1 cannot be written: %2").arg(candidate, out.errorString()));
        return candidate;
    }
    return fail(QStringLiteral("no free name for %1 in %2").arg(name, folder));
}

// Returns the key itself if it is free, otherwise the first free of "Cut (1)", "Cut (2)" and so on
// for a key "Cut". An empty string means all numbers up to `limit` are taken, so callers must test
// for it before inserting.
QString MakeUniqueKey(const QJsonObject& object, const QString& key, int limit)
{
    if (!object.contains(key))
        return key;
    for (int n = 1; n <= limit; ++n) {
        const QString candidate = key + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
        if (!object.contains(candidate))
            return candidate;
    }
    return QString();
}

} // namespace Bundle
