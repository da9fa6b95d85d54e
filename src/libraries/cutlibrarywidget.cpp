#include "libraries/cutlibrarywidget.h"

#include <QEvent>
#include <QLabel>

#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "foundation/widgets/pendingfeature.h"
#include "libraries/cutlibrary.h"

CutLibraryWidget::CutLibraryWidget(QWidget* parent) : QDockWidget(tr("Library"), parent)
{
    setObjectName(QStringLiteral("CutLibraryWidget"));
    auto* note = new QLabel(PendingFeatureToolTip(), this);
    note->setAlignment(Qt::AlignCenter);
    note->setEnabled(false);
    setWidget(note);
}

void CutLibraryWidget::HandleLaserEvent(QEvent* event)
{
    if (event)
        emit LaserEventReceived(int(event->type()));
}

bool CutLibraryWidget::HasUnsavedChanges() const
{
    const AppState* app = AppState::Current();
    return app && app->cutLibrary && app->cutLibrary->IsModified();
}

bool CutLibraryWidget::SaveLibrary()
{
    AppState* app = AppState::Current();
    if (!app || !app->cutLibrary)
        return true;
    CutLibrary& library = *app->cutLibrary;
    if (library.GetFilePath().isEmpty()) {
        MessageBoxCritical(tr("Save failed"),
                           tr("The cut settings library has no file yet; it could not be saved."));
        return false;
    }
    if (!library.Save()) {
        QString reason = library.LastError();
        if (reason.isEmpty())
            reason = tr("the file could not be written");
        MessageBoxCritical(tr("Save failed"),
                           tr("The cut settings library '%1' could not be saved: %2").arg(library.GetFilePath(), reason));
        return false;
    }
    return true;
}

bool CutLibraryWidget::LoadLibrary(const QString& path, QString* error)
{
    AppState* app = AppState::Current();
    auto fail = [&](const QString& reason) {
        if (error)
            *error = tr("The cut settings library '%1' was not loaded: %2").arg(path, reason);
        return false;
    };
    if (!app)
        return fail(tr("the program is not ready"));
    if (HasUnsavedChanges())
        return fail(tr("the current library has unsaved changes"));
    auto library = MakeOwned<CutLibrary>();
    if (!library->Load(path)) {
        const QString reason = library->LastError();
        return fail(reason.isEmpty() ? tr("it is not a cut settings library") : reason);
    }
    app->cutLibrary = std::move(library);
    SendLaserEvent(LaserEventId::CutLibraryChanged);
    return true;
}
