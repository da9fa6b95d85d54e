#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>
#include <cstddef>

#include "document/cuttypes.h"

struct SubLayer;
class QJsonObject;
class QXmlStreamReader;
class QXmlStreamWriter;

// Descriptor of one sub-layer member, built from KX_SUBLAYER_FIELDS.
// Exactly one of the four member pointers is set, matching `kind`.
struct SubLayerField {
    enum Kind { Int, Float, Bool, String };
    enum Flag : unsigned {
        Always = 1u << 0,        // written even when equal to the default
        TypeKey = 1u << 1,       // the cut type, written as its key text
        LeadBlock = 1u << 2,     // part of the lead block (Line sub-layers with a lead only)
        LeadStyleText = 1u << 3, // written as "arc" / "line"
        ScanOptText = 1u << 4,   // written as "individual" / "byGroup" / "mergeAll"
    };

    const char* key;
    Kind kind;
    int changedId;
    int compareOrder;
    int xmlOrder;
    int jsonOrder;
    unsigned flags;
    qint32 SubLayer::*intMember;
    float SubLayer::*floatMember;
    bool SubLayer::*boolMember;
    QString SubLayer::*stringMember;

    // True when the member differs between a and b (floats exactly, NaN differs).
    bool Differs(const SubLayer& a, const SubLayer& b) const;
    // Copies this member from `from` into `to`.
    void Copy(SubLayer& to, const SubLayer& from) const;
};

#include "document/sublayerfields.h"

// One pass of a layer over its shapes. A plain value: copying copies every member.
struct SubLayer {
#define KX_SUBLAYER_TYPE_Int qint32
#define KX_SUBLAYER_TYPE_Float float
#define KX_SUBLAYER_TYPE_Bool bool
#define KX_SUBLAYER_TYPE_String QString
#define KX_SUBLAYER_DECLARE(name, kind, def, id, cmp, xml, json, flags) KX_SUBLAYER_TYPE_##kind name = def;
    KX_SUBLAYER_FIELDS(KX_SUBLAYER_DECLARE)
#undef KX_SUBLAYER_DECLARE

    // Ids of the members that differ from `other` (see the field table):
    // the ordered members in their order, and a leading 46 when any member
    // that has no id of its own differs.
    QVector<int> GetChangedFields(const SubLayer& other) const;

    // The values that differ from a default sub-layer (and the few always
    // written) as child elements; with an index of 0 or more, first the
    // attributes "type" and "index" of the element the caller opened.
    void WriteXml(QXmlStreamWriter& writer, int index) const;
    // "type", "index" when index is 0 or more, then the values.
    void WriteJson(QJsonObject& json, int index) const;
    // Reads the keys it knows; returns "index", -1 when absent or not a number.
    int ReadJson(const QJsonObject& json);
    // Reads a "SubLayer" element and consumes it; returns its "index"
    // attribute, 0 when absent or not a number.
    int ReadXml(QXmlStreamReader& reader);
    // Stores the value of the element the reader stands on when its name is
    // a sub-layer key; does not move the reader. True when it was one.
    bool ReadXmlValue(QXmlStreamReader& reader);

    // The field table in declaration order.
    static const SubLayerField* Fields();
    static int FieldCount();
    // The descriptor of the member with this key, or null.
    static const SubLayerField* FindField(const QString& key);
};

// Descriptor accessors, kept after SubLayer so the member pointers are complete.
inline bool SubLayerField::Differs(const SubLayer& a, const SubLayer& b) const
{
    switch (kind) {
    case Int: return a.*intMember != b.*intMember;
    case Float: return !(a.*floatMember == b.*floatMember);
    case Bool: return a.*boolMember != b.*boolMember;
    case String: return a.*stringMember != b.*stringMember;
    }
    return false;
}

inline void SubLayerField::Copy(SubLayer& to, const SubLayer& from) const
{
    switch (kind) {
    case Int: to.*intMember = from.*intMember; break;
    case Float: to.*floatMember = from.*floatMember; break;
    case Bool: to.*boolMember = from.*boolMember; break;
    case String: to.*stringMember = from.*stringMember; break;
    }
}
