/*
 * Carries a device between a DeviceProfile and the wizard's record, in both directions. The record
 * holds the whole profile as JSON plus separate copies of the fields being edited; on the way back
 * the JSON is applied first and the separate fields override it.
 */
#include "devicecore/newdeviceinfo.h"

#include "devicecore/deviceprofile.h"

#include <QStringList>

void NewDeviceInfo::FromProfile(const DeviceCatalog& catalog, DeviceProfile* profile, NewDeviceInfo& record)
{
    (void)catalog;
    if (!profile)
        return;
    // This must run before the path is read: WriteJson sets an empty ProfilePath to the device
    // name.
    profile->WriteJson(record.ProfileJson, false);
    record.CatalogPath = profile->ProfilePath;
    record.SplitPath();
    record.ProtocolName = profile->Name;
    // The type name is the device key; maker and model of the path stay.
    record.CatalogPath = record.ProtocolName;
    record.Guid = profile->GUID;
    record.DisplayName = profile->DisplayName;
    record.ConnectionType = profile->ConnectionType;
    record.Info = profile->Info;
    record.Width = profile->Width;
    record.Height = profile->Height;
    record.MirrorX = profile->MirrorX;
    record.MirrorY = profile->MirrorY;
    record.HomeOnStartup = profile->HomeOnStartup;
    // Merges into the record: equal keys are overwritten, and keys the profile lacks stay.
    for (auto it = profile->Settings.constBegin(); it != profile->Settings.constEnd(); ++it)
        record.Settings.insert(it.key(), it.value());
}

bool NewDeviceInfo::ToProfile(const DeviceCatalog& catalog, const NewDeviceInfo& record, DeviceProfile* profile,
                              bool consultCatalog)
{
    if (!profile)
        return false;
    if (!record.ProfileJson.isEmpty())
        profile->ReadJson(record.ProfileJson);
    if (consultCatalog && !record.CatalogPath.isEmpty()) {
        // The catalogue gives no configuration of its own here; the lookup
        // only tells whether the path is known.
        DeviceCatalogEntry maker;
        bool modelFound = false;
        LookupCatalogPath(catalog, record.CatalogPath, maker, modelFound);
    }
    profile->ProfilePath = record.CatalogPath;
    profile->SplitProfilePath();
    profile->Name = record.ProtocolName;
    profile->GUID = record.Guid;
    profile->ConnectionType = record.ConnectionType;
    // Empty text keeps what the JSON gave, whereas the geometry below is copied even when it is 0.
    if (!record.DisplayName.isEmpty())
        profile->DisplayName = record.DisplayName;
    if (!record.Info.isEmpty())
        profile->Info = record.Info;
    profile->Width = record.Width;
    profile->Height = record.Height;
    profile->MirrorX = record.MirrorX;
    profile->MirrorY = record.MirrorY;
    profile->HomeOnStartup = record.HomeOnStartup;
    for (auto it = record.Settings.constBegin(); it != record.Settings.constEnd(); ++it)
        profile->Settings.insert(it.key(), it.value());
    return true;
}

void NewDeviceInfo::SplitPath()
{
    // Splitting an empty path yields one empty segment, so Maker becomes empty. "a/b/c" gives
    // Maker "a" and Model "b"; a single segment leaves Model as it was.
    const QStringList segments = CatalogPath.split(QLatin1Char('/'));
    Maker = segments.value(0);
    if (segments.size() >= 2)
        Model = segments.at(1);
}
