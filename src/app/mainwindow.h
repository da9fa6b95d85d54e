#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QMainWindow>
#include <QMutex>
#include <QDialog>
#include <QPalette>
#include <QPoint>
#include <QPointer>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>
#include <memory>
#include <vector>

#include "canvas/editwindowhost.h"
#include "foundation/align.h"
#include "foundation/clock.h"
#include "foundation/matrix2x3.h"
#include "foundation/rect2.h"
#include "document/io/projectsaver.h"
#include "foundation/point2.h"
#include "foundation/recentfontservice.h"
#include "foundation/selectionservice.h"
#include "foundation/shapelist.h"
#include "foundation/widgets/qnumedit.h"
#include "foundation/widgets/qxycontrol.h"
#include "services/autosavefiles.h"
#include "services/settingschangewriter.h"
#include "controller/protocolmsgcallback.h"
#include "galvo/galvojobhooks.h"
#include "camera/headcamerawizardhooks.h"
#include "camera/alignmentjobhooks.h"
#include "machine/frameadvanced.h"
#include "machine/taperwarpdialog.h"
#include "text/kxfont.h"

class LayerSwatch;

namespace Ui {
class MainWindow;
}

class ActionRegistry;
class CommandPortInbox;
class CheckForUpdatesDialog;
class SHXFontRegistry;
class FrameWatch;
class PrintAndCutTargets;
class QToolBar;
class CutBuilder;
class DeviceProfile;
class LensCalibrationWizard;
class Connection;
class Protocol;
class ArrayShape;
class QMimeData;
class Shape;
class UndoNode;
class BitmapShape;
struct JobOutputOptions;
class CutSetting;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QTranslator;
class QModelIndex;
class QShowEvent;
class QTreeWidgetItem;
class QAction;
class QAbstractSpinBox;
class QDialog;
class QMenu;
class ArtBrowser;
class CameraControlWidget;
class ConsoleWidget;
class Core_MachineControl;
class CutLibraryWidget;
class InstanceLock;
class HeldProject;
class SettingsChangeWatch;
class InstanceServer;
class LaserFilesWidget;
class MoveLaserWidget;
class OriginWidget;
class QCheckBox;
class QDockWidget;
class QLabel;
class QNumEntry;
class QPushButton;
class QShortcut;
class QTimer;
class QTextOptions;
class BarCodeShape;
class BarCodeWidget;
class EditTextDialog;
class QUdpSocket;
class ShapePropertiesWidget;
class GridArrayDialog;
class OffsetDialog;
class SlotResizerDialog;
class RadialArrayDialog;
class VariableTextWidget;
class QImage;
class QImageWriter;
class QSaveFile;
class Shape;

// The program's one top-level window. It owns the form, the panels, the
// timers and the command port; its constructor builds them in a fixed order
// and its destructor saves the preferences and tears them down.
class MainWindow : public QMainWindow,
                   public QNumEditChange,
                   public QXYControlChange,
                   public ProtocolMsgCallback,
                   public EditWindowHost,
                   public SelectionService,
                   public RecentFontService
{
    Q_OBJECT

public:
    // `instance`, when given, is this copy's running marker: while this copy
    // holds it, the window takes hand-over requests of later starts.
    explicit MainWindow(QWidget* parent = nullptr, const InstanceLock* instance = nullptr);
    ~MainWindow() override;

    // The window, from the start of its constructor to its destruction.
    static MainWindow* Current();

    Ui::MainWindow* Form() const { return ui; }
    // True between configuring a device's connection and starting its
    // protocol, which a timer does a moment later.
    bool ProtocolStartPending() const { return protocolToStart != nullptr; }

    void StartupInit();
    void UpdateJobButtons();
    // Gives the canvas what its frames ask of this window: whether a job is
    // being generated and the job origin mode.
    void ConnectCanvasQueries();
    void SyncToolActions();
    void UpdateWindowTitle(bool force);
    void RefreshDeviceList();
    // ---- device list and start-up device prompt (mainwindow_devicelist.cpp) ----
    // Adds the placeholder "No Machine" device after the start-up prompt.
    void AddPlaceholderDevice();
    // Whether the first show offers to set up a device when none is usable
    // (off until the program's start-up switches it on).
    void SetStartupDevicePrompt(bool on) { startupDevicePrompt = on; }
    // ---- end of device list ----
    void UpdateLayerPaletteIcons();

    // A project path handed over by a later start or a file-open event; false
    // while the window is busy with a tool dialog.
    bool OpenRequestedFile(const QString& path);

    void SetSupportData(const QString& text) { supportData = text; }
    const QString& SupportData() const { return supportData; }
    // The crash report's copy of the undo and redo names and the support
    // data (mainwindow_crash.cpp).
    void RefreshCrashSnapshot();

    // Protocols report here from any thread; the status tick shows the
    // messages: code 0 as a console line, -1 in the status bar.
    void OnProtocolMessage(const QString& text, int code) override;
    void NumEditChanged(QNumEdit* sender, float value) override;
    void XYControlChanged(QXYControl* sender, bool isX, float value) override;
    // The point of the selection's bounds the numeric bar's origin selector
    // names (mirrored axes swap their ends): the bar's reference point.
    Point2 NumericBarReference() const;

    // Status tick work that tests may run directly.
    void DrainMessageQueue();

    bool PrefsLoadFailed() const { return prefsLoadFailed; }
    QUdpSocket* CommandSocket() const { return commandSocket; }
    CommandPortInbox* CommandInbox() const { return commandInbox; }
    // Who owns the sender's socket, by its port (tests stand in for the
    // kernel's tables); unset asks the kernel.
    using CommandOwnerLookup = std::function<std::optional<uint>(quint16 senderPort)>;
    void SetCommandOwnerLookup(CommandOwnerLookup lookup);
    InstanceServer* HandOverServer() const { return instanceServer; }
    Core_MachineControl* MachineControl() const override { return machineControl; }

    // ---- tool mode and selection (mainwindow_tools.cpp) ----------------------
    // Makes the canvas tool of the mode current (the measure dialog of mode
    // 20 closes when the mode changes); mode 7 falls back to 1 after 15 s.
    void SetToolMode(int mode) override;
    // Delete (cut false) or Cut of the selection, refused while the canvas
    // tool is busy or refuses edit commands.
    void DeleteSelection(bool cut) override;
    void FrameSelection() override;
    ShapeList& GetSelectionList() override { return selectionList; }
    void SetSelection(const QVector<Shape*>& shapes) override;
    ConsoleWidget* Console() const { return consoleDock; }
    QLabel* MessageLabel() const { return messageLabel; }
    QPushButton* UnitsButton() const { return unitsButton; }
    QLabel* RadiusLabel() const { return radiusLabel; }
    QNumEntry* RadiusBox() const { return radiusBox; }
    int ToolMode() const { return toolMode; }
    bool IsPending(QObject* control) const { return pendingControls.contains(control); }
    // Traces a bitmap (the selection's, or the camera panel's overlay) into
    // one group of outlines laid over it, as one undo step
    // (mainwindow_traceimage.cpp).
    void TraceImage(Shape* bitmap);
    // Context help (mainwindow_contexthelp.cpp): opens the documentation page
    // when the cursor lies inside the widget's frame.
    bool OpenHelpIfCursorOver(QWidget* widget, const QString& page);

    // ---- what the selection tool asks (mainwindow_selection.cpp) -------------
    // Rotates the unlocked selected shapes about the centre of the selection's
    // bounds (the other way when exactly one view axis is mirrored), as one
    // undo step.
    void RotateSelection(float angle) override;
    // The text in the status label on a highlighted background (a brighter
    // shade with the flag), keeping the label's own colours for the clear.
    void SetHighlitMessage(const QString& text, bool highlight) override;
    void RunCommand(HostCommand command) override;
    bool HighlitMessageShown() const { return highlitShown; }

    // ---- fillet tool (mainwindow_canvastools.cpp) ----------------------------
    float GetFilletRadius() const override;
    void ShowFilletRadiusControls(bool show) override;

    // ---- text and barcode tools (mainwindow_texttools.cpp) ------------------
    void SetTextEditingActive(bool on) override;
    QTextOptions* TextOptionsBar() override { return textOptionsBar; }
    bool ModelessDialogOpen() const override { return !modelessDialog.isNull(); }
    bool ShowBarCodeDialog(BarCodeShape* shape) override;
    // The barcode dialog of the barcode tool or of the barcode edit (null
    // while none is open).
    BarCodeWidget* BarCodeDialog() const;
    // ---- end of text and barcode tools ------------------------------------

public slots:
    void ClearHighlitMessage_Slot() override;

private:
    // The barcode dialog and the barcode it is about (text and barcode
    // tools); the shape is checked against the document before use.
    QPointer<BarCodeWidget> barCodeDialog;
    BarCodeShape* barCodeTarget = nullptr;
    QPointer<EditTextDialog> editTextDialog;
    // Opens the barcode dialog on `shape`; `closed` gets its result.
    void OpenBarCodeDialog(BarCodeShape* shape, std::function<void(int)> closed);
    // Hands the dialog's barcode and dialog to its close handler once (both
    // are then cleared); null when the barcode left the document meanwhile.
    BarCodeShape* TakeBarCodeDialog(BarCodeWidget*& dialog);
    bool highlitShown = false;
    QPalette normalMessagePalette;
    bool normalMessageAutoFill = false;
    // ---- end of the selection tool's part --------------------------------------

public:
    // ---- projects: new, open, close, save (mainwindow_file.cpp) -------------
    // Asks to save a modified project with shapes, then deletes the
    // document; false when the user cancelled or the save failed.
    bool CloseProject();
    // An empty document, announced.
    void NewDocument();
    // The one road by which every file is opened: a file that cannot be
    // opened or is no project is refused first, with a message that names
    // it; then the current project is closed (it may ask) and the project
    // read, or the file imported, into a fresh document. A file that still
    // fails to open gives the closed project back.
    void LoadProject(const QString& path, bool remember, bool showNotes, bool switchSilently);
    // True when the project file was written; asks for a name when needed.
    bool SaveProject(bool saveAs);
    // ---- import and export (mainwindow_import.cpp) ----------------------------
    // Imports one file into the document at `position` (the centre of the
    // result goes there unless Shift is held; vectors keep their place when
    // `quiet`). True when something was imported, and when the user chose to
    // open a project file instead or cancelled that question. `quiet` (the
    // command port) asks nothing. A test may install an import handler that
    // answers in its place.
    bool ImportFile(const QString& path, const Point2& position, bool withUndo, bool quiet);
    using ImportHandler = std::function<bool(const QString& path, const Point2& position)>;
    void SetImportHandler(ImportHandler handler) { importHandler = std::move(handler); }
    // One file as a new shape tree (null when nothing was read; every
    // failure is shown).
    std::unique_ptr<Shape> ReadImportFile(const QString& path, const Point2& position, bool placeAtPoint);
    // Saves the picture through a temporary file that replaces the target
    // only when complete; asks for a name when `path` is empty. False when
    // cancelled or failed (the failure is shown, the old file kept).
    bool SaveBitmap(const QImage& image, const QString& path);
    // One image file chosen by the user, or an empty text.
    QString ChooseImageFile();
    // Seams for tests: the last step of every export and the picture
    // encoder of bitmap saves; empty for the real ones.
    std::function<bool(QSaveFile& file)> exportCommit;
    std::function<bool(const QImage& image, QImageWriter& writer)> exportImageWrite;
    // ---- camera lens calibration (mainwindow_lenscalibration.cpp) ----
    // Runs the camera alignment for a camera identifier after the lens
    // wizard ended with Align Camera: the overhead alignment wizard (tests
    // replace it). Empty, the wizard's Align Camera button is disabled.
    std::function<void(const QString& cameraId)> runCameraAlignment = [this](const QString& cameraId) {
        RunCameraAlignmentWizard(cameraId);
    };
    // Runs the lens wizard in place of exec() (tests); empty for exec().
    std::function<void(LensCalibrationWizard& wizard)> lensWizardRunner;
    // Advances the variable text after a job when the document has variable
    // text on an output layer and auto-advance is on; whether it has such
    // text. The one place that advances.
    bool AdvanceVariableTextIfNeeded();
    // ---- end of import and export ----------------------------------------------
    void UpdateRecentProjectsMenu();
    void ResetPrintAndCutAlignment();
    void EnableDocumentActions(bool enabled);
    QMenu* RecentMenu() const { return recentMenu; }
    const QList<QAction*>& RecentActions() const { return recentActions; }
    // The project writer; tests replace its last step to make saves fail.
    ProjectSaver& Saver() { return projectSaver; }
    // The name a device is listed by in the device list and written into
    // project files; empty without a current device.
    static QString CurrentDeviceName();

    // ---- layer list, palette, quick settings and layer commands
    // (mainwindow_layers.cpp, mainwindow_layers_quick.cpp,
    // mainwindow_layers_commands.cpp) ----------------------------------------
    // Start-up step: the list's header, the palette file, the layer table,
    // the palette actions and their icons, the quick panel.
    void SetupCutList();
    // The list rebuilt from the layers in use, in output order; afterwards
    // row i holds the layer of priority i.
    void RebuildCutSettingsTree();
    // One row brought up to date with its layer (row index = priority).
    void RefreshCutSettingRow(CutSetting* layer);
    CutSetting* GetSelectedCutSetting() const;
    void SelectFirstCutRow();
    // Selects the row of the layer all selected shapes share.
    void SelectCutRowOfSelection();
    // After a device change: the Air column and the interval field's range.
    void UpdateCutListForDevice();
    void RecountLayerUse();
    // Logs use counts that disagree with a fresh count; only while the
    // debug log is on, as the walk costs as much as the whole rebuild.
    void VerifyLayerUseCounts();
    void ResetLayerUseAndRebuild();
    void UpdateLayerPaletteTooltip(int slot);
    void UpdateLayerPaletteTooltips();
    // Puts the unlocked selected shapes on layer slot n (0-31), one undo step.
    void AssignSelectionToLayer(int slot);
    void SortCutsLast();
    // The layer lists' swatches of the palette's slots, made when first
    // asked for.
    const QVector<QIcon>& LayerSwatches() const;
    const QVector<QIcon>& CurrentLayerSwatches() const;
    // One slot's swatch in the layer list, the others left undrawn (a null
    // icon for a slot without one).
    QIcon SlotSwatch(int slot) const;
    int QuickSubLayerIndex() const { return quickSubLayerIndex; }
    // ---- end of the layer list ----------------------------------------------

    // ---- window events (mainwindow_events.cpp) ------------------------------
    // Whether the console display is off or dimmed. No display-state
    // notifications reach the program on this platform, so it stays false
    // unless set.
    bool MonitorAsleep() const { return monitorAsleep; }
    void SetMonitorAsleep(bool asleep) { monitorAsleep = asleep; }
    bool IsClosing() const { return closing; }
    // ---- end of window events ------------------------------------------------

    // ---- appearance, units and dock layout (mainwindow_appearance.cpp,
    // mainwindow_docklayout.cpp) ---------------------------------------------
    // The size style that follows the window style for a font height: empty
    // at 7 or less.
    static QString FontSizeStyle(float size);
    // The units mode the units button switches to from `mode`: millimetres
    // and inches swap, the speed's time base stays.
    static int NextUnitsMode(int mode);
    // The direction code a dock command passes for a mirrored machine.
    static int DockDirection(int code, bool mirrorX, bool mirrorY);
    void ApplyFontSize(float size);
    void ApplyIconSize(int step);
    void SetToolbarIconSize(QToolBar* toolbar, int step);
    void RetranslateDockingControls();
    void ResetDocks(bool tabbed);
    // Shows the console, controller-files and move panels the device uses.
    void ShowDevicePanels();
    bool IsScreenShort();
    // Moves and shrinks the window, as little as needed, into the free area
    // of its screen (not while maximised).
    void KeepOnScreen();
    // The decorations the window system adds around the window; before it
    // has framed the window, the room reserved for them.
    QMargins FrameMargins() const;
    // Puts the frame where `firstPlacement` asks, no larger than the free
    // area, with the decorations as now known.
    void PlaceWindow();
    // Places the window again with the decorations the window manager has
    // just given it, unless the user has moved it since.
    void FitToFrame();
    bool MovedSincePlaced() const;
    void UpdateUnitLabels();
    void UpdateUndoRedoTexts();
    void UpdateEditBar();
    void CheckLanguageAction(const QString& code);
    // Switches the translators to `code` (empty: none) and keeps numbers
    // with "." as their decimal point.
    void LoadLanguage(const QString& code);
    QString CurrentLanguage() const { return currentLanguage; }
    void SetCaptureCameraImageEnabled(bool on);
    void ReloadSHXFonts();
    const SHXFontRegistry* SHXFonts() const { return shxFonts.get(); }
    // The screen that shows the window, as the layout decisions see it: its
    // height in pixels (-1 when unknown) and its physical horizontal dots per
    // inch. Tests put a screen of their own in place of the real one.
    struct ScreenMetrics {
        ScreenMetrics(int screenHeight = -1, double dpiX = 0, const QRect& free = QRect())
            : height(screenHeight), physicalDpiX(dpiX), available(free)
        {
        }
        int height;
        double physicalDpiX;
        // The screen's free area (without panels and docks); empty when unknown.
        QRect available;
    };
    using ScreenProbe = std::function<ScreenMetrics()>;
    void SetScreenProbe(ScreenProbe probe) { screenProbe = std::move(probe); }
    ScreenMetrics CurrentScreenMetrics() const;
    // Dialogs the slots run modally (wizards, the taper warp) go through
    // here, so that a test answers them instead of a modal loop.
    using ModalDialogRunner = std::function<int(QDialog* dialog)>;
    void SetModalDialogRunner(ModalDialogRunner runner) { modalDialogRunner = std::move(runner); }
    int RunModalDialog(QDialog* dialog);
    // The help dialog, modal, on one of its pages (HelpDialog::Page).
    void RunHelpDialog(int page);
    // Edits a material library entry's settings in the layer settings
    // editor; true when the user accepted (the setting then holds the edit).
    bool EditLibraryEntry(CutSetting& setting);
    // ---- copy and paste (mainwindow_clipboard.cpp) ---------------------------
    // The selection to the clipboard UseSystemClipboard chooses: a shape list
    // on the system one, deep copies in the internal one. False (and the
    // clipboard untouched) when the list could not be written.
    bool CopySelection();
    // Pastes from the chosen clipboard as one undo step. With `atCursor`
    // the copies are centred on the cursor (or on the point the canvas menu
    // was opened at, with `atMenuPoint`) when it is over the canvas, else
    // moved 5 mm to the right; without it they land in place. False when
    // nothing was pasted.
    bool Paste(bool atCursor, bool atMenuPoint);
    // System clipboard data, by the order of the accepted formats. `offset`
    // is the move of the pasted shapes and comes back as used.
    // The URLs of a drop or a paste, in order: a project opens (and ends
    // the list), a device profile or bundle goes to the preferences (and ends
    // it), drawings and images are imported at `point`.
    bool OpenDroppedFiles(const QMimeData* data, const Point2& point);
    // Whether a drag is taken: an art item from the art browser's own list
    // (`source`), or anything carrying URLs.
    bool AcceptsDrag(const QMimeData* data, const QObject* source) const;
    ArtBrowser* ArtBrowserPanel() const { return artBrowserDock; }
    bool PasteMimeData(const QMimeData* data, const Point2& target, bool targetValid, bool atCursor,
                       Point2& offset);
    // Shape-list (or project) XML as copies, flipped where the stored
    // mirror flags differ from the current device's.
    bool PasteShapeList(const QByteArray& bytes, bool atCursor, bool targetValid, Point2& offset,
                        const Point2& target);
    // The world point the paste aims at; false when it lies outside the
    // canvas.
    bool PasteTarget(bool atMenuPoint, Point2& target) const;
    // The world point at the middle of the canvas.
    Point2 ViewCentre() const;
    // One shape read from the clipboard: centred on the target (or the view
    // centre) with `atCursor`, else moved by `offset`, then added as one
    // undo step of that name.
    bool PlacePastedShape(std::unique_ptr<Shape> shape, const QString& name, bool atCursor, bool targetValid,
                          const Point2& target, Point2& offset);
    const ShapeList& InternalClipboard() const { return internalClipboard; }
    // ---- action states (mainwindow_actionstates.cpp) ----
    // Enables every editing action, the paste pair and the numeric edit
    // boxes from the selection, the active tool and the clipboard; a control
    // whose slot is still pending stays disabled.
    void UpdateActionStates();
    // Paste and Paste in place: shapes in the internal clipboard, or data
    // Paste reads (an image, a shape list, text or SVG) on the system one.
    bool ClipboardCanPaste() const;
    // Whether the system clipboard held data Paste reads when it was last
    // read; empty until it is read again after it changed or the window
    // was activated. Reading it asks the X server, and the clipboard's
    // owning program when there is one, and waits for their answers: every
    // selection change asked again, with nothing changed.
    mutable std::optional<bool> systemClipboardPastable;
    // ---- weld, booleans and cut shapes (mainwindow_shapeops.cpp) ----
    // Subtract (0), Intersection (1) or Union (2, above 3: Subtract) of the
    // first two selected shapes, replacing the selection; true when a
    // result was added.
    bool BooleanOperation(int operation);
    // The array the result of a boolean joins: the one both operands share,
    // or the only one either has; of two different arrays the first
    // operand's for Subtract and none otherwise.
    static ArrayShape* BooleanResultOwner(Shape* a, Shape* b, int operation);
    // Set while a shape operation runs.
    bool IsBusy() const { return busy; }
    // The global position the canvas menu was opened at, for Paste from
    // that menu.
    void SetContextMenuPosition(const QPoint& global) { contextMenuPosition = global; }
    // The canvas menu for the current selection, not yet shown.
    std::unique_ptr<QMenu> BuildCanvasContextMenu();
    // Seam for tests: runs the built canvas menu in place of QMenu::exec
    // (the menu is still open: Paste from it lands on the menu point).
    std::function<void(QMenu*)> contextMenuRunner;
    bool InContextMenu() const { return inContextMenu; }
    // The print-and-cut targets of the application record.
    const PrintAndCutTargets* Targets() const;
    // The font of the last text-property change goes to the recent fonts
    // once changes have paused for 3 seconds.
    void QueueRecentFont(const KXFont& font) override;
    // ---- end of appearance, units, dock layout and clipboard ----------------
    // ---- image, docking and print commands (mainwindow_slots_image.cpp,
    // mainwindow_slots_dock.cpp, mainwindow_slots_print.cpp) -----------------
    // The first selected shape when it is a bitmap, else null.
    BitmapShape* FirstSelectedBitmap() const;
    // Gives the bitmap the picture of the file as one undo step (replace:
    // the picture takes the bitmap's place; fit: it is fitted into the
    // bitmap's size). A file that cannot be read is shown and changes nothing.
    bool ReloadBitmap(BitmapShape* bitmap, const QString& path, bool replace, bool fit);
    // Docks the selection in a direction code (Right 0, Left 1, Up 2, Down
    // 3), swapped for a machine whose axes are mirrored.
    void DockSelection(int code);
    // Seam for tests: answers the docking progress in place of its two
    // dialogs (stage 1 analysis, 2 docking; true: cancelled); empty for the
    // real dialogs.
    std::function<bool(int stage, int value, int maximum)> dockProgress;
    // ---- end of image, docking and print commands -------------------------
    // ---- auto-save and restore (mainwindow_autosave.cpp) ---------------------
    // The 10 s auto-save tick: while the document is modified, a modal box
    // or a tool dialog postpones the copy by 10 s; otherwise the copy is
    // written once AutoSaveSeconds have passed since the last one.
    void AutoSaveTick();
    // Writes the copy and the restore file; a failure is named in the
    // status line. The document, its file and its flag stay as they were.
    void DoAutoSave();
    bool AutoSaveTimerRunning() const { return autoSaveTimerId != 0; }
    qint64 LastAutoSaveTime() const { return lastAutoSaveTime; }
    AutoSaveFiles& AutoSave() { return autoSave; }
    // ---- tool mode and tool dialogs (mainwindow_toolmode.cpp) ----------------
    // Called with the dialog's result code when a tool dialog finishes.
    using ModelessCloseHandler = std::function<void(int result)>;
    // Shows a tool dialog without blocking; until it finishes only `keep`
    // and the dialog take input among the window's direct children.
    void ShowModelessDialog(QDialog* dialog, const QList<QWidget*>& keep, ModelessCloseHandler handler);
    void ShowModelessDialogKeepingWidget(QDialog* dialog, QWidget* keep, ModelessCloseHandler handler);
    QDialog* ModelessDialog() const { return modelessDialog; }
    // Status tick work: a timed mode (position laser) that has run out
    // falls back to the selection tool.
    void CheckToolModeTimeout();
    // ---- first show (mainwindow_firstshow.cpp) --------------------------------
    // Set by the SHX font loading when its folder is missing; the first show
    // says so once.
    void SetShxFolderMissing(bool missing) { shxFolderMissing = missing; }
    // The command line the program was started with, program path first; a
    // project it names opens at the first show. A window made without one
    // (tests) opens none.
    void SetCommandLine(const QStringList& arguments) { commandLine = arguments; }
    void RebuildProfileMenu();
    // ---- end of auto-save, tool dialogs and first show ------------------------
    // ---- preferences files and profiles (mainwindow_prefsfiles.cpp) ----------
    // Asks for a preferences file or bundle to import (refused while a
    // project is open; with `confirm` a preferences file is confirmed) and
    // imports it. True when preferences were replaced.
    bool ChooseAndImportPreferences(bool confirm = false);
    // The file question alone: the chosen path, empty when nothing is to be
    // imported.
    QString ChoosePrefsImportFile(bool confirm);
    // Imports a preferences file in place of "prefs.ini" (the current one kept
    // as a dated backup) and applies it, or refuses a bundle or a file that
    // cannot be read as preferences, naming it; the preferences then stay.
    bool ImportPreferencesFile(const QString& path);
    // Writes "prefs.ini", just saved, to `path`. False, and the user told,
    // when that failed.
    bool ExportPreferencesFile(const QString& path);
    // ---- end of preferences files and profiles -------------------------------
    // ---- job start (mainwindow_job_start.cpp, mainwindow_job_output.cpp,
    // mainwindow_job_device.cpp) -----------------------------------------------
    // The one road of every job output. Modes: 0 plan only into `plan`, 1
    // start, 2 send to the controller's memory, 3 save as a machine file, 4
    // preview.
    void RunJobOutput(int mode, CutBuilder* plan = nullptr);
    // After a run of several galvo jobs: advances the serial of variable
    // text on an output layer when auto-advance is on; true when the
    // document has such text.
    bool AdvanceVariableTextAfterRun();
    // Start with its checks (checklist, connection, port), then mode 1.
    // False when the device's checklist is on and the user did not confirm it.
    bool ConfirmChecklist(DeviceProfile* device);
    void PrepareAndStartJob();
    // The job function: leaves out what lies outside the machine, works out
    // the Z start, builds the plan, checks it against the work area, makes
    // the machine data and hands it over by mode. Shapes that are left out
    // are removed from `shapes`.
    void OutputJob(QList<Shape*>& shapes, const Rect2& bounds, int mode, int originMode, CutBuilder* plan,
                   QWidget* previewParent);
    // OutputJob with the job origin mode of the combo.
    void OutputShapeList(QList<Shape*>& shapes, const Rect2& bounds, int mode, CutBuilder* plan,
                         QWidget* previewParent);
    // Set the Cut Selected Graphics / Optimize switch; each answers its
    // previous state.
    bool SetCutSelectedChecked(bool checked);
    bool SetOptimizeChecked(bool checked);
    // The job output, switches and framing as the galvo tools use them.
    GalvoJobHooks GalvoToolHooks();
    // The head-mounted camera's alignment (mainwindow_headcamera.cpp): runs
    // the wizard for the current device with the camera borrowed from the
    // camera panel; the dialog's result. RefreshHeightBoxes shows the stored
    // support and material heights in the window's boxes.
    int RunHeadCameraAlignment();
    HeadCameraWizardHooks HeadCameraHooks();
    void RefreshHeightBoxes();
    // ---- camera alignment (mainwindow_camera.cpp) ------------------------------
    // The overhead camera alignment wizard on the current device with the
    // camera `cameraId`; closes the camera panel's camera around it.
    void RunCameraAlignmentWizard(const QString& cameraId);
    // The project, job and head moves as the alignment wizard uses them.
    AlignmentJobHooks CameraAlignmentHooks();
    // The material test's three working settings (cells, labels, border),
    // made from layers 0-2 the first time the test opens and kept for the
    // rest of the run (mainwindow_testdialogs.cpp).
    void EnsureMaterialTestSettings();
    std::unique_ptr<CutSetting> materialTestSettings[3];
    // Machine data of a plan built by mode 0 (the framing dialogs); the bytes
    // are dropped. False when there is no protocol or it made none.
    bool GenerateJobData(CutBuilder& plan);
    // The shapes a job outputs (all, or the selection with Cut Selected
    // Graphics); false with a message when there are none.
    bool CollectOutputShapes(QList<Shape*>& shapes);
    // The job's reference bounds; false when no shape contributed.
    bool GetOutputBounds(Rect2& bounds, bool allShapes, bool leaveOutOutside, bool& someOutside);
    bool GetOutputBounds(Rect2& bounds, bool allShapes, bool leaveOutOutside);
    // The job origin mode of the combo: 0 Current Position, 1 User Origin,
    // 2 Absolute Coords, 3 Controller Setting; 2 for an item without one.
    int GetCutOrigin() const;
    void FillJobOptions(JobOutputOptions& options, const Point2& origin, float zStart, const Rect2& bounds);
    // Cylinder-correction feasibility: 0 fine or not asked, 1 does not fit
    // (not asked), 2 go on anyway, 3 cancel, 4 show the valid area.
    int CheckCylinderCorrection(QWidget* parent, const QList<Shape*>& shapes, Rect2& validArea, bool ask,
                                bool alwaysComputeArea);
    // A selected rectangle on the first tool layer over the valid area, as
    // one undo step, which it answers (null when nothing was added).
    UndoNode* ShowValidCorrectionArea(const Rect2& area);
    // Writes generated machine data to a file the user chooses; true only
    // when the whole file was written.
    bool SaveMachineFile(const QByteArray& data);
    // Reads a machine file the user chooses and starts it (or, with
    // `upload`, stores it in the controller).
    void RunMachineFile(bool upload);
    // One row of the jobs log; failures are logged, never shown.
    void AppendJobLog(const QString& sentFile);
    // Makes the device current with its protocol and connection (the
    // connection configured and the protocol started when `connect` is set).
    void ActivateDevice(DeviceProfile* device, const QString& port, bool connect);
    // Starts the protocol that ActivateDevice connected, once its connection
    // has had its moment to settle, and shows what the start found out.
    void StartActivatedProtocol();
    // The protocol goes first, then its connection.
    void DeleteProtocolAndConnection();
    void ReadRotaryState(bool applyMirror);
    // ---- framing (mainwindow_framing.cpp) -----------------------------------------
    // Traces `frame` (the job's bounds are `jobBounds`): speed 0 takes the
    // Move panel's, power 0 lets the laser-fire settings decide; with
    // `restoreFire` a held Fire button fires again afterwards.
    void FrameBounds(const Rect2& jobBounds, const Rect2& frame, float speed, float power, bool restoreFire);
    // Traces a polygon at the Move panel's speed.
    void FrameOutline(const QVector<Point2>& outline, const JobOutputOptions& options, float power,
                      bool restoreFire);
    // The live framing dialog for the current output (galvo machines).
    void ShowFrameAdvanced(bool move, bool scaleRotate, bool third, bool jobsInDialog, bool& startNow);
    void ShowGalvoFraming();
    // Frames the shapes (the material test's grid) where the user may only
    // move them; the summed offset and whether Start was pressed come back.
    // An empty list leaves both untouched.
    void ShowFrameAdvancedForShapes(QWidget* parent, const QList<Shape*>& shapes, bool& startRequested,
                                    Point2& offset);
    // What the live framing dialog asks of the window to run its jobs.
    FrameAdvanced::Hooks FrameAdvancedHooks();
    // With `restoreFire` and the Fire button down, fires again at the fire
    // power (a frame ends with the laser off).
    void RestoreFire(bool restoreFire);
    bool JobGenerating() const { return generatingJob; }
    const Matrix2x3& OutputTransform() const { return outputTransform; }
    // The modifier keys held at a window command that brings no input event
    // of its own (Shift at a Send uploads the job, Shift at a Frame lights
    // it). Every such command asks HeldModifiers(); tests set the answer,
    // and an empty seam brings back the default, the modifiers of the input
    // events the application last received.
    using ModifierSeam = std::function<Qt::KeyboardModifiers()>;
    void SetModifierSeam(ModifierSeam seam);
    Qt::KeyboardModifiers HeldModifiers() const { return modifierSeam(); }
    // ---- end of job start -------------------------------------------------------
    // ---- device switching (mainwindow_device.cpp, mainwindow_deviceports.cpp,
    // mainwindow_devicemodes.cpp) ------------------------------------------------
    // Rebuilds the port combo for the current device's connection type,
    // keeping the shown choice when it is still listed.
    void RefreshPortList();
    // Recomputes the output transform from the two print-and-cut targets and
    // the two alignment actions.
    void UpdatePrintAndCutAlignment();
    // Hides the side panels (remembering which) or shows the hidden ones again.
    void SetSidePanelsVisible(bool show);
    // The device's test-fire and framing-with-laser settings, when its
    // protocol can test fire.
    void LoadLaserFireSettings(DeviceProfile* device);
    bool LaserFrameEnabled() const { return laserFrameEnabled; }
    // A device profile was imported: the name it got and, when a counter was
    // appended, the name it carried. The next device list refresh reports it.
    void NoteDeviceImport(const QString& name, const QString& previousName);
    // Lists the raw USB devices matching the vendor/product ids; tests answer
    // in place of libusb. Empty: libusb.
    using UsbDeviceLister = std::function<bool(const std::vector<quint32>& ids, QStringList& out)>;
    void SetUsbDeviceLister(UsbDeviceLister lister) { usbDeviceLister = std::move(lister); }
    // The window's pop-up menus run here; a test answers with the action it
    // picks (null: none) instead of a modal menu. Empty: the real menu.
    using PopupMenuRunner = std::function<QAction*(QMenu& menu, const QPoint& globalPos)>;
    void SetPopupMenuRunner(PopupMenuRunner runner) { popupMenuRunner = std::move(runner); }
    QAction* RunPopupMenu(QMenu& menu, const QPoint& globalPos);
    // ---- end of device switching ----------------------------------------------
    // ---- job origin and job control (mainwindow_joboptions.cpp,
    // mainwindow_jobcontrol.cpp, mainwindow_statustick.cpp) ----------------------
    // Refills the start-from combo for the current protocol and shows the
    // document's mode and anchor.
    void UpdateCutOriginCombo();
    // Selects a start-from mode from code; nothing changes when the combo
    // does not offer it.
    void SelectCutOrigin(int mode, bool checkController);
    // Mirrored rotary output: (x, y) goes out as (x, work-area height - y).
    void SetMirrorOutput(bool on);
    // The check of "Set First Target Position", as the target tool sets it.
    void SetFirstTargetChecked(bool checked);
    bool OriginComboFilling() const { return originComboFilling; }
    // The galvo machine's external start and frame inputs are polled every
    // 50 ms while this timer runs.
    void StartGalvoInputTimer();
    bool GalvoInputTimerRunning() const { return galvoTriggerTimerId != 0; }
    // One status tick and one galvo input tick, as the timers run them.
    void StatusTick();
    void GalvoInputTick();
    // The wait between a pause or resume request and the look at the
    // machine's state; tests move a clock instead of sleeping.
    using PauseWait = std::function<void(int ms)>;
    void SetPauseWait(PauseWait wait) { pauseWait = std::move(wait); }
    bool PauseShowsPause() const { return pauseShowsPause; }

    // ---- device-dependent controls (mainwindow_devicecontrols.cpp)
    // Before connecting, after connecting, and simple mode with what needs a
    // machine to talk to; ClearDeviceControls is the no-device state.
    void SetupDeviceControls(DeviceProfile* device);
    void SetupConnectedControls();
    void UpdateDeviceDependentUI(bool simple);
    // The laser status's "(Auto Feed)" tag from the device's feeder switch.
    void UpdateAutoFeedTag(const DeviceProfile* device);
    void ClearDeviceControls();
    void ApplySimpleModeToolBars(bool simple);
    bool ShouldShowRotary();
    bool ShouldShowCylinderCorrection();
    // Enabling that leaves a control whose work is not built yet disabled.
    void SetControlEnabled(QWidget* w, bool enabled);
    void SetActionEnabled(QAction* a, bool enabled);
private:
    void ShowProtocolMessage(const QString& text, int code);
    void SetPauseButton(bool showsPause);
    void ShowJobButtonsRunning(bool running);
    // The port box takes a typed path (mainwindow_deviceports.cpp).
    void SetUpPortTyping();
    void TakeTypedPort();
    // The port the combo already shows, chosen or typed again: a device that
    // lost its link (or never had one) connects to it anew.
    void ReconnectPortIfLost();
    bool originComboFilling = false;
    // True while pbPause reads "Pause" (a click pauses).
    bool pauseShowsPause = true;
    // True while the job buttons are shown for a running job (Start and the
    // Frame buttons disabled); the status tick switches it.
    bool jobButtonsShowRunning = false;
    PauseWait pauseWait;

public:
    // ---- end of job origin and job control ----------------------------------

protected:
    void timerEvent(QTimerEvent* event) override;
    // Drops (mainwindow_drop.cpp) and language changes (mainwindow_language.cpp).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

// The slot table: every reaction of the window, named after its widget and
// signal ("on_" + object name + "_" + signal) or after its purpose. The form's
// widgets and actions connect to them by name. A slot whose work is not built
// yet has an empty body in mainwindow_slots*.cpp and is named in
// PendingSlots, which keeps its controls disabled with a tool tip.
protected slots:
    // ---- Window events and project files (bodies: mainwindow_slots_file.cpp
    // and mainwindow_window.cpp) ----
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;
    void on_action_New_triggered();
    void on_action_Open_triggered();
    void OpenRecentProject();
    void on_action_Save_triggered();
    void on_actionSave_As_triggered();
    // ---- end of window events and project files ----

private slots:
    // ---- Selection transforms, alignment and the highlighted message
    // (bodies: mainwindow_slots_selection.cpp) ----
    void on_actionAlign_Vertically_triggered();
    void on_actionAlign_Left_triggered();
    void on_actionAlign_Right_triggered();
    void on_actionAlign_Vertical_Centers_triggered();
    void on_actionAlign_Horizontally_triggered();
    void on_actionAlign_Top_triggered();
    void on_actionAlign_Bottom_triggered();
    void on_actionAlign_Horizontal_Centers_triggered();
    void on_actionAlign_Centers_triggered();
    void on_actionFlip_Vertical_triggered();
    void on_actionFlip_Horizontal_triggered();
    void on_actionRotate_90_Clockwise_triggered();
    void on_actionRotate_90_Counter_Clockwise_triggered();
    // ---- end of selection transforms ----

    // First show
    void main_first_shown();
    // Dock layout
    void on_actionReset_to_Default_Layout_triggered();
    // Languages
    void slotLanguageChanged(QAction*);
    // Command port
    void readCommandData();
    // Tool mode and tool dialogs
    void on_actionSelect_triggered();
    void on_actionDraw_Lines_triggered();
    void on_actionRectangle_triggered();
    void on_actionEllipse_triggered();
    void on_actionPolygon_triggered();
    void on_actionEditNodes_triggered();
    void on_actionScissors_triggered();
    void on_actionAddTabs_triggered();
    void on_actionPan_Drag_View_triggered();
    void on_actionEditText_triggered();
    void on_actionCreate_BarCode_triggered();
    void on_actionPosition_Laser_triggered();
    void on_actionStart_Points_triggered();
    void on_actionRound_Corners_triggered();
    void on_actionPathTree_Debug_triggered();
    void on_actionMeasure_triggered();
    void on_actionTwo_Point_Rotate_Scale_triggered();
    void on_actionWarp_Selection_triggered();
    void on_actionDeform_Selection_triggered();
    void on_actionShape_Maker_triggered();
    void modeless_closed(int);
    void actionCenter_Finder_closed(int);
    void actionPnCWizard_closed(int);
    // Preferences files
    void on_actionExport_Prefs_triggered();
    void on_actionImport_Prefs_triggered();
    void on_actionLoad_Prefs_Backup_triggered();
    void on_actionOpen_prefs_folder_triggered();
    // Editing and view commands
    void on_actionUndo_triggered();
    void on_actionRedo_triggered();
    void on_actionCut_triggered();
    void on_actionCopy_triggered();
    void on_actionPaste_triggered();
    void on_actionDuplicate_triggered();
    void on_actionCrop_Image_triggered();
    void on_actionRefresh_Image_triggered();
    void on_actionReplace_Image_triggered();
    void on_actionReplace_Image_To_Fit_triggered();
    void on_actionEdit_Array_triggered();
    void on_actionAdd_To_Array_triggered();
    void on_actionRemove_From_Array_triggered();
    void on_actionDuplicate_Array_triggered();
    void on_actionExit_Array_triggered();
    void on_actionEdit_BarCode_triggered();
    void on_actionTaper_Warp_triggered();
    void on_EditOriginChanged(ALIGN_H, ALIGN_V);
    void on_actionDock_Left_triggered();
    void on_actionDock_Right_triggered();
    void on_actionDock_Up_triggered();
    void on_actionDock_Down_triggered();
    void DockMoveAsGroup_Clicked(bool);
    void DockLockInner_Clicked(bool);
    void DockPadding_Clicked(const QString& value);
    void ShowMove_Clicked(bool);
    void ShowScale_Clicked(bool);
    void ShowRotate_Clicked(bool);
    void ShowShear_Clicked(bool);
    void on_actionZoom_to_Page_triggered();
    void on_actionZoom_In_triggered();
    void on_actionZoom_Out_triggered();
    void on_actionView_Wireframe_Coarse_triggered();
    void on_actionView_Wireframe_Smooth_triggered();
    void on_actionView_Filled_Coarse_triggered();
    void on_actionView_Filled_Smooth_triggered();
    void on_actionToggle_Wireframe_Filled_triggered();
    void on_actionDebug_Drawing_triggered(bool);
    void on_actionDebug_BezierPoints_triggered(bool);
    void on_actionDebug_BoundingBox_triggered(bool);
    void on_actionDebug_ClosingPrim_triggered(bool);
    void on_pbShowLaserPos_clicked();
    void pbUnits_clicked(bool);
    void SwitchUnits();
    void on_actionShow_Properties_triggered();
    void on_doWindowSizeCheck();
    void recent_font_timer();
    void on_actionInspect_Project_Shapes_triggered();
    void on_actionPrint_triggered();
    void on_actionPrint_Color_triggered();
    void on_actionExit_triggered();
    // Machine, device and output commands
    void on_cbCutSelected_clicked();
    void on_cbSelectionOrigin_clicked();
    void on_JobOriginChanged(ALIGN_H, ALIGN_V);
    void on_cbOptimize_clicked();
    void on_pbRunFile_clicked();
    void on_cbSerialPort_popupShown();
    void f1_action_triggered();
    void f2_action_triggered();
    void f4_action_triggered();
    void on_cbRotaryEnabled_stateChanged(int);
    void on_cbCylCorEnabled_stateChanged(int);
    void EnableRedLight_StateChanged(int);
    void on_actionCapture_Camera_Image_triggered();
    void on_actionGet_Controller_Info_triggered();
    void on_actionSet_First_Target_Position_triggered();
    void on_actionAlign_Output_to_Targets_triggered(bool);
    void on_actionAlign_Output_to_Targets_no_scaling_triggered(bool);
    void on_cbDeviceList_customContextMenuRequested(const QPoint& pos);
    void on_actionSave_cut_file_triggered();
    void on_actionPreview_triggered();
    void on_pbRescan_clicked();
    void on_actionJog_Laser_Left_triggered();
    void on_actionJog_Laser_Right_triggered();
    void on_actionJog_Laser_Down_triggered();
    void on_actionJog_Laser_Up_triggered();
    void on_actionStartLaser_triggered();
    void on_actionSend_to_Laser_triggered();
    void on_actionHome_Laser_triggered();
    void on_actionGo_to_User_Origin_triggered();
    void on_actionFrame_Laser_triggered();
    void on_actionRubber_Band_Frame_Laser_triggered();
    void on_actionRepeat_Marking_triggered();
    void on_action9_Point_Correction_triggered();
    void on_actionNew_Window_triggered();
    void on_actionProfile_Manager_triggered();
    void on_actionEnable_Debug_Log_toggled(bool);
    // Machine control and job execution
    void on_pbStart_clicked();
    void on_pbSaveToUFile_clicked();
    void on_pbSendFile_clicked();
    void on_pbDevices_customContextMenuRequested(const QPoint& pos);
    void on_pbStop_clicked();
    void on_pbPause_clicked();
    void on_pbFrame_clicked();
    void on_pbHome_clicked();
    void on_pbHomeAlternate_clicked();
    void on_pbGotoUserOrigin_clicked();
    void on_pbOFrame_clicked();
    void on_cbSerialPort_currentIndexChanged(int);
    void on_cbDeviceList_currentIndexChanged(int);
    void on_cbCutOrigin_currentIndexChanged(int);
    void on_actionPause_Laser_triggered();
    void on_actionStop_Laser_triggered();
    void on_actionILaser_Device_Information_triggered();
    void ProfileSelect_Triggered();
    void on_cbSerialPort_customContextMenuRequested(const QPoint& pos);
    void on_SerialExcludePort();
    void on_SerialIncludePort();
    void on_SerialShowExcluded();
    void on_SerialHideExcluded();
    // Layer settings editor (layer list and quick settings)
    void on_actionCut_0_triggered();
    void on_actionCut_1_triggered();
    void on_actionCut_2_triggered();
    void on_actionCut_3_triggered();
    void on_actionCut_4_triggered();
    void on_actionCut_5_triggered();
    void on_actionCut_6_triggered();
    void on_actionCut_7_triggered();
    void on_actionCut_8_triggered();
    void on_actionCut_9_triggered();
    void on_actionCut_10_triggered();
    void on_actionCut_11_triggered();
    void on_actionCut_12_triggered();
    void on_actionCut_13_triggered();
    void on_actionCut_14_triggered();
    void on_actionCut_15_triggered();
    void on_actionCut_16_triggered();
    void on_actionCut_17_triggered();
    void on_actionCut_18_triggered();
    void on_actionCut_19_triggered();
    void on_actionCut_20_triggered();
    void on_actionCut_21_triggered();
    void on_actionCut_22_triggered();
    void on_actionCut_23_triggered();
    void on_actionCut_24_triggered();
    void on_actionCut_25_triggered();
    void on_actionCut_26_triggered();
    void on_actionCut_27_triggered();
    void on_actionCut_28_triggered();
    void on_actionCut_29_triggered();
    void on_actionToolCut_1_triggered();
    void on_actionToolCut_2_triggered();
    void on_tvCutSettings_itemSelectionChanged();
    void RedrawQuickCutSettings();
    void ReloadQuickCutTabs(CutSetting*);
    void on_sbMinPower_editingFinished();
    void on_sbMinPower_valueChanged(double);
    void on_sbMaxPower_editingFinished();
    void on_sbMaxPower_valueChanged(double);
    void on_sbNumberOfPasses_editingFinished();
    void on_sbNumberOfPasses_valueChanged(int);
    void on_pbDecPriority_clicked();
    void DecLayerPriority();
    void on_pbIncPriority_clicked();
    void IncLayerPriority();
    void on_pbDeleteLayer_clicked();
    void on_sbSpeed_editingFinished();
    void on_sbSpeed_valueChanged(double);
    void on_tvCutSettings_doubleClicked(const QModelIndex& index);
    void on_sbFrequency_editingFinished();
    void on_sbFrequency_valueChanged(double);
    void on_sbQPulseWidth_editingFinished();
    void on_sbQPulseWidth_valueChanged(double);
    void on_sbInterval_editingFinished();
    void cutSettingsHeader_customContextMenuRequested(const QPoint& pos);
    void on_tvCutSettings_customContextMenuRequested(const QPoint& pos);
    void on_sbMaterialHeight_editingFinished();
    void on_sbMaterialHeight_valueChanged(double);
    void on_sbSupportHeight_editingFinished();
    void on_sbSupportHeight_valueChanged(double);
    void on_tvCutSettings_itemClicked(QTreeWidgetItem*, int);
    void on_tvCutSettings_itemMoved(int, int);
    void on_pbCopyCut_clicked();
    void on_pbPasteCut_clicked();
    void on_cbLaserEnabled_stateChanged(int);
    void on_rbLaser1_clicked();
    void on_rbLaser2_clicked();
    void on_actionEnable_all_cut_layers_triggered();
    void on_actionDisable_all_cut_layers_triggered();
    void on_actionInvert_enabled_cut_layers_triggered();
    void on_actionShow_all_cut_layers_triggered();
    void on_actionHide_all_cut_layers_triggered();
    void on_actionInvert_visible_cut_layers_triggered();
    void on_actionSort_Cuts_Last_triggered();
    void on_actionEnable_all_air_triggered();
    void on_actionDisable_all_air_triggered();
    void on_actionInvert_all_air_triggered();
    void on_pbUnlinkLayer_clicked();
    void on_tabCuts_currentChanged(int);
    void on_quickCutTabMoved(int, int);
    // Import and export translators
    void on_actionImport_triggered();
    void on_actionExport_triggered();
    void on_actionSave_Processed_Bitmap_triggered();
    void on_actionSave_Background_Capture_triggered();
    // Editing commands and shape dialogs
    void on_actionMove_to_Page_Center_triggered();
    void on_actionBreak_apart_triggered();
    void on_actionDistribute_Horizontally_triggered();
    void on_actionDistribute_Horizontal_Centered_triggered();
    void on_actionDistribute_Horizontal_Spaced_triggered();
    void on_actionDistribute_Vertically_triggered();
    void on_actionDistribute_Vertical_Centered_triggered();
    void on_actionDistribute_Vertical_Spaced_triggered();
    void on_actionMove_H_Together_triggered();
    void on_actionMove_V_Together_triggered();
    void on_actionMirror_Across_Line_triggered();
    void on_actionCylinderProject_triggered();
    void on_actionPrint_and_Cut_triggered();
    void on_actionGroup_triggered();
    void on_actionUngroup_triggered();
    void on_actionDelete_triggered();
    void on_actionPaste_in_place_triggered();
    void on_actionOffset_triggered();
    void actionOffset_closed(int);
    void FinalizeOffset();
    void on_actionWeld_Shapes_triggered();
    void on_actionGrid_Array_triggered();
    void actionGrid_Array_closed(int);
    void on_actionFrame_Selection_triggered();
    void on_actionSettingsMenu_triggered();
    void on_actionSettingsTool_triggered();
    void settings_action_triggered();
    void on_actionConvert_to_cut_triggered();
    void on_pbDevices_clicked();
    void promptForDeviceCreate();
    void ShowAlarm2Help();
    void ShowConnectionLostHelp();
    void on_actionConvert_to_Path_triggered();
    void on_actionConvert_to_Bitmap_triggered();
    void on_actionMake_same_width_triggered();
    void on_actionMake_same_height_triggered();
    void on_actionClose_Path_triggered();
    void on_pbOptimizationSettings_clicked();
    void f3_action_triggered();
    void help_action_triggered();
    void on_actionHelp_and_Notes_triggered();
    void on_actionAbout_Kestrelux_triggered();
    void on_actionGenerate_Support_Data_triggered();
    void on_actionSelect_All_triggered();
    void on_actionInvert_Selection_triggered();
    void on_actionAuto_Join_selected_shapes_triggered();
    void on_actionOptimize_selected_shapes_triggered();
    void on_actionCalibrate_Your_Tarnix2_triggered();
    void on_actionClean_Your_Tarnix2_Lens_triggered();
    void on_actionClean_Your_Tarnix2_Lens_2_triggered();
    void on_actionTest_Fire_Tarnix_triggered();
    void on_actionCalibrate_Camera_triggered();
    void on_actionCircularArray_triggered();
    void actionCircularArray_closed(int);
    void on_actionDelete_Duplicate_Shapes_triggered();
    void on_actionMove_Selection_triggered();
    void on_actionMove_to_Upper_Left_triggered();
    void on_actionMove_to_Upper_Right_triggered();
    void on_actionMove_to_Lower_Left_triggered();
    void on_actionMove_to_Lower_Right_triggered();
    void on_actionMove_Laser_to_Selection_Center_triggered();
    void on_actionMove_Laser_to_Upper_Left_of_Selection_triggered();
    void on_actionMove_Laser_to_Upper_Right_of_Selection_triggered();
    void on_actionMove_Laser_to_Lower_Left_of_Selection_triggered();
    void on_actionMove_Laser_to_Lower_Right_of_Selection_triggered();
    void on_actionMove_to_Left_triggered();
    void on_actionMove_to_Right_triggered();
    void on_actionMove_to_Top_triggered();
    void on_actionMove_to_Bottom_triggered();
    void on_actionMove_Laser_to_Top_of_Selection_triggered();
    void on_actionMove_Laser_to_Bottom_of_Selection_triggered();
    void on_actionMove_Laser_to_Left_of_Selection_triggered();
    void on_actionMove_Laser_to_Right_of_Selection_triggered();
    void on_actionDevice_Settings_triggered();
    void on_actionUpload_new_Firmware_triggered();
    void on_actionMove_to_Laser_Position_triggered();
    void on_actionTrace_Image_triggered();
    void on_actionEdit_Calibration_Value_triggered();
    void on_actionRotary_Setup_triggered();
    void on_actionFeeder_Setup_triggered();
    void on_actionSelect_open_vectors_triggered();
    void on_actionSelect_open_shapes_set_to_scan_triggered();
    void on_actionSelect_layer_vectors_triggered();
    void on_actionMachine_Settings_triggered();
    void on_actionPush_forward_in_draw_order_triggered();
    void on_actionPush_backward_in_draw_order_triggered();
    void on_actionPush_to_front_triggered();
    void on_actionPush_to_back_triggered();
    void on_actionCalibrate_Camera_Alignment_triggered();
    void on_actionScan_for_WIFI_Tarnix_2_devices_triggered();
    void on_actionFind_Wifi_Device_triggered();
    void on_actionSubtract_triggered();
    void on_actionIntersection_triggered();
    void on_actionUnion_triggered();
    void on_action_ShowNotes_triggered();
    void on_actionDelete_Overlapping_Lines_triggered();
    void action_selectNext();
    void action_selectPrev();
    void on_actionTest_QNumEntry_triggered();
    void on_actionSelect_Contained_Shapes_triggered();
    void on_actionApply_Path_to_Text_triggered();
    void on_actionEdit_Text_triggered();
    void ShowEditTextDialog();
    void Edit_Text_closed_callback(int);
    void on_actionApply_Crop_Path_to_Image_triggered();
    void on_actionRemove_Crop_from_Image_triggered();
    void on_actionFlatten_Image_Crop_triggered();
    void on_actionCopy_Along_Path_triggered();
    void on_actionFlatten_Array_triggered();
    void on_actionClose_selected_shapes_with_tolerance_triggered();
    void on_actionFocus_Test_triggered();
    void on_ewEdit_customContextMenuRequested(const QPoint& pos);
    void on_actionCenter_Finder_triggered();
    void on_actionSet_Second_Target_Position_triggered();
    void on_actionReset_Print_Cut_triggered();
    void on_actionPnCWizard_triggered();
    void on_actionBoolean_Tools_triggered();
    void on_actionAlignment_Tools_triggered();
    void on_actionCamera_Chooser_triggered();
    void on_actionLock_Selected_Shapes_triggered();
    void on_actionUnlock_Selected_Shapes_triggered();
    void on_actionCut_Shapes_triggered();
    void CreateBarCode_CallBack(int);
    void EditBarCode_CallBack(int);
    void on_actionRubber_band_outline_from_selection_triggered();
    void on_actionInterval_Test_triggered();
    void on_actionAdjust_Image_triggered();
    void on_actionNest_Selected_triggered();
    void on_actionRemove_Backup_Path_triggered();
    void on_actionAuto_Group_triggered();
    void on_actionMaterial_Test_Galvo_triggered();
    void on_actionLens_Correction_Test_triggered();
    void on_actionResize_Slots_triggered();
    void actionResize_Slots_closed(int);
    void on_actionEdit_Hotkeys_triggered();
    void on_actionSelect_shapes_smaller_than_selected_triggered();
    void on_actionExport_Vendor_Bundle_triggered();
    void on_actionExport_Bundle_triggered();
    void on_actionImport_Bundle_triggered();
    void on_actionToggle_Side_Panels_triggered();
    // Preferences and application services
    void on_actionCheck_for_Updates_triggered();
    void on_actionOnline_Documentation_triggered();
    void on_actionPDF_Documentation_Link_triggered();
    void on_actionOnline_Video_Tutorials_triggered();
    void on_actionVisit_the_Quorren_Labs_Community_triggered();
    void on_actionVisit_the_Quorren_Labs_Help_Center_triggered();
    void on_actionQuorren_Labs_Help_Center_triggered();
    void on_actionQuorrenCommunity_triggered();
    void on_actionILaser_Help_Center_triggered();
    void on_actionCorelDraw_macro_setup_help_triggered();
    void on_actionSupport_Forum_triggered();
    void on_actionContact_GrendaleLaser_Support_triggered();
    void on_actionContact_MirabethLaser_Support_triggered();
    void update_dialog_closed(int);
    void start_auto_update_check();
    // Reactions that do nothing
    void CheckLinuxArch();
    void action_measureToolClosed();
    void edit_game_controllers_triggered();

private:
    // Construction steps, by concern.
    void ConnectFormSlots();
    void RestoreCheckedIcons();
    void BuildNumericEditBar();
    void BuildStatusBar();
        void BuildFunctionKeyShortcuts();
    void BuildCanvasShortcuts();
    void BuildPanels();
    void BuildWindowMenuToggles();
    void BuildRecentMenu();
    void OpenCommandPort();
    // ---- languages (mainwindow_language.cpp) -----------------------------------
    void CreateLanguageMenu();
    void RetranslateWindow();
    void ClearDockShortcuts();
    static QString LanguageFolder();
    QString currentLanguage;
    QString languagePath;
    QTranslator* appTranslator = nullptr;
    QTranslator* qtTranslator = nullptr;
    QMap<QString, QAction*> languageActions;
    // ---- drops (mainwindow_drop.cpp) ------------------------------------------
    bool IsArtBrowserDrag(const QMimeData* data, const QObject* source) const;
    Point2 DropPointToWorld(const QPoint& windowPoint) const;
    void StartInstanceServer(const InstanceLock* instance);
    void ApplyPreferences(bool load);
    bool SavePreferences();
    // Writes the options that changed since the file was read or saved
    // into "prefs.ini" at once (mainwindow_appearance.cpp).
    void StoreChangedSettings();
    // The options the window keeps in its controls, into the record.
    void CaptureWindowSettings();
    // Runs the bundle import on a ".kxzip" or ".kxvendor" file; a file that
    // lists nothing is reported in a box with the given title. True when
    // the import ran.
    bool ImportBundleFile(const QString& path, const QString& title);
    void MarkPendingControls();
    void HandleStartupOptionsEvent();

    // ---- window events (mainwindow_events.cpp) ------------------------------
    // The reaction to one application event; false for ids it leaves to the
    // base window.
    bool HandleLaserEvent(QEvent* event);
    // A change to the document: flag, title and auto-save timer.
    void MarkDocumentModified(bool forceTitle);
    void CheckViewStyleAction();
    void PlaceOnFirstShow();
    void StoreWindowGeometry();
    // ---- layer list (mainwindow_layers*.cpp) ----------------------------------
    void SetupCutListHeader();
    void SetCutListHeaderLabels();
    // Keeps the layer list, and its panel, at least as wide as its columns.
    void FitCutListWidth();
    void FillCutRow(QTreeWidgetItem* item, CutSetting* layer, const QString& airTip);
    void SetCutRowSpeedPowerText(QTreeWidgetItem* item, const CutSetting& setting);
    QString CutRowAirToolTip() const;
    void PushLayerCellEdit(CutSetting* layer, int fieldId, int value);
    // The sub-layer the quick panel shows and edits: quickSubLayerIndex, or
    // the first when it is not a sub-layer of the layer.
    int QuickSubLayerOf(const CutSetting* layer) const;
    bool QuickEditBlocked() const;
    void PushQuickReal(int fieldId, float value);
    void QuickSpeedStep(double shown);
    void QuickMaxPowerStep(double value);
    void QuickMinPowerStep(double value);
    void QuickPassesStep(int passes);
    void QuickFrequencyStep(double kHz);
    void QuickQPulseStep(double ns);
    void QuickMaterialHeightStep(double shown);
    void QuickSupportHeightStep(double shown);
    bool Laser2Chosen() const;
    // Output (17), visibility (18) or air (19) of every listed layer, one
    // undo group named after the action.
    enum class BulkChange { On, Off, Invert };
    void BulkSwitchLayers(int fieldId, BulkChange change, bool skipTools, const QString& name);
    void ConfigureQuickPanelBoxes();
    // The pictures of each palette slot; the swatch icons below are made of
    // them when the layer lists first ask (a null icon: not made yet).
    QVector<std::shared_ptr<const LayerSwatch>> paletteSwatches;
    void MakeLayerSwatchIcons() const;
    void MakeLayerSwatchIcon(int slot) const;
    mutable QVector<QIcon> layerSwatches;
    mutable QVector<QIcon> currentLayerSwatches;
    // What each palette slot's pictures were drawn from (colour, label,
    // font) and the icon its button got, so that unchanged slots are not
    // drawn again.
    QVector<QString> paletteSwatchKeys;
    QVector<qint64> paletteIconKeys;
    int quickSubLayerIndex = 0;
    bool cutListRebuilding = false;
    bool sizeCheckAfterReset = false;  // the size check runs for Reset to Default Layout
    int formCutsPanelMinimumWidth = 0;  // the layer panel's least width in the form
    // The layers the list showed at its last rebuild, in row order (only
    // compared, never followed): a layer that comes back takes its place.
    QVector<CutSetting*> shownLayerOrder;
    bool quickRefreshing = false;
    bool quickTabMoving = false;
    bool quickTabSwitching = false;
    bool quickIntervalEditing = false;
    bool paletteClickGuard = false;
    // Off for galvo devices (no air column).
    bool notGalvo = true;
    // ---- end of the layer list ------------------------------------------------
    // ---- projects (mainwindow_file.cpp) ---------------------------------------
    // The save question of a close: false when cancelled or the save failed.
    bool ConfirmCloseProject();
    // Deletes the document and what refers to it, without asking; with
    // `removeAutoSave` also its auto-save copy.
    void DiscardProject(bool removeAutoSave = true);
    // After a file failed to open in its place: the project kept aside.
    void PutBackHeldProject(const HeldProject& held, bool fromImport);
    // Opens a file handed over by a later start, after any load in progress.
    void OpenHandedOverFile(const QString& path, bool remember);
    // Makes the listed device at `index` the current one.
    void SelectDevice(int index);
    // Shows a status text (a usage hint or the result of a command).
    void ShowStatusText(const QString& text);
    // One jog step of the jog keys, or a status line saying why not.
    void JogLaserStep(int dx, int dy);
    // Runs the galvo device settings and applies an accepted result.
    void OpenGalvoDeviceSettings(DeviceProfile* device, Protocol* protocol);
    // ---- auto-save, tool dialogs and first show -------------------------------
    void StartAutoSaveTimer();
    void StopAutoSaveTimer();
    // After a save or close: the copy and, when it names that copy or the
    // backup the project was restored from, the restore file; after a save
    // (`saved`) also that backup.
    void RemoveAutoSaveFiles(bool saved = false);
    // ---- import and export (mainwindow_import.cpp) ----------------------------
    void ShowExportFailure(const QString& path, const QString& reason);
    bool CommitExport(QSaveFile& file, QString& error);
    // The start-up offer of the copies runs that ended abnormally left, all
    // in one question; the first restored here, each other one in a copy of
    // the program started for it.
    void OfferAutoSaveRestore();
    // A copy started with "--restore": the work of that restore file.
    void RestoreNamedRecord(const QString& file);
    // Loads the record's backup under its project's name, marked modified.
    bool RestoreFromRecord(const AutoSaveFiles::Record& record);
    void DiscardRestoreRecord(const AutoSaveFiles::Record& record);
    // The box about a crash of the last run (mainwindow_crash.cpp).
    void ShowPreviousCrash();
    // True, with a status message, while a tool dialog holds shapes of the
    // document: the document must not be closed or replaced then.
    bool RefuseWhileToolDialogOpen();
    AutoSaveFiles autoSave;
    const InstanceLock* instanceMarker = nullptr;
    ModelessCloseHandler modelessCloseHandler;
    int savedToolMode = 1;
    // The running update check, kept until it finishes.
    QPointer<CheckForUpdatesDialog> updateDialog;
    void OpenUpdateCheckDialog(bool automatic);
    bool firstShowDone = false;
    bool startupDevicePrompt = false;   // device list (mainwindow_devicelist.cpp)
    // The first run's quick help waits for the device prompt to be answered:
    // one dialog at a time.
    bool helpAfterDevicePrompt = false;
    // Set at a first start (no preferences could be loaded) until the quick
    // help has opened once, on its usage page.
    bool firstStartHelp = false;
    QStringList commandLine;
    // ---- end of auto-save, tool dialogs and first show ----------------------

    int toolMode = 1;
    ShapeList selectionList;
    // The clipboard used while UseSystemClipboard is off: deep copies, in
    // selection order, kept until the next Copy or Cut.
    ShapeList internalClipboard{ShapeList::Owning};
    QPoint contextMenuPosition;
    bool inContextMenu = false;
    bool busy = false;
    // The window's actions by object name, filled at the first action-state
    // update.
    QHash<QString, QAction*> actionsByName;
    // The result of a weld or boolean replaces the selection as one step
    // named after the operation (`operation`: a WeldJob code, or -1 for the
    // weld), under `owner` when that is not null.
    void PushShapeOperationResult(std::unique_ptr<Shape> result, ArrayShape* owner, int operation = -1);
    // Refreshes path data, undo texts and the canvas after a conversion.
    void FinishConversion();
    ClockTimer modeTimer;
    int modeTimeout = 0;
    int statusTimerId = 0;
    int autoSaveTimerId = 0;
    int galvoTriggerTimerId = 0;
    QString windowTitleText;
    bool titleShowsModified = false;
    Ui::MainWindow* ui = nullptr;
    QLabel* cursorLabel = nullptr;
    QLabel* messageLabel = nullptr;
    QLabel* modesLabel = nullptr;
    QCheckBox* moveHandlesBox = nullptr;
    QCheckBox* rotateHandlesBox = nullptr;
    QCheckBox* sizeHandlesBox = nullptr;
    QCheckBox* shearHandlesBox = nullptr;
    QXYControl* sizeControl = nullptr;
    QXYControl* scaleControl = nullptr;
    QXYControl* positionControl = nullptr;
    OriginWidget* editOriginWidget = nullptr;
    QPushButton* unitsButton = nullptr;
    QNumEdit* rotateBox = nullptr;
    QTextOptions* textOptionsBar = nullptr;
    QMenu* recentMenu = nullptr;
    QList<QAction*> recentActions;
    bool updatingControls = true;
    bool prefsLoadFailed = false;
    bool shxFolderMissing = false;
    bool firstShow = true;
    // Where the first show put the window: its client size at the frame's
    // top left, or centred, within the screen's free area.
    struct FirstPlacement {
        QRect client;
        bool centred = false;
        QRect available;
    } firstPlacement;
    // Reports the window manager's decorations once it has framed the
    // window and when they change; gone once the user moved the window.
    FrameWatch* frameWatch = nullptr;
    // Where the last placement put the frame's top left and the client.
    QPoint placedFrameAt;
    QRect placedClient;
    int framedPlacements = 0;
    static constexpr int kMaxFramedPlacements = 4;
    bool closing = false;
    bool generatingJob = false;
    QMutex messageMutex;
    QList<QPair<QString, int>> messageQueue;
    ArtBrowser* artBrowserDock = nullptr;
    CameraControlWidget* cameraDock = nullptr;
    ConsoleWidget* consoleDock = nullptr;
    CutLibraryWidget* cutLibraryDock = nullptr;
    MoveLaserWidget* moveDock = nullptr;
    LaserFilesWidget* laserFilesDock = nullptr;
    VariableTextWidget* variableTextDock = nullptr;
    ShapePropertiesWidget* shapePropertiesDock = nullptr;
    QCheckBox* redLightBox = nullptr;
    QLabel* radiusLabel = nullptr;
    QNumEntry* radiusBox = nullptr;
    QCheckBox* dockGroupBox = nullptr;
    QCheckBox* dockInnerBox = nullptr;
    QLabel* dockPaddingLabel = nullptr;
    QNumEntry* dockPaddingBox = nullptr;
    QShortcut* f1Shortcut = nullptr;
    QShortcut* f2Shortcut = nullptr;
    QShortcut* f3Shortcut = nullptr;
    QShortcut* f4Shortcut = nullptr;
    QUdpSocket* commandSocket = nullptr;
    // Takes the port's datagrams as they come and keeps this user's.
    CommandPortInbox* commandInbox = nullptr;
    InstanceServer* instanceServer = nullptr;
    Core_MachineControl* machineControl = nullptr;
    QPointer<QDialog> modelessDialog;
    QIcon cutIcon;
    QIcon fillIcon;
    QIcon offsetFillIcon;
    QString supportData;
    // Form controls whose work is not built yet: disabled, with a tool tip.
    QSet<QObject*> pendingControls;
    std::unique_ptr<ActionRegistry> actionRegistry;
    // ---- projects and window events --------------------------------------------
    ProjectSaver projectSaver;
    ImportHandler importHandler;
    // Set when an import named the document after the imported file: the
    // first save asks before it writes over a file of that name.
    bool pathFromImport = false;
    // Set while LoadProject runs (its questions run the event loop).
    bool loadingProject = false;
    bool monitorAsleep = false;
    qint64 lastAutoSaveTime = 0;
    // ---- appearance, units and dock layout ---------------------------------
    void BuildDockingControls();
    // The box that holds the keyboard focus when it is a numeric box (a
    // QNumEntry, QDoubleSpinBox or QSpinBox exactly), else null.
    QAbstractSpinBox* FocusedNumericBox() const;
    // Rotary (0), print and cut (1) and cylinder correction (2) exclude each
    // other: the others are switched off.
    void DisableConflictingModes(int code);
    // The output modes in force, shown in the status bar.
    void UpdateEnabledModes();
    // The application record's print-and-cut targets (made with the window
    // when the record has none).
    PrintAndCutTargets& PncTargets() const;
    void ValidatePrintAndCutTargets();
    KXFont recentFont;
    QTimer* recentFontTimer = nullptr;
    // Output mirrored for a rotary whose device asks for it.
    bool mirrorOutput = false;
    ScreenProbe screenProbe;
    ModalDialogRunner modalDialogRunner;
    // The taper warp dialog's values, shown again by the next one (image,
    // docking and print commands).
    TaperWarpDialog::Values taperWarpValues;
    std::unique_ptr<SHXFontRegistry> shxFonts;
    bool unitsChanging = false;
    // Set when an unreadable preferences file could not be kept aside: it is
    // then never saved over.
    bool prefsFileUnsaved = false;
    SettingsChangeWriter settingsWriter;
    SettingsChangeWatch* settingsWatch = nullptr;
    // Held while the window sets the rotary box from the controller's state.
    bool settingRotaryBox = false;
    // ---- end of appearance, units and dock layout ---------------------------
    // ---- job start -----------------------------------------------------------------
    // Set once the rotary state was read for the current protocol.
    bool rotaryStateRead = false;
    // The protocol whose connection was configured and which starts when
    // protocolStartTimer fires; the window goes on meanwhile. Cleared with
    // the protocol.
    QTimer* protocolStartTimer = nullptr;
    Protocol* protocolToStart = nullptr;
    // The preview's start-from-here request while its re-run is under way.
    bool fromHerePending = false;
    int fromHerePosition[3] = {0, 0, 0};
    // Document to machine coordinates of every job output (identity, the
    // rotary mirror or the Print and Cut alignment).
    Matrix2x3 outputTransform;
    bool externalInputsBlocked = false;
    ModifierSeam modifierSeam = DefaultModifierSeam();
    static ModifierSeam DefaultModifierSeam();
    // ---- end of job start -----------------------------------------------------------
    // ---- device switching -------------------------------------------------------------
    // Step of a device change: the port for a serial or FTDI device chosen
    // from the refreshed list (the port handler then connects).
    void ChoosePortAfterDeviceChange(DeviceProfile* device);
    // Gives a new connection its address, ports or port by its type.
    void ConfigureDeviceConnection(DeviceProfile* device, Protocol* protocol, Connection* connection,
                                   const QString& port);
    // The device-dependent controls: before connecting, after connecting,
    // and the simple-mode and comms-dependent enabling; with no device.
    // Adds one serial port item (text and data its name) to the port combo.
    void AddPortItem(const QString& text, const QString& data, const QString& remembered);
    // Set while the window fills the device or port combo; their handlers
    // then do nothing.
    bool deviceComboFilling = false;
    bool portComboFilling = false;
    // Set when the port handler activated the device during the current
    // device change: the change then connects no second time.
    bool portHandlerActivated = false;
    // Set while the window itself runs the port handler for its own pick:
    // only a choice the user made in the combo is stored as "CommPort".
    bool portChosenByProgram = false;
    // Set by a change of the chosen port until the event loop runs again: the
    // combo's "activated" that follows the change is not a second choice.
    bool portJustChanged = false;
    // The device's "LaserFrame_Enable": framing may run with the laser on.
    bool laserFrameEnabled = false;
    // The Move panel was hidden because no machine could be moved.
    bool moveHiddenForMachine = false;
    // The pending device-import report.
    QString importedDeviceName;
    QString importedDevicePreviousName;
    // Panels hidden by Toggle Side Panels.
    QList<QDockWidget*> hiddenPanels;
    bool panelsHidden = false;
    UsbDeviceLister usbDeviceLister;
    PopupMenuRunner popupMenuRunner;
    // ---- end of device switching ------------------------------------------------------
    // ---- array editing and galvo tools (mainwindow_slots_array.cpp) -----------------
    // Repeat Marking and the lens calibration are shown only for galvo
    // machines.
    void ShowGalvoTools(bool galvo);
    // The grid array window while it is open.
    QPointer<GridArrayDialog> gridArrayDialog;
    // Opens the grid array window on the virtual array of the selection.
    void EditSelectedGridArray();
    // The start shared by the launchers of modeless tool dialogs: the
    // auto-save timer stopped, the tool mode remembered and switched to
    // `mode`, the canvas told a tool dialog holds it, the dialog shown with
    // only `keep` left usable. EndModelessTool undoes the first three; every
    // close handler calls it first, whatever the result.
    void StartModelessTool(QDialog* dialog, int mode, const QList<QWidget*>& keep, ModelessCloseHandler handler);
    void EndModelessTool();
    // The circular array and offset windows while they are open.
    QPointer<RadialArrayDialog> radialArrayDialog;
    QPointer<OffsetDialog> offsetDialog;
    QPointer<SlotResizerDialog> slotResizerDialog;
    // ---- end of array editing and galvo tools ---------------------------------------
};

// Takes `translator` out of the application, loads it from `fileName` and
// puts it back only when that worked; true when it loaded.
bool SwitchTranslator(QTranslator& translator, const QString& fileName);
