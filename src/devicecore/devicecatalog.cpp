/*
 * Looks up makers and models in the device catalogue and layers their configuration onto a
 * new-device record. The lookups work on "maker/model" paths, while the layering goes through a
 * temporary DeviceProfile, so catalogue entries are read by the same code as saved devices.
 */
#include "devicecore/devicecatalog.h"

#include "devicecore/deviceprofile.h"
#include "devicecore/newdeviceinfo.h"
#include "devicecore/protocolregistry.h"

#include <QStringList>

bool GetDeviceCatalogEntry(const DeviceCatalog& catalog, const QString& maker, DeviceCatalogEntry& entry)
{
    const auto it = catalog.constFind(maker);
    if (it == catalog.constEnd()) {
        entry = DeviceCatalogEntry();
        return false;
    }
    entry = it.value();
    return true;
}

const ProtocolDescriptor* FindCatalogEntryProtocol(const DeviceCatalog& catalog, const QString& maker,
                                                   const QString& model)
{
    (void)catalog;
    (void)model;
    return FindProtocolByName(maker);
}

bool LookupCatalogPath(const DeviceCatalog& catalog, const QString& path, DeviceCatalogEntry& makerEntry,
                       bool& modelFound)
{
    // "A/B" gives maker "A" and model "B"; further segments are ignored. A path without a model
    // returns true even if the maker is absent, so makerEntry.Valid has to be looked at
    // separately.
    const QStringList segments = path.split(QLatin1Char('/'));
    const QString maker = segments.value(0);
    const bool hasModel = segments.size() >= 2;
    GetDeviceCatalogEntry(catalog, maker, makerEntry);
    modelFound = hasModel && makerEntry.Models.contains(segments.at(1));
    return !hasModel || modelFound;
}

void FindCatalogPathByName(const DeviceCatalog& catalog, NewDeviceInfo& record)
{
    // Makers are visited in key order, and a maker's models are tried before the maker itself, so
    // the more specific path wins. Without a match the record's path stays as it was.
    for (auto maker = catalog.constBegin(); maker != catalog.constEnd(); ++maker) {
        for (auto model = maker->Models.constBegin(); model != maker->Models.constEnd(); ++model) {
            if (model->Config.value(QLatin1String("Name")).toString() == record.ProtocolName) {
                record.CatalogPath = maker.key() + QLatin1Char('/') + model.key();
                return;
            }
        }
        if (maker->Config.value(QLatin1String("Name")).toString() == record.ProtocolName) {
            record.CatalogPath = maker.key();
            return;
        }
    }
}

bool ApplyCatalogConfig(const DeviceCatalog& catalog, NewDeviceInfo& record, const DeviceCatalogEntry& maker,
                        const DeviceCatalogModelEntry& model, bool keepUserValues)
{
    // Copied before FromProfile overwrites the record, so that the user's values can be put back.
    const NewDeviceInfo previous = record;
    DeviceProfile profile;
    NewDeviceInfo::ToProfile(catalog, record, &profile, true);
    // The order matters: the model is read last and overrides the maker. Each ReadJson pass also
    // resets absent sizes and mirror flags, so a model without "Width" ends at 300 even if its
    // maker gives 400.
    if (maker.Valid)
        profile.ReadJson(maker.Config);
    if (model.Valid)
        profile.ReadJson(model.Config);
    NewDeviceInfo::FromProfile(catalog, &profile, record);
    if (keepUserValues) {
        record.DisplayName = previous.DisplayName;
        record.Width = previous.Width;
        record.Height = previous.Height;
        record.MirrorX = previous.MirrorX;
        record.MirrorY = previous.MirrorY;
        record.Info = previous.Info;
        record.HomeOnStartup = previous.HomeOnStartup;
    }
    return true;
}
