#pragma once

#include <QPixmap>

class DeviceProfile;
class QWidget;

// One setting of the galvo device settings that one widget shows: its key,
// the widget's object name, how it is stored and its default. The dialog's
// tables of these drive both the show and the accept step, so a key is
// named once.
struct GalvoSettingField
{
    enum Kind {
        Number,   // a JSON number; double or integer spin box
        Integer,  // a JSON number written as an integer; integer spin box
        Flag,     // a JSON boolean; check box
    };
    const char* key;
    const char* widget;
    Kind kind;
    double fallback;
};

// Shows each field's stored value (its default when the key is missing or of
// another JSON type) in the widget of that name under `root`.
void LoadGalvoField(QWidget* root, const DeviceProfile* profile, const GalvoSettingField& field);
// Writes each widget's value under its key.
void StoreGalvoField(QWidget* root, DeviceProfile* profile, const GalvoSettingField& field);

template <size_t N>
void LoadGalvoFields(QWidget* root, const DeviceProfile* profile, const GalvoSettingField (&fields)[N])
{
    for (const GalvoSettingField& f : fields)
        LoadGalvoField(root, profile, f);
}

template <size_t N>
void StoreGalvoFields(QWidget* root, DeviceProfile* profile, const GalvoSettingField (&fields)[N])
{
    for (const GalvoSettingField& f : fields)
        StoreGalvoField(root, profile, f);
}

// The pictures of the polarity buttons: a pulse drawn high (active high) or
// low, 16 x 16.
QPixmap SignalIcon(bool high);
