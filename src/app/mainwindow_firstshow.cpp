// The first show of the window: what needs the window on screen or may ask
// the user something, run once from the event loop.
#include "app/mainwindow.h"

#include <QAction>
#include <QDebug>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include "app/runapplication.h"
#include "app/startup.h"
#include "camera/cameracontrolwidget.h"
#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/clock.h"
#include "foundation/widgets/messagebox.h"
#include "foundation/widgets/pendingfeature.h"
#include "libraries/cutlibrarywidget.h"
#include "platform/instancelock.h"
#include "services/helpdialog.h"
#include "services/preferences.h"
#include "services/profiles.h"
#include "services/usabledevices.h"
#include "ui_mainwindow.h"

#define KX_FIRST_SHOW_LOG(text)                                                                               \
    do {                                                                                                      \
        if (AppState::DebugLogging)                                                                           \
            qDebug() << text;                                                                                 \
    } while (false)

void MainWindow::main_first_shown()
{
    if (firstShowDone)
        return;
    firstShowDone = true;
    KX_FIRST_SHOW_LOG("Main window showing");
    AppState* app = AppState::Current();
    Preferences* prefs = app->preferences.get();
    if (prefs)
        ApplyFontSize(prefs->DisplayFontHeight);
    // The device's camera, or the list of a camera panel on screen.
    if (cameraDock)
        cameraDock->HoldCameraList(false);

    // The cut library of the device, else the last one used.
    QString library;
    if (app->deviceProfile && !app->deviceProfile->LastDevLibraryPath.isEmpty())
        library = app->deviceProfile->LastDevLibraryPath;
    else if (prefs && !prefs->LastLibraryPath.isEmpty())
        library = prefs->LastLibraryPath;
    if (cutLibraryDock)
        cutLibraryDock->RefreshLibraryChoice(); // the library files on offer
    if (!library.isEmpty() && cutLibraryDock) {
        QString error;
        if (!cutLibraryDock->LoadLibrary(library, &error)) {
            qWarning().noquote() << error;
            ShowStatusText(error);
        }
    }

    // A project named on the command line.
    const StartupArguments arguments = StartupArguments::Parse(commandLine);
    if (!arguments.project.isEmpty())
        LoadProject(arguments.project, true, true, true);

    // The daily update check; a first run shows the quick help instead, after
    // the device prompt when there is one, so that one dialog opens at a time
    // and the one the user must answer comes first.
    const bool devicePrompt = startupDevicePrompt && CountUsableDevices() == 0;
    bool quickHelpNow = false;
    if (prefs) {
        if (!prefs->AutoCheckForUpdates || prefsLoadFailed) {
            if (prefsLoadFailed) {
                firstStartHelp = true;
                if (devicePrompt)
                    helpAfterDevicePrompt = true;
                else
                    quickHelpNow = true;
            }
            prefsLoadFailed = false;
        } else if (!prefs->DeviceList.empty()) {
            const int today = Clock::Now().date().dayOfYear();
            if (today != prefs->LastUpdateCheck) {
                prefs->LastUpdateCheck = today;
                QTimer::singleShot(2000, this, &MainWindow::start_auto_update_check);
            }
        }
    }

    if (shxFolderMissing) {
        shxFolderMissing = false;
        MessageBoxCritical(tr("SHX Font Load"),
                           tr("SHX Font directory unavailable or does not exist: ") + (prefs ? prefs->SHXPath : QString()),
                           false, false, this);
    }

    if (devicePrompt)
        QTimer::singleShot(0, this, &MainWindow::promptForDeviceCreate);

    // A crash of the last run is told first, then its work is offered back.
    // Only the copy that holds the running marker may take a backup over: a
    // copy started beside a running one would offer that one's live work.
    if (IsFirstInstance() && instanceMarker && instanceMarker->IsHeld())
        ShowPreviousCrash();
    // A copy started by the offer of another one restores what it was
    // started for, without asking again.
    if (!arguments.restoreRecord.isEmpty())
        RestoreNamedRecord(arguments.restoreRecord);
    else if (IsFirstInstance() && instanceMarker && instanceMarker->IsHeld() && prefs && !prefs->DeviceList.empty())
        OfferAutoSaveRestore();

    RebuildProfileMenu();
    KX_FIRST_SHOW_LOG("Show window complete");
    // The quick help is modal, so it comes last, when everything above has
    // been told and the window is complete behind it.
    if (quickHelpNow)
        on_actionHelp_and_Notes_triggered();
}

void MainWindow::on_actionHelp_and_Notes_triggered()
{
    // A first start opens on the usage notes; later calls on the hotkeys.
    const int page = firstStartHelp ? HelpDialog::UsagePage : HelpDialog::HotkeysPage;
    firstStartHelp = false;
    RunHelpDialog(page);
}

void MainWindow::RunHelpDialog(int page)
{
    // The hotkeys page lists the shortcuts as they are now, edited ones
    // included, so the dialog is built afresh each time.
    QList<QPair<QString, QString>> hotkeys;
    for (QAction* a : findChildren<QAction*>()) {
        if (a->shortcut().isEmpty() || a->text().isEmpty())
            continue;
        // Every key of a command: Redo answers two.
        QStringList keys;
        for (const QKeySequence& key : a->shortcuts())
            keys << key.toString(QKeySequence::NativeText);
        hotkeys << qMakePair(a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0),
                             keys.join(QStringLiteral(", ")));
    }
    HelpDialog dialog(hotkeys, AppState::Current()->ApplicationDisplayName, this);
    dialog.ShowPage(HelpDialog::Page(page));
    RunModalDialog(&dialog);
}

// help_action_triggered: mainwindow_contexthelp.cpp.
