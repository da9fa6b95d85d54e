#pragma once

#include <QtGlobal>

// One segment of a path between two vertices (indices into the vertex list).
struct PathPrim {
    enum Type : qint32 { LineType = 0, BezierType = 1 };

    qint32 type = LineType;
    qint32 p0 = 0;
    qint32 p1 = 0;

    bool IsBezier() const { return type == BezierType; }
    bool operator==(const PathPrim& o) const { return type == o.type && p0 == o.p0 && p1 == o.p1; }
    bool operator!=(const PathPrim& o) const { return !(*this == o); }
};

// Plain data: lists of it are moved and grown as bytes.
Q_DECLARE_TYPEINFO(PathPrim, Q_MOVABLE_TYPE);
