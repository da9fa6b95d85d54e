// Putting a record into effect. The layer keys of "prefs.ini" describe the
// application's layer lists and default layer settings, which travel in the
// preferences file but live outside the record.

#include <QJsonArray>

#include "document/cuttypes.h"
#include "document/cutsetting.h"
#include "document/io/cutsettingjson.h"
#include "document/layerentry.h"
#include "document/layerlists.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "services/preferences.h"

namespace {

// The lists for both values of the flag, joined; entries may be null, so callers check each one.
QList<CutSetting*> AllLayers()
{
    return GetCutSettingList(false) + GetCutSettingList(true);
}

QJsonObject LayerJson(const CutSetting& s)
{
    QJsonObject obj;
    s.WriteJson(obj, false);
    return obj;
}

// The application's default setting for image or vector layers, made on first request. Null only
// without an application record.
CutSetting* DefaultSetting(bool image)
{
    AppState* app = AppState::Current();
    if (!app)
        return nullptr;
    Owned<CutSetting>& slot = image ? app->defaultImageSetting : app->defaultVectorSetting;
    if (!slot) {
        slot = MakeOwned<CutSetting>();
        // Without these an image layer pasted from a cache nobody copied
        // into would turn into a Line layer.
        if (image)
            slot->MakeImageStartValues();
    }
    return slot.get();
}

// A missing key arrives here as an undefined value and is skipped like any other non-array,
// leaving the layers as they are. Entries that are not objects are skipped one by one.
void ReadLayerArray(const QJsonValue& value)
{
    if (!value.isArray())
        return;
    for (const QJsonValue& e : value.toArray())
        if (e.isObject())
            ReadCutSettingJson(e.toObject(), nullptr);
}

} // namespace

// Reads the application's live layers and default settings, not this record's members, so the keys
// describe the layers as they are at the time of writing.
void Preferences::WriteLayerKeys(QJsonObject& obj) const
{
    QJsonArray cuts, tools;
    for (const CutSetting* s : AllLayers()) {
        if (!s)
            continue;
        if (s->GetCutType() != CutType::Tool)
            cuts.append(LayerJson(*s));
        const LayerEntry* e = s->GetLayerEntry();
        // This test is independent of the cut type above, so one layer can be written to both
        // arrays.
        if (e && e->kind == 2 && e->index <= 31)
            tools.append(LayerJson(*s));
    }
    obj.insert(QStringLiteral("CutList"), cuts);
    obj.insert(QStringLiteral("ToolCutList"), tools);
    if (AppState* app = AppState::Current()) {
        // The defaults are written only when they exist; unlike DefaultSetting, writing does not
        // create them.
        if (app->defaultVectorSetting)
            obj.insert(QStringLiteral("DefaultCutSetting"), LayerJson(*app->defaultVectorSetting));
        if (app->defaultImageSetting)
            obj.insert(QStringLiteral("DefaultImgSetting"), LayerJson(*app->defaultImageSetting));
    }
}

void Preferences::Apply()
{
    SetDisplayUnits(units);
    ApplyLayers();
}

void Preferences::ApplyLayers()
{
    // The keys are taken out before anything else, so one read is applied at most once. A later
    // call finds no keys, but still makes missing defaults and resets the priorities. Without an
    // application record the keys are dropped.
    const QJsonObject layers = m_PendingLayers;
    m_PendingLayers = QJsonObject();
    if (!AppState::Current())
        return;
    ReadLayerArray(layers.value(QStringLiteral("CutList")));
    ReadLayerArray(layers.value(QStringLiteral("ToolCutList")));
    // Both defaults are made here even when the keys are missing, so after this call the
    // application has them.
    CutSetting* vecDefault = DefaultSetting(false);
    CutSetting* imgDefault = DefaultSetting(true);
    const QJsonValue vec = layers.value(QStringLiteral("DefaultCutSetting"));
    if (vec.isObject())
        ReadCutSettingJson(vec.toObject(), vecDefault);
    const QJsonValue img = layers.value(QStringLiteral("DefaultImgSetting"));
    if (img.isObject()) {
        ReadCutSettingJson(img.toObject(), imgDefault);
        // Set after the read, so the default image setting stays an image layer whatever cut type
        // the file gave it.
        imgDefault->GetSubLayer().type = CutType::Image;
    }
    // Runs last, so that layers just read are reset along with those that were there before.
    for (CutSetting* s : AllLayers())
        if (s)
            s->priority = -1;
}
