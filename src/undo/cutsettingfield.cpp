/*
 * Links the numeric id of a cut setting change to the member it concerns, so that a value can be
 * read or written knowing only the id and the kind. A table built on first use holds the entries:
 * some point at members of the setting itself, the others carry a record from the sub-layer field
 * table. Find hands out an entry, and its read and write methods go to the setting or to sub-layer
 * n depending on whether that record is present. The caller has to choose the method that fits the
 * kind of the entry. The undo texts are a separate array indexed by the same ids.
 */
#include "undo/cutsettingfield.h"

#include <QObject>
#include <array>
#include <cmath>

#include "document/cutsetting.h"

namespace {

constexpr int LinkPathId = 54;
constexpr int FrequencyId = 52;
// Sizes the field table and the text array and bounds the id checks. A higher id needs this raised
// and a text added, because array places without an initialiser would be null.
constexpr int MaxId = 54;

// The fields of the setting itself. Every other id with a field is a
// sub-layer member found through the sub-layer field table.
CutSettingField LayerField(int id, CutSettingField::Kind kind, qint32 CutSetting::*i,
                           float CutSetting::*f, bool CutSetting::*b, QString CutSetting::*t)
{
    // The null in third place marks a member of the setting itself. Of the four member pointers,
    // callers fill just the one that belongs to the kind.
    return CutSettingField{id, kind, nullptr, i, f, b, t};
}

struct Table
{
    std::array<CutSettingField, MaxId + 1> fields{};
    // Tells a filled place from an empty one, since an unused entry is merely zeroed and cannot be
    // recognised by its content.
    std::array<bool, MaxId + 1> present{};

    Table()
    {
        using K = CutSettingField;
        const CutSettingField layerFields[] = {
            LayerField(1, K::String, nullptr, nullptr, nullptr, &CutSetting::name),
            LayerField(15, K::Int, &CutSetting::globalRepeat, nullptr, nullptr, nullptr),
            LayerField(16, K::Bool, nullptr, nullptr, &CutSetting::frame, nullptr),
            LayerField(17, K::Bool, nullptr, nullptr, &CutSetting::doOutput, nullptr),
            LayerField(18, K::Bool, nullptr, nullptr, &CutSetting::hide, nullptr),
            LayerField(37, K::Bool, nullptr, nullptr, &CutSetting::negative, nullptr),
            LayerField(38, K::Bool, nullptr, nullptr, &CutSetting::passThrough, nullptr),
            LayerField(39, K::Int, &CutSetting::ditherMode, nullptr, nullptr, nullptr),
            LayerField(40, K::Float, nullptr, &CutSetting::dpi, nullptr, nullptr),
            LayerField(51, K::Bool, nullptr, nullptr, &CutSetting::usePen, nullptr),
            LayerField(LinkPathId, K::String, nullptr, nullptr, nullptr, &CutSetting::LinkPath),
        };
        // These go in before the sub-layer members. Put overwrites, so a sub-layer field with the
        // same id would replace the entry made here.
        for (const CutSettingField& f : layerFields)
            Put(f);
        // Sub-layer members with an id of their own. 46 stands for "the
        // whole setting changed" and 50 for the tab switch: neither is a
        // field that this record edits.
        const SubLayerField* sub = SubLayer::Fields();
        for (int i = 0; i < SubLayer::FieldCount(); ++i) {
            const SubLayerField& sf = sub[i];
            // The range test also protects Put, which indexes its arrays with the id unchecked.
            if (sf.changedId < 0 || sf.changedId > MaxId || sf.changedId == 46 || sf.changedId == 50)
                continue;
            // Keeps a pointer to the sub-layer record instead of copying its member pointers, so
            // those records must live as long as the table. The Int kind is only a start value
            // that the switch replaces.
            CutSettingField f{sf.changedId, K::Int, &sf, nullptr, nullptr, nullptr, nullptr};
            switch (sf.kind) {
            case SubLayerField::Int: f.kind = K::Int; break;
            case SubLayerField::Float: f.kind = K::Float; break;
            case SubLayerField::Bool: f.kind = K::Bool; break;
            case SubLayerField::String: f.kind = K::String; break;
            }
            // This id is handled as a float whatever the kind of its member. ReadFloat and
            // WriteFloat therefore look at the kind in the sub-layer record, not at the one set
            // here, to decide whether to convert.
            if (f.id == FrequencyId)
                f.kind = K::Float;
            Put(f);
        }
    }

    void Put(const CutSettingField& f)
    {
        fields[size_t(f.id)] = f;
        present[size_t(f.id)] = true;
    }
};

const Table& TheTable()
{
    // Built once on the first call and constant afterwards, so the pointers that Find returns stay
    // valid while the program runs.
    static const Table table;
    return table;
}

// The position is the id: place 16 holds "Set cut frame flag" and id 16 is the frame member.
// Inserting or removing a line shifts every text after it. The macro only marks the strings for
// translation; UndoText translates them when asked, under the same "QObject" context.
const char* const UndoTexts[MaxId + 1] = {
    QT_TRANSLATE_NOOP("QObject", "Set cut type"),
    QT_TRANSLATE_NOOP("QObject", "Set cut name"),
    QT_TRANSLATE_NOOP("QObject", "Set cut min power"),
    QT_TRANSLATE_NOOP("QObject", "Set cut max power"),
    QT_TRANSLATE_NOOP("QObject", "Set cut default power"),
    QT_TRANSLATE_NOOP("QObject", "Set cut min power 2"),
    QT_TRANSLATE_NOOP("QObject", "Set cut max power 2"),
    QT_TRANSLATE_NOOP("QObject", "Set cut default power 2"),
    QT_TRANSLATE_NOOP("QObject", "Set cut speed"),
    QT_TRANSLATE_NOOP("QObject", "Set cut default speed"),
    QT_TRANSLATE_NOOP("QObject", "Set cut kerf offset"),
    QT_TRANSLATE_NOOP("QObject", "Set cut Z Offset"),
    QT_TRANSLATE_NOOP("QObject", "Set cut U Offset"),
    QT_TRANSLATE_NOOP("QObject", "Set over-cut distance"),
    QT_TRANSLATE_NOOP("QObject", "Set scan optimization"),
    QT_TRANSLATE_NOOP("QObject", "Set cut repeat count"),
    QT_TRANSLATE_NOOP("QObject", "Set cut frame flag"),
    QT_TRANSLATE_NOOP("QObject", "Set cut output flag"),
    QT_TRANSLATE_NOOP("QObject", "Set cut hide flag"),
    QT_TRANSLATE_NOOP("QObject", "Set cut run blower flag"),
    QT_TRANSLATE_NOOP("QObject", "Set cut automatic blower flag"),
    QT_TRANSLATE_NOOP("QObject", "Set cut bidirectional flag"),
    QT_TRANSLATE_NOOP("QObject", "Set cut cross-hatch flag"),
    QT_TRANSLATE_NOOP("QObject", "Set cut ???"),
    QT_TRANSLATE_NOOP("QObject", "Set cut overscan percentage"),
    QT_TRANSLATE_NOOP("QObject", "Set cut dot width"),
    QT_TRANSLATE_NOOP("QObject", "Set cut dot correction"),
    QT_TRANSLATE_NOOP("QObject", "Set cut ???"),
    QT_TRANSLATE_NOOP("QObject", "Set cut flood-fill flag"),
    QT_TRANSLATE_NOOP("QObject", "Set enable laser 1 flag"),
    QT_TRANSLATE_NOOP("QObject", "Set enable laser 2 flag"),
    QT_TRANSLATE_NOOP("QObject", "Set cut passes"),
    QT_TRANSLATE_NOOP("QObject", "Set cut z-move per pass"),
    QT_TRANSLATE_NOOP("QObject", "Set cut angle per pass"),
    QT_TRANSLATE_NOOP("QObject", "Set auto-rotate flag"),
    QT_TRANSLATE_NOOP("QObject", "Set scan interval"),
    QT_TRANSLATE_NOOP("QObject", "Set scan angle"),
    QT_TRANSLATE_NOOP("QObject", "Set scan negative flag"),
    QT_TRANSLATE_NOOP("QObject", "Set scan pass-through flag"),
    QT_TRANSLATE_NOOP("QObject", "Set scan mode"),
    QT_TRANSLATE_NOOP("QObject", "Set scan DPI"),
    QT_TRANSLATE_NOOP("QObject", "Set Lead-In"),
    QT_TRANSLATE_NOOP("QObject", "Set Lead-Out"),
    QT_TRANSLATE_NOOP("QObject", "Set Lead Angle"),
    QT_TRANSLATE_NOOP("QObject", "Set Lead Length"),
    QT_TRANSLATE_NOOP("QObject", "Set Lead Style"),
    QT_TRANSLATE_NOOP("QObject", "Set cut ???"),
    QT_TRANSLATE_NOOP("QObject", "Set cut ???"),
    QT_TRANSLATE_NOOP("QObject", "Set cut ???"),
    QT_TRANSLATE_NOOP("QObject", "Set cut ???"),
    QT_TRANSLATE_NOOP("QObject", "Set cut ???"),
    QT_TRANSLATE_NOOP("QObject", "Set cut ???"),
    QT_TRANSLATE_NOOP("QObject", "Set Frequency"),
    QT_TRANSLATE_NOOP("QObject", "Set Q-Pulse Width"),
    nullptr, // the library link, named by its new path
};

// The sub-layer a record addresses; the record has checked the index.
const SubLayer& Sub(const CutSetting& s, int n)
{
    return s.subLayers.at(n);
}

// The writable twin of the function above: it returns a reference into the setting, so that an
// assignment through it changes the setting itself.
SubLayer& Sub(CutSetting& s, int n)
{
    return s.subLayers[n];
}

} // namespace

const CutSettingField* CutSettingField::Find(int id)
{
    if (id < 0 || id > MaxId)
        return nullptr;
    const Table& t = TheTable();
    // Null also comes back for ids inside the range that have no field, such as 46 and 50, so
    // callers must test the result.
    return t.present[size_t(id)] ? &t.fields[size_t(id)] : nullptr;
}

QString CutSettingField::UndoText(int id, bool linking)
{
    // Has to come before the array is used, since the place of this id there is null. It is also
    // the one id for which the linking flag matters.
    if (id == LinkPathId)
        return linking ? QObject::tr("Link with cut library") : QObject::tr("Unlink from cut library");
    if (id < 0 || id > MaxId)
        return QObject::tr("Set cut ???");
    return QObject::tr(UndoTexts[id]);
}

qint32 CutSettingField::ReadInt(const CutSetting& s, int n) const
{
    // Valid for Int entries only: in an entry of the setting itself the pointers of the other
    // kinds are null, and following a null member pointer is undefined. The sub-layer number is
    // ignored for such an entry.
    return subLayerField ? Sub(s, n).*(subLayerField->intMember) : s.*intMember;
}

float CutSettingField::ReadFloat(const CutSetting& s, int n) const
{
    if (!subLayerField)
        return s.*floatMember;
    // An integer member is converted for the caller. A float holds whole numbers exactly only up
    // to 16777216, so 16777217 would read back as 16777216.
    if (subLayerField->kind == SubLayerField::Int)
        return float(Sub(s, n).*(subLayerField->intMember));
    return Sub(s, n).*(subLayerField->floatMember);
}

bool CutSettingField::ReadBool(const CutSetting& s, int n) const
{
    // Chooses between sub-layer and setting as ReadInt does, and needs a Bool entry in the same
    // way.
    return subLayerField ? Sub(s, n).*(subLayerField->boolMember) : s.*boolMember;
}

QString CutSettingField::ReadString(const CutSetting& s) const
{
    return s.*stringMember;
}

void CutSettingField::WriteInt(CutSetting& s, int n, qint32 v) const
{
    // Mirrors ReadInt, so a value written with some n is read back with the same n. For a member
    // of the setting itself n plays no part.
    if (subLayerField)
        Sub(s, n).*(subLayerField->intMember) = v;
    else
        s.*intMember = v;
}

void CutSettingField::WriteFloat(CutSetting& s, int n, float v) const
{
    if (!subLayerField) {
        s.*floatMember = v;
    } else if (subLayerField->kind == SubLayerField::Int) {
        // Truncated toward zero; a value beyond the integer range (or NaN)
        // is clamped rather than converted with undefined behaviour.
        const double t = std::trunc(double(v));
        // NaN fails each of the tests below, t == t included, and so leaves this zero to be
        // stored.
        qint32 i = 0;
        // The limits are compared in double, which holds both exactly, whereas a float would round
        // 2147483647 up to 2147483648. So 20.7 is stored as 20, -2.7 as -2 and 1e10 as 2147483647.
        // The lowest value is written as a subtraction because 2147483648 does not fit an int
        // literal.
        if (t >= 2147483647.0)
            i = 2147483647;
        else if (t <= -2147483648.0)
            i = -2147483647 - 1;
        else if (t == t)
            i = qint32(t);
        Sub(s, n).*(subLayerField->intMember) = i;
    } else {
        Sub(s, n).*(subLayerField->floatMember) = v;
    }
}

void CutSettingField::WriteBool(CutSetting& s, int n, bool v) const
{
    // The entry must be of the Bool kind, as for ReadBool, and n must name an existing sub-layer
    // when the field belongs to one.
    if (subLayerField)
        Sub(s, n).*(subLayerField->boolMember) = v;
    else
        s.*boolMember = v;
}

void CutSettingField::WriteString(CutSetting& s, const QString& v) const
{
    s.*stringMember = v;
}
