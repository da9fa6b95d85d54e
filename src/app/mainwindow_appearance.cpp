// The window's look: preferences applied and saved, font and icon sizes,
// the docking controls, the display units, the undo texts and the numeric
// edit bar.
#include "app/mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

#include "app/toolbuttonsizes.h"
#include "canvas/editwindow.h"
#include "canvas/uitool.h"
#include "devicecore/deviceprofile.h"
#include "document/document.h"
#include "document/shape.h"
#include "editing/shapepropertieswidget.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/laserevent.h"
#include "foundation/regularfile.h"
#include "foundation/startupconstants.h"
#include "foundation/widgets/kxspinbox.h"
#include "foundation/widgets/originwidget.h"
#include "foundation/widgets/qnumentry.h"
#include "layers/devicelayers.h"
#include "libraries/artbrowser.h"
#include "libraries/artlibrarylist.h"
#include "libraries/cutlibrarywidget.h"
#include "machine/movelaserwidget.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "services/prefsbackups.h"
#include "editing/qtextoptions.h"
#include "undo/undolist.h"
#include "ui_mainwindow.h"

namespace {
// Square icon sizes by step: tool bars, and the move panel's jog buttons.
constexpr int kToolbarIconSizes[7] = {12, 18, 24, 32, 40, 52, 64};
// Needs seven entries like the table above, because one clamped step indexes both. Step 2, for
// example, gives 24 for tool bars and 18 for the jog buttons.
constexpr int kPanelIconSizes[7] = {12, 14, 18, 24, 28, 32, 40};

// Keeps a stored step inside the size tables, which are indexed without a further check: -1
// becomes 0 and 9 becomes 6.
int ClampStep(int step)
{
    return step < 0 ? 0 : (step > 6 ? 6 : step);
}
} // namespace

// ---- preferences ------------------------------------------------------------

void MainWindow::ApplyPreferences(bool load)
{
    AppState* app = AppState::Current();
    Preferences* prefs = app->preferences.get();
    // With load set, the preferences are read from disk first; without it, the values already in
    // memory are put on the window.
    if (load) {
        const QString folder = GetSettingsFolder();
        const QString path = folder + QStringLiteral("/prefs.ini");
        // No file (nor the copy a save keeps) is a first run, not a fault.
        const bool any = QFile::exists(path) || QFile::exists(path + QStringLiteral(".old"));
        // With neither file present the loader is not called and the load counts as failed, so a
        // first run takes the same early return as an unreadable file.
        prefsLoadFailed = !any || !LoadPreferencesWithDefaults(*prefs, folder, GetApplicationFolder());
        prefsFileUnsaved = false;
        // Only a prefs.ini that exists needs keeping aside; a first run, or a folder holding just
        // the .old copy, skips this.
        if (prefsLoadFailed && QFile::exists(path)) {
            // The file exists but cannot be read: keep it aside before the
            // defaults are saved over it. When that fails, nothing is saved
            // over it at all.
            const QString bad = path + QStringLiteral(".bad");
            const QString refusal = RegularFile::Refusal(path);
            if (!refusal.isEmpty()) {
                // A FIFO or a device: copying it would wait for ever, and
                // saving would replace it. It is left alone.
                prefsFileUnsaved = true;
                qWarning().noquote() << "Preferences file" << path << "is left as it is:" << refusal;
            } else {
                // QFile::copy does not overwrite, so an earlier .bad file has to go first or the
                // copy would fail.
                QFile::remove(bad);
                if (QFile::copy(path, bad)) {
                    qWarning().noquote() << "Unreadable preferences kept as" << bad;
                } else {
                    // While this is set, both SavePreferences and StoreChangedSettings refuse to
                    // write.
                    prefsFileUnsaved = true;
                    qWarning().noquote() << "Unreadable preferences could not be kept as" << bad
                                         << "- the file is left as it is and not saved over";
                }
            }
        }
        // What the file holds now: later changes are written as they come.
        settingsWriter.NoteWritten(*prefs);
        // The widget setup below is skipped in this case; a call with load false does reach it.
        if (prefsLoadFailed) {
            // The built-in defaults stay in force.
            prefs->Apply();
            return;
        }
    }
    prefs->Apply();
    const DisplayUnits& units = CurrentDisplayUnits();
    // The old value is kept and put back at the end, not simply cleared, so a call made during an
    // outer update leaves that update's flag set.
    const bool wasUpdating = updatingControls;
    updatingControls = true;

    on_actionZoom_to_Page_triggered();
    if (prefs->ShowLaserPosition)
        ui->ewEdit->SetShowLaserPosition(true);
    moveDock->LoadJogSettings();
    // The preference is stored independently of the display units and multiplied by the factor for
    // display; CaptureWindowSettings divides by the same factor. With a factor of 0.5, a stored 10
    // shows as 5 and is read back as 10.
    ui->sbSupportHeight->setValue(double(units.distanceFactor * prefs->SupportHeight));
    if (!pendingControls.contains(ui->pbOptimizationSettings))
        ui->pbOptimizationSettings->setEnabled(prefs->Optimize_OptimizeCuts);
    ui->cbOptimize->setChecked(prefs->Optimize_OptimizeCuts);
    ui->pbShowLaserPos->setChecked(prefs->ShowLaserPosition);
    // findData gives -1 for a value the box does not offer; the current entry then stays.
    const int origin = ui->cbCutOrigin->findData(prefs->GetCutOrigin());
    if (origin >= 0)
        ui->cbCutOrigin->setCurrentIndex(origin);
    ApplyIconSize(prefs->ToolButtonSize);
    positionControl->SetUnitLabels(units.distanceLabel);
    sizeControl->SetUnitLabels(units.distanceLabel);
    ui->actionLock_Aspect->setChecked(prefs->LockAspect);
    editOriginWidget->SetOrigin(ALIGN_H(prefs->AnchorH), ALIGN_V(prefs->AnchorV));
    ApplyFontSize(prefs->DisplayFontHeight);

    // The chosen language, else the system's; the menu shows it.
    QString language = prefs->Language;
    if (language.isEmpty()) {
        const QString system = QLocale::system().name();
        // Only the part before the last underscore is used, so de_DE gives de. A name without an
        // underscore gives an empty code.
        const int cut = system.lastIndexOf(QLatin1Char('_'));
        language = cut < 0 ? QString() : system.left(cut);
    }
    LoadLanguage(language);
    CheckLanguageAction(language);

    // Without this option the handle boxes keep the state they have.
    if (prefs->SaveDragHandleStates) {
        moveHandlesBox->setChecked(prefs->ShowMoveHandles);
        rotateHandlesBox->setChecked(prefs->ShowRotateHandles);
        sizeHandlesBox->setChecked(prefs->ShowScaleHandles);
        shearHandlesBox->setChecked(prefs->ShowShearHandles);
    }
    artBrowserDock->ReloadLibraries();
    updatingControls = wasUpdating;
    // Comes after the flag is put back, so this step no longer runs under the update mark set
    // above.
    UpdateDeviceDependentUI(prefs->SimpleMode);
    if (AppState::DebugLogging)
        qDebug() << "Preferences loaded";
}

// Writes the whole preferences file, after collecting the values that live in the device settings
// and the widgets. Returns false without saving when there are no preferences or the file on disk
// must be left alone, and false when the save itself fails. The collecting comes before those last
// two checks, so the preferences in memory are brought up to date even then.
bool MainWindow::SavePreferences()
{
    AppState* app = AppState::Current();
    if (!app || !app->preferences)
        return false;
    Preferences* prefs = app->preferences.get();
    const DisplayUnits& units = CurrentDisplayUnits();
    SaveDeviceCutSettings(false);
    if (ui) {
        positionControl->SetUnitLabels(units.distanceLabel);
        sizeControl->SetUnitLabels(units.distanceLabel);
    }
    CaptureWindowSettings();
    const QString path = GetSettingsFolder() + QStringLiteral("/prefs.ini");
    if (prefsFileUnsaved) {
        // An unreadable file that could not be kept aside is the user's only
        // copy of those settings.
        qWarning().noquote() << "Preferences not saved: the unreadable file" << path
                             << "could not be kept as .bad and is left as it is";
        return false;
    }
    // The file about to be replaced is kept as a dated backup.
    QString backupError;
    // A failed backup is only logged; the save still goes ahead.
    if (!BackupPreferencesFile(GetSettingsFolder(), BackupClash::Skip, &backupError))
        qWarning().noquote() << "Preference backup not made:" << backupError;
    if (!prefs->Save(path)) {
        qWarning().noquote() << "Preferences not saved:" << path;
        return false;
    }
    // Noted only after a successful save, so that the writer's record of the file matches what is
    // on disk when StoreChangedSettings next looks for changes.
    settingsWriter.NoteWritten(*prefs);
    return true;
}

// Copies into the preferences the settings that are otherwise held by widgets: support height,
// aspect lock, anchor and art library paths. SavePreferences and StoreChangedSettings both call it
// before writing, as they would store old values without it.
void MainWindow::CaptureWindowSettings()
{
    Preferences* prefs = AppState::Current()->preferences.get();
    if (ui) {
        prefs->SupportHeight = float(ui->sbSupportHeight->value() / CurrentDisplayUnits().distanceFactor);
        prefs->LockAspect = ui->actionLock_Aspect->isChecked();
        ALIGN_H h = ALIGN_CENTER;
        ALIGN_V v = ALIGN_MIDDLE;
        editOriginWidget->GetOrigin(h, v);
        prefs->AnchorH = int(h);
        prefs->AnchorV = int(v);
    }
    if (artBrowserDock)
        StoreArtLibraryPaths();
}

// The lighter way to save: it hands the writer the current preferences to write what changed,
// without the backup and device settings steps of SavePreferences. A failure is logged and not
// reported to the caller.
void MainWindow::StoreChangedSettings()
{
    AppState* app = AppState::Current();
    // An unreadable file that could not be kept aside is the user's only
    // copy of those settings: nothing is written over it.
    if (!app || !app->preferences || prefsFileUnsaved)
        return;
    CaptureWindowSettings();
    QString error;
    if (!settingsWriter.WriteChanges(*app->preferences, GetSettingsFolder() + QStringLiteral("/prefs.ini"), nullptr,
                                     &error))
        qWarning().noquote() << error;
}

// ---- font and icon sizes ------------------------------------------------------

QString MainWindow::FontSizeStyle(float size)
{
    // Written as a negated comparison so that NaN is refused along with sizes up to 7. A size of 7
    // adds no rule, while 9 gives 9px text and 10px menus.
    if (!(size > 7.0f))
        return QString();
    return QStringLiteral("QWidget, QStatusBar {font-size: %1px}\nQMenu {font-size: %2px}")
        .arg(QString::number(double(size), 'g'), QString::number(double(size) + 1.0, 'g'));
}

void MainWindow::ApplyFontSize(float size)
{
    // A new style sheet polishes every widget of the window again: the same
    // one (the first show applies the size the preferences applied) is kept.
    const QString sheet = StartupConstants::BaseStyleSheet() + FontSizeStyle(size);
    if (sheet != styleSheet())
        setStyleSheet(sheet);
    // The units button gets its font set directly, in points taken from the preference when there
    // is one, otherwise from the argument. At 7 or below it keeps the font it has.
    QFont font = unitsButton->font();
    if (size > 7.0f) {
        const Preferences* prefs = CurrentPreferences();
        const int points = prefs ? int(prefs->DisplayFontHeight) : int(size);
        if (points > 0)
            font.setPointSize(points);
    }
    unitsButton->setFont(font);
    // Measured with the font just set, since a limit taken from the old font could cut off the
    // label. The extra 10 pixels leave room around the text.
    unitsButton->setMaximumWidth(QFontMetrics(font).horizontalAdvance(QStringLiteral("mm")) + 10);
}

void MainWindow::SetToolbarIconSize(QToolBar* toolbar, int step)
{
    if (!toolbar)
        return;
    const int s = kToolbarIconSizes[ClampStep(step)];
    toolbar->setIconSize(QSize(s, s));
    // Above 100 physical dots per inch the buttons are sized explicitly as well; at or below that,
    // setting the icon size is all that is done.
    if (CurrentScreenMetrics().physicalDpiX > 100.0)
        SetToolButtonSizes(toolbar, s);
}

void MainWindow::ApplyIconSize(int step)
{
    // Clamped here too, although SetToolbarIconSize clamps for itself, because the step also
    // indexes the panel table directly below.
    step = ClampStep(step);
    for (QToolBar* bar : {ui->tbArrangement, ui->tbMain, ui->tbNumericEdits, ui->tbText, ui->tbTools,
                          ui->tbBoolTools, ui->tbArrangeLong, ui->tbCutPalette, ui->tbModes, ui->tbDocking})
        SetToolbarIconSize(bar, step);
    const int p = kPanelIconSizes[step];
    moveDock->SetJogButtonIconSize(QSize(p, p));
}

MainWindow::ScreenMetrics MainWindow::CurrentScreenMetrics() const
{
    // When a probe is set, its answer replaces the real screen's entirely.
    if (screenProbe)
        return screenProbe();
    ScreenMetrics metrics;
    QScreen* screen = nullptr;
    // A window handle exists only once the native window has been created. Before that the screen
    // under the window's centre is used, and the primary screen if the centre lies on none.
    if (QWindow* handle = windowHandle())
        screen = handle->screen();
    if (!screen)
        screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all, height and available area keep the values ScreenMetrics starts with.
    if (screen) {
        metrics.height = screen->geometry().height();
        metrics.available = screen->availableGeometry();
    }
    metrics.physicalDpiX = physicalDpiX();
    return metrics;
}

int MainWindow::RunModalDialog(QDialog* dialog)
{
    // A runner, when set, stands in for exec, and its return value is taken as the dialog's
    // result. Callers compare it with QDialog::Accepted either way.
    if (modalDialogRunner)
        return modalDialogRunner(dialog);
    return dialog->exec();
}

// ---- docking controls -----------------------------------------------------------

void MainWindow::BuildDockingControls()
{
    auto* groupBoxes = new QWidget(this);
    auto* boxesLayout = new QVBoxLayout(groupBoxes);
    boxesLayout->setContentsMargins(2, 0, 2, 0);
    boxesLayout->setSpacing(0);
    dockGroupBox = new QCheckBox(groupBoxes);
    dockGroupBox->setObjectName(QStringLiteral("dockGroupBox"));
    dockGroupBox->setChecked(true);
    dockInnerBox = new QCheckBox(groupBoxes);
    dockInnerBox->setObjectName(QStringLiteral("dockInnerBox"));
    dockInnerBox->setChecked(true);
    boxesLayout->addWidget(dockGroupBox);
    boxesLayout->addWidget(dockInnerBox);

    auto* padding = new QWidget(this);
    auto* paddingLayout = new QVBoxLayout(padding);
    paddingLayout->setContentsMargins(2, 0, 2, 0);
    paddingLayout->setSpacing(0);
    dockPaddingLabel = new QLabel(padding);
    dockPaddingLabel->setObjectName(QStringLiteral("dockPaddingLabel"));
    dockPaddingLabel->setAlignment(Qt::AlignCenter);
    dockPaddingBox = new QNumEntry(padding);
    dockPaddingBox->setObjectName(QStringLiteral("dockPaddingBox"));
    dockPaddingBox->setAlignment(Qt::AlignCenter);
    // One range for each unit system, chosen by the last argument: 0 to 100 for metric and 0 to 4
    // for inches. SetUnits then picks between them, and UpdateUnitLabels does so again when the
    // units change.
    dockPaddingBox->SetRange(0.0f, 100.0f, 1.0f, 1, 0);
    dockPaddingBox->SetRange(0.0f, 4.0f, 0.125f, 3, 1);
    dockPaddingBox->SetUnits(CurrentDisplayUnits().mode > 1 ? 1 : 0);
    dockPaddingBox->SetValue(0.0f);
    paddingLayout->addWidget(dockPaddingLabel);
    paddingLayout->addWidget(dockPaddingBox);

    ui->tbDocking->addWidget(groupBoxes);
    ui->tbDocking->addWidget(padding);
    // Connected only after the starting values are in place, so filling the padding box does not
    // call DockPadding_Clicked.
    connect(dockGroupBox, &QCheckBox::clicked, this, &MainWindow::DockMoveAsGroup_Clicked);
    connect(dockInnerBox, &QCheckBox::clicked, this, &MainWindow::DockLockInner_Clicked);
    connect(dockPaddingBox, &QNumEntry::textChanged, this, &MainWindow::DockPadding_Clicked);
    // The texts are set by a separate method so that they can be set again in another language
    // without rebuilding the controls.
    RetranslateDockingControls();
}

void MainWindow::RetranslateDockingControls()
{
    dockGroupBox->setText(tr("Move as group"));
    dockGroupBox->setToolTip(tr("Move all objects as a single group"));
    dockInnerBox->setText(tr("Lock inner objects"));
    dockInnerBox->setToolTip(tr("Inner objects move with the object surrounding them"));
    dockPaddingLabel->setText(tr("Padding:"));
    dockPaddingLabel->setToolTip(tr("Space kept between objects when docked"));
}

// ---- display units ----------------------------------------------------------------

int MainWindow::NextUnitsMode(int mode)
{
    // Switches between metric and inch distances: 0 and 4 swap, and so do 1 and 5. Modes 2 and 3
    // lead back to 0 and 1 but are not reached from any mode here, and an unknown mode falls back
    // to 0.
    switch (mode) {
    case 0:
        return 4;
    case 1:
        return 5;
    case 2:
    case 4:
        return 0;
    case 3:
    case 5:
        return 1;
    default:
        return 0;
    }
}

void MainWindow::pbUnits_clicked(bool)
{
    // Lets the click finish before the window is relabelled. With the window as context, the timer
    // does nothing if the window is gone by then.
    QTimer::singleShot(10, this, &MainWindow::SwitchUnits);
}

// Moves to the next units mode in a fixed order: the support height is read with the old factor,
// then the units change, then the widgets are refreshed from the new ones.
void MainWindow::SwitchUnits()
{
    AppState* app = AppState::Current();
    Preferences* prefs = app->preferences.get();
    if (!prefs)
        return;
    // Must come before SetDisplayUnits. With 10 in the box and a factor of 1, it stores 10;
    // divided by the next units' factor, the same 10 would be stored as another height.
    prefs->SupportHeight = float(ui->sbSupportHeight->value() / CurrentDisplayUnits().distanceFactor);
    const int next = NextUnitsMode(prefs->GetUnits());
    SetDisplayUnits(next);
    prefs->SetUnits(next);
    UpdateUnitLabels();
    SendLaserEvent(LaserEventId::Redraw);
}

// Brings labels, ranges and values in line with the current display units. SetDisplayUnits has to
// be called first, because everything here is read from CurrentDisplayUnits.
void MainWindow::UpdateUnitLabels()
{
    const bool wasUpdating = updatingControls;
    updatingControls = true;
    unitsChanging = true;
    const DisplayUnits& units = CurrentDisplayUnits();
    // Modes above 1 measure distances in inches; system is the 0 or 1 that the numeric boxes
    // expect.
    const bool inches = units.mode > 1;
    const int system = inches ? 1 : 0;

    moveDock->UpdateUnits();
    unitsButton->setText(units.distanceLabel);

    SetupSpeedSpinBox(ui->sbSpeed, 0.02f, 15000.0f, 5.0f, 2);
    if (units.mode == 4 || units.mode == 5) {
        // Intervals stay metric where speeds do.
        ui->sbInterval->SetUnits(0);
        ui->lblInterval->setText(tr("Interval (mm)"));
    } else {
        ui->sbInterval->SetUnits(system);
        ui->lblInterval->setText(tr("Interval (%1)").arg(units.distanceLabel));
    }
    // The ranges are set before the values further down, as a spin box forces a value into the
    // range it has at that moment.
    SetupDistanceSpinBox(ui->sbSupportHeight, 0.0f, 50.0f, 0.1f, 1);
    SetupDistanceSpinBox(ui->sbMaterialHeight, 0.0f, 300.0f, 0.1f, 1);
    radiusBox->SetUnits(system);
    dockPaddingBox->SetUnits(system);
    sizeControl->SetUnits(system);
    positionControl->SetUnits(system);
    textOptionsBar->UpdateUnits();

    ui->lblSpeed->setText(tr("Speed (%1)").arg(units.shortSpeedLabel));
    ui->lblSupportHeight->setText(tr("Support (%1)").arg(units.distanceLabel));
    ui->lblMaterialHeight->setText(tr("Material (%1)").arg(units.distanceLabel));

    const Preferences* prefs = CurrentPreferences();
    const Document* doc = AppState::Current()->document.get();
    const double support = prefs ? double(units.distanceFactor * prefs->SupportHeight) : 0.0;
    // The small tolerance keeps float to double rounding from causing a needless setValue. Without
    // preferences or a document the height shown is 0.
    if (std::fabs(ui->sbSupportHeight->value() - support) > 0.0001)
        ui->sbSupportHeight->setValue(support);
    const double material = doc ? double(units.distanceFactor * doc->materialHeight) : 0.0;
    if (std::fabs(ui->sbMaterialHeight->value() - material) > 0.0001)
        ui->sbMaterialHeight->setValue(material);

    // Both marks are taken back before the event and the dock updates below, so those do not run
    // under the marks set by this method.
    unitsChanging = false;
    updatingControls = wasUpdating;
    // The layer list shows speeds and intervals in the display units.
    SendLaserEvent(LaserEventId::LayerListChanged);
    cutLibraryDock->UpdateUnits();
    shapePropertiesDock->UpdateUnits();
}

// ---- undo texts and the numeric edit bar -----------------------------------------------

void MainWindow::UpdateUndoRedoTexts()
{
    // The undo list can be null; both actions then show their plain text and are disabled.
    const UndoList* undo = AppState::Current()->undoList.get();
    const bool canUndo = undo && undo->CanUndo();
    const bool canRedo = undo && undo->CanRedo();
    ui->actionUndo->setText(canUndo ? tr("Undo %1", "undo <action name>").arg(undo->GetUndoName()) : tr("Undo"));
    ui->actionRedo->setText(canRedo ? tr("Redo %1", "redo <action name>").arg(undo->GetRedoName()) : tr("Redo"));
    ui->actionUndo->setEnabled(canUndo && !pendingControls.contains(ui->actionUndo));
    ui->actionRedo->setEnabled(canRedo && !pendingControls.contains(ui->actionRedo));
}

// Shows the selection in the numeric boxes and the text options bar, or empties them when nothing
// is selected. It enables only the aspect lock, the optimize action and the anchor widget itself.
void MainWindow::UpdateEditBar()
{
    EditWindow* canvas = ui->ewEdit;
    UITool* tool = canvas ? canvas->Tool() : nullptr;
    const bool editsAllowed = !tool || tool->AllowsEditCommands();
    const QVector<Shape*> selected = selectionList.Shapes();
    const bool any = !selected.isEmpty();

    // The text options bar shows the selected texts (the text tool binds
    // the text it edits itself, and is always allowed new-text options).
    if (canvas && canvas->ToolId() == 6) {
        // With this tool active the bar is enabled but its shapes are left alone, even if
        // something is selected.
        textOptionsBar->setEnabled(true);
    } else if (any) {
        textOptionsBar->SetShapes(selected);
    } else {
        textOptionsBar->SetShape(nullptr, false);
    }
    artBrowserDock->SetProjectSelectionAvailable(any);

    if (any) {
        const Rect2 bounds = selectionList.GetBounds();
        sizeControl->SetValues(bounds.w, bounds.h, 0);
        // Scale and rotation are relative to the selection as it stands, so they start again at
        // 100 percent and 0 degrees on each refresh, whatever was applied before.
        scaleControl->SetValues(100.0f, 100.0f, 2);
        ALIGN_H h = ALIGN_CENTER;
        ALIGN_V v = ALIGN_MIDDLE;
        editOriginWidget->GetOrigin(h, v);
        // The position shown is that of the chosen anchor, not of a fixed corner. The mirroring
        // works on these copies, so the anchor picked in the widget does not change; without
        // preferences it is used unmirrored.
        int hi = int(h), vi = int(v);
        if (const Preferences* prefs = CurrentPreferences())
            prefs->MirrorAlignment(hi, vi);
        const Point2 anchor = bounds.GetAnchorPoint(hi, vi);
        positionControl->SetValues(anchor.x, anchor.y, 0);
        rotateBox->SpinBox()->setValue(0.0);
    } else {
        // Nothing selected: the boxes are greyed and show nothing, not the
        // last selection's values.
        for (QXYControl* c : {positionControl, sizeControl, scaleControl})
            c->Clear();
        rotateBox->SpinBox()->clear();
    }
    // The numeric boxes are enabled with the other actions (UpdateActionStates).
    const bool on = any && editsAllowed;
    for (QAction* a : {ui->actionLock_Aspect, ui->actionOptimize_selected_shapes})
        a->setEnabled(on && !pendingControls.contains(a));
    if (!pendingControls.contains(editOriginWidget))
        editOriginWidget->setEnabled(on);
}

void MainWindow::CheckLanguageAction(const QString& code)
{
    // A code with no matching checkable entry leaves the menu's marks as they are.
    for (QAction* a : ui->menuLanguage->actions())
        if (a->isCheckable() && a->data().toString() == code)
            a->setChecked(true);
}

void MainWindow::SetCaptureCameraImageEnabled(bool on)
{
    // A pending action stays disabled even when the caller asks for it to be enabled.
    ui->actionCapture_Camera_Image->setEnabled(on && !pendingControls.contains(ui->actionCapture_Camera_Image));
}
