// The enabled state of the window's editing actions.
#include "app/mainwindow.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "canvas/editwindow.h"
#include "canvas/uitool.h"
#include "editing/arrayselection.h"
#include "editing/selectionsummary.h"
#include "editing/shapelistclipboard.h"
#include "foundation/appstate.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"

// Tells UpdateActionStates whether Paste has something to work on. Without preferences, or with
// the system clipboard turned off, only the internal clipboard decides. Otherwise the answer is
// worked out once and held in systemClipboardPastable, so frequent refreshes do not query the
// clipboard again; until that value is emptied, the earlier answer stands.
bool MainWindow::ClipboardCanPaste() const
{
    const Preferences* prefs = AppState::Current()->preferences.get();
    if (!prefs || !prefs->UseSystemClipboard)
        return !internalClipboard.IsEmpty();
    if (!systemClipboardPastable) {
        // Null data counts as not pastable, and that false is cached like any other answer.
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        // Illustrator data, art-browser rows and bare URL lists are read by
        // Paste but do not enable it. Text is asked for by its format:
        // Qt counts a list of URLs as text too.
        systemClipboardPastable = data && (data->hasImage() || ShapeListClipboard::HasShapes(data) ||
                                           data->hasFormat(QStringLiteral("text/plain")) ||
                                           data->hasFormat(QStringLiteral("image/svg+xml")));
    }
    return *systemClipboardPastable;
}

void MainWindow::UpdateActionStates()
{
    const QVector<Shape*> selected = selectionList.Shapes();
    const SelectionSummary summary = ComputeSelectionSummary(selected);
    UITool* tool = ui->ewEdit ? ui->ewEdit->Tool() : nullptr;
    const bool toolAllows = !tool || tool->AllowsEditCommands();

    // A control listed in pendingControls stays disabled whatever the selection says. Null actions
    // are skipped, which the lookup by name below relies on.
    auto apply = [this](QAction* a, bool on) {
        if (a)
            a->setEnabled(on && !pendingControls.contains(a));
    };
    const bool canPaste = toolAllows && ClipboardCanPaste();
    apply(ui->actionPaste, canPaste);
    apply(ui->actionPaste_in_place, canPaste);
    // The name table is filled on the first call and then reused, so an action added to the window
    // later is not found in it. An unknown name yields null.
    if (actionsByName.isEmpty())
        for (QAction* a : findChildren<QAction*>())
            if (!a->objectName().isEmpty())
                actionsByName.insert(a->objectName(), a);
    for (const auto& state : SelectionActionStates(summary, toolAllows))
        apply(actionsByName.value(state.first), state.second);

    const bool movable = summary.anySelected && !summary.allLockedOrTextOnPath && toolAllows;
    for (QWidget* w : {static_cast<QWidget*>(positionControl), static_cast<QWidget*>(sizeControl),
                       static_cast<QWidget*>(scaleControl), static_cast<QWidget*>(rotateBox)})
        if (w && !pendingControls.contains(w))
            w->setEnabled(movable);

    // Only the yes or no of the analysis matters here; the details put in found are dropped.
    ArraySelection found;
    apply(ui->actionEdit_Array, AnalyseArraySelection(selected, found));
    apply(ui->actionSelect_layer_vectors, !ui->tvCutSettings->selectedItems().isEmpty() && toolAllows);
}
