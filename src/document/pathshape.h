#pragma once

#include <QVector>

#include "document/pathprim.h"
#include "document/pathvertex.h"
#include "document/pooledlist.h"
#include "document/shape.h"

class GroupShape;

// The general outline shape: vertices and the line or cubic Bezier prims
// between them. Both lists are shared copy-on-write between copies of a
// path and may be registered in the document's pools so that identical
// lists cost one array.
class PathShape : public Shape {
public:
    // What DeleteVertex hands back for RestoreVertex.
    struct DeletedVertex {
        int endingPrim = -1;
        int startingPrim = -1;
        PathVertex vertex;
        QVector<PathPrim> prims; // the ending prim first
        qint32 startVertex = -1;
    };

    PathShape();

    int GetType() const override { return ShapeType::Path; }
    PathShape* GetPath() override { return this; }
    bool IsClosed() override;
    std::unique_ptr<Shape> Clone() const override;
    std::unique_ptr<PathShape> ClonePath() const;
    void AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                          bool includeNonOutput, bool includeUnframed) override;
    bool IsFillable() override { return IsClosed(); }
    bool HitTestRect(const Rect2& rect, bool includeHidden) override;
    bool HitTest(const Point2& point, float tolerance, Shape** hit, bool includeHidden) override;
    void FindNearestPoint(const Point2& point, float tolerance, std::vector<SnapCandidate>& out,
                          qint32 options) override;
    // The prim whose start vertex (world coordinates) lies nearest the point;
    // the first wins a tie; 0 without prims.
    int FindNearestPrimStart(const Point2& point);

    // ---- queries ----------------------------------------------------------
    // Every sub-path closed, by content of the end nodes; cached.
    bool IsSingleClosedLoop();
    bool HasMultipleSubpaths() const;
    bool FindSubpathStart(int& first, int& previous) const;
    int CountPrimsUsingVertex(int vertex) const;
    bool HasOnlyLines() const;
    bool GetBezierOfPrim(int prim, Point2 out[4]) const;
    // The bounding box of one prim in world coordinates (the path's matrix
    // and its parents'); a curve by its end and control points. False for a
    // prim that is neither a line nor a curve.
    bool GetPrimBounds(int prim, Rect2& out) const;
    // Length of the outline under the matrix (the world matrix when null).
    double GetLength(const Matrix2x3* m = nullptr) const;
    // Bound of the step halvings of GetLength on one curve.
    static constexpr int MaxLengthHalvings = 12;
    // Containment of another outline, in document coordinates (both world
    // matrices applied). ContainsShape flattens curves; ContainsPolygon reads
    // line-only outlines by their vertices and, with more than 8 vertices on
    // both, first tries the other outline's bounding box.
    bool ContainsShape(PathShape* other);
    bool ContainsPolygon(PathShape* other);
    // As ContainsPolygon, with curves read as their chords, in each path's
    // own coordinates.
    bool EnclosesBoundingBoxOf(PathShape* other);
    // Fast containment for a convex cutter: every point of the other (a
    // curve by its control points) on one side of every edge of this path
    // (a curve by its control legs). An other path without prims is inside.
    bool ConvexContainsShape(PathShape* other, bool checkBounds);
    // Line-only and turning by at least a right angle at every node, always
    // the same way.
    bool IsConvexPolygon() const;
    // Whether the outline's inside lies 0.001 beside the prim's chord in the
    // named direction; an open path answers true, a prim parallel to the
    // probe direction false.
    bool IsInsideAtSegmentPlusX(int prim);
    bool IsInsideAtSegmentMinusX(int prim);
    bool IsInsideAtSegmentPlusY(int prim);
    bool IsInsideAtSegmentMinusY(int prim);
    // Same non-zero prim count, and the prims match one by one (ends, and a
    // curve's handles, within the tolerance) in document coordinates, the
    // other's run possibly starting at another node and going backwards.
    bool IsDuplicateOf(const PathShape& other, float tolerance) const;
    // Half the sum of cross terms; positive for counter-clockwise travel
    // (y up). An open outline counts its closing edge.
    float GetSignedArea(const Matrix2x3* m = nullptr);
    void AccumulateBoundsWithLayer(const CutSetting* onLayer, const Matrix2x3& extra, Rect2& out,
                                   bool& started, bool allOutput, bool allFramed) const;

    // ---- whole-path changes -----------------------------------------------
    void AppendPath(const PathShape& other);
    void InsertVertex(int index, const PathVertex& v);
    void ClearGeometry();
    // Mode 1 leaves a transform with an identity linear part alone.
    void BakeTransform(int mode);
    void Reverse();
    // Appends one new path per connected piece.
    void SplitSubpaths(std::vector<std::unique_ptr<PathShape>>& out) const;
    // Whether every prim names existing vertices (readers check this
    // before handing a path to the rest of the program).
    bool HasValidIndices() const;
    // The curve flattening tolerance of the preferences (their default
    // while there are none).
    static float CurveTolerance();

    // ---- editing ----------------------------------------------------------
    void Compact();
    // Whether Compact would leave every vertex, prim and the start node as
    // they are (it then only drops spare capacity).
    bool IsCompact() const;
    bool ChainPrims();
    void RotatePrims(int n);
    // Splits prim p at parameter t: appends the new vertex and answers its
    // index; the prim itself is left for the caller to shorten. A curve's
    // handles are set so that both halves keep the curve's shape.
    static int SplitPrimAt(PathShape& path, int p, float t);
    // The parameter of the point of a curve prim, under the shape's world
    // transform, nearest to the point.
    static float NearestParamOnPrim(Shape* shape, int p, const Point2& point);
    bool DeleteVertex(int v, DeletedVertex& saved);
    void RestoreVertex(int v, const DeletedVertex& saved);
    bool JoinSegmentGaps(float tolerance, bool mergeAtMidpoint);
    bool FindOpenEndPrim(int v, int& prim) const;
    // Drops the prims whose ends (and, for a curve, control points) all lie
    // within the tolerance of its start, then compacts; true when any went.
    bool RemoveDegenerateSegments(float tolerance);
    // Replaces every prim whose chord exceeds `maximum` by line pieces. A
    // maximum that is not above zero (or not a number) changes nothing.
    void SubdivideLongPrims(float maximum);

    // ---- curve fitting ------------------------------------------------------
    // Replaces runs of line prims on a circle by quarter-turn Bezier arcs;
    // true when a run was converted.
    bool FitArcs(float tolerance);
    // Straightens nearly straight curves, then merges collinear line runs;
    // true when anything changed.
    bool LineFit(float tolerance);

    // ---- output paths -------------------------------------------------------
    // Whether the point lies inside the outline (odd crossings) or on it,
    // with the outline placed by `m` (the path's world matrix when null).
    bool ContainsPoint(const Point2& p, const Matrix2x3* m = nullptr);
    // Whether the summed chords of the prims reach the length.
    bool IsLongerThan(float length) const;
    // A path holding only the on-stretches of the dash pattern. An on or off
    // length that is not above zero is refused: the result is the whole path.
    std::unique_ptr<PathShape> Perforate(float onLength, float offLength, float firstOnLength) const;
    // Lead-in and lead-out segments of a derived (world-space) path; style 0
    // lines, 1 arcs; the angle in degrees.
    void AddLeads(bool leadIn, bool leadOut, float leadLength, float leadAngle, int leadStyle);
    // The path split at its tabs and joined again; tab pieces carry
    // TabPieceFlag. Without tabs the result is empty.
    std::unique_ptr<PathShape> ApplyTabs(float tabWidth, float tabCutPower, float tabPulseWidth);
    std::unique_ptr<PathShape> ApplyTabsAndPerforate(float tabWidth, float tabCutPower, float tabPulseWidth,
                                                     float onLength, float offLength, float firstOnLength);
    // Planning flag bit of the pieces that belong to a tab.
    static constexpr quint8 TabPieceFlag = 0x01;

    // ---- splitting by a cutter outline ---------------------------------------
    struct OutlineSplit {
        bool split = false;          // both sides received prims
        bool wholeInside = false;    // nothing was cut off: the path lies inside
        bool wholeOutside = false;   // the path lies outside (or apart from the cutter)
        std::unique_ptr<PathShape> inside;
        std::unique_ptr<PathShape> outside;
    };
    OutlineSplit SplitByOutline(Shape& cutter);

    // Welding below this distance needs no connecting line.
    static constexpr float WeldDistance = 0.00025f;
    // Cap on the pieces one prim is divided into, so a tiny maximum cannot
    // exhaust memory.
    static constexpr int MaxSubdivisions = 1 << 18;

    // ---- data ---------------------------------------------------------------
    PooledList<PathPrim> prims;
    PooledList<PathVertex> verts;
    qint32 startVertex = -1;
    qint32 cutDirection = 0;
    // Fields of the planning and geometry subsystems, only kept and copied here.
    // Output flags: raster scan output, offset fill output, and the two
    // nesting bits that a containment-tree build writes.
    enum OutputFlag : quint8 { IsRasterOutput = 0x01, IsOffsetFill = 0x02, OddDepth = 0x04, IsInner = 0x08 };
    bool HasOutputFlag(quint8 flag) const { return (planFlags & flag) != 0; }
    void SetOutputFlag(quint8 flag, bool on)
    {
        planFlags = on ? quint8(planFlags | flag) : quint8(planFlags & ~flag);
    }
    quint8 planFlags = 0;
    float scanAngle = 0.0f; // raster output: the scan angle in degrees
    qint32 planIndex = -1; // the list index: position in the last containment-tree build's list
    quint8 planFlags2 = 0;
    quint64 planWord = 0;

    // Convenience for builders: appends and answers the new index.
    int AddVertex(const PathVertex& v);
    void AddPrim(int type, int p0, int p1);

protected:
    void UpdateBounds() override;

private:
    Point2 StartOf(int prim) const { return verts[prims[prim].p0].Pos(); }
    Point2 EndOf(int prim) const { return verts[prims[prim].p1].Pos(); }
    bool IsInsideAtSegment(int prim, float dx, float dy);
};

// Registers both lists of the path in the current document's pools when the
// document shares path data. Without a document it does nothing.
void RegisterPathInSharedPools(PathShape& path);
// The same registration in given pools (the document's side of it).
void RegisterPathInPools(PathShape& path, PathDataPool& vertexPool, PathDataPool& primPool);

// Joins two open paths at their nearest open ends within the tolerance; null
// when they cannot be joined. The result is closed when its two remaining
// ends then lie within closeDistance (negative: the join tolerance). The
// caller owns the result.
std::unique_ptr<PathShape> JoinPathsAtNearestEnds(PathShape* a, PathShape* b, float tolerance,
                                                  float closeDistance = -1.0f);
std::unique_ptr<PathShape> JoinPathsAtEnds(PathShape& a, PathShape& b, int primOfA, bool endOfA,
                                           int primOfB, bool endOfB, float tolerance,
                                           float closeDistance = -1.0f);
