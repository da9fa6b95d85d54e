#pragma once

#include <QtGlobal>

#include "foundation/point2.h"

// One node of a path. Control points are absolute positions in the node's
// own coordinates: c0 is the outgoing handle (first inner point of a Bezier
// starting here), c1 the incoming one (second inner point of a Bezier ending
// here). Line-only nodes carry (1, 0) in both.
struct PathVertex {
    float x = 0.0f;
    float y = 0.0f;
    float c0x = 0.0f;
    float c0y = 0.0f;
    float c1x = 0.0f;
    float c1y = 0.0f;
    quint8 sm = 0; // non-zero: smooth node

    static PathVertex Line(float px, float py)
    {
        return PathVertex{px, py, 1.0f, 0.0f, 1.0f, 0.0f, 0};
    }
    static PathVertex Line(const Point2& p) { return Line(p.x, p.y); }

    Point2 Pos() const { return Point2(x, y); }
    Point2 C0() const { return Point2(c0x, c0y); }
    Point2 C1() const { return Point2(c1x, c1y); }
    void SetPos(const Point2& p) { x = p.x; y = p.y; }
    void SetC0(const Point2& p) { c0x = p.x; c0y = p.y; }
    void SetC1(const Point2& p) { c1x = p.x; c1y = p.y; }
    bool SamePosition(const PathVertex& o) const { return x == o.x && y == o.y; }

    // Exact comparison of all six floats and the flag.
    bool operator==(const PathVertex& o) const
    {
        return x == o.x && y == o.y && c0x == o.c0x && c0y == o.c0y && c1x == o.c1x
            && c1y == o.c1y && sm == o.sm;
    }
    bool operator!=(const PathVertex& o) const { return !(*this == o); }
};

// Hash over the six float bit patterns and the flag, so that equal nodes
// (operator==) land together; +0 and -0 compare equal but hash apart, which
// only costs a missed merge.
uint qHash(const PathVertex& v, uint seed = 0);

// Plain data: lists of it are moved and grown as bytes.
Q_DECLARE_TYPEINFO(PathVertex, Q_MOVABLE_TYPE);
