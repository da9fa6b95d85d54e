/*
 * Carries out one tab edit on a shape as soon as the record is built: Save notes the tab list and
 * the manual flag, then Redo makes the edit. Edits that add, remove or generate tabs go on to
 * ChangeLayer, which keeps a nested record for each layer change. Undo takes those records back
 * first and then resets the shape's own tabs.
 */
#include "undo/undochangetabs.h"

#include "document/cutsetting.h"
#include "document/shape.h"
#include "foundation/laserevent.h"
#include "undo/undoreplacecutsetting.h"

UndoChangeTabs::UndoChangeTabs(Shape* target, int editKind, const Point2& p, bool manualLayer)
    : shape(target), point(p), kind(editKind), makeLayerManual(manualLayer)
{
    Save();
    Redo();
}

UndoChangeTabs::UndoChangeTabs(Shape* target, const QVector<Point2>& tabs, bool manualLayer)
    : shape(target), wizardTabs(tabs), kind(WizardTabs), makeLayerManual(manualLayer)
{
    Save();
    Redo();
}

UndoChangeTabs::~UndoChangeTabs() = default;

void UndoChangeTabs::Save()
{
    if (!shape)
        return;
    savedTabs = shape->tabs;
    savedManual = shape->tabPreview ? bool(shape->previewManualTabs) : bool(shape->manualTabs);
}

QString UndoChangeTabs::GetName() const
{
    switch (kind) {
    case AddTab: return QStringLiteral("Add tab");
    case RemoveTab: return QStringLiteral("Remove tab");
    case RemoveAllTabs: return QStringLiteral("Remove all tabs");
    case SetAutomatic: return QStringLiteral("Set tabs to automatic");
    case SetManual: return QStringLiteral("Set tabs to manual");
    case BackupTabState: return QStringLiteral("Backup tab state");
    case WizardTabs: return QStringLiteral("Tab Wizard generated tabs");
    default: return QString();
    }
}

void UndoChangeTabs::ChangeLayer(bool tabsOn)
{
    // Redo comes through here again after an Undo, so the records of the former run are dropped
    // and new ones are made from the layer as it is now. A layer that already fits leaves the list
    // empty.
    layerChanges.clear();
    CutSetting* layer = shape->layer;
    if (!layer)
        return;
    if (makeLayerManual && !layer->manualTabs) {
        CutSetting copy(*layer);
        copy.manualTabs = true;
        layerChanges.push_back(std::make_unique<UndoReplaceCutSetting>(layer, copy, false));
    }
    if (layer->HasTabs() != tabsOn) {
        CutSetting copy(*layer);
        copy.SetTabsEnabled(tabsOn);
        layerChanges.push_back(std::make_unique<UndoReplaceCutSetting>(layer, copy, false));
    }
}

void UndoChangeTabs::Redo()
{
    if (!shape)
        return;
    switch (kind) {
    case AddTab:
        shape->AddTab(point, true);
        ChangeLayer(true);
        break;
    case RemoveTab:
        shape->RemoveTab(point, true);
        ChangeLayer(true);
        break;
    case RemoveAllTabs:
        shape->ClearTabs();
        ChangeLayer(false);
        break;
    case SetAutomatic:
        shape->SetTabType(true);
        break;
    case SetManual:
        shape->SetTabType(false);
        break;
    case WizardTabs:
        shape->SetTabs(wizardTabs, true);
        ChangeLayer(true);
        break;
    // BackupTabState lands here: the tabs stay as they are, yet Undo still goes back to the state
    // Save noted.
    default:
        break;
    }
    shape->MarkChanged();
    SendLaserEvent(LaserEventId::DocumentTouched);
}

void UndoChangeTabs::Undo()
{
    if (!shape)
        return;
    // Newest first, because the second record's copy was taken from the layer after the first
    // record was made.
    for (auto it = layerChanges.rbegin(); it != layerChanges.rend(); ++it)
        (*it)->Undo();
    // Only a manual shape gets its saved list back; an automatic one is just switched to automatic
    // again.
    if (savedManual)
        shape->SetTabs(savedTabs, true);
    else
        shape->SetTabType(true);
    shape->MarkChanged();
    SendLaserEvent(LaserEventId::DocumentTouched);
}
