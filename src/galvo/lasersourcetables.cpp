/*
 * Holds the fixed lookup tables for laser types and fiber sources and translates the codes of
 * EZCad configurations into the program's own. Names and support flags of the fiber sources both
 * come from one array, so the two maps hold the same ids; SupportedFiberSources joins them again
 * by id.
 */
#include "galvo/lasersourcetables.h"

namespace {

struct FiberSource {
    int id;
    const char* name;
    bool supported;
};

// Ids must stay unique, since a later row with the same id would replace the earlier one in both
// maps. The order of the rows does not matter, as QMap sorts by key.
constexpr FiberSource kFiberSources[] = {
    {0, "RAYCUS", true},         {1, "JPT", true},            {2, "IPG_YLP", true},
    {3, "IPG_YLPM", true},       {4, "QUANTEL_M20HF", false}, {5, "QUANTEL_M20", false},
    {6, "MANLIGHT_PL", false},   {7, "VGEN_YPFL", false},     {8, "EO", false},
    {9, "QUANTEL_M20EG", false}, {10, "QUANTEL_M30EG", false}, {11, "IPG_YLP_E", false},
    {12, "HFB", false},          {13, "Orion Laser", false},
};

}  // namespace

const QMap<int, QString>& LaserSourceTables::FiberSourceNames()
{
    static const QMap<int, QString> table = [] {
        QMap<int, QString> t;
        for (const FiberSource& s : kFiberSources)
            t.insert(s.id, QString::fromLatin1(s.name));
        return t;
    }();
    return table;
}

const QMap<int, bool>& LaserSourceTables::FiberSourceSupported()
{
    static const QMap<int, bool> table = [] {
        QMap<int, bool> t;
        for (const FiberSource& s : kFiberSources)
            t.insert(s.id, s.supported);
        return t;
    }();
    return table;
}

const QMap<int, QString>& LaserSourceTables::LaserTypeNames()
{
    static const QMap<int, QString> table{
        {0, QStringLiteral("CO2")},
        {1, QStringLiteral("Fiber")},
        {2, QStringLiteral("UV/YAG")},
        {3, QStringLiteral("SPI")},
    };
    return table;
}

const QMap<int, int>& LaserSourceTables::EZCadLaserTypeMap()
{
    // Codes 1 and 2 both become type 2, so this table cannot be turned round to get an EZCad code
    // back from a laser type.
    static const QMap<int, int> table{{0, 0}, {1, 2}, {2, 2}, {3, 1}, {4, 3}};
    return table;
}

const QMap<int, int>& LaserSourceTables::EZCadFiberSourceMap()
{
    // EZCad numbers its first eight sources in its own order; from 8 on the
    // numbers are ours.
    static const QMap<int, int> table{{0, 2}, {1, 3}, {2, 0},  {3, 4},   {4, 5},   {5, 6},   {6, 7},
                                      {7, 1}, {8, 8}, {9, 9}, {10, 10}, {11, 11}, {12, 12}, {13, 13}};
    return table;
}

QList<QPair<int, QString>> LaserSourceTables::SupportedFiberSources()
{
    QList<QPair<int, QString>> list;
    const QMap<int, bool>& supported = FiberSourceSupported();
    // QMap iterates in key order, which gives the ascending ids; with the rows above the list is
    // 0, 1, 2 and 3.
    for (auto it = supported.cbegin(); it != supported.cend(); ++it) {
        if (it.value())
            list.append({it.key(), FiberSourceNames().value(it.key())});
    }
    return list;
}
