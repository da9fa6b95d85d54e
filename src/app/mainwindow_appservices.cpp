// The application services of the Help and Settings menus: preference
// backups, support data, the hotkey editor, About and the project notes.
#include "app/mainwindow.h"

#include <QClipboard>
#include <QGuiApplication>

#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/productinfo.h"
#include "foundation/widgets/messagebox.h"
#include "platform/inputmodifiers.h"
#include "services/backupbrowser.h"
#include "services/backuphandler.h"
#include "services/actionregistry.h"
#include "services/helpdata.h"
#include "services/helpdialog.h"
#include "services/hotkeyeditor.h"
#include "services/notesdialog.h"
#include "services/preferences.h"
#include "services/supportdata.h"

// Runs each of these services to completion inside its own slot. The dialogs built here are
// locals, so the modal call has to end before the slot returns and destroys them. The preference
// import is refused while the open document has changes, and the support data slot picks its
// result from the keys held at that moment. Shared state comes from AppState::Current() and the
// window's action registry.
void MainWindow::on_actionLoad_Prefs_Backup_triggered()
{
    AppState* app = AppState::Current();
    // Having no document counts the same as a pristine one: the import goes ahead.
    if (app->document && !app->document->IsPristine()) {
        MessageBoxWarning(tr("Load Preferences Backup"),
                          tr("You may not import preferences with an active project. Please select File > New from "
                             "the menu and try again."),
                          false, false, this);
        return;
    }
    // Declared before the browser that takes its address, so it is destroyed after it.
    PrefsBackupHandler handler;
    BackupBrowser browser(&handler);
    // Cancelling, or accepting with no path chosen, leaves the preferences untouched.
    if (browser.exec() != QDialog::Accepted || browser.ChosenPath().isEmpty())
        return;
    // The import saves the current preferences (with a backup of their own)
    // before the chosen copy replaces them.
    ImportPreferencesFile(browser.ChosenPath());
}

void MainWindow::on_actionGenerate_Support_Data_triggered()
{
    const Qt::KeyboardModifiers held = InputModifiers::Query();
    // Both keys must be down for the viewer; Ctrl or Shift alone still copies to the clipboard.
    if ((held & Qt::ControlModifier) && (held & Qt::ShiftModifier)) {
        HelpData viewer(this);
        RunModalDialog(&viewer);
        return;
    }
    AppState* app = AppState::Current();
    QGuiApplication::clipboard()->setText(BuildSupportData(GetVersionText(), app->preferences.get()));
    MessageBoxInformation(tr("Support Data"),
                          tr("Support Data has been copied to the clipboard. Please paste into support ticket."),
                          false, false, this);
}

void MainWindow::on_actionEdit_Hotkeys_triggered()
{
    HotKeyEditor editor(actionRegistry.get(), this);
    RunModalDialog(&editor);
}

void MainWindow::on_actionAbout_Kestrelux_triggered()
{
    RunHelpDialog(HelpDialog::AboutPage);
}

void MainWindow::on_action_ShowNotes_triggered()
{
    NotesDialog notes(this);
    RunModalDialog(&notes);
}
