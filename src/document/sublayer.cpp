/*
 * Expands the field list into one constant descriptor table and answers key lookups and
 * comparisons by walking it. A second list of pointers to the rows, sorted by compare order, is
 * built once on first use, so changed ids come out in that order and not in declaration order.
 */
#include "document/sublayer.h"

#include <algorithm>
#include <array>

namespace {

// The kind token of a row selects one of these helpers by pasting. Their four slots must stay in
// the order of the member pointers at the end of SubLayerField, or a row would set the wrong one.
#define KX_SUBLAYER_PTRS_Int(name) &SubLayer::name, nullptr, nullptr, nullptr
#define KX_SUBLAYER_PTRS_Float(name) nullptr, &SubLayer::name, nullptr, nullptr
#define KX_SUBLAYER_PTRS_Bool(name) nullptr, nullptr, &SubLayer::name, nullptr
#define KX_SUBLAYER_PTRS_String(name) nullptr, nullptr, nullptr, &SubLayer::name
#define KX_SUBLAYER_ROW(name, kind, def, id, cmp, xml, json, flags) \
    SubLayerField{#name, SubLayerField::kind, id, cmp, xml, json, flags, KX_SUBLAYER_PTRS_##kind(name)},

const SubLayerField kFields[] = {KX_SUBLAYER_FIELDS(KX_SUBLAYER_ROW)};

#undef KX_SUBLAYER_ROW

constexpr int kFieldCount = int(sizeof(kFields) / sizeof(kFields[0]));
constexpr int kWholeSubLayerSetting = 46;

// The members with ids of their own, in the order their ids are reported.
struct OrderedFields {
    // Sized for the whole table because the number of ordered rows is only counted at run time;
    // entries from count onwards stay null.
    std::array<const SubLayerField*, kFieldCount> fields{};
    int count = 0;
    OrderedFields()
    {
        for (const SubLayerField& f : kFields)
            if (f.compareOrder >= 0)
                fields[count++] = &f;
        std::sort(fields.begin(), fields.begin() + count,
                  [](const SubLayerField* a, const SubLayerField* b) { return a->compareOrder < b->compareOrder; });
    }
};

const OrderedFields& OrderedSubLayerFields()
{
    static const OrderedFields ordered;
    return ordered;
}

} // namespace

const SubLayerField* SubLayer::Fields()
{
    return kFields;
}

int SubLayer::FieldCount()
{
    return kFieldCount;
}

const SubLayerField* SubLayer::FindField(const QString& key)
{
    // The match is exact and case-sensitive: "PPI" finds a row, "ppi" gives null.
    for (const SubLayerField& f : kFields)
        if (key == QLatin1String(f.key))
            return &f;
    return nullptr;
}

QVector<int> SubLayer::GetChangedFields(const SubLayer& other) const
{
    QVector<int> ids;
    const OrderedFields& ordered = OrderedSubLayerFields();
    for (int i = 0; i < ordered.count; ++i)
        if (ordered.fields[i]->Differs(*this, other))
            ids.append(ordered.fields[i]->changedId);

    // Members without an id of their own only say "something else changed".
    for (const SubLayerField& f : kFields) {
        // Rows such as dccValue report 46 too but have a compare order, so the loop above has
        // already handled them. One differing row is enough: a change of speed and subname gives
        // 46, 8.
        if (f.compareOrder < 0 && f.changedId == kWholeSubLayerSetting && f.Differs(*this, other)) {
            ids.prepend(kWholeSubLayerSetting);
            break;
        }
    }
    return ids;
}
