#pragma once

#include <QSet>
#include <QVector>

#include <map>
#include <memory>
#include <unordered_map>

#include "foundation/bezier.h"
#include "foundation/point2.h"
#include "foundation/rect2.h"

class PathShape;
class Shape;

// One crossing found on a prim of the trimmed path (or of a probe path):
// the prim, the parameter on it, the point in document coordinates and the
// shape it was found on (the top group for a group member).
struct TrimHit {
    int prim = -1;
    double t = 0.0;
    Point2 point;
    Shape* owner = nullptr;
};
using TrimHitMap = std::map<int, QVector<TrimHit>>;

// Cuts away the piece of a path between the two crossings nearest to a
// clicked point, as scissors do. Prepare (cheap enough for every mouse move)
// finds the crossings along the clicked sub-path and stores the piece;
// Trim replaces the shape by what remains, in one undo step "Trim Path",
// and may join the remains with the paths that cut them.
//
// A prepared trimmer holds pointers to the target and its outline; the
// owner resets it whenever the shape may have left the document.
class PathTrimmer
{
public:
    PathTrimmer() = default;

    void Reset();
    // True when a piece smaller than nothing was stored: the clicked shape
    // is a path, ellipse, rectangle or polygon and its clicked sub-path
    // crosses something.
    bool Prepare(Shape* shape, int prim, float t);
    // Replaces the prepared target by its remaining pieces (with undo).
    // False when nothing is prepared or the stored cut is invalid.
    bool Trim(bool join);

    // The crossings of one prim of `path` (placed by `placed`'s world
    // matrix) with the outline of `shape`, added to `hits`; the number
    // added. Groups answer for their members, with `owner` kept.
    int FindPrimIntersections(Shape* shape, Shape* owner, PathShape* path, Shape* placed, int prim,
                              TrimHitMap& hits);
    // As FindPrimIntersections with the prim's document bounds given.
    int IntersectPrimWithShape(Shape* shape, Shape* owner, PathShape* path, Shape* placed, int prim,
                               const Rect2& primBounds, TrimHitMap& hits);

    // Whether the piece stored is the whole sub-path (nothing would remain).
    bool PieceIsWholePath() const;

    float tolerance = 0.05f;
    Shape* target = nullptr;
    PathShape* targetPath = nullptr;
    QVector<int> chain;
    QSet<Shape*> touching;
    Point2 startPoint;
    int clickedPos = -1;
    int startPos = -1;
    Point2 endPoint;
    int endPos = -1;
    float startT = 0.0f;
    float endT = 0.0f;
    bool closed = false;

    // One prim of an outline in document coordinates (a line keeps its
    // ends in p0 and p3) with its bounds.
    struct DocPrim {
        bool valid = false;
        bool curve = false;
        bool degenerate = false;  // both ends within 1e-4
        Bezier b;
        Rect2 bounds;
    };

private:
    // An outline as the crossing search reads it, built once per shape for
    // one Prepare (or one probe), so that a long path crossed by many
    // shapes is not mapped again for every prim of the clicked sub-path.
    struct Outline {
        PathShape* path = nullptr;
        Rect2 bounds;
        bool open = false;
        QVector<DocPrim> prims;
    };
    const Outline& OutlineOf(Shape* shape);
    bool TrimPath(bool join);

    std::unordered_map<const Shape*, std::unique_ptr<Outline>> outlines;
};
