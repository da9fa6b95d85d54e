// The dock panels, the Window menu's toggles and the controls whose work is
// not built yet.
#include "app/mainwindow.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QDockWidget>
#include <QMenu>
#include <QMetaMethod>
#include <QSet>
#include <QToolBar>

#include "app/cameradockadapter.h"
#include "app/pendingslots.h"
#include "camera/cameracontrolwidget.h"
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

namespace {
// Whether `w` is a part of a compound control (the entries of an X/Y control,
// the buttons of an origin selector): such parts follow their owner.
bool InsideCompound(const QWidget* w, const QWidget* root)
{
    for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget()) {
        if (qobject_cast<const OriginWidget*>(p) || qobject_cast<const QXYControl*>(p) ||
            qobject_cast<const QNumEdit*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QComboBox*>(p))
            return true;
    }
    return false;
}
} // namespace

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
    // Every form object with a working slot of this window is live: the
    // slots are named "on_" + object name + "_" + signal, signal names hold
    // no "_", and a slot whose body is still empty is pending.
    QSet<QString> live;
    const QMetaObject* mo = metaObject();
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        const QByteArray name = mo->method(i).name();
        if (!name.startsWith("on_") || PendingSlots::Contains(name))
            continue;
        const int cut = name.lastIndexOf('_');
        if (cut > 3)
            live.insert(QString::fromLatin1(name.mid(3, cut - 3)));
    }

    for (QAction* a : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (a->objectName().isEmpty() || a->menu() || live.contains(a->objectName()))
            continue;
        pendingControls.insert(a);
        a->setEnabled(false);
        a->setToolTip(a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0) + QStringLiteral(" - ") +
                      PendingFeatureToolTip());
    }
    // Actions moved onto the canvas for its shortcuts.
    for (QAction* a : {ui->actionRotate_90_Counter_Clockwise, ui->actionRotate_90_Clockwise})
        if (!live.contains(a->objectName())) {
            pendingControls.insert(a);
            a->setEnabled(false);
        }

    // Panel and tool bar controls without a slot; those the constructor
    // connects itself count as live.
    const QSet<QString> connectedHere = {QStringLiteral("moveHandlesBox"),   QStringLiteral("sizeHandlesBox"),
                                         QStringLiteral("rotateHandlesBox"), QStringLiteral("shearHandlesBox"),
                                         QStringLiteral("unitsButton"),
                                         QStringLiteral("editOriginWidget"), QStringLiteral("owJobOrigin"),
                                         QStringLiteral("dockGroupBox"),     QStringLiteral("dockInnerBox"),
                                         QStringLiteral("dockPaddingBox")};
    QList<QWidget*> controls;
    for (QWidget* root : {static_cast<QWidget*>(ui->dwCuts), static_cast<QWidget*>(ui->dwLaser),
                          static_cast<QWidget*>(ui->tbNumericEdits), static_cast<QWidget*>(ui->tbDocking),
                          static_cast<QWidget*>(ui->tbBoolTools)}) {
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (InsideCompound(w, root))
                continue;
            if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                qobject_cast<QComboBox*>(w) || qobject_cast<OriginWidget*>(w) || qobject_cast<QXYControl*>(w) ||
                qobject_cast<QNumEdit*>(w))
                controls << w;
        }
    }
    controls << redLightBox << unitsButton << radiusBox;
    for (QWidget* w : controls) {
        const QString name = w->objectName();
        // Unnamed widgets are the tool bars' own buttons, which follow their
        // actions.
        // A button whose click is still pending stays pending even when
        // another of its signals (a context menu) already works: a click
        // must never silently do nothing.
        const bool clickPending = qobject_cast<QAbstractButton*>(w) &&
                                  PendingSlots::Contains("on_" + name.toLatin1() + "_clicked");
        if (name.isEmpty() || (live.contains(name) && !clickPending) ||
            connectedHere.contains(name))
            continue;
        pendingControls.insert(w);
        MarkPending(w);
    }
    dockPaddingLabel->setEnabled(dockPaddingBox->isEnabled());
}
