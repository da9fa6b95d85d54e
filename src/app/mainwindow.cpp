// The main window's construction and teardown.
#include "app/mainwindow.h"
#include "app/settingschangewatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QDebug>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUdpSocket>

#include "app/instanceserver.h"
#include "app/runapplication.h"
#include "app/toolbuttonsizes.h"
#include "camera/cameracontrolwidget.h"
#include "canvas/editwindow.h"
#include "canvas/printandcuttargets.h"
#include "document/document.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/startupconstants.h"
#include "foundation/widgets/originwidget.h"
#include "foundation/widgets/qnumentry.h"
#include "galvo/materialtestgalvo.h"
#include "document/currentcutindex.h"
#include "document/cutsetting.h"
#include "dsp/dspprotocolfactories.h"
#include "galvo/galvoprotocolfactories.h"
#include "gcode/protocolfactories.h"
#include "layers/layertablebuilder.h"
#include "machine/core_machinecontrol.h"
#include "machine/movelaserwidget.h"
#include "platform/folders.h"
#include "platform/instancelock.h"
#include "services/actionregistry.h"
#include "services/preferences.h"
#include "services/profiles.h"
#include "services/prefsbackups.h"
#include "editing/qtextoptions.h"
#include "text/fontregistry.h"
#include "text/shxfontregistry.h"
#include "text/variabletextsettings.h"
#include "geometry/offsettextwelder.h"
#include "translators/svg/svgbarcodereader.h"
#include "undo/undolist.h"
#include "camera/cameracap.h"
#include "ui_mainwindow.h"

// A construction step for the log; the line is built only while the log is on.
#define KX_LOG_STEP(text)                                                                                   \
    do {                                                                                                    \
        if (AppState::DebugLogging)                                                                         \
            qDebug() << text;                                                                               \
    } while (false)

namespace {

// The bed the canvas shows while no device is chosen (millimetres).
constexpr float kNoDeviceWorkWidth = 300.0f;
constexpr float kNoDeviceWorkHeight = 200.0f;

} // namespace

MainWindow* MainWindow::Current()
{
    AppState* app = AppState::Current();
    return app ? qobject_cast<MainWindow*>(app->MainWidget.load()) : nullptr;
}

MainWindow::ModifierSeam MainWindow::DefaultModifierSeam()
{
    // The state Qt keeps from the input events it delivered, not a query of
    // the keyboard at this later moment.
    return [] { return QGuiApplication::keyboardModifiers(); };
}

void MainWindow::SetModifierSeam(ModifierSeam seam)
{
    modifierSeam = seam ? std::move(seam) : DefaultModifierSeam();
}

MainWindow::MainWindow(QWidget* parent, const InstanceLock* instance) : QMainWindow(parent)
{
    AppState* app = AppState::Current();
    Q_ASSERT(app);
    app->protocol.reset();
    app->connection.reset();
    app->MainWidget = this;

    // The window icon; another profile shows its own.
    QIcon windowIcon(QStringLiteral(":/res/icons/kestrelux-square-256.png"));
    ProfileInfo profile;
    if (GetCurrentProfile(profile) && !profile.isCore && !profile.icon.isEmpty())
        windowIcon = QIcon(QStringLiteral(":/res/icons/%1.svg").arg(profile.icon));
    QApplication::setWindowIcon(windowIcon);

    modeTimer.start();
    modeTimeout = 0;
    app->preferences = MakeOwned<Preferences>();

    // The form.
    ui = new Ui::MainWindow;
    ui->setupUi(this);
    ConnectFormSlots();
    RestoreCheckedIcons();
    setStyleSheet(StartupConstants::BaseStyleSheet());
    KX_LOG_STEP("UI initialized");

    // The two tool bars go to the left edge, in this order.
    removeToolBar(ui->tbTools);
    removeToolBar(ui->tbBoolTools);
    addToolBar(Qt::LeftToolBarArea, ui->tbTools);
    addToolBar(Qt::LeftToolBarArea, ui->tbBoolTools);
    ui->tbTools->setVisible(true);
    ui->tbBoolTools->setVisible(true);

    app->canvas = ui->ewEdit;
    EditWindow::SetCurrent(ui->ewEdit);
    ConnectCanvasQueries();
    ui->ewEdit->SetHost(this);
    app->selection = this;
    ui->ewEdit->setAttribute(Qt::WA_InputMethodEnabled, true);

    // Machine shortcuts work wherever the focus is.
    addActions({ui->actionTest_Fire_Tarnix, ui->actionStartLaser, ui->actionSend_to_Laser, ui->actionPause_Laser,
                ui->actionStop_Laser, ui->actionHome_Laser, ui->actionGo_to_User_Origin, ui->actionFrame_Laser,
                ui->actionRubber_Band_Frame_Laser});

    CreateLanguageMenu();
    KX_LOG_STEP("Language menu initialized");

    ui->sbInterval->SetRange(0.01f, 100.0f, 0.01f, 3, 0);
    ui->sbInterval->SetRange(0.0004f, 4.0f, 0.004f, 4, 1);
    ui->sbInterval->SetValue(0.1f);
    ui->sbInterval->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // The log switch shows whether "-d" turned the log on.
    {
        const QSignalBlocker quiet(ui->actionEnable_Debug_Log);
        ui->actionEnable_Debug_Log->setChecked(AppState::DebugLogging);
    }

    ui->actionDelete_Overlapping_Lines->setVisible(false);
    ui->actionTest_QNumEntry->setVisible(false);
    ui->actionPathTree_Debug->setVisible(false);

    // Red light switch in the laser panel: the empty row 1 of its grid,
    // where it covers none of the job-origin controls.
    redLightBox = new QCheckBox(tr("Enable Red Light"), ui->dockWidgetContents_2);
    redLightBox->setObjectName(QStringLiteral("redLightBox"));
    ui->gridLayout->addWidget(redLightBox, 1, 0, 1, 2);
    connect(redLightBox, &QCheckBox::stateChanged, this, &MainWindow::EnableRedLight_StateChanged);

    // Fillet radius on the modifiers bar.
    radiusLabel = new QLabel(tr("Radius:"), this);
    radiusLabel->setAlignment(Qt::AlignCenter);
    radiusBox = new QNumEntry(this);
    radiusBox->setObjectName(QStringLiteral("radiusBox"));
    radiusBox->setAlignment(Qt::AlignCenter);
    radiusBox->SetRange(-1000.0f, 1000.0f, 1.0f, 1, 0);
    radiusBox->SetRange(-40.0f, 40.0f, 0.125f, 3, 1);
    radiusBox->SetValue(10.0f);
    ui->tbBoolTools->addWidget(radiusLabel);
    ui->tbBoolTools->addWidget(radiusBox);
    // Shown while the fillet tool is active.
    ShowFilletRadiusControls(false);

    BuildDockingControls();
    ui->actionHelp_and_Notes->setText(ui->actionHelp_and_Notes->text() + QStringLiteral("\tF1"));
    BuildFunctionKeyShortcuts();

    // On a dense screen the style's own button sizes crowd 24-pixel
    // icons; the long arrange bar starts hidden.
    if (CurrentScreenMetrics().physicalDpiX > 100) {
        for (QToolBar* bar : {ui->tbCutPalette, ui->tbArrangement, ui->tbMain, ui->tbNumericEdits, ui->tbText,
                              ui->tbTools, ui->tbBoolTools, ui->tbArrangeLong})
            SetToolButtonSizes(bar, 24);
    }
    ui->tbArrangeLong->setVisible(false);

    // The program-wide variable text record lives from here to the end of
    // the program; the Variable Text panel built next shows and edits it.
    if (!app->variableText)
        app->variableText = MakeOwned<VariableTextSettings>();

    // Panels and the Window menu.
    BuildPanels();
    BuildWindowMenuToggles();
    SetUpPortTyping();
    // Re-scan belongs to a device behind a network bridge; activating one
    // shows it.
    ui->pbRescan->hide();
    ui->actionDebug_BezierPoints->setChecked(app->debugBezierPoints);
    ui->actionDebug_BoundingBox->setChecked(app->debugBoundingBox);
    ui->actionDebug_ClosingPrim->setChecked(app->debugClosingPrim);
    for (QAction* a : {ui->actionDebug_BezierPoints, ui->actionDebug_BoundingBox, ui->actionDebug_ClosingPrim})
        a->setVisible(app->debugDrawing);

    // The move panel drives the machine-control object.
    machineControl = new Core_MachineControl(this);
    moveDock->ConnectTo(machineControl);
    machineControl->SetMarkerSink([this](float x, float y) { ui->ewEdit->SetLaserPosition(x, y); });

    BuildCanvasShortcuts();

    BuildNumericEditBar();
    BuildStatusBar();
    toolMode = 1;
    titleShowsModified = false;
    KX_LOG_STEP("Window setup complete");

    // ---- layer list and palette ----
    SetupCutList();
    // ---- end of layer list and palette ----
    KX_LOG_STEP("Cut list initialized");

    BuildRecentMenu();
    KX_LOG_STEP("Recent projects initialized");

    // The command port, and the hand-over from later starts.
    OpenCommandPort();
    StartInstanceServer(instance);

    ui->ewEdit->SetTool(toolMode);
    SyncToolActions();

    UpdateJobButtons();
    UpdateEditBar();
    UpdateUndoRedoTexts();

    // Preferences.
    ApplyPreferences(true);
    UpdateRecentProjectsMenu();

    MoveLegacyBackups();
    app->deviceProfile = nullptr;
    ClearDeviceControls();

    // An empty document.
    // The history of the previous document goes first: its records point at
    // that document's shapes.
    app->undoList = MakeOwned<UndoList>();
    app->document = MakeOwned<Document>();
    app->document->pathDataSharing = true;
    KX_LOG_STEP("Power notifications registered");

    ui->dwCuts->raise();
    ui->actionView_Style->setEnabled(false);

    // ---- job start: protocol classes join the device types before the
    // first device is activated.
    RegisterProtocolFactories();
    RegisterDspProtocolFactories();
    RegisterGalvoProtocolFactories();
    // ---- end of job start
    StartupInit();

    // Vendor support entries belong to vendor installations only.
    ui->actionContact_GrendaleLaser_Support->setVisible(false);
    ui->actionContact_MirabethLaser_Support->setVisible(false);

    statusTimerId = startTimer(250, Qt::CoarseTimer);
    updatingControls = false;

    // Without a device (a first start) the canvas still shows a bed to draw
    // on, not one of size zero.
    if (app->workArea.width <= 0.0f || app->workArea.height <= 0.0f) {
        app->workArea.SetAltSize(Point2(kNoDeviceWorkWidth, kNoDeviceWorkHeight));
        app->workArea.SetSize(Point2(kNoDeviceWorkWidth, kNoDeviceWorkHeight));
        ui->ewEdit->ZoomToRect(QPointF(0, 0), QPointF(kNoDeviceWorkWidth, kNoDeviceWorkHeight));
    }
    SendLaserEvent(LaserEventId::WorkAreaView);
    KX_LOG_STEP("Default layers loaded");

    // ---- recent fonts ----
    recentFontTimer = new QTimer(this);
    connect(recentFontTimer, &QTimer::timeout, this, &MainWindow::recent_font_timer);
    app->recentFonts = this;
    // ---- end of recent fonts ----

    ui->actionInspect_Project_Shapes->setEnabled(false);
    ui->actionInspect_Project_Shapes->setVisible(false);
    ui->actionLens_Correction_Test->setEnabled(false);
    ui->actionLens_Correction_Test->setVisible(false);
    ClearDockShortcuts();
    ui->actionShape_Maker->setEnabled(false);
    ui->actionShape_Maker->setVisible(false);
    MaterialTestGalvo::ClearCopies();

    cutIcon = QIcon(QStringLiteral(":/res/icons/type_cut.png"));
    fillIcon = QIcon(QStringLiteral(":/res/icons/type_fill.png"));
    offsetFillIcon = QIcon(QStringLiteral(":/res/icons/type_offset_fill.png"));

    // User shortcuts override the form's.
    actionRegistry = std::make_unique<ActionRegistry>();
    actionRegistry->SetUp(this);

    // ---- layer list and palette ----
    SetCurrentCutIndex(0);
    // ---- end of layer list and palette ----

    ui->menuProfiles->menuAction()->setVisible(false);

    MarkPendingControls();
    UpdateActionStates();
    // Paste follows what the system clipboard offers.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        systemClipboardPastable.reset();
        UpdateActionStates();
    });
    // Capture needs a camera ready: the camera panel disabled it when it was
    // made and enables it when its camera opens, which may already have
    // happened here.
    // The first document is made above without being announced: Export,
    // which the form leaves disabled, works on it from the start.
    ui->actionExport->setEnabled(!pendingControls.contains(ui->actionExport));
    // The path optimisation's settings can be changed whenever it is on,
    // with a device or without, read preferences or defaults.
    ui->pbOptimizationSettings->setEnabled(ui->cbOptimize->isChecked());
    connect(ui->cbOptimize, &QCheckBox::toggled, ui->pbOptimizationSettings, &QWidget::setEnabled);

    // Settings the user changes are written as they change, not only at
    // exit, so that a crash or a kill keeps them.
    settingsWatch = new SettingsChangeWatch([this] { StoreChangedSettings(); }, this);

    // ---- first show (mainwindow_firstshow.cpp) ----
    // The restore offer asks whether this copy holds the running marker.
    instanceMarker = instance;
    // ---- end of first show ----
}

MainWindow::~MainWindow()
{
    AppState* app = AppState::Current();
    // The canvas drops its tool before anything else goes: a tool may push
    // an undo record as it ends, and the records it needs are still here.
    ui->ewEdit->SetTool(0);
    ui->ewEdit->SetHost(nullptr);
    if (app && app->cameraCap) {
        app->cameraCap->Shutdown();
        app->cameraCap.reset();
    }
    if (app && app->selection == this)
        app->selection = nullptr;
    if (app && app->recentFonts == this)
        app->recentFonts = nullptr;
    selectionList.Clear();
    // The material test's settings go with this window.
    MaterialTestGalvo::ClearCopies();
    for (int* id : {&statusTimerId, &autoSaveTimerId, &galvoTriggerTimerId}) {
        if (*id)
            killTimer(*id);
        *id = 0;
    }
    SavePreferences();
    // The protocol goes before the connection it uses, and not while it
    // fires or jogs.
    if (app && machineControl) {
        machineControl->StopHeldJogs();
        machineControl->StopTestFire();
    }
    if (app) {
        app->protocol.reset();
        app->connection.reset();
    }
    if (app) {
        app->canvas = nullptr;
        app->dockRegistry.clear();
    }
    EditWindow::SetCurrent(nullptr);
    if (app)
        app->paletteActions.clear(); // the form's actions go with the form
    delete ui;
    ui = nullptr;
    if (app) {
        app->document.reset();
        app->deviceProfile = nullptr;
        app->preferences.reset();
        QWidget* self = this;
        app->MainWidget.compare_exchange_strong(self, nullptr);
    }
}

void MainWindow::StartupInit()
{
    AppState* app = AppState::Current();
    Preferences* prefs = app->preferences.get();
    KX_LOG_STEP("SHX fonts loaded");
    // The capture back-end serves unless the user chose the system cameras.
    if (!app->cameraCap)
        app->cameraCap = MakeOwned<CameraCap>();
    app->cameraCap->SetUseCaptureLibrary(!prefs->UseDefaultCameraCapture);
    app->cameraCap->Shutdown();
    app->cameraCap->Initialize(this);
    KX_LOG_STEP("Camera library initialized");
    cameraDock->RefreshCameraList();
    UpdateWindowTitle(true);
    textOptionsBar->SetDefaultFont(prefs->DefaultFontName, prefs->DefaultFontHeight);
    textOptionsBar->UpdateUI();
    dockGroupBox->setChecked(prefs->DockMoveAsGroup);
    dockInnerBox->setChecked(prefs->DockLockInner);
    dockPaddingBox->SetValue(prefs->DockPadding);
    RefreshDeviceList();
    // ---- layer list and palette ----
    UpdateLayerPaletteIcons();
    UpdateLayerPaletteTooltips();
    // ---- end of layer list and palette ----
    // ---- units and SHX fonts ----
    if (!app->fontRegistry)
        app->fontRegistry = MakeOwned<FontRegistry>();
    if (!app->textWelder)
        app->textWelder = Owned<TextWelder>(new OffsetTextWelder, [](TextWelder* p) { delete p; });
    if (!app->barcodeSvgReader)
        app->barcodeSvgReader = Owned<BarcodeSvgReader>(new SvgBarcodeReader, [](BarcodeSvgReader* p) { delete p; });
    ReloadSHXFonts();
    UpdateUnitLabels();
    // ---- end of units and SHX fonts ----
}
