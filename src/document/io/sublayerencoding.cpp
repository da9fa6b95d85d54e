/*
 * Writes and reads a sub-layer as XML value elements or as a JSON object, both driven by the table
 * behind SubLayer::Fields. Each table entry carries a key, a kind, flags, a pointer to the member
 * it stands for and its place in either encoding. The writers walk the entries in that order and
 * leave out values equal to those of a default SubLayer. The readers change only what they find,
 * so a sub-layer should start from defaults for the omitted values to come back right.
 */
#include "document/sublayer.h"

#include <QJsonObject>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <vector>

#include "document/io/jsonvalues.h"
#include "document/io/xmlvalues.h"

namespace {

// The fields with a place in one encoding, in that encoding's order ("type"
// excluded: it is an attribute or written first on its own).
std::vector<const SubLayerField*> FieldsInOrder(int SubLayerField::*order)
{
    // The member pointer picks which order column to use, and an order below 1 means the field has
    // no place in that encoding. Orders 2, 0 and 1 give the third field, then the first.
    std::vector<const SubLayerField*> fields;
    for (int i = 0; i < SubLayer::FieldCount(); ++i) {
        const SubLayerField& f = SubLayer::Fields()[i];
        if (f.*order >= 1)
            fields.push_back(&f);
    }
    // Stable, so fields sharing an order number keep their table order and the output does not
    // vary.
    std::stable_sort(fields.begin(), fields.end(),
                     [order](const SubLayerField* a, const SubLayerField* b) { return a->*order < b->*order; });
    return fields;
}

const std::vector<const SubLayerField*>& XmlFields()
{
    // Built on the first call and kept; the list holds pointers into the field table, not copies.
    static const std::vector<const SubLayerField*> fields = FieldsInOrder(&SubLayerField::xmlOrder);
    return fields;
}

const std::vector<const SubLayerField*>& JsonFields()
{
    static const std::vector<const SubLayerField*> fields = FieldsInOrder(&SubLayerField::jsonOrder);
    return fields;
}

// Whether the field is written for this sub-layer, and its text form for
// the enumerated ones (empty: the value has no text and is not written).
bool IsWritten(const SubLayerField& f, const SubLayer& s, const SubLayer& defaults)
{
    // Checked before the Always flag, so even such a field is held back unless the type is Line
    // and a lead-in or lead-out is set.
    if (f.flags & SubLayerField::LeadBlock) {
        if (!(s.type == CutType::Line && (s.leadIn || s.leadOut)))
            return false;
    }
    return (f.flags & SubLayerField::Always) || f.Differs(s, defaults);
}

QString EnumText(const SubLayerField& f, const SubLayer& s)
{
    // Anything without the lead style flag is taken for a scan option, so ask IsEnumText first.
    if (f.flags & SubLayerField::LeadStyleText)
        return LeadStyleKey(s.*f.intMember);
    return ScanOptKey(s.*f.intMember);
}

// Enumerated fields live in intMember but travel as text, so every writer and reader tests this
// before it switches on the kind.
bool IsEnumText(const SubLayerField& f)
{
    return f.flags & (SubLayerField::LeadStyleText | SubLayerField::ScanOptText);
}

int EnumFromText(const SubLayerField& f, const QString& text, int fallback)
{
    if (f.flags & SubLayerField::LeadStyleText)
        return LeadStyleFromKey(text, fallback);
    return ScanOptFromKey(text, fallback);
}

} // namespace

void SubLayer::WriteXml(QXmlStreamWriter& writer, int index) const
{
    // Attributes must come before the value elements, so the caller must have just opened the
    // element. A negative index leaves out the type as well, unlike in WriteJson, which drops only
    // the index.
    if (index >= 0) {
        writer.writeAttribute(QStringLiteral("type"), CutTypeKey(type));
        writer.writeAttribute(QStringLiteral("index"), QString::number(index));
    }
    const SubLayer defaults;
    for (const SubLayerField* f : XmlFields()) {
        if (!IsWritten(*f, *this, defaults))
            continue;
        const QString key = QLatin1String(f->key);
        if (IsEnumText(*f)) {
            const QString text = EnumText(*f, *this);
            if (!text.isEmpty())
                WriteXmlValueString(writer, key, text);
            continue;
        }
        switch (f->kind) {
        case SubLayerField::Int: WriteXmlValueInt(writer, key, this->*f->intMember); break;
        case SubLayerField::Float: WriteXmlValueFloat(writer, key, this->*f->floatMember); break;
        case SubLayerField::Bool: WriteXmlValueBool(writer, key, this->*f->boolMember); break;
        case SubLayerField::String: WriteXmlValueString(writer, key, this->*f->stringMember); break;
        }
    }
}

void SubLayer::WriteJson(QJsonObject& json, int index) const
{
    json.insert(QStringLiteral("type"), CutTypeKey(type));
    if (index >= 0)
        json.insert(QStringLiteral("index"), index);
    const SubLayer defaults;
    for (const SubLayerField* f : JsonFields()) {
        if (!IsWritten(*f, *this, defaults))
            continue;
        const QString key = QLatin1String(f->key);
        if (IsEnumText(*f)) {
            const QString text = EnumText(*f, *this);
            if (!text.isEmpty())
                json.insert(key, text);
            continue;
        }
        switch (f->kind) {
        case SubLayerField::Int: json.insert(key, this->*f->intMember); break;
        // JSON numbers are doubles and hold a float exactly: 0.1f goes in as about 0.100000001,
        // which narrows back to the same float.
        case SubLayerField::Float: json.insert(key, double(this->*f->floatMember)); break;
        case SubLayerField::Bool: json.insert(key, this->*f->boolMember); break;
        case SubLayerField::String: json.insert(key, this->*f->stringMember); break;
        }
    }
}

int SubLayer::ReadJson(const QJsonObject& json)
{
    QString text;
    if (ReadJsonString(json, QStringLiteral("type"), text))
        type = CutTypeFromKey(text, type);
    // Stays -1 unless a value is read, the same mark for which WriteJson writes no index.
    qint32 index = -1;
    ReadJsonIntInRange(json, QStringLiteral("index"), index);

    for (const SubLayerField* f : JsonFields()) {
        const QString key = QLatin1String(f->key);
        if (IsEnumText(*f)) {
            // The current value goes along as the fallback for the key lookup.
            if (ReadJsonString(json, key, text))
                this->*f->intMember = EnumFromText(*f, text, this->*f->intMember);
            continue;
        }
        switch (f->kind) {
        case SubLayerField::Int: ReadJsonIntInRange(json, key, this->*f->intMember); break;
        case SubLayerField::Float: ReadJsonFloatInRange(json, key, this->*f->floatMember); break;
        case SubLayerField::Bool: ReadJsonBool(json, key, this->*f->boolMember); break;
        case SubLayerField::String: ReadJsonString(json, key, this->*f->stringMember); break;
        }
    }
    // The older single flag stands for both ends.
    const QJsonValue both = json.value(QLatin1String("enableCutThrough"));
    // Comes after the loop so that it overrides the separate start and end flags. Being present is
    // enough: false, or a value that is not a boolean such as 1, turns both off.
    if (!both.isUndefined()) {
        enableCutThroughStart = enableCutThroughEnd = both.isBool() && both.toBool();
    }
    return index;
}

// The result tells whether the name is known, not whether its value could be read. Values apply in
// document order, so between enableCutThrough and the separate flags the later element wins,
// whereas in JSON the single flag does.
bool SubLayer::ReadXmlValue(QXmlStreamReader& reader)
{
    const QStringRef name = reader.name();
    if (name == QLatin1String("enableCutThrough")) {
        bool both = false;
        if (ReadXmlValueBool(reader, both))
            enableCutThroughStart = enableCutThroughEnd = both;
        return true;
    }
    const SubLayerField* f = FindField(name.toString());
    // The JSON order decides here, so a field with a JSON place but no XML place is still read
    // when it turns up.
    if (!f || f->jsonOrder < 1)
        return false;
    if (IsEnumText(*f)) {
        QString text;
        if (ReadXmlValueString(reader, text))
            this->*f->intMember = EnumFromText(*f, text, this->*f->intMember);
        return true;
    }
    switch (f->kind) {
    case SubLayerField::Int: ReadXmlValueInt(reader, this->*f->intMember); break;
    case SubLayerField::Float: ReadXmlValueFloat(reader, this->*f->floatMember); break;
    case SubLayerField::Bool: ReadXmlValueBool(reader, this->*f->boolMember); break;
    case SubLayerField::String: ReadXmlValueString(reader, this->*f->stringMember); break;
    }
    return true;
}

// Expects the reader on the sub-layer's start tag and, in well-formed input, leaves it on the
// matching end tag.
int SubLayer::ReadXml(QXmlStreamReader& reader)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    const int named = CutTypeFromKey(attributes.value(QLatin1String("type")).toString(), type);
    // ScanPlusCut is not taken over as a sub-layer's type; the type it had before stays.
    if (named != CutType::ScanPlusCut)
        type = named;
    bool ok = false;
    int index = attributes.value(QLatin1String("index")).toInt(&ok);
    // A missing or malformed index counts as 0 here, where ReadJson starts from -1.
    if (!ok)
        index = 0;
    while (reader.readNextStartElement()) {
        // The result is ignored because known and unknown children are both skipped to their end
        // tag next. Value readers must therefore not consume that end tag: the skip would then run
        // on to the end of the parent and lose the remaining values.
        ReadXmlValue(reader);
        reader.skipCurrentElement();
    }
    return index;
}
