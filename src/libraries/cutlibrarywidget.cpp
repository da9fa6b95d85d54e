#include "libraries/cutlibrarywidget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/widgets/qnumentry.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "foundation/widgets/pendingfeature.h"
#include "libraries/cutlibrary.h"
#include "libraries/formatinchfraction.h"

CutLibraryWidget::CutLibraryWidget(QWidget* parent) : QDockWidget(tr("Library"), parent)
{
    setObjectName(QStringLiteral("CutLibraryWidget"));
    auto* contents = new QWidget(this);
    auto* thicknessLabel = new QLabel(tr("Thickness"), contents);
    neThickness = new QNumEntry(contents);
    neThickness->setObjectName(QStringLiteral("neThickness"));
    lblUnits = new QLabel(contents);
    lblUnits->setObjectName(QStringLiteral("lblUnits"));
    twCuts = new QTreeWidget(contents);
    twCuts->setObjectName(QStringLiteral("twCuts"));
    twCuts->setHeaderLabels({tr("Material"), tr("Description")});
    auto* row = new QHBoxLayout;
    row->addWidget(thicknessLabel);
    row->addWidget(neThickness, 1);
    row->addWidget(lblUnits);
    auto* note = new QLabel(PendingFeatureToolTip(), contents);
    note->setAlignment(Qt::AlignCenter);
    note->setEnabled(false);
    auto* layout = new QVBoxLayout(contents);
    layout->addLayout(row);
    layout->addWidget(twCuts, 1);
    layout->addWidget(note);
    setWidget(contents);
    // Filtering by thickness and choosing entries come with the library
    // panel's own work.
    MarkPending(neThickness);
    UpdateUnits();
}

void CutLibraryWidget::UpdateUnits()
{
    const DisplayUnits& units = CurrentDisplayUnits();
    const bool inches = units.mode > 1;
    neThickness->SetRange(0.0f, 300.0f, 1.0f, 2, 0);
    neThickness->SetRange(0.0f, 12.0f, 0.125f, 4, 1);
    neThickness->SetUnits(inches ? 1 : 0);
    lblUnits->setText(units.distanceLabel);

    for (int i = 0; i < twCuts->topLevelItemCount(); ++i) {
        QTreeWidgetItem* material = twCuts->topLevelItem(i);
        for (int j = 0; j < material->childCount(); ++j) {
            QTreeWidgetItem* entry = material->child(j);
            bool ok = false;
            const double mm = entry->data(0, Qt::UserRole).toDouble(&ok);
            if (!ok || mm < 0)
                continue;
            QString text;
            if (!inches) {
                text = QString::number(mm * units.distanceFactor, 'f', 2) + QStringLiteral("mm");
            } else {
                const double in = mm / 25.4;
                if (!FormatInchFraction(in, text))
                    text = QString::number(in, 'f', 4) + QStringLiteral(" in");
            }
            entry->setText(0, text);
        }
    }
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
