#pragma once

#include <QJsonObject>

#include <utility>
#include <vector>

class DeviceProfile;

// What a device settings form writes when it is accepted exactly as it was
// shown, beside the profile as it was before. Accepting the form then puts
// back every stored value whose form value the user left alone, so that OK
// without edits changes nothing, and a value the form cannot show (a scale
// finer than its box, a baud rate its list lacks) survives an unrelated
// edit. A key the profile did not hold, or held with a type the form does
// not read, keeps what the form wrote.
class SettingsFormBaseline
{
public:
    using FloatField = float DeviceProfile::*;

    // `original` is the profile before the form was shown; `shown` a copy
    // into which the form's accept step wrote the values it showed.
    void Take(const DeviceProfile& original, const DeviceProfile& shown, std::vector<FloatField> fields);
    bool IsTaken() const { return taken; }

    // Puts the stored values back into `accepted` wherever the form wrote
    // what it showed.
    void KeepUnchanged(DeviceProfile& accepted) const;

private:
    struct Field
    {
        FloatField member;
        float original;
        float shown;
    };
    bool taken = false;
    QJsonObject originalSettings;
    QJsonObject shownSettings;
    std::vector<Field> fields;
};
