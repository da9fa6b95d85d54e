// Auto-save of the modified project and the offer, at the next start, of the
// copy that a run which ended abnormally left behind.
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
#include "foundation/widgets/messagebox.h"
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
    const AutoSaveFiles::Record record = AutoSaveFiles::ReadRestoreFile();
    if (!record.opened)
        return;
    if (!record.project.isEmpty() && !record.backup.isEmpty() && QFileInfo(record.backup).isFile() &&
        MessageBoxQuestion(tr("Restore File Found"),
                           tr("It appears your last project wasn't closed properly, but we have a backup.\nWould "
                              "you like to load it?\nProject: %1")
                               .arg(record.project),
                           true, false, this)) {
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
            autoSave.KeepRestored(record.backup);
            SendLaserEvent(LaserEventId::DocumentReplaced);
            SendLaserEvent(LaserEventId::Redraw);
            return;
        } else {
            if (doc && doc->projectPath == record.backup)
                doc->projectPath.clear();
            const QString text = tr("The backup %1 could not be read in full; the project %2 was not restored. "
                                    "The backup file is kept.")
                                     .arg(record.backup, record.project);
            qWarning().noquote() << text;
            ShowStatusText(text);
        }
    }
    QString error;
    if (!AutoSaveFiles::RemoveRestoreFile(&error))
        qWarning().noquote() << "Failed to remove restore file!" << error;
}
