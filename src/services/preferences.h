#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include "devicecore/deviceprofile.h"
#include "foundation/point2.h"
#include "foundation/preferencevalues.h"
#include "foundation/rect2.h"
#include "text/kxfont.h"

#include <functional>
#include <memory>
#include <vector>

// The rows of the option table (foundation/preferencevalues.h) whose type
// belongs to the text area: the font lists, kept by this record.
#define KX_PREFERENCES_FONT_FIELDS(X) \
    X(KXFontList, FontFavorites, {}, AppendFonts) \
    X(KXFontList, FontRecents, {}, AppendFonts) \
    X(KXFontList, FontsHidden, {}, AppendFonts)

// Every option kept in "prefs.ini".
#define KX_PREFERENCES_FIELDS(X) KX_PREFERENCE_VALUE_FIELDS(X) KX_PREFERENCES_FONT_FIELDS(X)

// The whole preferences record: the key store, the font lists, the device
// list and the layer keys that travel in "prefs.ini", with the files.
class Preferences : public PreferenceValues
{
public:
    // How ReadJson treats keys that a JSON object lacks.
    enum class ReadMode
    {
        Whole,   // a whole preferences file: the reset rules apply
        Overlay, // an overlay ("defaultprefs.ini"): only present keys change
    };

    static constexpr int MaxRecentFiles = 24;

    using DeviceProfileList = std::vector<std::unique_ptr<DeviceProfile>>;

    Preferences();
    Preferences(const Preferences& other);
    ~Preferences() override;

    // Copies every saved option, the mirror flags and the show-hidden-fonts
    // flag. The four handle switches are copied only when the source keeps
    // them (SaveDragHandleStates). The jog state and the project-reading
    // flag belong to this instance and are not copied.
    Preferences& operator=(const Preferences& other);

    // Parses the object into this record only. Nothing outside the record
    // changes, so temporary records (backups, imports) can be read freely;
    // Apply() then makes a record the running one. Never fails.
    bool ReadJson(const QJsonObject& obj, ReadMode mode = ReadMode::Whole);
    // Every key of the option table, the devices and the layer keys.
    QJsonObject WriteJson() const;
    // The same without the layer keys: the options of this record alone.
    QJsonObject WriteOptionsJson() const;
    // What WriteOptionsJson gave, with the layer keys added: the whole
    // record, for a caller that holds the options already.
    QJsonObject WithLayerKeys(QJsonObject options) const;
    // Puts the record into effect: display units and the layer settings the
    // last read carried.
    void Apply();
    // The layer part of Apply: the layer lists, the two default layer
    // settings and the reset of every layer's priority to -1.
    void ApplyLayers();

    // Reads the file into this record. Retries opening for about 5 s (another
    // program may hold the file). When the file is missing or not valid JSON,
    // the copy kept by the previous save (path + ".old") is read instead.
    // `attempts`, when given, receives the number of open attempts made.
    bool Load(const QString& path, int* attempts = nullptr);
    // Writes the record through path + ".new", keeping the previous file as
    // path + ".old". On any failure the file at `path` is left in place (or
    // put back) and false is returned.
    bool Save(const QString& path) const;
    // Reads an overlay file ("defaultprefs.ini") on top of this record:
    // only the keys the file holds change anything.
    bool LoadOverlay(const QString& path);

#define KX_PREF_ACCESSORS(Type, Member, Key, Getter, Setter) \
    Type Getter() override; \
    void Setter(Type value) override;
    KX_PREFERENCES_DEVICE_FIELDS(KX_PREF_ACCESSORS)
#undef KX_PREF_ACCESSORS

    // The point of `r` that the job-origin alignment names, mirrored for the
    // current device.
    Point2 GetAnchorPoint(const Rect2& r);
    Point2 MirrorPoint(const Point2& p) const;
    void MirrorAlignment(int& h, int& v) const;
    // Moves `p` to the nearest grid intersection when grid snapping is on.
    void SnapToGrid(Point2& p);

    void AddFavoriteFont(const KXFont& font);
    void AddHiddenFont(const KXFont& font);
    void AddRecentFont(const KXFont& font);
    bool IsFontHidden(const KXFont& font) const;

    // Deletes every device. The application record's current device is
    // cleared first when it is one of them.
    void ClearDeviceList();
    // The device objects of a JSON array, with older driver names renamed
    // and missing identifiers made. Elements that are not devices are skipped.
    DeviceProfileList ReadDeviceList(const QJsonValue& value) const;
    static QJsonArray WriteDeviceList(const DeviceProfileList& list);
    // A new identifier no device of this record uses.
    QString MakeUniqueDeviceGUID() const;
    // Adds the devices of obj["DeviceList"] with identifiers and display
    // names made unique. Returns the last device of the list, or null when
    // nothing was added.
    DeviceProfile* MergeDeviceList(const QJsonObject& obj);
    // Replaces the device with that identifier by the device object, in its
    // place in the list and keeping its identifier; a display name another
    // device has gets a number as in MergeDeviceList. Null, nothing changed,
    // when no device has the identifier or the object is not a device.
    DeviceProfile* ReplaceDevice(const QString& guid, const QJsonObject& device);
    // Reads a device profile file and merges it; null for a missing, empty
    // or unreadable file or one without devices. The whole file is checked
    // before anything is merged: a file with an entry that is not a device,
    // an oversized icon or more than kMaxImportedDevices entries adds
    // nothing. `error` (optional) gets the reason, naming the file, when
    // nothing was added.
    DeviceProfile* ImportDeviceFile(const QString& path, QString* error = nullptr);
    static constexpr int kMaxImportedDevices = 1000;

    void AddRecentFile(const QString& path);
    bool GetRecentFile(int index, QString& path) const;

    // Called after a font list changed so that font pickers rebuild their
    // lists. Belongs to this instance: not copied, not saved.
    std::function<void()> FontListChanged;

#define KX_PREF_MEMBER(Type, Name, Default, Rule) Type Name = Default;
    KX_PREFERENCES_FONT_FIELDS(KX_PREF_MEMBER)
#undef KX_PREF_MEMBER

    // The configured devices, owned here ("DeviceList").
    DeviceProfileList DeviceList;

    // Run-time state, never saved.
    bool ShowHiddenFonts = false;   // the font picker shows hidden fonts
    QString JogAxis = QStringLiteral("X");
    QMap<QString, float> JogSpeeds; // jog speed per axis name
    bool ReadingProject = true;     // set around project and shape-list reads

private:
    bool LoadOne(const QString& path, ReadMode mode, int* attempts, bool* parsed);
    void ReadDevicesFromJson(const QJsonObject& obj, ReadMode mode);
    void WriteDevicesToJson(QJsonObject& obj) const;
    void MigrateLibraryPath();
    void MigrateDeviceLibraryPaths();
    void WriteLayerKeys(QJsonObject& obj) const;

    // "CutList", "ToolCutList", "DefaultCutSetting" and "DefaultImgSetting"
    // as last read, waiting for Apply().
    QJsonObject m_PendingLayers;
};

// Loads settingsFolder + "/prefs.ini" into a fresh record and, when that
// succeeds, assigns it to `target`, then lays "defaultprefs.ini" of the
// settings folder and of the program folder over it. False (and `target`
// untouched) when "prefs.ini" cannot be loaded: a first run.
bool LoadPreferencesWithDefaults(Preferences& target, const QString& settingsFolder, const QString& programFolder);

// The same for the application's record, from the settings folder and the
// program's folder. The current device is cleared (its list was replaced);
// the caller applies the record and chooses the device again. Makes the
// record when the application has none yet.
bool LoadPreferencesWithDefaults();

// Refills the layer lists (and the default layer settings) from the layer
// keys of settingsFolder + "/prefs.ini", read as every read of that file is
// (retries, the ".old" copy, the logged reason of a failure); the rest of the
// file is read into a record that is then discarded. False, lists untouched,
// when the file cannot be read.
bool ReadLayersFromPreferencesFile(const QString& settingsFolder);

// Replaces settingsFolder + "/prefs.ini" by a copy of `source`, keeping the
// current file as "prefs.ini.old". False when the source cannot be read or
// the new file cannot be put in place; the current file then stays.
bool ReplacePreferencesFile(const QString& source, const QString& settingsFolder);

// The running program's preferences; null when there is no application
// record or it holds none (tests that build parts on their own).
Preferences* CurrentPreferences();
