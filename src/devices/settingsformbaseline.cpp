/*
 * Remembers a profile as stored and as the form rewrites it, so that untouched values can be
 * restored. Until Take has run, KeepUnchanged does nothing.
 */
#include "devices/settingsformbaseline.h"

#include <QSet>

#include "devicecore/deviceprofile.h"

void SettingsFormBaseline::Take(const DeviceProfile& original, const DeviceProfile& shown,
                                std::vector<FloatField> members)
{
    originalSettings = original.Settings;
    shownSettings = shown.Settings;
    fields.clear();
    for (FloatField member : members)
        fields.push_back({member, original.*member, shown.*member});
    taken = true;
}

void SettingsFormBaseline::KeepUnchanged(DeviceProfile& accepted) const
{
    if (!taken)
        return;
    QSet<QString> keys;
    for (auto it = shownSettings.begin(); it != shownSettings.end(); ++it)
        keys.insert(it.key());
    for (auto it = accepted.Settings.begin(); it != accepted.Settings.end(); ++it)
        keys.insert(it.key());
    for (const QString& key : keys) {
        const QJsonValue stored = originalSettings.value(key);
        const QJsonValue shown = shownSettings.value(key);
        // If 0.12345 was stored and shown as 0.123, an accepted 0.123 becomes 0.12345 again, while
        // an accepted 0.2 stays.
        if (stored.isUndefined() || accepted.Settings.value(key) != shown)
            continue;
        // A stored value of another type was not read: the form showed its
        // default, and the value it writes is the one the user saw.
        if (!shown.isUndefined() && stored.type() != shown.type())
            continue;
        accepted.Settings.insert(key, stored);
    }
    for (const Field& f : fields)
        if (accepted.*(f.member) == f.shown)
            accepted.*(f.member) = f.original;
}
