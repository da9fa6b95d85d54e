#pragma once

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "foundation/boundedimage.h"

class DeviceProfile;
class ZipActionModel;
class ZipWriter;

// The rules of the bundle archive (".kxzip", ".kxvendor") that both the
// export and the import follow: member names, the manifest and its version
// check, the documents the exporter generates, the vendor pictures, and
// where the import may write.
namespace Bundle {

inline const QString kManifestName = QStringLiteral("KestreluxSoftware.json");
inline const QString kVendorName = QStringLiteral("vendor.json");
inline const QString kBundleFormat = QStringLiteral("1.0");
// The version text bundles are written with and read against. The format's
// compatibility rule (1.6 and later accepted, later than this warned about)
// counts on the version line that defined the format; this program's own
// number (ProductInfo::Version) is on another scale, and writing it would make
// every bundle of ours unreadable to ourselves.
inline const QString kFormatProgramVersion = QStringLiteral("1.7.03");
// Pictures decoded from a bundle or a vendor file larger than this a side
// are refused before decoding.
constexpr int kMaxImageSide = kMaxPictureSide;
constexpr int kMaxDeviceIconText = 10485760;

// The preference keys that describe one machine and never travel.
const QStringList& RemovedSettingsKeys();
QJsonObject StripSettings(QJsonObject settings);

// The device's object as the device-list writer gives it, with its
// correction file embedded (file name and base64 data) when readable.
QJsonObject DeviceObjectWithCorrection(const DeviceProfile& profile);
// The bundle's device document: {"DeviceList": [device]} with the library
// link cut to its file name and, for a vendor bundle, the vendor's device
// picture as icon when the device has none.
QJsonObject MakeDeviceDocument(const DeviceProfile& profile, bool vendor, const QImage& vendorDeviceImage);
QJsonObject SingleDeviceFromDocument(const QJsonObject& document, bool* ok = nullptr);
QJsonObject MakeDeviceListDocument(const QJsonObject& device);

enum class VersionCheck { Refused, Accepted, AcceptedNewer };
// The compatibility rule for a bundle's "version" object against the
// program's version text ("1.7.03").
VersionCheck CheckVersion(const QJsonObject& version, const QString& programVersion);

// Gives the checked export lines their member names (a count map seeded
// with the two reserved names) and resolves the device library links.
void AssignMemberNames(ZipActionModel& model);
// The manifest document of the checked export lines.
QJsonObject BuildManifest(ZipActionModel& model, const QString& programVersion, const QString& guid);
bool WriteBundleManifest(ZipWriter& writer, ZipActionModel& model, const QString& programVersion,
                         const QString& memberName = kManifestName);
QString MakeBundleGuid();

// Vendor pictures. False (and `out` untouched) when the picture is too small.
bool FitBannerImage(const QImage& in, QImage& out);
bool FitDeviceImage(const QImage& in, QImage& out);
QString ImageToBase64Png(const QImage& image);
// Decodes base64 PNG text; a null image when it is not a PNG or is larger
// than kMaxImageSide a side (the reason in `error`).
QImage ImageFromBase64Png(const QString& text, QString* error = nullptr);
// Reads a picture file with the same size bound.
QImage LoadBoundedImage(const QString& path, QString* error = nullptr);

// The last path component of a name the bundle gives, or empty when it is
// not a plain file name (empty, ".", "..", a drive or colon prefix, control
// characters, separators inside).
QString SafeFileName(const QString& name);
// True when `path` lies inside `folder` once both are made canonical (the
// file need not exist yet; its folder must).
bool PathIsInside(const QString& path, const QString& folder);

// Documents/Kestrelux[/sub]/, made when missing; empty when it cannot be.
QString GetDocumentsSubfolder(const QString& sub);
// Stores bytes once per content under the documents subfolder as
// <base>.<16 hex of SHA-1>.<suffix>. The stored path, or empty (and
// `error`) when nothing could be written.
QString StoreContentFile(const QString& sub, const QString& fileName, const QByteArray& bytes,
                         QString* error = nullptr);
QString MakeUniqueKey(const QJsonObject& object, const QString& key, int limit = 999);

} // namespace Bundle
