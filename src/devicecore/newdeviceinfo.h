#pragma once

#include "devicecore/connectiontypeinfo.h"
#include "devicecore/devicecatalog.h"

#include <QJsonObject>
#include <QString>

class DeviceProfile;

// The new-device wizard's working record of a device before it becomes a
// profile.
class NewDeviceInfo
{
public:
    // Fills the record from a profile (its JSON form, identity, geometry and
    // settings); a null profile leaves the record unchanged.
    static void FromProfile(const DeviceCatalog& catalog, DeviceProfile* profile, NewDeviceInfo& record);

    // Fills a profile from the record; false only for a null profile.
    static bool ToProfile(const DeviceCatalog& catalog, const NewDeviceInfo& record, DeviceProfile* profile,
                          bool consultCatalog);

    // Sets `Maker` and `Model` from the "/"-separated segments of `CatalogPath`.
    void SplitPath();

    QString CatalogPath;       // a device type name, or "maker" or "maker/model"
    QString Maker;
    QString Model;
    QString Guid;
    QString ProtocolName;
    QString DisplayName;
    int ConnectionType = kConnNone;
    QString Info;
    float Width = 0;
    float Height = 0;
    bool MirrorX = false;
    bool MirrorY = false;
    bool HomeOnStartup = true;
    QJsonObject Settings;      // copied key by key into the profile's settings
    QJsonObject ProfileJson;   // a whole profile, applied first
};
