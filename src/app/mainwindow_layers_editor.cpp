// Opening the layer settings editor from the layer list and applying what it
// returns, and the material library's editor of an entry's settings.
#include "app/mainwindow.h"

#include <QTreeWidget>

#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/document.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "controller/protocol.h"
#include "layers/cutsettingedit.h"
#include "layers/cutsettingeditgalvo.h"
#include "layers/cutsettingtreeitem.h"
#include "libraries/cutlibrarywidget.h"
#include "undo/editedlayersapply.h"
#include "undo/undolist.h"
#include "ui_mainwindow.h"

namespace {

std::unique_ptr<CutSettingEditBase> NewLayerEditor(Protocol* protocol, QWidget* parent)
{
    if (protocol && protocol->IsGalvo())
        return std::make_unique<CutSettingEditGalvo>(parent);
    return std::make_unique<CutSettingEdit>(parent);
}

} // namespace

void MainWindow::on_tvCutSettings_doubleClicked(const QModelIndex& index)
{
    AppState* app = AppState::Current();
    Protocol* protocol = app->protocol.get();
    if (!protocol) {
        MessageBoxWarning(tr("No device selected"), tr("You cannot change layer settings without a device selected"));
        return;
    }
    QTreeWidget* tree = ui->tvCutSettings;
    CutSetting* clicked = CutSettingTreeItem::SettingOf(tree->topLevelItem(index.row()));
    if (!clicked || clicked->GetCutType() == CutType::Tool)
        return;

    QVector<CutSetting*> layers;
    QVector<Shape*> shapes;
    int current = 0;
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        CutSetting* layer = CutSettingTreeItem::SettingOf(tree->topLevelItem(row));
        if (!layer || layer->GetCutType() == CutType::Tool)
            continue;
        if (layer == clicked)
            current = layers.size();
        layers.append(layer);
        if (app->document)
            shapes += app->document->GetShapesOnLayer(layer->GetLayerEntry());
    }
    // Every shape shows its tabs from a preview copy while the editor is
    // open, so that clearing or switching tabs there stays undoable and
    // Cancel leaves the shapes' own tabs as they were.
    for (Shape* s : qAsConst(shapes))
        s->SetTabPreview(true, true);

    std::unique_ptr<CutSettingEditBase> editor = NewLayerEditor(protocol, this);
    editor->SetupLayers(layers, current, protocol);
    const int result = RunModalDialog(editor.get());

    const QVector<CutSetting> edited = editor->editedLayers;
    editor.reset();
    for (CutSetting* layer : qAsConst(layers))
        layer->EndTabPreview();
    for (Shape* s : qAsConst(shapes))
        s->SetTabPreview(false, false);

    if (result == QDialog::Accepted && !edited.isEmpty() && app->undoList) {
        EditedLayersApply::Apply(layers, edited, app->document.get(), *app->undoList, tr("Change cut settings"));
    } else {
        for (CutSetting* layer : qAsConst(layers))
            layer->clearTabsRequested = false;
    }
    SendLaserEvent(LaserEventId::Redraw);
}

bool MainWindow::EditLibraryEntry(CutSetting& setting)
{
    // Without a device the editor answers every capability as a plain
    // machine does.
    Protocol* protocol = AppState::Current()->protocol.get();
    std::unique_ptr<CutSettingEditBase> editor = NewLayerEditor(protocol, this);
    editor->hideLayerControls = true;
    editor->SetupLibraryEntry(&setting, protocol);
    const int result = RunModalDialog(editor.get());
    const CutSetting edited = editor->workingSetting;
    editor.reset();
    setting.EndTabPreview();
    if (result != QDialog::Accepted)
        return false;
    setting = edited;
    return true;
}
