/*
 * Converts layer settings to XML and JSON and back. Optional values are left out when they equal
 * the defaults, so the readers reset a setting before filling it, except that ReadXml fills a
 * given target as it stands. Without a target a reader takes the index, looks up the setting in
 * the current AppState and changes it in place; an index with no setting there is read into a
 * scratch setting, and null comes back. Layers 30 and 31 are tool layers with a short form of
 * their own, and a Scan+Cut layer is split into a fill pass and a line pass.
 */
#include "document/cutsetting.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "document/io/cutsettingjson.h"
#include "document/io/jsonvalues.h"
#include "document/io/xmlvalues.h"
#include "document/layertable.h"
#include "foundation/appstate.h"

namespace {

constexpr int kFirstToolLayer = 30;

// Indices beyond the table land on a tool layer of the same parity.
int ClampHighIndex(int index)
{
    // 34 becomes 30 and 35 becomes 31. Negative values pass through unchanged, so each caller has
    // to deal with them after this call.
    return index > 31 ? (index % 2 == 0 ? 30 : 31) : index;
}

QString ToolLayerName(int index)
{
    // Index 30 gives "T1" and 31 gives "T2". The writers use this text instead of the setting's
    // own name for a tool layer.
    return QStringLiteral("T") + QString::number(index - 29);
}

int EntryIndex(const CutSetting& s)
{
    // A setting without a layer entry counts as layer 0 and is written with that index.
    return s.GetLayerEntry() ? s.GetLayerEntry()->index : 0;
}

bool IsToolLayer(const CutSetting& s)
{
    const LayerEntry* entry = s.GetLayerEntry();
    // An entry of kind 2 makes a tool layer at any index; an index from 30 up does so whatever the
    // kind.
    return (entry && entry->kind == 2) || EntryIndex(s) >= kFirstToolLayer;
}

// The setting of the application's list that a read without a target fills,
// or a scratch setting whose values are dropped when the list has no such entry.
CutSetting* ListSetting(int index, bool image, std::unique_ptr<CutSetting>& scratch)
{
    // The caller must not delete the result: a list setting stays with the AppState, and the
    // scratch one belongs to the caller's unique_ptr. A filled `scratch` is also the sign by which
    // the readers know to return null.
    if (AppState* state = AppState::Current()) {
        auto& list = image ? state->imageLayers : state->vectorLayers;
        if (index >= 0 && index < int(list.size()) && list[size_t(index)])
            return list[size_t(index)].get();
    }
    scratch = std::make_unique<CutSetting>();
    return scratch.get();
}

// Turns the setting into tool layer `index`, keeping what a tool layer keeps.
void MakeToolLayer(CutSetting& s, int index, bool keepPriority)
{
    // Saved first, because ResetToDefaults overwrites them. Other values read so far, such as the
    // tab settings or a custom name, are dropped.
    const bool frame = s.frame;
    const bool hide = s.hide;
    const qint32 priority = s.priority;
    s.ResetToDefaults();
    s.name = ToolLayerName(index);
    s.GetSubLayer().type = CutType::Tool;
    s.frame = frame;
    s.hide = hide;
    // ReadXml asks for this, since it has read the priority by the time it calls;
    // ReadCutSettingJson does not, and the priority stays at its default.
    if (keepPriority)
        s.priority = priority;
    s.doOutput = false;
}

// The legacy second pass of a "Scan+Cut" layer, from its "post_" keys.
const char* const kJsonPostKeys[] = {
    "minPower", "maxPower", "defaultPower1", "minPower2", "maxPower2", "defaultPower2", "speed",
    "defaultSpeed", "kerf", "zOffset", "enableLaser1", "enableLaser2", "perforate", "perfLen", "perfSkip",
    "dotMode", "dotTime", "dotSpacing", "startDelay", "endDelay", "throughPower", "throughPower2",
    "enableCutThroughStart", "enableCutThroughEnd",
};

// Accepted after "post_" in XML alone; ReadJsonPostKeys walks just the table above. Names in both
// tables must be known to SubLayer::FindField, because its result is used without a null test.
const char* const kXmlOnlyPostKeys[] = {"numPasses", "zPerPass", "anglePerPass"};

bool IsXmlPostKey(const QString& key)
{
    // Screens a name before ReadXml looks up its field, so an unknown "post_" element is ignored.
    for (const char* k : kJsonPostKeys)
        if (key == QLatin1String(k))
            return true;
    for (const char* k : kXmlOnlyPostKeys)
        if (key == QLatin1String(k))
            return true;
    return false;
}

void ReadJsonPostKeys(const QJsonObject& json, SubLayer& pass)
{
    for (const char* k : kJsonPostKeys) {
        // The table name finds the field's description and, with the prefix, forms the JSON key:
        // "speed" is read from "post_speed". The kind decides which of the member pointers
        // applies.
        const SubLayerField* f = SubLayer::FindField(QLatin1String(k));
        const QString key = QStringLiteral("post_") + QLatin1String(k);
        switch (f->kind) {
        case SubLayerField::Int: ReadJsonIntInRange(json, key, pass.*f->intMember); break;
        case SubLayerField::Float: ReadJsonFloatInRange(json, key, pass.*f->floatMember); break;
        case SubLayerField::Bool: ReadJsonBool(json, key, pass.*f->boolMember); break;
        case SubLayerField::String: ReadJsonString(json, key, pass.*f->stringMember); break;
        }
    }
    // One key for both ends of the cut. It is read after the loop, so when present it overrides
    // the separate start and end keys.
    bool both = false;
    if (ReadJsonBool(json, QStringLiteral("post_enableCutThrough"), both))
        pass.enableCutThroughStart = pass.enableCutThroughEnd = both;
}

} // namespace

// ---- XML --------------------------------------------------------------

void CutSetting::WriteXml(QXmlStreamWriter& w) const
{
    // Supplies the default values the macro below compares with. The caller must have just opened
    // the layer's element, because the type goes in as an attribute.
    const CutSetting d;
    const int index = EntryIndex(*this);
    w.writeAttribute(QStringLiteral("type"), GetTypeName());
    // The index has to be the first child: without a target, ReadXml picks the setting by it and
    // skips whatever comes before.
    WriteXmlValueInt(w, QStringLiteral("index"), index);

// The member's name becomes the element's name, here and in ReadXml, so renaming a member changes
// the file format.
#define KX_XML_IF_CHANGED(member, Kind) \
    if (member != d.member)             \
        WriteXmlValue##Kind(w, QStringLiteral(#member), member);

    if (IsToolLayer(*this)) {
        WriteXmlValueString(w, QStringLiteral("name"), ToolLayerName(index));
        KX_XML_IF_CHANGED(hide, Bool)
        KX_XML_IF_CHANGED(frame, Bool)
        if (priority != -1)
            WriteXmlValueInt(w, QStringLiteral("priority"), priority);
        return;
    }

    WriteXmlValueString(w, QStringLiteral("name"), name);
    if (!LinkPath.isEmpty())
        WriteXmlValueString(w, QStringLiteral("LinkPath"), LinkPath);
    // The first pass is written flat into the layer's element, with -1 in place of a position.
    // ReadXml hands elements it does not know itself to that pass.
    GetSubLayer().WriteXml(w, -1);
    if (priority != -1)
        WriteXmlValueInt(w, QStringLiteral("priority"), priority);
    KX_XML_IF_CHANGED(doOutput, Bool)
    KX_XML_IF_CHANGED(hide, Bool)
    if (globalRepeat != 1)
        WriteXmlValueInt(w, QStringLiteral("globalRepeat"), globalRepeat);
    KX_XML_IF_CHANGED(manualTabs, Bool)
    KX_XML_IF_CHANGED(tabSize, Float)
    KX_XML_IF_CHANGED(tabCount, Int)
    KX_XML_IF_CHANGED(tabCountMax, Int)
    KX_XML_IF_CHANGED(limitMaxTabs, Bool)
    KX_XML_IF_CHANGED(tabSpacing, Float)
    KX_XML_IF_CHANGED(skipInnerTabs, Bool)
    KX_XML_IF_CHANGED(tabsUseSpacing, Bool)
    KX_XML_IF_CHANGED(tabCutPower, Float)
    KX_XML_IF_CHANGED(usePen, Bool)
    KX_XML_IF_CHANGED(cellsPerInch, Float)
    KX_XML_IF_CHANGED(halftoneAngle, Float)
    if (IsImage()) {
        KX_XML_IF_CHANGED(negative, Bool)
        KX_XML_IF_CHANGED(passThrough, Bool)
        const QString mode = ImageModeKey(ditherMode);
        // A mode without a key text is left out, and the reader then keeps the mode it has.
        if (!mode.isEmpty())
            WriteXmlValueString(w, QStringLiteral("ditherMode"), mode);
        KX_XML_IF_CHANGED(cleanupPass, Bool)
        KX_XML_IF_CHANGED(dpi, Float)
        KX_XML_IF_CHANGED(linkDPItoInterval, Bool)
    }
#undef KX_XML_IF_CHANGED

    // Later passes get an element each, numbered from 1, since the pass at 0 is the flat one
    // above.
    for (int i = 1; i < subLayers.size(); ++i) {
        w.writeStartElement(QStringLiteral("SubLayer"));
        subLayers[i].WriteXml(w, i);
        w.writeEndElement();
    }
}

CutSetting* CutSetting::ReadXml(QXmlStreamReader& reader, CutSetting* target)
{
    // Type and element name are taken before the loop, because they are no longer at hand once the
    // reader moves on to a child.
    const QString typeText = reader.attributes().value(QLatin1String("type")).toString();
    const bool image = reader.name() == QLatin1String("CutSetting_Img");

    std::unique_ptr<CutSetting> scratch;
    CutSetting* s = target;
    bool skipAll = false;
    bool legacy = false;
    int index = 0;
    // Collects "post_" values whatever the type. Whether they are used is decided after the loop,
    // when it is known if the layer is a legacy one without further passes.
    SubLayer post;
    // Keyed by position, so passes come out in ascending order however the file lists them, and a
    // repeated position keeps the last one read.
    QMap<int, SubLayer> extra;

    while (reader.readNextStartElement()) {
        const QString key = reader.name().toString();
        if (skipAll) {
            reader.skipCurrentElement();
            continue;
        }
        if (key == QLatin1String("index")) {
            qint32 read = 0;
            ReadXmlValueInt(reader, read);
            read = ClampHighIndex(read);
            if (read < 0) {
                if (!target) {
                    // Without a target a negative index names no layer at all.
                    skipAll = true;
                    // The loop still runs through the remaining children, so the reader ends up
                    // behind the layer as usual before null is returned.
                    s = nullptr;
                    reader.skipCurrentElement();
                    continue;
                }
                read = 0;
            }
            index = read;
            if (!target) {
                // The list's setting is reset in place, so nothing of its earlier content survives
                // where the file omits a value. A target is not reset here.
                s = ListSetting(index, image, scratch);
                s->ResetToDefaults();
            }
            if (index == 30 || index == 31) {
                s->name = ToolLayerName(index);
                s->GetSubLayer().type = CutType::Tool;
            } else {
                const int type = CutTypeFromKey(typeText, s->GetSubLayer().type);
                if (type == CutType::ScanPlusCut) {
                    // The combined type is not kept: the first pass becomes a fill, and the flag
                    // lets the code after the loop add the line pass.
                    s->GetSubLayer().type = CutType::Fill;
                    legacy = true;
                } else {
                    s->GetSubLayer().type = type;
                }
            }
            // Reading a value leaves the reader on the element's start. Without this skip the next
            // readNextStartElement would meet this element's end and stop the loop early.
            reader.skipCurrentElement();
            continue;
        }
        if (!s) {  // values before "index" have no layer to go to
            reader.skipCurrentElement();
            continue;
        }

        if (key == QLatin1String("SubLayer")) {
            SubLayer pass;
            // A position of 0 or below names no further pass, and such an element is dropped.
            const int at = pass.ReadXml(reader);
            if (at > 0)
                extra.insert(at, pass);
            continue;  // ReadXml consumed the element
        }

// A match stores the value, moves past the element and continues the while loop, so the code after
// the list sees only keys not named in it.
#define KX_XML_READ(member, Kind)             \
    if (key == QLatin1String(#member)) {      \
        ReadXmlValue##Kind(reader, s->member); \
        reader.skipCurrentElement();          \
        continue;                             \
    }
        KX_XML_READ(LinkPath, String)
        KX_XML_READ(name, String)
        KX_XML_READ(manualTabs, Bool)
        KX_XML_READ(tabSize, Float)
        KX_XML_READ(tabCount, Int)
        KX_XML_READ(tabCountMax, Int)
        KX_XML_READ(limitMaxTabs, Bool)
        KX_XML_READ(tabSpacing, Float)
        KX_XML_READ(skipInnerTabs, Bool)
        KX_XML_READ(tabsUseSpacing, Bool)
        KX_XML_READ(tabCutPower, Float)
        KX_XML_READ(priority, Int)
        KX_XML_READ(frame, Bool)
        KX_XML_READ(doOutput, Bool)
        KX_XML_READ(hide, Bool)
        KX_XML_READ(globalRepeat, Int)
        KX_XML_READ(usePen, Bool)
        KX_XML_READ(cellsPerInch, Float)
        KX_XML_READ(halftoneAngle, Float)
        KX_XML_READ(negative, Bool)
        KX_XML_READ(passThrough, Bool)
        KX_XML_READ(cleanupPass, Bool)
        KX_XML_READ(dpi, Float)
        KX_XML_READ(linkDPItoInterval, Bool)
#undef KX_XML_READ
        if (key == QLatin1String("tabsEnabled")) {
            // Stands among the layer's own elements but belongs to the first pass.
            ReadXmlValueBool(reader, s->GetSubLayer().tabsEnabled);
        } else if (key == QLatin1String("ditherMode")) {
            QString mode;
            if (ReadXmlValueString(reader, mode))
                s->ditherMode = ImageModeFromKey(mode, s->ditherMode);
        } else if (key.startsWith(QLatin1String("post_"))) {
            // Cuts off the five characters of the prefix: "post_speed" gives "speed". Between the
            // joint cut-through key and the separate start and end keys the file's order decides:
            // the one read last wins.
            const QString rest = key.mid(5);
            if (rest == QLatin1String("enableCutThrough")) {
                bool both = false;
                if (ReadXmlValueBool(reader, both))
                    post.enableCutThroughStart = post.enableCutThroughEnd = both;
            } else if (IsXmlPostKey(rest)) {
                const SubLayerField* f = SubLayer::FindField(rest);
                switch (f->kind) {
                case SubLayerField::Int: ReadXmlValueInt(reader, post.*f->intMember); break;
                case SubLayerField::Float: ReadXmlValueFloat(reader, post.*f->floatMember); break;
                case SubLayerField::Bool: ReadXmlValueBool(reader, post.*f->boolMember); break;
                case SubLayerField::String: ReadXmlValueString(reader, post.*f->stringMember); break;
                }
            }
        } else {
            s->GetSubLayer().ReadXmlValue(reader);
        }
        reader.skipCurrentElement();
    }

    if (!s)
        return nullptr;
    // Positions serve for sorting alone: passes stored as 1 and 3 are appended one behind the
    // other, with no gap.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        s->subLayers.append(it.value());
    // The line pass is added when the setting still has a single pass and at least one "post_"
    // value differs from its default. A legacy layer with nothing but default values stays a plain
    // fill.
    if (legacy && s->subLayers.size() == 1 && !post.GetChangedFields(SubLayer()).isEmpty()) {
        post.type = CutType::Line;
        s->subLayers.append(post);
    }
    // Runs last, so that a tool layer sheds the other values gathered above and keeps frame, hide
    // and priority.
    if (s->GetSubLayer().type == CutType::Tool)
        MakeToolLayer(*s, index, true);
    // The scratch setting is destroyed on return, so its address must not leave the function.
    return scratch ? nullptr : s;
}

// ---- JSON -------------------------------------------------------------

void CutSetting::WriteJson(QJsonObject& json, bool withVisibility) const
{
    const CutSetting d;
    const int index = EntryIndex(*this);
    json.insert(QStringLiteral("type"), GetTypeName());
    json.insert(QStringLiteral("index"), index);

    if (IsToolLayer(*this)) {
        json.insert(QStringLiteral("name"), ToolLayerName(index));
        // Written even when false, unlike for other layers. Without `withVisibility` a hidden tool
        // layer is written as visible.
        json.insert(QStringLiteral("hide"), withVisibility ? hide : false);
        if (frame)
            json.insert(QStringLiteral("frame"), true);
        if (priority != -1)
            json.insert(QStringLiteral("priority"), priority);
        return;
    }

// ReadCutSettingJson spells its keys out as literals, so a renamed member would be written under a
// key the reader does not look for.
#define KX_JSON_IF_CHANGED(member, cast) \
    if (member != d.member)              \
        json.insert(QStringLiteral(#member), cast(member));

    json.insert(QStringLiteral("name"), name);
    if (!LinkPath.isEmpty())
        json.insert(QStringLiteral("LinkPath"), LinkPath);
    GetSubLayer().WriteJson(json, -1);
    KX_JSON_IF_CHANGED(manualTabs, bool)
    KX_JSON_IF_CHANGED(tabSize, double)
    KX_JSON_IF_CHANGED(tabCount, int)
    KX_JSON_IF_CHANGED(tabCountMax, int)
    KX_JSON_IF_CHANGED(limitMaxTabs, bool)
    KX_JSON_IF_CHANGED(tabSpacing, double)
    KX_JSON_IF_CHANGED(skipInnerTabs, bool)
    KX_JSON_IF_CHANGED(tabsUseSpacing, bool)
    KX_JSON_IF_CHANGED(tabCutPower, double)
    if (priority != -1)
        json.insert(QStringLiteral("priority"), priority);
    KX_JSON_IF_CHANGED(doOutput, bool)
    if (withVisibility) {
        // Without `withVisibility` the key is absent, and the reader leaves hide at its default.
        KX_JSON_IF_CHANGED(hide, bool)
    }
    if (globalRepeat != 1)
        json.insert(QStringLiteral("globalRepeat"), globalRepeat);
    KX_JSON_IF_CHANGED(usePen, bool)
    KX_JSON_IF_CHANGED(cellsPerInch, double)
    KX_JSON_IF_CHANGED(halftoneAngle, double)
    if (IsImage()) {
        KX_JSON_IF_CHANGED(negative, bool)
        KX_JSON_IF_CHANGED(passThrough, bool)
        const QString mode = ImageModeKey(ditherMode);
        if (!mode.isEmpty())
            json.insert(QStringLiteral("ditherMode"), mode);
        KX_JSON_IF_CHANGED(cleanupPass, bool)
        KX_JSON_IF_CHANGED(dpi, double)
        KX_JSON_IF_CHANGED(linkDPItoInterval, bool)
    }
#undef KX_JSON_IF_CHANGED

    // The first pass is already flat in the layer object, so a layer with one pass gets no array.
    if (subLayers.size() >= 2) {
        QJsonArray passes;
        for (int i = 1; i < subLayers.size(); ++i) {
            QJsonObject pass;
            subLayers[i].WriteJson(pass, i);
            passes.append(pass);
        }
        json.insert(QStringLiteral("SubLayers"), passes);
    }
}

CutSetting* ReadCutSettingJson(const QJsonObject& json, CutSetting* target)
{
    QString typeText;
    ReadJsonString(json, QStringLiteral("type"), typeText);
    // Stays -1 when the index is missing, no number or out of range; like any negative index it
    // then becomes layer 0. ReadXml differs: without a target it discards a layer with a negative
    // index.
    qint32 index = -1;
    ReadJsonIntInRange(json, QStringLiteral("index"), index);
    const bool image = typeText == QLatin1String("Image");
    index = ClampHighIndex(index);
    if (index < 0)
        index = 0;

    std::unique_ptr<CutSetting> scratch;
    CutSetting* s = target;
    if (target) {
        target->ResetToDefaults();
        AppState* state = AppState::Current();
        if (state && state->layerTable && index < state->layerTable->Size()) {
            target->SetLayerEntry(state->layerTable->At(index));
        } else {
            // No table yet (a device list read early): the setting keeps the
            // slot it was stored for in an entry of its own.
            LayerEntry own;
            own.index = index;
            // Kind 2 is what IsToolLayer tests for.
            own.kind = index >= kFirstToolLayer ? 2 : 1;
            own.isPrivate = true;
            target->SetLayerEntry(&own);
        }
    } else {
        s = ListSetting(index, image, scratch);
        s->ResetToDefaults();
    }

    // Reads the first pass from the layer object itself, the counterpart of WriteJson's call with
    // -1. It has to come before the tests of the type below.
    s->GetSubLayer().ReadJson(json);

    // After ClampHighIndex these are the only indices from 30 up. The return comes before the keys
    // below are looked at.
    if (index == 30 || index == 31) {
        MakeToolLayer(*s, index, false);
        return scratch ? nullptr : s;
    }

    bool legacy = false;
    if (s->GetSubLayer().type == CutType::ScanPlusCut) {
        s->GetSubLayer().type = CutType::Fill;
        legacy = true;
    }

    ReadJsonString(json, QStringLiteral("LinkPath"), s->LinkPath);
    ReadJsonString(json, QStringLiteral("name"), s->name);
    ReadJsonBool(json, QStringLiteral("tabsEnabled"), s->GetSubLayer().tabsEnabled);
    ReadJsonBool(json, QStringLiteral("manualTabs"), s->manualTabs);
    ReadJsonFloatInRange(json, QStringLiteral("tabSize"), s->tabSize);
    ReadJsonIntInRange(json, QStringLiteral("tabCount"), s->tabCount);
    ReadJsonIntInRange(json, QStringLiteral("tabCountMax"), s->tabCountMax);
    ReadJsonBool(json, QStringLiteral("limitMaxTabs"), s->limitMaxTabs);
    ReadJsonFloatInRange(json, QStringLiteral("tabSpacing"), s->tabSpacing);
    ReadJsonBool(json, QStringLiteral("skipInnerTabs"), s->skipInnerTabs);
    ReadJsonBool(json, QStringLiteral("tabsUseSpacing"), s->tabsUseSpacing);
    ReadJsonFloatInRange(json, QStringLiteral("tabCutPower"), s->tabCutPower);
    ReadJsonIntInRange(json, QStringLiteral("priority"), s->priority);

    // The key is looked at for the tool type alone; other layers get true whatever the object
    // holds.
    s->frame = true;
    if (s->GetSubLayer().type == CutType::Tool) {
        s->doOutput = false;
        ReadJsonBool(json, QStringLiteral("frame"), s->frame);
    } else {
        ReadJsonBool(json, QStringLiteral("doOutput"), s->doOutput);
    }

    ReadJsonBool(json, QStringLiteral("hide"), s->hide);
    ReadJsonIntInRange(json, QStringLiteral("globalRepeat"), s->globalRepeat);
    ReadJsonBool(json, QStringLiteral("usePen"), s->usePen);
    ReadJsonFloatInRange(json, QStringLiteral("cellsPerInch"), s->cellsPerInch);
    ReadJsonFloatInRange(json, QStringLiteral("halftoneAngle"), s->halftoneAngle);

    // Goes by the type of the first pass, whereas the list was chosen by the type text.
    if (s->GetSubLayer().type == CutType::Image) {
        ReadJsonBool(json, QStringLiteral("negative"), s->negative);
        ReadJsonBool(json, QStringLiteral("passThrough"), s->passThrough);
        QString mode;
        if (ReadJsonString(json, QStringLiteral("ditherMode"), mode))
            s->ditherMode = ImageModeFromKey(mode, s->ditherMode);
        ReadJsonBool(json, QStringLiteral("cleanupPass"), s->cleanupPass);
        ReadJsonFloatInRange(json, QStringLiteral("dpi"), s->dpi);
        ReadJsonBool(json, QStringLiteral("linkDPItoInterval"), s->linkDPItoInterval);
    }

    const QJsonValue passes = json.value(QLatin1String("SubLayers"));
    if (passes.isArray()) {
        // Sorts by the position ReadJson returns: objects at 3 and 1 are appended as 1, 3, and of
        // two at the same position the later one stays.
        QMap<int, SubLayer> kept;
        for (const QJsonValue& v : passes.toArray()) {
            if (!v.isObject())
                continue;
            SubLayer pass;
            const int at = pass.ReadJson(v.toObject());
            if (at > 0)
                kept.insert(at, pass);
        }
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            s->subLayers.append(it.value());
    }

    // Unlike ReadXml, this adds the line pass even when no "post_" key is present; it then holds
    // SubLayer's defaults. A pass taken from "SubLayers" raises the size to 2 and rules this out.
    if (legacy && s->subLayers.size() == 1 && s->GetSubLayer().type == CutType::Fill) {
        SubLayer pass;
        ReadJsonPostKeys(json, pass);
        pass.type = CutType::Line;
        s->subLayers.append(pass);
    }
    return scratch ? nullptr : s;
}

// Each object is read without a target, so the result needs no handling here. Layers the arrays do
// not mention keep their values. When two objects name the same layer, the later one resets it and
// wins, and "ToolCutList" comes second. Without a current AppState all values are discarded.
void ReadCutSettingListsJson(const QJsonObject& preferences)
{
    for (const char* key : {"CutList", "ToolCutList"}) {
        const QJsonValue list = preferences.value(QLatin1String(key));
        if (!list.isArray())
            continue;
        for (const QJsonValue& layer : list.toArray()) {
            if (layer.isObject())
                ReadCutSettingJson(layer.toObject(), nullptr);
        }
    }
}
