#pragma once

#include "gcode/flavorrecords.h"
#include "gcode/flavorsettings.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>

#include <cstdint>

class GCodeTemplateEngine;

// The flavours of the custom G-code devices: their communication settings
// and default block texts, read from the two compiled-in JSON files with
// inheritance resolved, and the device's own blocks merged over them into
// the engine.
class GCodeProfiles
{
public:
    static constexpr int kFlavorCount = 7;
    // The flavour files are ours; anything larger is not one of them.
    static constexpr int kMaxJsonBytes = 1024 * 1024;

    // The engine is not owned. Reads the profiles, not the defaults.
    explicit GCodeProfiles(GCodeTemplateEngine* engine);

    void Init();
    void ReadProfilesJson();
    void ReadDefaultsJson();
    // The same readers over given bytes; false with a debug line when the
    // bytes are no flavour file (the maps are then left empty).
    bool ReadProfilesJsonFrom(const QByteArray& json);
    bool ReadDefaultsJsonFrom(const QByteArray& json);
    void ResolveProfile(int32_t id);
    void ResolveBlocks(int32_t id);
    void LoadDefaultBlocks(bool defaultsOnly);

    QString GetFlavorName(uint32_t id) const;
    QString GetFlavorDisplayName(uint32_t id) const;
    FlavorSettings GetFlavorSettings(int32_t id) const;

    int32_t flavor = 0;
    GCodeTemplateEngine* engine = nullptr;
    QMap<QString, QVariant> userBlocks;
    QMap<int32_t, DefaultBlockSet> rawDefaults;
    QMap<int32_t, DefaultBlockSet> defaults;
    QMap<int32_t, ProfileConfig> rawProfiles;
    QMap<int32_t, ProfileConfig> profiles;
    QMap<int32_t, bool> profilesResolved;
    QMap<QString, int32_t> flavorIds;
    QMap<int32_t, QString> flavorDisplayNames;
    QMap<int32_t, QString> flavorKeys;
    QMap<int32_t, FlavorSettings> flavorSettings;
    QMap<int32_t, bool> defaultsResolved;

private:
    int32_t ParentId(const QVariant& inherits) const;
    // Flavours whose resolution has begun but not ended: meeting one again
    // is a loop in "inherits".
    QSet<int32_t> resolving;
};
