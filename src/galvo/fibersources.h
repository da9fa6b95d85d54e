#pragma once

#include <QMap>
#include <QString>

// The fibre laser sources a galvo device can name in "Laser_FiberType": each
// id's name and whether this program drives it. Ids 1 and 3 are the MOPA
// sources. Built once, never changed.
const QMap<int, QString>& FiberSourceNames();
const QMap<int, bool>& FiberSourceSupported();
