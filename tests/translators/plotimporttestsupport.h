#pragma once

#include <QByteArray>
#include <QVector>

#include <memory>

#include "document/pathshape.h"
#include "translatortestsupport.h"

// The vertex positions of a path, in its own coordinates.
inline QVector<Point2> VertexPositions(const PathShape& path)
{
    QVector<Point2> out;
    for (int i = 0; i < path.verts.Size(); ++i)
        out.append(path.verts[i].Pos());
    return out;
}

// The prim types of a path in order: "L" for a line, "B" for a Bezier.
inline QByteArray PrimTypes(const PathShape& path)
{
    QByteArray out;
    for (int i = 0; i < path.prims.Size(); ++i)
        out.append(path.prims[i].IsBezier() ? 'B' : 'L');
    return out;
}

// The paths among the leaves of a result.
inline QVector<PathShape*> PathsOf(Shape* result)
{
    QVector<PathShape*> out;
    for (Shape* s : Leaves(result)) {
        if (s->GetType() == ShapeType::Path)
            out.append(static_cast<PathShape*>(s));
    }
    return out;
}

// Points compared within a tolerance, with a readable failure.
inline ::testing::AssertionResult SamePoints(const QVector<Point2>& got, const QVector<Point2>& want, float tol = 1e-4f)
{
    bool same = got.size() == want.size();
    for (int i = 0; same && i < got.size(); ++i)
        same = std::abs(got[i].x - want[i].x) <= tol && std::abs(got[i].y - want[i].y) <= tol;
    if (same)
        return ::testing::AssertionSuccess();
    auto text = [](const QVector<Point2>& v) {
        QString s;
        for (const Point2& p : v)
            s += QStringLiteral("(%1, %2) ").arg(p.x).arg(p.y);
        return s.toStdString();
    };
    return ::testing::AssertionFailure() << "got " << text(got) << "want " << text(want);
}
