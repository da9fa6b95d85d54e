/*
 * Two lookup tables for the laser source ids 0 to 13, one for names and one for support, each
 * built on its first call and then shared by reference.
 */
#include "galvo/fibersources.h"

const QMap<int, QString>& FiberSourceNames()
{
    static const QMap<int, QString> names{
        {0, QStringLiteral("RAYCUS")},        {1, QStringLiteral("JPT")},
        {2, QStringLiteral("IPG_YLP")},       {3, QStringLiteral("IPG_YLPM")},
        {4, QStringLiteral("QUANTEL_M20HF")}, {5, QStringLiteral("QUANTEL_M20")},
        {6, QStringLiteral("MANLIGHT_PL")},   {7, QStringLiteral("VGEN_YPFL")},
        {8, QStringLiteral("EO")},            {9, QStringLiteral("QUANTEL_M20EG")},
        {10, QStringLiteral("QUANTEL_M30EG")}, {11, QStringLiteral("IPG_YLP_E")},
        {12, QStringLiteral("HFB")},          {13, QStringLiteral("Orion Laser")},
    };
    return names;
}

const QMap<int, bool>& FiberSourceSupported()
{
    static const QMap<int, bool> supported = [] {
        QMap<int, bool> m;
        // Every id gets an entry, true for 0 to 3 and false for 4 to 13, so both maps hold the
        // same keys.
        for (int id = 0; id <= 13; ++id)
            m.insert(id, id <= 3);
        return m;
    }();
    return supported;
}
