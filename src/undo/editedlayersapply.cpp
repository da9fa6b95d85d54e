/*
 * Compares each layer with its edited copy, turns the differences into undo records and then
 * overwrites the layer with the copy. A first pass collects the changed field ids per layer, so
 * that the undo group opens only when something differs. The second pass chooses between
 * single-field records and one whole replacement, adds the tab records of the shapes and sends an
 * event for each changed layer. The records are built before the layer is assigned, while it still
 * holds its former values.
 */
#include "undo/editedlayersapply.h"

#include "document/cutsetting.h"
#include "document/document.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "undo/cutsettingfield.h"
#include "undo/undochangecutsetting.h"
#include "undo/undochangetabs.h"
#include "undo/undochangetabtype.h"
#include "undo/undolist.h"
#include "undo/undoreplacecutsetting.h"

#include <QDebug>

#include <memory>

namespace {

// Ids from GetChangedFields that have no field descriptor; they steer the choice of records below
// and cannot become single-field records themselves.
enum : int {
    kWholeSetting = 46,
    kTabMode = 47,
    kTabLayout = 48,
    kTabsCleared = 49,
    kTabSetting = 50,
    kSubLayerCount = 55,
};

// More single-field records than this and the layer is replaced whole.
constexpr int kMostFieldRecords = 6;

// True when a sub-layer after the first differs: the single-field records
// address the first sub-layer only, so such a change is replaced whole.
bool LaterSubLayerChanged(const CutSetting& layer, const CutSetting& copy)
{
    // This test also covers an added or removed sub-layer, and it makes the indexing of both lists
    // in the loop below valid.
    if (layer.subLayers.size() != copy.subLayers.size())
        return true;
    for (int i = 1; i < layer.subLayers.size(); ++i)
        if (!layer.subLayers.at(i).GetChangedFields(copy.subLayers.at(i)).isEmpty())
            return true;
    return false;
}

// Builds the record for one field from the value in the copy. The descriptor's kind picks the
// reader and with it the constructor overload; the 0 is the first sub-layer. An id without a
// descriptor gives null.
std::unique_ptr<UndoNode> FieldRecord(CutSetting* layer, const CutSetting& copy, int id)
{
    const CutSettingField* field = CutSettingField::Find(id);
    if (!field) {
        if (AppState::DebugLogging)
            qDebug() << "CutSetting undo gen - shouldn't get here : prop:" << id;
        return nullptr;
    }
    switch (field->kind) {
    case CutSettingField::Int: return std::make_unique<UndoChangeCutSetting>(layer, id, field->ReadInt(copy, 0), 0);
    case CutSettingField::Float:
        return std::make_unique<UndoChangeCutSetting>(layer, id, field->ReadFloat(copy, 0), 0);
    case CutSettingField::Bool: return std::make_unique<UndoChangeCutSetting>(layer, id, field->ReadBool(copy, 0), 0);
    case CutSettingField::String:
        return std::make_unique<UndoChangeCutSetting>(layer, id, field->ReadString(copy), 0);
    }
    return nullptr;
}

} // namespace

int EditedLayersApply::Apply(const QVector<CutSetting*>& layers, const QVector<CutSetting>& edited,
                             Document* document, UndoList& undo, const QString& groupName)
{
    // Surplus entries of the longer list are ignored. A null layer keeps an empty change list,
    // which makes the second pass skip it.
    const int n = std::min(layers.size(), edited.size());
    QVector<QVector<int>> changes(n);
    int changed = 0;
    for (int i = 0; i < n; ++i) {
        if (layers.at(i))
            changes[i] = layers.at(i)->GetChangedFields(edited.at(i));
        if (!changes.at(i).isEmpty())
            ++changed;
    }
    if (changed == 0)
        return 0;

    undo.BeginGroup();
    undo.SetGroupName(groupName);
    for (int i = 0; i < n; ++i) {
        const QVector<int>& ids = changes.at(i);
        if (ids.isEmpty())
            continue;
        CutSetting* layer = layers.at(i);
        CutSetting copy = edited.at(i);
        // Clearing the request is a one-time action, so it must not travel into a replacement
        // record or the layer; the ids already carry it as kTabsCleared.
        copy.clearTabsRequested = false;
        const QVector<Shape*> shapes =
            document ? document->GetShapesOnLayer(layer->GetLayerEntry()) : QVector<Shape*>();
        for (Shape* s : shapes)
            s->MarkChanged();

        // The limit counts every id, kTabsCleared included: six changed fields give six records,
        // but six fields plus cleared tabs make seven and replace the layer whole.
        const bool replaceWhole = ids.contains(kWholeSetting) || ids.contains(kTabMode) ||
                                  ids.contains(kTabLayout) || ids.contains(kTabSetting) ||
                                  ids.size() > kMostFieldRecords || LaterSubLayerChanged(*layer, copy);
        if (replaceWhole) {
            // Has to run before the record is built, so that the record and the assignment below
            // start from the same adjusted copy.
            copy.UpdateTabsEnabled();
            undo.Push(std::make_unique<UndoReplaceCutSetting>(layer, copy, false));
        } else {
            for (int id : ids)
                if (id != kTabsCleared)
                    undo.Push(FieldRecord(layer, copy, id));
        }
        // Tabs belong to the shapes, so their removal needs a record per shape whichever way the
        // layer itself was recorded.
        if (ids.contains(kTabsCleared)) {
            for (Shape* s : shapes)
                undo.Push(std::make_unique<UndoChangeTabs>(s, UndoChangeTabs::RemoveAllTabs, Point2(), false));
        }
        if (ids.contains(kTabMode)) {
            // The tab type the user chose; the layer may already hold it.
            if (!shapes.isEmpty())
                undo.Push(std::make_unique<UndoChangeTabType>(shapes, copy.manualTabs ? 0 : 1));
        } else if (ids.contains(kTabLayout)) {
            for (Shape* s : shapes)
                s->MarkChanged();
        }
        *layer = copy;
        layer->clearTabsRequested = false;
        if (ids.contains(kSubLayerCount))
            SendLaserEvent(LaserEventId::LayerListChanged);
        else
            SendLaserEventArg(LaserEventId::CutSettingChanged, layer);
    }
    undo.EndGroup();
    return changed;
}
