#pragma once

// The large design of the project-file and canvas benchmarks: 2,000 closed
// paths of 500 pseudo-random vertices each over 600 x 400 mm, the same on
// every machine. Each segment crosses a good part of the design.

#include <QVector>

#include <memory>

#include "document/pathshape.h"

namespace largedesign {

constexpr int kPaths = 2000;
constexpr int kVertices = 500;

// A fixed pseudo-random sequence in [0, 1).
struct Lcg {
    quint32 s = 12345u;
    float Next()
    {
        s = s * 1664525u + 1013904223u;
        return float(s >> 8) / float(1u << 24);
    }
};

// The next path of the design, drawn from the sequence.
inline std::unique_ptr<PathShape> NextPath(Lcg& rng)
{
    auto path = std::make_unique<PathShape>();
    QVector<PathVertex> verts;
    verts.reserve(kVertices);
    for (int v = 0; v < kVertices; ++v)
        verts.append(PathVertex::Line(Point2(rng.Next() * 600.0f, rng.Next() * 400.0f)));
    path->verts.Replace(verts);
    QVector<PathPrim> prims;
    prims.reserve(kVertices);
    for (int v = 0; v < kVertices; ++v)
        prims.append(PathPrim{PathPrim::LineType, v, (v + 1) % kVertices});
    path->prims.Replace(prims);
    path->MarkGeometryDirty();
    return path;
}

}  // namespace largedesign
