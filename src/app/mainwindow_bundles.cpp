// The Bundles menu: export a plain or vendor bundle, import a bundle.
#include "app/mainwindow.h"

#include "foundation/filedialog.h"
#include "foundation/productinfo.h"
#include "libraries/artbrowser.h"
#include "libraries/artlibrarylist.h"
#include "libraries/bundleexportdialog.h"
#include "libraries/bundleimportdialog.h"
#include "libraries/cutlibrarywidget.h"
#include "platform/folders.h"
#include "services/actionregistry.h"

#include <QDebug>

// Opens the bundle export dialog in its plain or vendor form, and imports a bundle chosen by the
// user. The import itself runs elsewhere and reports back through hooks, by which the window saves
// preferences, reloads hotkeys and refreshes its docks.
void MainWindow::on_actionExport_Bundle_triggered()
{
    BundleExportDialog dialog(this, false);
    RunModalDialog(&dialog);
}

void MainWindow::on_actionExport_Vendor_Bundle_triggered()
{
    BundleExportDialog dialog(this, true);
    RunModalDialog(&dialog);
}

void MainWindow::on_actionImport_Bundle_triggered()
{
    const QString name = ProductInfo::Name();
    int selected = 0;
    const QStringList paths = ShowFileDialogWithFilterIndex(
        this, tr("Import Bundle"), {tr("%1 Bundle (*.%2 *.%3)").arg(name, QStringLiteral("kxzip"), QStringLiteral("kxvendor"))},
        selected, DialogStartFolder(QString()), FileDialogOpenOne);
    // An empty list means that no file was chosen, and nothing is imported.
    if (!paths.isEmpty())
        ImportBundleFile(paths.first(), tr("Import Bundle"));
}

bool MainWindow::ImportBundleFile(const QString& path, const QString& title)
{
    // The hooks capture the window, and each one that needs a dock or the registry tests for it
    // first, so an import also works without them.
    BundleImportHooks hooks;
    hooks.savePreferences = [this] { return SavePreferences(); };
    hooks.hotkeysReplaced = [this](const QString& file) {
        if (!actionRegistry)
            return;
        // The reset must come before the load; the other way round it would wipe the hotkeys just
        // imported.
        actionRegistry->ResetToDefaults();
        QString error;
        if (!actionRegistry->LoadShortcuts(file, &error))
            qWarning().noquote() << "Hotkeys not loaded:" << error;
    };
    hooks.materialLibrariesChanged = [this] {
        if (cutLibraryDock)
            cutLibraryDock->RefreshLibraryChoice();
    };
    hooks.artLibraryLoaded = [this](const QString& file) {
        if (!artBrowserDock)
            return;
        // A file that is not found among the art libraries adds no entry.
        if (ArtLibrary* library = FindArtLibrary(file))
            artBrowserDock->AddLibraryItem(library, false);
    };
    return ImportBundle(path, this, hooks, title);
}
