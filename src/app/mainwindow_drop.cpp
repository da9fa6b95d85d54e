// Files and art items dropped onto the window: projects open, device
// profiles and settings bundles go to the preferences, drawings and images
// are imported where they were dropped.
#include "app/mainwindow.h"

#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "libraries/artbrowser.h"
#include "services/preferences.h"
#include "translators/translatorregistry.h"
#include "ui_mainwindow.h"

namespace {

// What an item dragged out of the art library carries.
const char* const kArtItemFormat = "application/x-qabstractitemmodeldatalist";

} // namespace

// The format is the one Qt's item views give to any dragged items, so it cannot identify the art
// library by itself; the drag's source has to match as well.
bool MainWindow::IsArtBrowserDrag(const QMimeData* data, const QObject* source) const
{
    return data && data->hasFormat(QLatin1String(kArtItemFormat)) && artBrowserDock
           && artBrowserDock->IsDragSource(source);
}

Point2 MainWindow::DropPointToWorld(const QPoint& windowPoint) const
{
    // Drop positions are relative to this window, so they are mapped to the canvas widget's pixels
    // first and only then to world coordinates.
    const QPoint onCanvas = ui->ewEdit->mapFrom(this, windowPoint);
    const QPointF world = ui->ewEdit->WidgetToWorld(onCanvas.x(), onCanvas.y());
    return Point2(float(world.x()), float(world.y()));
}

// Any drag with URLs is accepted here, whatever the files are; they are sorted by type only on the
// drop, in OpenDroppedFiles.
bool MainWindow::AcceptsDrag(const QMimeData* data, const QObject* source) const
{
    return IsArtBrowserDrag(data, source) || (data && data->hasUrls());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (AppState::DebugLogging && data)
        for (const QString& format : data->formats())
            qDebug().noquote() << "Drag format:" << format;
    if (AcceptsDrag(data, event->source()))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!data)
        return;
    // Tested before the URLs, so a library drag that carries both is pasted as an art item.
    if (IsArtBrowserDrag(data, event->source())) {
        const Point2 at = DropPointToWorld(event->pos());
        Point2 offset;
        PasteMimeData(data, at, true, true, offset);
        event->acceptProposedAction();
        return;
    }
    if (data->hasUrls()) {
        const Point2 at = DropPointToWorld(event->pos());
        event->acceptProposedAction();
        OpenDroppedFiles(data, at);
    }
}

// Takes the URLs in order. A project, device profile or bundle ends the walk, while drawings add
// up: with a drawing, a project and another drawing, the first is imported, the project is loaded
// and the last is not reached.
bool MainWindow::OpenDroppedFiles(const QMimeData* data, const Point2& point)
{
    if (!data)
        return false;
    bool any = false;
    for (const QUrl& url : data->urls()) {
        // Only files of this machine are opened; a remote address is never
        // fetched.
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // Lower case is used only for the comparison, so "Part.KSTX" gives "kstx"; the path itself
        // keeps its case for opening.
        const QString suffix = QFileInfo(path.toLower()).suffix();
        if (suffix == QLatin1String("kstx") || suffix == QLatin1String("kstx2")) {
            LoadProject(path, true, true, false);
            return true;
        }
        if (suffix == QLatin1String("kxdev")) {
            AppState* app = AppState::Current();
            // Null stands for missing preferences as well as a failed import, and both end in the
            // warning below.
            DeviceProfile* device = app->preferences ? app->preferences->ImportDeviceFile(path) : nullptr;
            if (!device) {
                MessageBoxWarning(tr("Import Device Profile"),
                                  tr("No device profile could be read from %1.\nYour devices are unchanged.")
                                      .arg(QDir::toNativeSeparators(path)),
                                  false, false, this);
                return false;
            }
            NoteDeviceImport(device->DisplayName, QString());
            SendLaserEvent(unsigned(LaserEventId::DeviceChanged));
            SendLaserEvent(unsigned(LaserEventId::DeviceListChanged));
            return true;
        }
        if (suffix == QLatin1String("kxzip") || suffix == QLatin1String("kxvendor")) {
            return ImportBundleFile(path, tr("Import Preferences"));
        }
        // ImportFile stands left of the || so that it runs for each drawing; with the operands
        // swapped, the first success would skip the remaining imports.
        if (IsImportableExtension(suffix))
            any = ImportFile(path, point, true, false) || any;
    }
    return any;
}
