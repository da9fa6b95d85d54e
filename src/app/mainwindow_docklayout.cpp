// The default layout of tool bars and panels, and the SHX font folder.
#include "app/mainwindow.h"
#include "app/framewatch.h"

#include <QDebug>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include "app/windowplacement.h"
#include "camera/cameracontrolwidget.h"
#include "editing/shapepropertieswidget.h"
#include "foundation/appstate.h"
#include "controller/protocol.h"
#include "libraries/artbrowser.h"
#include "libraries/cutlibrarywidget.h"
#include "machine/consolewidget.h"
#include "machine/laserfileswidget.h"
#include "machine/movelaserwidget.h"
#include "services/preferences.h"
#include "text/fontregistry.h"
#include "text/shxfontregistry.h"
#include "editing/variabletextwidget.h"
#include "ui_mainwindow.h"

namespace {
// Room kept for a title bar whose height the window system has not told yet.
constexpr int kTitleBarReserve = 40;
} // namespace

bool MainWindow::IsScreenShort()
{
    const ScreenMetrics screen = CurrentScreenMetrics();
    if (screen.height < 0)
        return false;
    return screen.height - 50 < minimumHeight();
}

void MainWindow::on_actionReset_to_Default_Layout_triggered()
{
    QToolBar* const bars[] = {ui->tbMain,     ui->tbArrangement, ui->tbArrangeLong, ui->tbNumericEdits,
                              ui->tbText,     ui->tbCutPalette,  ui->tbTools,       ui->tbBoolTools,
                              ui->tbModes,    ui->tbDocking};
    for (QToolBar* bar : bars)
        removeToolBar(bar);
    removeDockWidget(artBrowserDock);

    addToolBar(Qt::TopToolBarArea, ui->tbMain);
    addToolBar(Qt::TopToolBarArea, ui->tbArrangement);
    addToolBar(Qt::TopToolBarArea, ui->tbArrangeLong);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, ui->tbNumericEdits);
    addToolBar(Qt::TopToolBarArea, ui->tbText);
    addToolBar(Qt::BottomToolBarArea, ui->tbCutPalette);
    addToolBar(Qt::LeftToolBarArea, ui->tbTools);
    addToolBar(Qt::LeftToolBarArea, ui->tbBoolTools);
    addToolBar(Qt::TopToolBarArea, ui->tbModes);
    addToolBar(Qt::TopToolBarArea, ui->tbDocking);

    artBrowserDock->hide();
    artBrowserDock->setGeometry(10, 10, artBrowserDock->minimumWidth(), artBrowserDock->minimumHeight());
    ResetDocks(IsScreenShort());
    // Whether the screen is short was asked of the layout being replaced:
    // once the window has laid out the new one, a screen too short for the
    // panels one above the other gets them as tabs, as at the first show.
    QTimer::singleShot(0, this, [this] {
        FitCutListWidth();
        sizeCheckAfterReset = true;
        on_doWindowSizeCheck();
        sizeCheckAfterReset = false;
    });
    addDockWidget(Qt::LeftDockWidgetArea, artBrowserDock);
    artBrowserDock->setFloating(false);
    artBrowserDock->hide();

    for (QToolBar* bar : bars)
        bar->setVisible(bar != ui->tbArrangeLong);

    ShowDevicePanels();
}

void MainWindow::ShowDevicePanels()
{
    Protocol* protocol = AppState::Current()->protocol.get();
    const bool console = protocol && protocol->SupportsConsole();
    consoleDock->setVisible(console);
    consoleDock->setEnabled(console);
    const bool files = protocol && protocol->SupportsControllerFiles();
    laserFilesDock->setVisible(files);
    laserFilesDock->UpdateControls(files);
    const bool move = protocol && !protocol->IsGalvo();
    moveDock->setVisible(move);
    moveDock->setEnabled(move);
}

void MainWindow::ResetDocks(bool tabbed)
{
    QDockWidget* const laserDock = ui->dwLaser;
    QDockWidget* const cutsDock = ui->dwCuts;
    QDockWidget* const removed[] = {cutsDock,    laserDock,        moveDock,           consoleDock,
                                    laserFilesDock, variableTextDock, shapePropertiesDock, cutLibraryDock};
    for (QDockWidget* d : removed)
        removeDockWidget(d);

    for (QDockWidget* d : {cutsDock, laserDock, static_cast<QDockWidget*>(moveDock),
                           static_cast<QDockWidget*>(consoleDock), static_cast<QDockWidget*>(laserFilesDock),
                           static_cast<QDockWidget*>(cutLibraryDock)})
        d->setVisible(true);
    for (QDockWidget* d : {static_cast<QDockWidget*>(variableTextDock),
                           static_cast<QDockWidget*>(shapePropertiesDock), static_cast<QDockWidget*>(cameraDock)})
        d->setVisible(false);
    for (QDockWidget* d : removed)
        d->setGeometry(10, 10, d->minimumWidth(), d->minimumHeight());
    cameraDock->setGeometry(10, 10, cameraDock->minimumWidth(), cameraDock->minimumHeight());

    addDockWidget(Qt::RightDockWidgetArea, cutsDock);
    cutsDock->setFloating(false);
    for (QDockWidget* d : {static_cast<QDockWidget*>(moveDock), static_cast<QDockWidget*>(consoleDock),
                           static_cast<QDockWidget*>(laserFilesDock), static_cast<QDockWidget*>(cameraDock),
                           static_cast<QDockWidget*>(variableTextDock),
                           static_cast<QDockWidget*>(shapePropertiesDock)}) {
        tabifyDockWidget(cutsDock, d);
        d->setFloating(false);
    }
    cutsDock->raise();

    if (tabbed) {
        tabifyDockWidget(cutsDock, laserDock);
        tabifyDockWidget(cutsDock, cutLibraryDock);
    } else {
        addDockWidget(Qt::RightDockWidgetArea, laserDock, Qt::Vertical);
        tabifyDockWidget(laserDock, cutLibraryDock);
    }
    laserDock->setFloating(false);
    cutLibraryDock->setFloating(false);
    // A panel tabified last comes to the front; the layer panel stays there.
    if (tabbed)
        cutsDock->raise();
    else
        laserDock->raise();
}

void MainWindow::on_doWindowSizeCheck()
{
    const int withCuts = tabifiedDockWidgets(ui->dwCuts).size();
    const int withLaser = tabifiedDockWidgets(ui->dwLaser).size();
    if (withCuts != withLaser && IsScreenShort()) {
        ResetDocks(true);
        // Deferred after a reset, the regrouping keeps the device's panels
        // as the reset left them.
        if (sizeCheckAfterReset)
            ShowDevicePanels();
        // The tabbed panels need less height: the window can now shrink to
        // the screen it could not fit before (and again once they are laid
        // out).
        if (layout())
            layout()->activate();
        KeepOnScreen();
        QTimer::singleShot(0, this, &MainWindow::KeepOnScreen);
    }
}

void MainWindow::KeepOnScreen()
{
    if (isMaximized() || isFullScreen())
        return;
    const QRect available = CurrentScreenMetrics().available;
    if (available.isEmpty())
        return;
    const QMargins frame = FrameMargins();
    const QRect outer = geometry().marginsAdded(frame);
    const QRect fitted = WindowPlacement::Fit(outer, available);
    if (fitted == outer)
        return;
    move(fitted.topLeft());
    resize(fitted.size().shrunkBy(frame));
}

QMargins MainWindow::FrameMargins() const
{
    // Asked of the window system each time: the widget's own frame geometry
    // is brought up to date only when the window moves or is resized.
    const QWindow* handle = windowHandle();
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return handle ? handle->frameMargins() : QMargins();
    // Until the window manager has framed the window its decorations read as
    // none, or as a guess from a size the window manager has not applied
    // yet; a window fitted to the screen without them would have its foot,
    // the status bar, pushed below the screen once the title bar comes.
    const QMargins frame = handle && !(frameWatch && !frameWatch->Framed()) ? handle->frameMargins() : QMargins();
    if (frame.isNull())
        return QMargins(0, kTitleBarReserve, 0, 0);
    return frame;
}

void MainWindow::ReloadSHXFonts()
{
    AppState* app = AppState::Current();
    const Preferences* prefs = app->preferences.get();
    if (!shxFonts)
        shxFonts = std::make_unique<SHXFontRegistry>();
    const QString folder = prefs ? prefs->SHXPath : QString();
    const bool load = !folder.isEmpty() && QDir(folder).exists();
    if (folder.isEmpty() || load) {
        shxFonts->Clear();
        if (app->fontRegistry)
            app->fontRegistry->ClearSHXFonts();
    }
    if (load) {
        // Files that are not SHX fonts are named in the log by the scan.
        shxFonts->ScanFolders({folder});
        if (app->fontRegistry) {
            for (const auto& entry : shxFonts->Entries()) {
                KXFont font(KXFont::FlagSHX, entry->baseName);
                font.FaceName = entry->name.isEmpty() ? entry->baseName : entry->name;
                font.FileName = entry->path;
                font.SHX = entry->font;
                if (prefs && prefs->IsFontHidden(font))
                    font.Flags |= KXFont::FlagHidden;
                app->fontRegistry->AddFont(font);
            }
        }
    } else if (!folder.isEmpty()) {
        // Reported once by the first show.
        shxFolderMissing = true;
    }
    // Font pickers rebuild their lists.
    if (prefs && prefs->FontListChanged)
        prefs->FontListChanged();
    emit qApp->fontDatabaseChanged();
}
