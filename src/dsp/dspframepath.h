#pragma once

#include "foundation/point2.h"

#include <QVector>

// The path a DSP frame traces: the outline shifted by the job-origin choice,
// started at the corner nearest to the head and closed (n + 1 points). The
// offset is `reference` − (originX, originY) for the origin modes that have
// a reference point (0 the head, 1 the user origin); other modes trace the
// outline where it is. An empty outline gives an empty path: there is
// nothing to trace and no corner to start from.
QVector<Point2> DspFramePath(const QVector<Point2>& outline, const Point2& head, int mode, const Point2& reference,
                             float originX, float originY);

// A length in mm as the controllers take it: µm, rounded.
qint32 DspMicrons(float mm);
