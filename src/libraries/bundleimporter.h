#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct BundleLine;
class ZipActionModel;
class ZipReader;

// What the import asks of the window above it; every member may be empty.
struct BundleImportHooks
{
    // Saves the running preferences (with a dated backup) before a bundle's
    // settings or devices replace them. False stops that import.
    std::function<bool()> savePreferences;
    // Hotkeys file replaced: reset the shortcuts and load it.
    std::function<void(const QString& path)> hotkeysReplaced;
    // "MaterialLibraries" grew: refill the material library choice.
    std::function<void()> materialLibrariesChanged;
    // An art library was loaded into the list: show it in the art browser.
    std::function<void(const QString& path)> artLibraryLoaded;
};

// Reads a bundle, works out what each entry would change, lists the entries
// in a ZipActionModel and applies the checked ones. Nothing is written
// outside the settings folder and the documents subfolders
// "MaterialLibraries", "ArtLibraries" and "CorFiles"; names the bundle gives
// are reduced to plain file names and refused otherwise.
class BundleImporter
{
public:
    BundleImporter(const QString& path, ZipActionModel& model);
    ~BundleImporter();

    void SetHooks(const BundleImportHooks& hooks) { m_Hooks = hooks; }

    // Why the bundle lists nothing (not a zip, no manifest, refused version);
    // empty when the manifest was read.
    QString LoadError() const { return m_LoadError; }
    // Reads the manifest and evaluates every entry. `progress` gets 0 ... 1000.
    // A newer bundle format is warned about through a message box.
    bool LoadManifest(const std::function<void(int)>& progress = {});
    // The vendor description of a vendor bundle; false when there is none.
    bool ReadVendorInfo(QJsonObject& description);

    void SelectAll();
    void SelectNone();

    // Applies the checked entries in list order; statuses of failed entries
    // become "error". The returned lines tell what failed (empty: all went in).
    QStringList ImportChecked(const std::function<void(int)>& progress = {});
    bool DevicesAdded() const { return m_DevicesAdded; }

    ZipReader& Reader() { return *m_Reader; }

private:
    QString EvaluateEntry(BundleLine& line);
    QString EvaluateSettings(QVariantMap& data);
    QString EvaluateHotkeys(QVariantMap& data);
    QString EvaluatePresets(QVariantMap& data, const QString& local);
    QString EvaluateLibraryFile(QVariantMap& data, const QString& folder);
    QString EvaluateArtLibrary(QVariantMap& data);
    QString EvaluateCutLibrary(QVariantMap& data);
    QString EvaluateDevice(BundleLine& line);
    // False with `error` set when the entry failed.
    bool ApplyEntry(BundleLine& line, QString& error);
    bool ApplyPresets(QVariantMap& data, QString& error);
    bool ApplyDevice(BundleLine& line, QString& error);
    void SetAllChecked(bool state);

    std::unique_ptr<ZipReader> m_Reader;
    ZipActionModel& m_Model;
    BundleImportHooks m_Hooks;
    QString m_LoadError;
    bool m_DevicesAdded = false;
    // The preferences were saved (with their dated backup) before the first
    // installed device was replaced.
    bool m_SavedBeforeReplace = false;
};
