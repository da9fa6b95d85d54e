#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// The names behind the galvo settings "Laser_Type" and "Laser_FiberType",
// which fiber sources the program drives, and the translation of the laser
// codes of EZCad marking configurations. Each table is built once, on first
// use, and never changes; a key a table does not hold has no entry.
class LaserSourceTables
{
public:
    // Fiber-source id (the value of "Laser_FiberType") to its name.
    static const QMap<int, QString>& FiberSourceNames();
    // The same ids to whether the program drives that source.
    static const QMap<int, bool>& FiberSourceSupported();
    // Laser type (the value of "Laser_Type") to its name.
    static const QMap<int, QString>& LaserTypeNames();
    // EZCad "LASERTYPE" value to the laser type.
    static const QMap<int, int>& EZCadLaserTypeMap();
    // EZCad "m_nIPGSerialNo" value to the fiber-source id.
    static const QMap<int, int>& EZCadFiberSourceMap();

    // What a choice of fiber source offers: every supported id with its
    // name, in ascending id order.
    static QList<QPair<int, QString>> SupportedFiberSources();

    // Ids of the MOPA sources among the supported ones.
    static constexpr int kFiberSourceRaycus = 0;
    static constexpr int kFiberSourceJpt = 1;
    static bool IsMopaSource(int id) { return id == 1 || id == 3; }
};
