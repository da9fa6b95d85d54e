#pragma once

#include <QChar>
#include <QMap>
#include <QString>
#include <QVector>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/displayunits.h"
#include "foundation/workarea.h"

class QAction;
class QWidget;
class Document;
class Preferences;
class PreferenceValues;
class DeviceProfile;
class CutSetting;
class LayerTable;
class CutLibrary;
class UndoList;
class SelectionService;
class RecentFontService;
class FontRegistry;
class TextWelder;
class BarcodeSvgReader;
class VariableTextSettings;
class EditWindow;
class Protocol;
class Connection;
class QDockWidget;
class PrintAndCutTargets;
class ArtLibrary;
class CameraCap;

// An owning pointer whose deleter travels with it, so that this header can
// hold objects of areas it cannot see. Make one with MakeOwned<T>(...) in a
// file that knows T.
template <class T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

template <class T, class... Args>
Owned<T> MakeOwned(Args&&... args)
{
    return Owned<T>(new T(std::forward<Args>(args)...), [](T* p) { delete p; });
}

template <class T>
Owned<T> NoOwned()
{
    return Owned<T>(nullptr, nullptr);
}

// The application's preferences record, owned. The record's class
// (Preferences, in services) is above the areas that read its options; they
// see it as its key store through Values(), which the assignment takes while
// the record's class is known.
class OwnedPreferences
{
public:
    OwnedPreferences() = default;
    OwnedPreferences(const OwnedPreferences&) = delete;
    OwnedPreferences& operator=(const OwnedPreferences&) = delete;

    template <class T, class = std::enable_if_t<std::is_same_v<T, Preferences>>>
    OwnedPreferences& operator=(Owned<T>&& record)
    {
        values_ = record.get();
        record_ = std::move(record);
        return *this;
    }

    Preferences* get() const { return record_.get(); }
    Preferences* operator->() const { return record_.get(); }
    Preferences& operator*() const { return *record_; }
    explicit operator bool() const { return bool(record_); }
    // The record as its key store; null without a record.
    PreferenceValues* Values() const { return values_; }
    void reset()
    {
        values_ = nullptr;
        record_.reset();
    }

private:
    Owned<Preferences> record_ = NoOwned<Preferences>();
    PreferenceValues* values_ = nullptr;
};

// The current device (DeviceProfile, in devicecore), not owned; reads and
// compares as a plain pointer. The device's class is above some areas that
// show its name; they ask for it through Name(), which the assignment takes
// while the class is known.
class CurrentDevicePointer
{
public:
    CurrentDevicePointer() = default;
    CurrentDevicePointer(std::nullptr_t) {}

    CurrentDevicePointer& operator=(std::nullptr_t)
    {
        device_ = nullptr;
        return *this;
    }
    template <class T, class = std::enable_if_t<std::is_same_v<T, DeviceProfile>>>
    CurrentDevicePointer& operator=(T* device)
    {
        device_ = device;
        name_ = [](const DeviceProfile* d) { return static_cast<const T*>(d)->Name; };
        return *this;
    }

    operator DeviceProfile*() const { return device_; }
    DeviceProfile* operator->() const { return device_; }
    // The device's name; empty without a device.
    QString Name() const { return device_ ? name_(device_) : QString(); }

private:
    DeviceProfile* device_ = nullptr;
    QString (*name_)(const DeviceProfile*) = nullptr;
};

// The one application record. main() owns it (test fixtures own their own);
// everything else reaches it through AppState::Current(), which is null
// before one exists and after it is gone. It holds no Qt GUI object by value,
// so it never outlives what QApplication needs.
//
// The static members are process-wide: they are usable before an AppState
// exists, and the atomics may be read from any thread.
class AppState
{
public:
    AppState();
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // The record in use, or null.
    static AppState* Current();

    // ---- process-wide --------------------------------------------------
    // Extra debug lines are written while this is set (file logging on).
    static std::atomic<bool> DebugLogging;

    // Set by a tool while it edits shapes interactively (a selection press,
    // a node or segment drag, a text being typed) and cleared when the edit
    // ends; while it is set, text shapes skip their costly rebuild steps
    // such as welding their glyphs.
    static std::atomic<bool> LiveEditActive;

    // The open debug log file, written under DebugLogLock; null while file
    // logging is off.
    static std::FILE* DebugLogFile;
    static std::mutex DebugLogLock;

    // Timer resolution: whether a raised resolution is in force, how many
    // holders asked for it (guarded by TimerHoldLock) and the functions that
    // raise and lower it (null when the platform has none).
    using TimerPeriodFunction = unsigned (*)(unsigned periodMs);
    static std::atomic<bool> TimerRaised;
    static int TimerHoldCount;
    static std::mutex TimerHoldLock;
    static std::atomic<TimerPeriodFunction> BeginPeriodFunction;
    static std::atomic<TimerPeriodFunction> EndPeriodFunction;

    // The keep-awake request of a running job, guarded by SleepInhibitLock:
    // a held inhibitor file descriptor (-1 none) or a screen-saver cookie
    // (0 none).
    static std::mutex SleepInhibitLock;
    static int SleepInhibitFd;
    static unsigned SleepInhibitCookie;

    // The resolved settings folder; empty until first asked for.
    static QString SettingsFolderCache;

    // The loopback UDP port the main window takes for outside commands
    // (19840); 0 takes none. Programs that make many windows side by side,
    // such as the window tests, set 0 so that no window takes it by chance.
    static quint16 CommandPort;

    // The UDP ports a Ruida controller is spoken to through: this computer's
    // (40200) and the controller's (50200). A copy started beside a user's
    // copy, such as one a test starts against its own scripted controller,
    // moves them so that neither holds the other's port.
    static quint16 RuidaLocalUdpPort;
    static quint16 RuidaDeviceUdpPort;

    // Shapes alive in the process: every shape constructor counts up, every
    // destructor down. UI thread only; a document close that leaves it above
    // zero has leaked shapes.
    static int LiveShapeCount;
    // Shapes made in the process so far: the source of each shape's identity,
    // which only counts up. Any thread.
    static std::atomic<quint64> ShapesMade;
    // Groups made to carry derived output paths (ShapeToPath): counts up
    // once per group made. UI thread only.
    static int DerivedCutPathGroupCount;

    // ---- the application's state ---------------------------------------
    // The main window: receiver of the application events and default parent
    // of message boxes. Set at start-up, cleared at shutdown; may be read
    // from worker threads that post events.
    std::atomic<QWidget*> MainWidget{nullptr};

    // The program's name and version as one text.
    QString ApplicationDisplayName;

    // Characters the numeric entry accepts as decimal point and digit group
    // separator; the C locale's until a system locale change.
    QChar DecimalPoint = QLatin1Char('.');
    QChar GroupSeparator = QLatin1Char(',');

    WorkArea workArea;
    DisplayUnits units;

    // The layer chosen in the main window; -1 before one is chosen.
    int currentLayer = -1;
    // The palette's 32 checkable layer actions by slot; not owned (the main
    // window's), empty without a main window.
    QVector<QAction*> paletteActions;

    // Declared in the order they may be torn down in reverse: the document
    // refers to layer settings, which refer to the layer table.
    // The current material library: what the library dock shows and linked
    // layers resolve against. Made by the main window; layers only point
    // into it, so it goes last.
    Owned<CutLibrary> cutLibrary = NoOwned<CutLibrary>();
    // The loaded art libraries, sorted by name (natural order, case
    // ignored); each is owned here. Managed through libraries/artlibrarylist.h.
    std::vector<Owned<ArtLibrary>> artLibraries;
    Owned<LayerTable> layerTable = NoOwned<LayerTable>();
    std::vector<Owned<CutSetting>> vectorLayers;  // layers 0-31, then "VirtArray"
    std::vector<Owned<CutSetting>> imageLayers;   // cut layers 0-29 for bitmaps
    // The user's defaults for new vector and image layers ("DefaultCutSetting"
    // and "DefaultImgSetting" in "prefs.ini"); two independent settings, made
    // when the preferences are first applied.
    Owned<CutSetting> defaultVectorSetting = NoOwned<CutSetting>();
    Owned<CutSetting> defaultImageSetting = NoOwned<CutSetting>();
    OwnedPreferences preferences;
    // The current device: an entry of the preferences' device list, which
    // owns it; null when no device is chosen. Cleared whenever that list is
    // replaced.
    CurrentDevicePointer deviceProfile;
    Owned<Document> document = NoOwned<Document>();                 // null before start-up ends
    // The one undo list. Its records point at shapes of the document, so it
    // goes before the document.
    Owned<UndoList> undoList = NoOwned<UndoList>();
    // The main window's selection, which the undo records save and restore;
    // not owned, null while there is no main window.
    SelectionService* selection = nullptr;
    // The main window's recent-font list, fed by font changes of texts; not
    // owned, null while there is no main window.
    RecentFontService* recentFonts = nullptr;
    // The single-line fonts registered at start-up (system fonts come from
    // Qt's font database) and the program-wide variable-text state; both are
    // made by start-up, null before.
    Owned<FontRegistry> fontRegistry = NoOwned<FontRegistry>();
    Owned<VariableTextSettings> variableText = NoOwned<VariableTextSettings>();
    // Unions the overlapping glyphs of system-font texts; made by start-up
    // (the geometry area's), null while texts stay unwelded.
    Owned<TextWelder> textWelder = NoOwned<TextWelder>();
    // Reads the SVG text of barcode symbols back into shapes; made by
    // start-up (the translators' SVG reader), null while barcodes show only
    // their fallback cross.
    Owned<BarcodeSvgReader> barcodeSvgReader = NoOwned<BarcodeSvgReader>();
    // While set, texts and barcodes evaluate their variable parts (date and
    // time, serial numbers, layer values) when asked for their text or data.
    // Normally clear; set for a moment by whoever needs current values.
    bool VariableTextEnabled = false;
    // Set from the variable-text preparation of a job output until its job
    // function returns. UI thread only.
    bool jobOutputActive = false;
    // Completed job cycles of the live framing dialog; kept across its
    // openings and zeroed only by its Reset Count.
    unsigned frameRepeatCount = 0;

    // The design canvas of the main window; not owned, null without one.
    EditWindow* canvas = nullptr;
    // The current device's protocol and its connection; null while no
    // device is connected. The protocol goes before the connection it uses.
    Owned<Connection> connection = NoOwned<Connection>();
    Owned<Protocol> protocol = NoOwned<Protocol>();
    // The two print-and-cut registration targets and their alignment flags;
    // made by the main window, kept until exit (the canvas draws them).
    Owned<PrintAndCutTargets> printAndCutTargets = NoOwned<PrintAndCutTargets>();
    // The one camera capture object; made by the main window at start-up and
    // shut down with it, null before and after.
    Owned<CameraCap> cameraCap = NoOwned<CameraCap>();
    // The main window's dock panels by their dock key ("DockState_Move" ...);
    // not owned, empty without a main window.
    QMap<QString, QDockWidget*> dockRegistry;
    // Debug drawing on the canvas: the menu switch (off at start) and the
    // three things it can draw (each on at start). UI thread only.
    bool debugDrawing = false;
    bool debugBezierPoints = true;
    bool debugBoundingBox = true;
    bool debugClosingPrim = true;
    // The preview's hidden "Backlash" switch: lines drawn pale while set.
    // UI thread only.
    bool previewBacklash = false;
    // The slot resizer's last values in millimetres, kept while the program
    // runs (not stored): tolerance, new and old material thickness.
    float slotResizerTolerance = 0.1f;
    float slotResizerNewSize = 3.0f;
    float slotResizerOldSize = 2.0f;
    // The controller-settings editor asks its vendor-settings warning until
    // the user accepts it once; then not again while the program runs.
    bool machineSettingsVendorWarningPending = true;

private:
    AppState* previous_ = nullptr;
    static std::atomic<AppState*> current_;
};
