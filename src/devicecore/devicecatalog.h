#pragma once

#include <QImage>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>

class NewDeviceInfo;
class ProtocolDescriptor;

// One model of a maker in the device catalogue.
struct DeviceCatalogModelEntry
{
    bool Valid = false;
    QString Key;
    QJsonObject Config;        // profile keys layered onto the device
    QString ToolTip;
    QImage Icon;
    QString DisplayName;
};

// One maker in the device catalogue with its models.
struct DeviceCatalogEntry
{
    bool Valid = false;
    QString Key;
    QJsonObject Config;        // profile keys layered onto the device
    QMap<QString, DeviceCatalogModelEntry> Models;
    QImage Icon;
    QString ToolTip;
    QString BasicDisplayName;
    bool ShowBasic = false;
    bool Hidden = false;       // left out of the wizard's device list
    QSet<QString> DeviceTypes;
};

// Makers by key. The new-device wizard owns one; nothing fills it, so every
// query answers as for an absent maker.
using DeviceCatalog = QMap<QString, DeviceCatalogEntry>;

// The maker's entry and true, or an empty entry and false.
bool GetDeviceCatalogEntry(const DeviceCatalog& catalog, const QString& maker, DeviceCatalogEntry& entry);

// The device type for a maker and model: the type named like the maker.
const ProtocolDescriptor* FindCatalogEntryProtocol(const DeviceCatalog& catalog, const QString& maker,
                                                   const QString& model);

// Splits a "maker/model" path and copies the maker's entry. True for a path
// without a model, or when the maker has that model.
bool LookupCatalogPath(const DeviceCatalog& catalog, const QString& path, DeviceCatalogEntry& makerEntry,
                       bool& modelFound);

// Sets the record's `CatalogPath` to a catalogue maker or model configured
// for its device type, when there is one.
void FindCatalogPathByName(const DeviceCatalog& catalog, NewDeviceInfo& record);

// Layers the maker's and then the model's configuration onto the record.
// With `keepUserValues` the record keeps its display name, size, origin,
// homing and info.
bool ApplyCatalogConfig(const DeviceCatalog& catalog, NewDeviceInfo& record, const DeviceCatalogEntry& maker,
                        const DeviceCatalogModelEntry& model, bool keepUserValues);
