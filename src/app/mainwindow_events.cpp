// The window's reactions to the application's own events and to the window
// system's: activation, the first show, closing.
#include "app/mainwindow.h"

#include "camera/cameracontrolwidget.h"
#include "camera/cameracap.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <cmath>

#include "app/framewatch.h"
#include "app/windowplacement.h"
#include "canvas/editwindow.h"
#include "devicecore/deviceprofile.h"
#include "document/document.h"
#include "editing/shapelistclipboard.h"
#include "editing/shapepropertieswidget.h"
#include "editing/variabletextwidget.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "controller/protocol.h"
#include "gcode/soundeffect.h"
#include "layers/devicelayers.h"
#include "libraries/artbrowser.h"
#include "libraries/artlibrarylist.h"
#include "libraries/cutlibrarywidget.h"
#include "machine/core_machinecontrol.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"

bool MainWindow::event(QEvent* event)
{
    const unsigned type = unsigned(event->type());
    if (type == LaserEventId::StartupOptionsChanged) {
        HandleStartupOptionsEvent();
        return true;
    }
    if (HandleLaserEvent(event)) {
        // The library panel follows every event of the table.
        if (cutLibraryDock)
            cutLibraryDock->HandleLaserEvent(event);
        return true;
    }
    if (event->type() == QEvent::WindowActivate) {
        // The system clipboard may have changed while another program had
        // the focus.
        systemClipboardPastable.reset();
        UpdateActionStates();
        // Another program may have changed a loaded art library's file.
        ShowStatusText(tr("Checking for modified art libraries..."));
        if (ReloadChangedArtLibraries() && artBrowserDock)
            artBrowserDock->RefreshContent();
        ShowStatusText(QString());
    }
    return QMainWindow::event(event);
}

void MainWindow::MarkDocumentModified(bool forceTitle)
{
    AppState* app = AppState::Current();
    if (app->document)
        app->document->modified = true;
    UpdateWindowTitle(forceTitle);
    StartAutoSaveTimer();
}

void MainWindow::CheckViewStyleAction()
{
    const Preferences* prefs = AppState::Current()->preferences.get();
    const bool smooth = prefs && prefs->Antialiasing;
    const bool filled = prefs && prefs->FilledView;
    QAction* const styles[4] = {ui->actionView_Wireframe_Coarse, ui->actionView_Wireframe_Smooth,
                                ui->actionView_Filled_Coarse, ui->actionView_Filled_Smooth};
    const int chosen = (filled ? 2 : 0) + (smooth ? 1 : 0);
    for (int i = 0; i < 4; ++i) {
        styles[i]->setCheckable(true);
        styles[i]->setChecked(i == chosen);
    }
}

bool MainWindow::HandleLaserEvent(QEvent* event)
{
    // Events may arrive while the form is still being built.
    if (!ui || !ui->ewEdit)
        return false;
    AppState* app = AppState::Current();
    EditWindow* canvas = ui->ewEdit;
    Document* doc = app->document.get();
    const float unitFactor = CurrentDisplayUnits().distanceFactor;

    switch (unsigned(event->type())) {
    case LaserEventId::Redraw:
        canvas->update();
        return true;
    case LaserEventId::WorkAreaView:
        // The view comes back to the work area (its size or mirrors may have
        // changed), at the zoom the user had.
        canvas->CentreOnWorkArea();
        CheckViewStyleAction();
        return true;
    case LaserEventId::DeviceChanged:
        UpdateUnitLabels();
        SavePreferences();
        UpdateWindowTitle(true);
        UpdateCutListForDevice();
        return true;
    case LaserEventId::ToolDragUpdate:
        canvas->ToolDragUpdate();
        canvas->update();
        return true;
    case LaserEventId::ToolRefresh:
        canvas->ToolRefresh();
        canvas->update();
        return true;
    case LaserEventId::UndoTextChanged:
        UpdateUndoRedoTexts();
        RefreshCrashSnapshot();
        return true;
    case LaserEventId::ToolFinishAndUndoText:
        canvas->CancelToolAction();
        RefreshCrashSnapshot();
        return true;
    case LaserEventId::DocumentReplaced: {
        canvas->update();
        UpdateWindowTitle(true);
        // A project brings its own variable text settings.
        if (variableTextDock)
            variableTextDock->UpdateFromSettings();
        if (doc)
            EnableDocumentActions(true);
        UpdateJobButtons();
        const double height = doc ? double(doc->materialHeight * unitFactor) : 0.0;
        if (std::fabs(ui->sbMaterialHeight->value() - height) > 0.00001) {
            const bool was = updatingControls;
            updatingControls = true;
            ui->sbMaterialHeight->setValue(height);
            updatingControls = was;
        }
        // The loaded project may rename layers: the palette's tips follow.
        UpdateLayerPaletteTooltips();
        RebuildCutSettingsTree();
        SelectFirstCutRow();
        return true;
    }
    case LaserEventId::DocumentModified:
        MarkDocumentModified(false);
        UpdateJobButtons();
        ValidatePrintAndCutTargets();
        return true;
    case LaserEventId::MaterialHeightChanged: {
        const bool was = updatingControls;
        updatingControls = true;
        if (doc) {
            MarkDocumentModified(false);
            const double height = double(doc->materialHeight * unitFactor);
            if (std::fabs(ui->sbMaterialHeight->value() - height) > 0.00001)
                ui->sbMaterialHeight->setValue(height);
        } else {
            ui->sbMaterialHeight->setValue(0.0);
        }
        updatingControls = was;
        return true;
    }
    case LaserEventId::ShapesModified:
        MarkDocumentModified(false);
        ValidatePrintAndCutTargets();
        // A typed size, a move or an undo changed what the bar shows.
        UpdateEditBar();
        return true;
    case LaserEventId::SelectionChanged:
        if (shapePropertiesDock)
            shapePropertiesDock->SelectionChanged(selectionList.Shapes());
        canvas->ToolRefresh();
        UpdateEditBar();
        SelectCutRowOfSelection();
        UpdateActionStates();
        return true;
    case LaserEventId::SelectionModified:
        if (shapePropertiesDock)
            shapePropertiesDock->ShapesModified();
        MarkDocumentModified(false);
        canvas->ToolRefresh();
        UpdateEditBar();
        UpdateActionStates();
        return true;
    case LaserEventId::LayerListChanged:
        RebuildCutSettingsTree();
        return true;
    case LaserEventId::CurrentLayerChanged:
        RefreshCutSettingRow(GetSelectedCutSetting());
        ui->actionSelect_layer_vectors->setEnabled(!ui->tvCutSettings->selectedItems().isEmpty() &&
                                                   !pendingControls.contains(ui->actionSelect_layer_vectors));
        return true;
    case LaserEventId::CutSettingChanged:
        // The interval edit refreshes the row itself once its records are in.
        if (auto* withLayer = dynamic_cast<LaserEvent_Arg*>(event); withLayer && !quickIntervalEditing)
            RefreshCutSettingRow(static_cast<CutSetting*>(withLayer->arg));
        return true;
    case LaserEventId::CutLibraryChanged:
        // The quick settings come with the layer panel; the library panel
        // takes its own event.
        return true;
    case LaserEventId::DeviceListChanged:
        RefreshDeviceList();
        return true;
    case LaserEventId::FeederChanged:
        // The feeder set-up just wrote the device's switch.
        UpdateAutoFeedTag(app->deviceProfile);
        return true;
    case LaserEventId::FocusCanvas:
        canvas->setFocus();
        return true;
    case LaserEventId::LaserPositionChanged:
        // The head position the machine control read last.
        if (machineControl)
            canvas->SetLaserPosition(machineControl->lastX, machineControl->lastY);
        canvas->update();
        return true;
    case LaserEventId::DocumentTouched:
        MarkDocumentModified(true);
        return true;
    case LaserEventId::ModelessToolClosed:
        SetToolMode(1);
        return true;
    case LaserEventId::JobCompleted: {
        bool wanted = false;
        if (const DeviceProfile* device = AppState::Current()->deviceProfile)
            device->GetBool(QStringLiteral("PlayCompletionSound"), wanted);
        if (wanted)
            PlaySoundEffect(QStringLiteral("qrc:/res/audio/JobCompleted.wav"));
        return true;
    }
    case LaserEventId::StoreSettings:
        SavePreferences();
        return true;
    case LaserEventId::RestartModelessTimer:
        modeTimer.restart();
        return true;
    case LaserEventId::PreferencesReloaded:
        ApplyPreferences(false);
        StartupInit();
        return true;
    case LaserEventId::CameraChanged:
        if (cameraDock)
            cameraDock->UpdateCalibrationStatus();
        return true;
    case LaserEventId::SelectLayerVectors:
        on_actionSelect_layer_vectors_triggered();
        return true;
    default:
        // Among them the camera's frames (1023), which are not this
        // window's, and the work-area size events (1030, 1031).
        return false;
    }
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (AppState::DebugLogging)
        qDebug() << "main showEvent";
    if (!firstShow)
        return;
    PlaceOnFirstShow();
    firstShow = false;
    // ---- dock layout ----
    // Once the layout has given the window its minimum height, a screen too
    // short for the panels one above the other gets them as tabs.
    QTimer::singleShot(0, this, &MainWindow::on_doWindowSizeCheck);
    // ---- end of dock layout ----
    // ---- first show (mainwindow_firstshow.cpp) ----
    // What needs the window on screen, or may ask the user something, runs
    // once the event loop turns with the window shown: the splash's wait
    // turns the loop before the window is shown.
    QTimer::singleShot(10, this, &MainWindow::main_first_shown);
    // ---- end of first show ----
    if (AppState::DebugLogging)
        qDebug() << "main showEvent completed";
}

void MainWindow::PlaceOnFirstShow()
{
    AppState* app = AppState::Current();
    const Preferences* prefs = app->preferences.get();
    bool placed = false;
    if (prefs && !prefs->WindowState.isEmpty()) {
        // Holding Shift starts with the form's own layout.
        const bool shift = InputModifiers::Query() & Qt::ShiftModifier;
        if (!shift && prefs->WindowSizeX > 0 && prefs->WindowSizeY > 0) {
            restoreState(prefs->WindowState);
            const QPoint pos(int(prefs->WindowPosX), int(prefs->WindowPosY));
            // The stored place is kept on the screen it names, or on the
            // window's own when that screen is gone: the title bar is always
            // reachable and the window never larger than the screen.
            QRect available;
            if (const QScreen* screen = QGuiApplication::screenAt(pos))
                available = screen->availableGeometry();
            else
                qDebug() << "WinPos" << pos << "not within known display bounds.";
            if (screenProbe || available.isEmpty())
                available = CurrentScreenMetrics().available;
            const QSize stored(int(prefs->WindowSizeX), int(prefs->WindowSizeY));
            firstPlacement = {QRect(pos, stored), false, available};
            PlaceWindow();
            placed = true;
            if (prefs->WindowIsMaximized)
                showMaximized();
        } else if (AppState::DebugLogging && (prefs->WindowSizeX <= 0 || prefs->WindowSizeY <= 0)) {
            qDebug() << "WinSize" << QSizeF(prefs->WindowSizeX, prefs->WindowSizeY) << "not valid.";
        }
    }
    if (!placed) {
        // A first start: the form's size where the screen has room for it,
        // else the screen's free area; the dock layout then tabs the panels
        // of a short screen.
        const QRect available = CurrentScreenMetrics().available;
        if (!available.isEmpty()) {
            firstPlacement = {QRect(QPoint(), size()), true, available};
            PlaceWindow();
        }
    }
    // Before the window is shown its decorations are unknown and room is
    // reserved for a title bar; once the window manager has framed it, and
    // again whenever its frame sizes arrive late or change, the window is
    // placed again with them.
    const QString platform = QGuiApplication::platformName();
    if (!frameWatch && windowHandle() && !firstPlacement.available.isEmpty() &&
        platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
        frameWatch = new FrameWatch(windowHandle(), this);
        connect(frameWatch, &FrameWatch::FrameChanged, this, &MainWindow::FitToFrame);
    }
    RestoreDockVisibility(app->dockRegistry);
}

void MainWindow::FitToFrame()
{
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    // The whole frame, title bar to status bar, goes into the free area of
    // the screen. This stops for good once the user (or a script) has moved,
    // resized or maximised the window, and after a few rounds: a window
    // manager that keeps changing its decorations is not followed for ever.
    // Before the first round the window manager may have put the client a
    // little off the asked place: only a new size (the user's, or a
    // script's that placed the window) tells that someone else placed it.
    const bool moved = framedPlacements == 0 ? size() != placedClient.size() : MovedSincePlaced();
    if (isMaximized() || isFullScreen() || framedPlacements >= kMaxFramedPlacements || moved) {
        if (AppState::DebugLogging)
            qDebug() << "window placed elsewhere; frame no longer followed";
        frameWatch->deleteLater();
        frameWatch = nullptr;
        return;
    }
    // No title bar (no window manager), or a reading that cannot be a frame
    // (without a window manager's frame sizes Qt guesses from the window's
    // parents and a size not applied yet): the reserved room stays until
    // real ones come.
    if (frame.top() <= 0 || frame.left() < 0 || frame.right() < 0 || frame.bottom() < 0)
        return;
    ++framedPlacements;
    PlaceWindow();
}

bool MainWindow::MovedSincePlaced() const
{
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    // Where the last placement put it: the client where it was asked to be,
    // the frame's top left there before the window manager framed it, or
    // the frame's top left kept while the window manager changed its
    // decorations. Anything else is a move.
    if (size() != placedClient.size())
        return true;
    const QPoint clientAt = geometry().topLeft();
    return clientAt != placedClient.topLeft() && clientAt != placedFrameAt &&
           clientAt != placedFrameAt + QPoint(frame.left(), frame.top());
}

void MainWindow::PlaceWindow()
{
    const QMargins frame = FrameMargins();
    const QSize outerSize = firstPlacement.client.size().grownBy(frame);
    const QRect outer =
        firstPlacement.centred
            ? WindowPlacement::FirstPlace(outerSize, firstPlacement.available)
            : WindowPlacement::Fit(QRect(firstPlacement.client.topLeft(), outerSize), firstPlacement.available);
    const QRect client(outer.topLeft() + QPoint(frame.left(), frame.top()), outer.size().shrunkBy(frame));
    if (frameWatch && frameWatch->Framed()) {
        // The widget learns its frame only from the next move or resize
        // event, and the window manager's frame sizes may have come after
        // the last one: a move by the frame's corner would then put the
        // client there, a whole title bar too high. The client is placed by
        // the sizes just read instead.
        setGeometry(client);
    } else {
        move(outer.topLeft());
        resize(client.size());
    }
    placedFrameAt = outer.topLeft();
    placedClient = client;
}

void MainWindow::StoreWindowGeometry()
{
    Preferences* prefs = AppState::Current()->preferences.get();
    if (!prefs)
        return;
    prefs->WindowState = saveState();
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const int dx = frame.x() - client.x();
    const int dy = frame.y() - client.y();
    const int dw = frame.width() - client.width();
    const int dh = frame.height() - client.height();
    if (isMaximized()) {
        const QRect normal = normalGeometry();
        prefs->WindowPosX = float(normal.left() + dx);
        prefs->WindowPosY = float(normal.top() + dy);
        prefs->WindowSizeX = float(normal.width() - dw);
        prefs->WindowSizeY = float(normal.height() - dh);
    } else {
        prefs->WindowPosX = float(frame.left());
        prefs->WindowPosY = float(frame.top());
        prefs->WindowSizeX = float(frame.width() - dw);
        prefs->WindowSizeY = float(frame.height() - dh);
    }
    prefs->WindowIsMaximized = isMaximized();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    AppState* app = AppState::Current();
    Protocol* protocol = app->protocol.get();
    if (protocol && protocol->SupportsConsole() && protocol->IsJobRunning()) {
        if (!MessageBoxWarning(tr("Confirm Close"),
                               tr("You are currently streaming to your device. Are you sure you want to close?"),
                               true, false, this)) {
            event->ignore();
            return;
        }
    }
    if (modelessDialog) {
        modelessDialog->close();
        QCoreApplication::processEvents();
    }
    // ---- device switching: panels a Toggle Side Panels hid are stored as shown
    SetSidePanelsVisible(true);
    // ---- end of device switching
    StoreWindowGeometry();

    // Both questions come before anything is closed: a Cancel at the second
    // keeps the document open and whole.
    if (!ConfirmCloseProject()) {
        event->ignore();
        return;
    }
    if (cutLibraryDock && cutLibraryDock->HasUnsavedChanges()) {
        const int choice = MessageBoxWarningChoice(
            tr("Save Library?"), tr("Your cut settings library has been modified\n\nWould you like to save before closing?"),
            tr("&Save"), tr("&Discard"), tr("&Cancel"), 0, this);
        if (choice == 2 || (choice == 0 && !cutLibraryDock->SaveLibrary())) {
            event->ignore();
            return;
        }
    }
    DiscardProject();

    closing = true;
    event->accept();
    if (isVisible())
        SaveDockVisibility(app->dockRegistry);
    if (app->cameraCap)
        app->cameraCap->Stop();
}
