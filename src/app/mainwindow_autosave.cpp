// Auto-save of the modified project and the offer, at the next start, of the
// copies that runs which ended abnormally left behind.
#include "app/mainwindow.h"

#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>

#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/clock.h"
#include "foundation/laserevent.h"
#include "foundation/productinfo.h"
#include "foundation/widgets/messagebox.h"
#include "platform/folders.h"
#include "services/newinstance.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"

void MainWindow::StartAutoSaveTimer()
{
    const Preferences* prefs = AppState::Current()->preferences.get();
    if (autoSaveTimerId == 0 && prefs && prefs->AutoSaveSeconds > 0) {
        autoSaveTimerId = startTimer(10000, Qt::CoarseTimer);
        lastAutoSaveTime = Clock::EpochSeconds();
    }
}

void MainWindow::StopAutoSaveTimer()
{
    if (autoSaveTimerId)
        killTimer(autoSaveTimerId);
    autoSaveTimerId = 0;
}

void MainWindow::AutoSaveTick()
{
    const AppState* app = AppState::Current();
    const Document* doc = app->document.get();
    if (!doc || !doc->modified)
        return;
    // A modal box, or a tool dialog that holds shapes of the document,
    // postpones the copy until the first tick after it closed.
    if (QApplication::activeModalWidget() || modelessDialog) {
        lastAutoSaveTime += 10;
        return;
    }
    const Preferences* prefs = app->preferences.get();
    const int interval = prefs ? prefs->AutoSaveSeconds : 0;
    if (interval != 0 && Clock::EpochSeconds() - lastAutoSaveTime >= interval)
        DoAutoSave();
}

void MainWindow::DoAutoSave()
{
    Document* doc = AppState::Current()->document.get();
    if (!doc)
        return;
    if (!doc->modified) {
        lastAutoSaveTime = Clock::EpochSeconds();
        return;
    }
    StopAutoSaveTimer();
    const QString path = autoSave.ChoosePath(doc->projectPath);
    if (AppState::DebugLogging)
        qDebug().noquote() << "DoAutoSave:" << path;
    // Painted at once, without running the event loop: an event handled
    // here could replace the document while it is being written.
    SetHighlitMessage(tr("Auto-save in progress..."), false);
    messageLabel->repaint();

    QElapsedTimer pause;
    pause.start();
    QString error;
    const bool written = autoSave.Write(*doc, &error);
    if (written)
        lastAutoSaveTime = Clock::EpochSeconds();
    ClearHighlitMessage_Slot();
    if (AppState::DebugLogging)
        qDebug().noquote() << QStringLiteral("DoAutoSave: %1 msecs").arg(pause.elapsed());
    if (!written) {
        qWarning().noquote() << error;
        ShowStatusText(error);
    }
    StartAutoSaveTimer();
}

void MainWindow::RemoveAutoSaveFiles(bool saved)
{
    QString error;
    if (!autoSave.Remove(&error, saved))
        qWarning().noquote() << "Failed to remove restore file!" << error;
}

void MainWindow::OfferAutoSaveRestore()
{
    // Every copy that ended without closing its project left its restore
    // file: all of them are offered in one question.
    QVector<AutoSaveFiles::Record> offered;
    for (const AutoSaveFiles::Record& record : autoSave.ClaimAbandoned()) {
        if (!record.opened) {
            // Not readable (not a regular file): left as it is.
            autoSave.Release(record);
        } else if (record.project.isEmpty() || record.backup.isEmpty() || !QFileInfo(record.backup).isFile()) {
            // Nothing to bring back: the restore file goes without a word.
            DiscardRestoreRecord(record);
        } else {
            offered.append(record);
        }
    }
    if (offered.isEmpty())
        return;
    QString text;
    if (offered.size() == 1) {
        text = tr("It appears your last project wasn't closed properly, but we have a backup.\nWould you like to load "
                  "it?\nProject: %1")
                   .arg(offered.first().project);
    } else {
        text = tr("It appears %1 projects weren't closed properly, but we have a backup of each.\nWould you like to "
                  "load them? The first opens here, each of the others in a window of its own.")
                   .arg(offered.size());
        for (const AutoSaveFiles::Record& record : qAsConst(offered))
            text += QLatin1Char('\n') + tr("Project: %1").arg(record.project);
    }
    if (!MessageBoxQuestion(tr("Restore File Found"), text, true, false, this)) {
        // Declined: the restore files go, the backups stay where they are.
        for (const AutoSaveFiles::Record& record : qAsConst(offered))
            DiscardRestoreRecord(record);
        return;
    }
    RestoreFromRecord(offered.first());
    for (int i = 1; i < offered.size(); ++i) {
        const AutoSaveFiles::Record& record = offered[i];
        // The new copy takes the restore file over itself.
        autoSave.Release(record);
        QString error;
        if (!StartNewInstance(GetSettingsFolder(), false, QString(), &error,
                              {QStringLiteral("--restore"), record.file})) {
            const QString why = tr("The project %1 was not restored: %2. Its backup %3 is offered again at the next "
                                   "start.")
                                    .arg(record.project, error, record.backup);
            qWarning().noquote() << why;
            ShowStatusText(why);
        }
    }
}

void MainWindow::RestoreNamedRecord(const QString& file)
{
    // Only a restore file of the program's own, in its own folder.
    const QFileInfo info(file);
    const QString name = info.fileName();
    const bool ours = info.absolutePath() == QFileInfo(GetStateFolder()).absoluteFilePath() &&
                      name.startsWith(QLatin1String("restore")) && name.endsWith(QLatin1String(".kx"));
    if (!ours || !autoSave.Claim(info.absoluteFilePath())) {
        const QString why = ours ? tr("%1 is being restored by another window.").arg(file)
                                 : tr("%1 is not a restore file of %2.").arg(file, ProductInfo::Name());
        qWarning().noquote() << why;
        ShowStatusText(why);
        return;
    }
    const AutoSaveFiles::Record record = AutoSaveFiles::ReadRecord(info.absoluteFilePath());
    if (!record.opened || record.project.isEmpty() || record.backup.isEmpty() || !QFileInfo(record.backup).isFile()) {
        ShowStatusText(tr("%1 names no backup to restore.").arg(file));
        if (record.opened)
            DiscardRestoreRecord(record);
        else
            autoSave.Release(record);
        return;
    }
    RestoreFromRecord(record);
}

bool MainWindow::RestoreFromRecord(const AutoSaveFiles::Record& record)
{
    LoadProject(record.backup, false, false, true);
    Document* doc = AppState::Current()->document.get();
    // The project's name and the modified mark only for a backup read in
    // full: given to an empty or partial document, the next save or
    // auto-save would replace the work with what little was read.
    if (doc && doc->projectPath == record.backup && !doc->readIncomplete) {
        doc->projectPath = record.project;
        doc->modified = true;
        // The restore file stays until the restored work is saved or
        // auto-saved: a second crash before then offers it again.
        autoSave.KeepRestored(record);
        SendLaserEvent(LaserEventId::DocumentReplaced);
        SendLaserEvent(LaserEventId::Redraw);
        return true;
    }
    if (doc && doc->projectPath == record.backup)
        doc->projectPath.clear();
    const QString text = tr("The backup %1 could not be read in full; the project %2 was not restored. "
                            "The backup file is kept.")
                             .arg(record.backup, record.project);
    qWarning().noquote() << text;
    ShowStatusText(text);
    DiscardRestoreRecord(record);
    return false;
}

void MainWindow::DiscardRestoreRecord(const AutoSaveFiles::Record& record)
{
    QString error;
    if (!autoSave.Discard(record, &error))
        qWarning().noquote() << "Failed to remove restore file!" << error;
}
