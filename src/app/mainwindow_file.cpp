// Projects: new, open, close and save, the recent-projects menu, and the
// import entry that opening other files goes through.
#include "app/mainwindow.h"
#include "app/heldproject.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include "canvas/editwindow.h"
#include "canvas/printandcuttargets.h"
#include "canvas/uitool.h"
#include "devicecore/deviceprofile.h"
#include "devices/comboitems.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/clock.h"
#include "foundation/filedialog.h"
#include "foundation/laserevent.h"
#include "foundation/productinfo.h"
#include "foundation/regularfile.h"
#include "foundation/stringcompare.h"
#include "foundation/widgets/messagebox.h"
#include "layers/devicelayers.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "text/variabletextsettings.h"
#include "undo/undolist.h"
#include "ui_mainwindow.h"

namespace {

bool IsProjectSuffix(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toUpper();
    return suffix == QLatin1String("KSTX") || suffix == QLatin1String("KSTX2");
}

} // namespace

QString MainWindow::CurrentDeviceName()
{
    const AppState* app = AppState::Current();
    const DeviceProfile* device = app ? app->deviceProfile : nullptr;
    if (!device)
        return QString();
    return device->DisplayName.isEmpty() ? device->Name : device->DisplayName;
}

void MainWindow::on_action_New_triggered()
{
    if (CloseProject())
        NewDocument();
}

void MainWindow::on_action_Open_triggered()
{
    AppState* app = AppState::Current();
    // The project patterns each end in a blank, the last one too.
    QStringList filters;
    filters << tr("%1 Files (%2)").arg(ProductInfo::Name(), QStringLiteral("*.kstx2 *.kstx *.halv "));
    // The import filters of the translators join here once they exist.
    int selected = 0;
    const QString folder = app->preferences ? app->preferences->LastProjectPath : QString();
    const QStringList paths =
        ShowFileDialogWithFilterIndex(this, tr("Open Project"), filters, selected, folder, FileDialogOpenOne);
    if (paths.isEmpty() || paths.first().isEmpty())
        return;
    // The load asks to close the open project once the file is known to
    // open.
    LoadProject(paths.first(), true, true, false);
}

void MainWindow::on_action_Save_triggered()
{
    if (AppState::Current()->document)
        SaveProject(false);
}

void MainWindow::on_actionSave_As_triggered()
{
    if (AppState::Current()->document)
        SaveProject(true);
}

void MainWindow::OpenRecentProject()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    LoadProject(action->data().toString(), true, true, false);
}

bool MainWindow::ConfirmCloseProject()
{
    AppState* app = AppState::Current();
    ui->ewEdit->CancelToolAction();
    SetToolMode(1);
    Document* doc = app->document.get();
    if (!doc || !doc->modified || doc->CountShapes() == 0)
        return true;
    const int choice = MessageBoxWarningChoice(
        tr("Save Project?"), tr("Your project has been modified\n\nWould you like to save before closing?"),
        tr("&Save"), tr("&Discard"), tr("&Cancel"), 0, this);
    if (choice == 2)
        return false;
    if (choice == 0)
        return SaveProject(false);
    return true;
}

void MainWindow::DiscardProject(bool removeAutoSave)
{
    AppState* app = AppState::Current();
    if (app->document) {
        // The records and the selection point at the document's shapes:
        // they go first.
        selectionList.Clear();
        if (app->undoList)
            app->undoList->Clear();
        ui->ewEdit->ClearCameraOverlay();
        app->document.reset();
        if (removeAutoSave)
            RemoveAutoSaveFiles();
    }
    pathFromImport = false;
    if (app->undoList)
        app->undoList->Clear();
    // No shape uses any layer now.
    for (auto* list : {&app->vectorLayers, &app->imageLayers})
        for (auto& layer : *list)
            if (layer)
                layer->useCount = 0;
    SendLaserEvent(LaserEventId::SelectionChanged);
    SendLaserEvent(LaserEventId::DocumentReplaced);
    if (AppState::LiveShapeCount != 0)
        qDebug() << "Shape count after close (should be zero):" << AppState::LiveShapeCount;
}

bool MainWindow::CloseProject()
{
    // A tool dialog holds shapes of the document (marked block: tool dialogs).
    if (RefuseWhileToolDialogOpen())
        return false;
    if (!ConfirmCloseProject())
        return false;
    DiscardProject();
    return true;
}

void MainWindow::NewDocument()
{
    AppState* app = AppState::Current();
    app->document = MakeOwned<Document>();
    Document* doc = app->document.get();
    doc->SetPathDataSharing(true);
    doc->projectPath.clear();
    doc->modified = false;
    doc->mirrorDeclared = true;
    if (app->deviceProfile) {
        doc->fileMirrorX = app->deviceProfile->MirrorX;
        doc->fileMirrorY = app->deviceProfile->MirrorY;
    } else if (app->preferences) {
        doc->fileMirrorX = app->preferences->MirrorX;
        doc->fileMirrorY = app->preferences->MirrorY;
    }
    pathFromImport = false;
    ResetPrintAndCutAlignment();
    if (app->variableText)
        app->variableText->Reset();
    LoadDeviceCutSettings();
    SendLaserEvent(LaserEventId::DocumentReplaced);
}

void MainWindow::SelectDevice(int index)
{
    AppState* app = AppState::Current();
    Preferences* prefs = app->preferences.get();
    if (!prefs || index < 0 || index >= int(prefs->DeviceList.size()))
        return;
    // The device list refill makes the default device current, with its
    // work area, mirrors and announcement.
    prefs->DefaultDevice = index;
    // The device chooser keeps the current device before the default one.
    app->deviceProfile = prefs->DeviceList[size_t(index)].get();
    RefreshDeviceList();
}

void MainWindow::LoadProject(const QString& path, bool remember, bool showNotes, bool switchSilently)
{
    AppState* app = AppState::Current();
    loadingProject = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{loadingProject};
    // A tool dialog holds shapes of the document: nothing replaces it now.
    if (RefuseWhileToolDialogOpen())
        return;

    // The file is looked at before the open project is touched: one that
    // cannot be opened, is no project, or whose newer version the user
    // declines, leaves the project as it is and the recent list unchanged.
    RegularFile file;
    QString reason;
    if (!file.OpenForReading(path, reason)) {
        if (!QFileInfo::exists(path))
            MessageBoxCritical(tr("Project not found"), tr("The file '%1' could not be found").arg(path));
        else
            MessageBoxCritical(tr("Project not opened"), tr("The file '%1' could not be opened: %2").arg(path, reason));
        return;
    }
    const bool isProject = IsProjectSuffix(path);
    QString deviceName;
    if (isProject) {
        QString version;
        Document::ReadProjectHeader(&file, version, deviceName);
        file.seek(0);
        if (version.isEmpty()) {
            MessageBoxCritical(tr("Project not opened"),
                               tr("The file '%1' is not a %2 project.").arg(path, ProductInfo::Name()), false, false,
                               this);
            return;
        }
        if (VersionCompare(version, ProductInfo::Version()) == 1 &&
            !MessageBoxWarning(
                tr("Project created with newer version"),
                tr("This file was saved with a newer version of %1 (%2).\nIt may not load correctly and resaving it "
                   "could cause data loss.\nContinue?")
                    .arg(ProductInfo::Name(), version),
                true, false, this))
            return;
    }
    if (!ConfirmCloseProject())
        return;
    // Kept aside until the new file has opened: a read refused half way, or
    // an import that yields nothing, gives it back.
    HeldProject held;
    const bool heldFromImport = pathFromImport;
    if (app->document && !held.Hold(*app->document))
        qWarning().noquote() << "The open project could not be kept while" << path << "is read";
    DiscardProject(false);

    ResetPrintAndCutAlignment();
    if (app->variableText)
        app->variableText->Reset();
    LoadDeviceCutSettings();
    app->document = MakeOwned<Document>();
    app->document->SetPathDataSharing(true);
    const Point2 centre(app->workArea.width * 0.5f, app->workArea.height * 0.5f);

    bool opened = false;
    QString refusal; // said once the open project is back behind it
    if (isProject) {
        app->document->projectPath = path;
        if (!deviceName.isEmpty() && deviceName != CurrentDeviceName()) {
            const int index = FindComboItemByText(ui->cbDeviceList, deviceName);
            if (index >= 0) {
                const bool change =
                    switchSilently ||
                    MessageBoxQuestion(tr("Switch devices?"),
                                       tr("This file was created for the device called %1\nWould you like to switch "
                                          "to that device?")
                                           .arg(deviceName),
                                       true, true, this);
                if (change)
                    SelectDevice(index);
            }
        }
        Document* doc = app->document.get();
        QElapsedTimer timer;
        timer.start();
        if (!doc->ReadProject(&file)) {
            refusal = doc->loadMessages.join(QLatin1Char('\n')).trimmed();
            if (refusal.isEmpty())
                refusal = tr("The file '%1' is not a %2 project.").arg(path, ProductInfo::Name());
        } else {
            opened = true;
            const qint64 ms = timer.elapsed();
            qDebug().noquote() << QStringLiteral("Import: ") + QString::number(ms) + QStringLiteral(" msecs");
            // A read cut short by broken XML stays marked as changed, so
            // that saving asks before the part replaces the whole.
            doc->modified = doc->readIncomplete;
            if (remember && app->preferences)
                app->preferences->LastProjectPath = QFileInfo(path).absolutePath();
            if (doc->loadMessages.isEmpty()) {
                OnProtocolMessage(tr("Project loaded in %1 milliseconds").arg(ms), 0);
            } else {
                QString text;
                for (const QString& m : doc->loadMessages)
                    text += m + QLatin1Char('\n');
                doc->loadMessages.clear();
                MessageBoxWarning(tr("Project file warnings:"), text.trimmed(), false, false, this);
            }
            doc->AdjustForMirrorSettings();
        }
    } else if (ImportFile(path, centre, false, false)) {
        opened = true;
        Document* doc = app->document.get();
        if (remember) {
            const QFileInfo info(path);
            doc->projectPath =
                info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".kstx2");
            pathFromImport = true;
            if (app->preferences)
                app->preferences->LastImportPath = info.absolutePath();
        } else {
            doc->projectPath.clear();
        }
    }
    file.close();

    if (!opened) {
        // The file did not open: the project the user had comes back.
        PutBackHeldProject(held, heldFromImport);
    } else {
        // The project that was open is closed now: its auto-save copy goes.
        RemoveAutoSaveFiles();
        if (remember && app->preferences) {
            app->preferences->AddRecentFile(path);
            UpdateRecentProjectsMenu();
            StoreChangedSettings();
        }
    }
    SendLaserEvent(LaserEventId::DocumentReplaced);
    SendLaserEvent(LaserEventId::Redraw);
    UpdateDeviceDependentUI(app->preferences && app->preferences->SimpleMode);
    // A project that asks for its notes at load shows them once it is in
    // place and the window has drawn it.
    if (opened && showNotes && app->document && app->document->showNotesOnLoad == 1)
        QTimer::singleShot(0, this, &MainWindow::on_action_ShowNotes_triggered);
    if (!refusal.isEmpty())
        MessageBoxCritical(tr("Project not opened"), refusal, false, false, this);
}

void MainWindow::PutBackHeldProject(const HeldProject& held, bool fromImport)
{
    AppState* app = AppState::Current();
    DiscardProject(false);
    if (!held.IsHeld()) {
        NewDocument();
        return;
    }
    if (app->variableText)
        app->variableText->Reset();
    LoadDeviceCutSettings();
    app->document = MakeOwned<Document>();
    app->document->SetPathDataSharing(true);
    if (!held.PutBack(*app->document)) {
        // Written by this program a moment ago; should it still not read
        // back, the auto-save copy on disk is the way back.
        qWarning().noquote() << "The open project could not be put back after a file failed to open";
        DiscardProject(false);
        NewDocument();
        return;
    }
    pathFromImport = fromImport;
    SendLaserEvent(LaserEventId::LayerListChanged);
}

bool MainWindow::SaveProject(bool saveAs)
{
    AppState* app = AppState::Current();
    Document* doc = app->document.get();
    if (!doc)
        return false;
    Preferences* prefs = app->preferences.get();
    ui->ewEdit->setFocus();

    const QString untitled = QStringLiteral("<untitled>");
    const bool realPath = !doc->projectPath.isEmpty() && doc->projectPath != untitled;
    // A name taken from an imported file may belong to another project
    // beside it: the first save asks before writing over that.
    const bool importNameTaken = pathFromImport && realPath && QFileInfo::exists(doc->projectPath);
    bool askName = saveAs || !realPath || importNameTaken;
    // A project read only in part: saving under its own name would put the
    // part in place of the whole file. The user decides; the default keeps
    // the original.
    if (!askName && doc->readIncomplete && QFileInfo::exists(doc->projectPath)) {
        const int choice = MessageBoxWarningChoice(
            tr("Replace the original file?"),
            tr("'%1' was read only in part. Saving under its name replaces the whole file with the part that was "
               "read.\n\nSave under another name to keep the original file?")
                .arg(doc->projectPath),
            tr("Save &As..."), tr("&Replace"), tr("&Cancel"), 0, this);
        if (choice != 0 && choice != 1)
            return false;
        askName = choice == 0;
    }
    QString chosenPath = doc->projectPath;
    if (askName) {
        QString folder = GetDocumentsFolder();
        QString name;
        if (realPath) {
            const QFileInfo info(doc->projectPath);
            folder = info.absolutePath();
            name = info.completeBaseName();
        } else if (prefs && !prefs->LastProjectPath.isEmpty()) {
            folder = prefs->LastProjectPath;
        }
        const QStringList filters = {tr("%1 Legacy Project (*.%2)").arg(ProductInfo::Name(), QStringLiteral("kstx")),
                                     tr("%1 Project (*.%2)").arg(ProductInfo::Name(), QStringLiteral("kstx2"))};
        int selected = 1;
        if (!prefs || prefs->ProjectSaveVersion != 0) {
            const QString lower = doc->projectPath.toLower();
            if (lower.endsWith(QLatin1String("kstx")))
                selected = 0;
            else if (lower.endsWith(QLatin1String("kstx2")))
                selected = 1;
        }
        const QStringList paths =
            ShowFileDialogWithFilterIndex(this, tr("Save Project"), filters, selected, folder, FileDialogSave, name);
        if (paths.isEmpty() || paths.first().isEmpty())
            return false;
        chosenPath = paths.first();
    }
    // The document takes a new name only once the file is written under it:
    // after a failed Save As the title, the next Save and the auto-save all
    // still name the file the work really is in.
    const QString path = chosenPath;

    StopAutoSaveTimer();
    if (prefs)
        prefs->LastProjectPath = QFileInfo(path).path();

    // The previous file stays in place until the new one is complete and
    // committed, so a failed save loses nothing and needs no backup copy.
    QElapsedTimer timer;
    timer.start();
    doc->UpdateThumbnail();
    QString error;
    const bool saved = projectSaver.Save(*doc, path, ProjectSaver::FormatVersionFor(path), CurrentDeviceName(), &error);
    if (AppState::DebugLogging)
        qDebug().noquote() << QStringLiteral("Save: ") + QString::number(timer.elapsed()) + QStringLiteral(" msecs");
    if (!saved) {
        MessageBoxCritical(tr("Save failed"),
                           tr("%1 encountered an error when saving '%2'").arg(ProductInfo::Name(), path) +
                               QStringLiteral("\n\n") + error,
                           false, false, this);
        StartAutoSaveTimer();
        return false;
    }

    pathFromImport = false;
    doc->projectPath = path;
    // The file now holds the document whole.
    doc->readIncomplete = false;
    if (prefs)
        prefs->ProjectSaveVersion = path.toLower().endsWith(QLatin1String("kstx")) ? 0 : 1;
    RemoveAutoSaveFiles(true);
    lastAutoSaveTime = Clock::EpochSeconds();
    OnProtocolMessage(tr("Project file saved as %1.").arg(QFileInfo(path).completeBaseName()), -1);
    if (prefs) {
        prefs->AddRecentFile(path);
        UpdateRecentProjectsMenu();
        StoreChangedSettings();
    }
    doc->modified = false;
    SendLaserEvent(LaserEventId::DocumentReplaced);
    return true;
}

void MainWindow::UpdateRecentProjectsMenu()
{
    const Preferences* prefs = AppState::Current()->preferences.get();
    if (!prefs || prefs->RecentFiles.isEmpty()) {
        recentMenu->setEnabled(false);
        return;
    }
    recentMenu->setEnabled(true);
    const QStringList& files = prefs->RecentFiles;
    for (int i = 0; i < recentActions.size(); ++i) {
        QAction* a = recentActions[i];
        if (i < files.size()) {
            // The first nine get the mnemonics 1 to 9.
            QString text = QStringLiteral("%1 | %2").arg(i + 1).arg(files[i]);
            if (i < 9)
                text.prepend(QLatin1Char('&'));
            a->setText(text);
            a->setData(files[i]);
            a->setVisible(true);
        } else {
            a->setVisible(false);
        }
    }
}

void MainWindow::ResetPrintAndCutAlignment()
{
    // Print-and-cut output alignment comes with its targets; its actions
    // are unchecked so that a new document never inherits it.
    for (QAction* a : {ui->actionAlign_Output_to_Targets, ui->actionAlign_Output_to_Targets_no_scaling})
        if (a->isChecked())
            a->setChecked(false);
    // The targets are shapes of the document that is going: they go too.
    if (!PncTargets().IsEmpty())
        on_actionReset_Print_Cut_triggered();
    // ---- device switching: the transform the alignment gave goes too ----
    UpdatePrintAndCutAlignment();
}

void MainWindow::EnableDocumentActions(bool enabled)
{
    // Actions whose work is not built yet stay disabled.
    for (QAction* a : {ui->action_Save, ui->actionExport, ui->actionSelect, ui->actionDraw_Lines, ui->actionRectangle,
                       ui->actionEllipse, ui->actionEditNodes, ui->actionScissors, ui->actionAddTabs,
                       ui->actionStart_Points, ui->actionPan_Drag_View, ui->actionPosition_Laser, ui->actionEditText,
                       ui->actionRound_Corners})
        a->setEnabled(enabled && !pendingControls.contains(a));
    radiusLabel->setEnabled(enabled);
    UITool* tool = ui->ewEdit->Tool();
    const bool toolAllows = !tool || tool->AllowsEditCommands();
    ui->actionImport->setEnabled(enabled && toolAllows && !pendingControls.contains(ui->actionImport));
    radiusBox->setEnabled(toolMode == 8 && !pendingControls.contains(radiusBox));
}

void MainWindow::ShowStatusText(const QString& text)
{
    // With "-d" the log keeps what the status line said.
    if (AppState::DebugLogging && !text.isEmpty())
        qDebug().noquote() << "Status text:" << text;
    messageLabel->setText(text);
}
