#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QMutex>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

#include "canvas/editwindowhost.h"
#include "foundation/selectionservice.h"
#include "foundation/shapelist.h"
#include "foundation/widgets/qnumedit.h"
#include "foundation/widgets/qxycontrol.h"
#include "gcode/protocolmsgcallback.h"

namespace Ui {
class MainWindow;
}

class ActionRegistry;
class QAction;
class QDialog;
class QMenu;
class ArtBrowser;
class CameraControlWidget;
class ConsoleWidget;
class Core_MachineControl;
class CutLibraryWidget;
class InstanceLock;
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
class QTextOptions;
class QUdpSocket;
class ShapePropertiesWidget;
class VariableTextWidget;

// The program's one top-level window. It owns the form, the panels, the
// timers and the command port; its constructor builds them in a fixed order
// and its destructor saves the preferences and tears them down.
class MainWindow : public QMainWindow,
                   public QNumEditChange,
                   public QXYControlChange,
                   public ProtocolMsgCallback,
                   public EditWindowHost,
                   public SelectionService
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

    void StartupInit();
    void UpdateJobButtons();
    // Gives the canvas what its frames ask of this window: whether a job is
    // being generated and the job origin mode.
    void ConnectCanvasQueries();
    void SyncToolActions();
    void UpdateWindowTitle(bool force);
    void RefreshDeviceList();
    void UpdateLayerPaletteIcons();

    // A project path handed over by a later start or a file-open event; false
    // while the window is busy with a tool dialog.
    bool OpenRequestedFile(const QString& path);

    void SetSupportData(const QString& text) { supportData = text; }
    const QString& SupportData() const { return supportData; }

    // Protocols report here from any thread; the status tick shows the
    // messages: code 0 as a console line, -1 in the status bar.
    void OnProtocolMessage(const QString& text, int code) override;
    void NumEditChanged(QNumEdit* sender, float value) override;
    void XYControlChanged(QXYControl* sender, bool isX, float value) override;

    // Status tick work that tests may run directly.
    void DrainMessageQueue();

    bool PrefsLoadFailed() const { return prefsLoadFailed; }
    QUdpSocket* CommandSocket() const { return commandSocket; }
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

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    // ---- preview hook (mainwindow_preview.cpp) ----
    // Until the job start exists, "Preview" builds the plan and plays it.
    void on_actionPreview_triggered();
    // ---- end of preview hook ----
    void on_actionSelect_triggered();
    void on_actionPan_Drag_View_triggered();
    void on_actionPathTree_Debug_triggered();
    void on_actionExit_triggered();
    void on_actionZoom_In_triggered();
    void on_actionZoom_Out_triggered();
    void on_actionZoom_to_Page_triggered();
    void on_actionEnable_Debug_Log_toggled(bool on);
    void ShowMove_Clicked(bool checked);
    void ShowScale_Clicked(bool checked);
    void ShowRotate_Clicked(bool checked);
    void ShowShear_Clicked(bool checked);

private:
    // Construction steps, by concern.
    void BuildNumericEditBar();
    void BuildStatusBar();
    void BuildDockingBar();
    void BuildFunctionKeyShortcuts();
    void BuildCanvasShortcuts();
    void BuildPanels();
    void BuildWindowMenuToggles();
    void BuildRecentMenu();
    void OpenCommandPort();
    void StartInstanceServer(const InstanceLock* instance);
    void ApplyPreferences(bool load);
    bool SavePreferences();
    void MarkPendingControls();
    void SetDeviceControlsVisible(bool visible);
    void HandleStartupOptionsEvent();

    bool event(QEvent* event) override;
    // The application events that concern the canvas and its tool.
    bool HandleCanvasEvent(QEvent* event);
    void CheckToolModeTimeout();

    int toolMode = 1;
    ShapeList selectionList;
    QElapsedTimer modeTimer;
    int modeTimeout = 0;
    int statusTimerId = 0;
    int autoSaveTimerId = 0;
    int galvoTriggerTimerId = 0;
    bool pauseShown = true;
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
    InstanceServer* instanceServer = nullptr;
    Core_MachineControl* machineControl = nullptr;
    QDialog* modelessDialog = nullptr;
    QIcon cutIcon;
    QIcon fillIcon;
    QIcon offsetFillIcon;
    QString supportData;
    // Form controls whose work is not built yet: disabled, with a tool tip.
    QSet<QObject*> pendingControls;
    std::unique_ptr<ActionRegistry> actionRegistry;
};
