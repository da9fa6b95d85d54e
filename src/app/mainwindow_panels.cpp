// The dock panels, the Window menu's toggles and the controls whose work is
// not built yet.
#include "app/mainwindow.h"

#include <QLabel>
#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QToolBar>

#include "app/cameradockadapter.h"
#include "app/pendingslots.h"
#include "camera/cameracontrolwidget.h"
#include "document/shape.h"
#include "editing/shapepropertieswidget.h"
#include "foundation/appstate.h"
#include "foundation/widgets/originwidget.h"
#include "foundation/widgets/pendingfeature.h"
#include "libraries/artbrowser.h"
#include "translators/translatorregistry.h"
#include "libraries/cutlibrarywidget.h"
#include "machine/consolewidget.h"
#include "machine/laserfileswidget.h"
#include "machine/movelaserwidget.h"
#include "editing/variabletextwidget.h"
#include "ui_mainwindow.h"

void MainWindow::BuildPanels()
{
    QMap<QString, QDockWidget*>& docks = AppState::Current()->dockRegistry;
    docks.clear();
    moveDock = new MoveLaserWidget(this);
    docks.insert(QStringLiteral("DockState_Move"), moveDock);
    consoleDock = new ConsoleWidget(this);
    docks.insert(QStringLiteral("DockState_Console"), consoleDock);
    laserFilesDock = new LaserFilesWidget(this);
    docks.insert(QStringLiteral("DockState_LaserFiles"), laserFilesDock);
    connect(laserFilesDock, &LaserFilesWidget::uploadRequested, this, [this] {
        RunMachineFile(true);
        laserFilesDock->Refresh();
    });
    variableTextDock = new VariableTextWidget(this);
    docks.insert(QStringLiteral("DockState_VariableText"), variableTextDock);
    shapePropertiesDock = new ShapePropertiesWidget(this);
    docks.insert(QStringLiteral("DockState_ShapeProperties"), shapePropertiesDock);
    cameraDock = new CameraControlWidget(this);
    cameraDock->SetHost(new CameraDockAdapter(this));
    // The cameras are listed once the window is on screen (its first show).
    cameraDock->HoldCameraList(true);
    docks.insert(QStringLiteral("DockState_Camera"), cameraDock);
    for (QDockWidget* d : {static_cast<QDockWidget*>(moveDock), static_cast<QDockWidget*>(consoleDock),
                           static_cast<QDockWidget*>(laserFilesDock), static_cast<QDockWidget*>(cameraDock),
                           static_cast<QDockWidget*>(variableTextDock),
                           static_cast<QDockWidget*>(shapePropertiesDock)})
        tabifyDockWidget(ui->dwCuts, d);
    shapePropertiesDock->hide();

    // The art library waits, hidden, at the left edge.
    artBrowserDock = new ArtBrowser(this);
    // ---- art library panel: what it asks of the window ----
    {
        ArtBrowserHost host;
        host.readImport = [this](const QString& path) { return ReadImportFile(path, Point2(0, 0), true); };
        host.importFilters = [] { return BuildImportFileFilters(); };
        host.pasteShapeList = [this](const QByteArray& shapeList) {
            Point2 offset;
            PasteShapeList(shapeList, true, false, offset, Point2());
        };
        artBrowserDock->SetHost(host);
    }
    // ---- end of art library panel ----
    docks.insert(QStringLiteral("DockState_ArtBrowser"), artBrowserDock);
    addDockWidget(Qt::LeftDockWidgetArea, artBrowserDock);
    artBrowserDock->hide();
    // Opened from the Window menu beside the canvas, the library and the
    // panels across from it take their least widths: the canvas keeps the
    // larger part of a small screen.
    connect(artBrowserDock->toggleViewAction(), &QAction::triggered, this, [this](bool shown) {
        if (!shown || artBrowserDock->isFloating())
            return;
        QList<QDockWidget*> docked{artBrowserDock};
        QList<int> widths{artBrowserDock->minimumSizeHint().width()};
        if (ui->dwCuts->isVisible() && !ui->dwCuts->isFloating()
            && dockWidgetArea(ui->dwCuts) != dockWidgetArea(artBrowserDock)) {
            docked << ui->dwCuts;
            widths << ui->dwCuts->minimumSizeHint().width();
        }
        resizeDocks(docked, widths, Qt::Horizontal);
    });

    ui->owJobOrigin->SetCompact();
    connect(ui->owJobOrigin, &OriginWidget::originChanged, this, &MainWindow::on_JobOriginChanged);

    cutLibraryDock = new CutLibraryWidget(this);
    // ---- material library panel: what it asks of the window ----
    cutLibraryDock->SetLayerQuery([this] { return GetSelectedCutSetting(); });
    cutLibraryDock->SetStatusSink([this](const QString& text, bool highlight) { SetHighlitMessage(text, highlight); });
    cutLibraryDock->SetEntryEditor([this](CutSetting& setting) { return EditLibraryEntry(setting); });
    // ---- end of material library panel ----
    docks.insert(QStringLiteral("DockState_CutLibrary"), cutLibraryDock);
    tabifyDockWidget(ui->dwLaser, cutLibraryDock);
    ui->dwCuts->raise();
    ui->dwLaser->raise();
}

void MainWindow::BuildWindowMenuToggles()
{
    const QList<QAction*> toggles = {
        artBrowserDock->toggleViewAction(),    ui->tbArrangement->toggleViewAction(),
        ui->tbArrangeLong->toggleViewAction(), ui->tbBoolTools->toggleViewAction(),
        cameraDock->toggleViewAction(),        consoleDock->toggleViewAction(),
        ui->dwCuts->toggleViewAction(),        ui->tbCutPalette->toggleViewAction(),
        ui->tbDocking->toggleViewAction(),     laserFilesDock->toggleViewAction(),
        ui->dwLaser->toggleViewAction(),       cutLibraryDock->toggleViewAction(),
        ui->tbMain->toggleViewAction(),        ui->tbModes->toggleViewAction(),
        moveDock->toggleViewAction(),          ui->tbNumericEdits->toggleViewAction(),
        shapePropertiesDock->toggleViewAction(), ui->tbText->toggleViewAction(),
        ui->tbTools->toggleViewAction(),       variableTextDock->toggleViewAction(),
    };
    ui->menuWindow->addActions(toggles);
}

void MainWindow::MarkPendingControls()
{
    // Which controls wait for work not yet built is a written list, never
    // read off the slot names: a control connected in code has no "on_"
    // slot and is as live as one connected by name.
    for (const QByteArray& name : PendingSlots::Controls()) {
        QObject* control = findChild<QObject*>(QString::fromLatin1(name));
        if (!control)
            continue;
        pendingControls.insert(control);
        if (auto* a = qobject_cast<QAction*>(control)) {
            a->setEnabled(false);
            a->setToolTip(a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0) +
                          QStringLiteral(" - ") + PendingFeatureToolTip());
        } else if (auto* w = qobject_cast<QWidget*>(control)) {
            MarkPending(w);
        }
    }
    dockPaddingLabel->setEnabled(dockPaddingBox->isEnabled());
}
