#pragma once

#include "devicecore/connectiontypeinfo.h"
#include "devicecore/scanoffsetentry.h"
#include "devicecore/usercoordinate.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QVector>

#include <memory>
#include <vector>

class CutSetting;
class ProtocolDescriptor;

// Layer settings kept with a device. Copies of a profile share the settings;
// the last holder frees them.
using CutSettingList = QVector<std::shared_ptr<CutSetting>>;

// One configured machine: its type, how it is reached, work area and origin,
// offsets, saved positions, scanning-offset table, own layer settings, job
// checklist and an open-ended object of per-device settings. Its JSON object
// is the only form in which a profile is stored or exchanged.
class DeviceProfile
{
public:
    DeviceProfile();

    // A new device of the given type with the type's defaults; a null type
    // gives the constructor values.
    static DeviceProfile FromDescriptor(const ProtocolDescriptor* descriptor);

    // Fills the profile from an object; keys that are absent or of another
    // JSON type leave their field as it was (the geometry, display name and
    // mirror flags are reset on every pass). True when "Type" names a
    // registered connection type; otherwise the connection type is unchanged.
    bool ReadJson(const QJsonObject& json);

    // Writes the profile key by key into `json`, leaving other keys alone.
    // `identityOnly` writes just "Name" and "ProfilePath". An empty
    // `ProfilePath` is set to `Name` first.
    bool WriteJson(QJsonObject& json, bool identityOnly);

    // Typed access to `Settings`. A getter stores the value and answers true
    // only when the key holds a value of its JSON type; otherwise the output
    // is left as it was, so callers put their default in it first.
    bool GetInt(const QString& key, int& out) const;
    bool GetFloat(const QString& key, float& out) const;
    bool GetString(const QString& key, QString& out) const;
    bool GetBool(const QString& key, bool& out) const;
    bool GetDoubleList(const QString& key, QList<double>& out) const;
    bool GetObject(const QString& key, QVariantMap& out) const;

    void SetString(const QString& key, const QString& value);
    void SetInt(const QString& key, int value);
    void SetFloat(const QString& key, float value);
    void SetBool(const QString& key, bool value);
    void SetDoubleList(const QString& key, const QList<double>& values);
    void SetObject(const QString& key, const QVariantMap& values);
    void RemoveSetting(const QString& key);

    // Replaces the galvo image or vector layers with copies of the given
    // settings (null entries skipped); the given settings stay the caller's.
    void SetGalvoLayers(const std::vector<const CutSetting*>& settings, bool image);

    // The "DeviceIcon" setting when it holds a readable Base64 picture of at
    // most kMaxIconSide pixels a side, else the logo of the device type.
    QImage GetIcon() const;

    // Line shift and start adjust at a speed, interpolated in the
    // scanning-offset table; zeros when the table is off or empty.
    ScanOffsetEntry GetScanOffset(float speed) const;

    // Sets `ProfileMaker` and `ProfileModel` from the "/"-separated segments
    // of `ProfilePath`.
    void SplitProfilePath();

    bool UsesNetworkConnection() const;

    static constexpr int kMaxIconSide = 1024;
    static constexpr int kMaxIconBase64Length = 8 * 1024 * 1024;

    QString Name;
    int ConnectionType = kConnNone;
    QString Info;
    QString ProfilePath;
    QString ProfileMaker;
    QString ProfileModel;
    QString DisplayName;
    QString GUID;
    float Width = 0;
    float Height = 0;
    bool MirrorX = false;
    bool MirrorY = false;
    bool HomeOnStartup = true;
    bool EnableProcessOffset = false;
    bool EnableLaser2Offset = false;
    float ProcessOffsetX = 0;
    float ProcessOffsetY = 0;
    float Laser2OffsetX = 0;
    float Laser2OffsetY = 0;
    bool ConsoleDevice = false;     // set by the device selection, never stored
    bool GalvoDevice = false;       // set by the device selection, never stored
    QString LastCamera;
    QString LastDevLibraryPath;
    bool ReverseIntervalCompensation = false;
    QVector<ScanOffsetEntry> ReverseIntervals;
    QVector<UserCoordinate> UserCoords;
    QJsonObject Settings;
    CutSettingList DefaultVectorLayers;
    CutSettingList DefaultImageLayers;
    CutSettingList GalvoVectorLayers;
    CutSettingList GalvoImageLayers;
    QString Checklist;

    // The display name a device came with when an import had to give it a
    // new one; empty otherwise. Never stored.
    QString PreviousDisplayName;

    // The last "Type" text read that names no registered connection type.
    // While `ConnectionType` is left as it was then, writing gives the text
    // back, so a device of a transport unknown here is not lost.
    QString UnregisteredType() const { return unregisteredType_; }

private:
    // The layer arrays: "DefaultCutList", the tool layers of
    // "DefaultToolCutList" (and "CutList" of a "JCZFiber" device) are read
    // into the lists and written from them.
    void ReadLayerLists(const QJsonObject& json);
    void WriteLayerLists(QJsonObject& json) const;

    QString unregisteredType_;
    int unregisteredTypeHeldFor_ = kConnNone;   // ConnectionType when it was read
};
