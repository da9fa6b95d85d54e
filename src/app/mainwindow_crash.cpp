// The crash report seen from the window: the names of the undo and redo
// steps and the support data that a report would carry, kept up to date, and
// the box about a crash of the last run.
#include "app/mainwindow.h"

#include "foundation/widgets/messagebox.h"
#include "foundation/appstate.h"
#include "platform/crashguard.h"
#include "platform/folders.h"
#include "undo/undolist.h"

#ifndef KX_SUPPORT_ADDRESS
#define KX_SUPPORT_ADDRESS "support@kestrelux.example"
#endif

void MainWindow::RefreshCrashSnapshot()
{
    const UndoList* undo = AppState::Current() ? AppState::Current()->undoList.get() : nullptr;
    CrashGuard::SetSnapshot(undo ? undo->GetUndoNames() : QStringList(), undo ? undo->GetRedoNames() : QStringList(),
                            supportData);
}

void MainWindow::ShowPreviousCrash()
{
    const CrashGuard::Previous previous = CrashGuard::TakePreviousCrash(GetSettingsFolder());
    if (previous.kind == CrashGuard::Previous::Exception)
        MessageBoxPlain(CrashGuard::ExceptionBoxTitle(), CrashGuard::ExceptionBoxText());
    else if (previous.kind == CrashGuard::Previous::Report)
        MessageBoxPlain(CrashGuard::ReportBoxTitle(),
                        CrashGuard::ReportBoxText(previous, QStringLiteral(KX_SUPPORT_ADDRESS)));
}
