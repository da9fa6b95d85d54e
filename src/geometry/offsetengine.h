#pragma once

#include <QVector>
#include <memory>
#include <polyclipping/clipper.hpp>
#include <vector>

class CutSetting;
class GroupShape;
class PathShape;
class PathTree;
class QProgressDialog;
class Shape;

// Grows or shrinks shapes by a distance and returns the outcome as new
// paths. Before offsetting, every outline is oriented by its nesting depth
// (outer outlines counter-clockwise, holes clockwise), so that holes shrink
// when their container grows. The flattened outlines, the tree and the
// filled offsetter are kept between computations with the same tolerance,
// corner style and outer-only choice.
class OffsetEngine {
public:
    OffsetEngine();
    ~OffsetEngine();
    OffsetEngine(const OffsetEngine&) = delete;
    OffsetEngine& operator=(const OffsetEngine&) = delete;

    // Runs the offset with the current fields; the outcome (a path, a group
    // of paths, or null for nothing) is left in `result` for the caller to take.
    void Compute(bool coarse, int fitArcs);
    void ClearPrepared();
    // The arc tolerance (Clipper units) of the last computation.
    double ArcTolerance() const;

    float distance = 0.0f;   // millimetres; positive grows
    int cornerStyle = 0;     // 0 round, 1 bevel, 2 corner
    QVector<Shape*> inputs;  // not owned; groups allowed
    bool repeat = false;     // offset by multiples of a negative distance until nothing is left
    std::unique_ptr<Shape> result;
    QProgressDialog* progress = nullptr;
    int progressBase = 0;
    bool coarse = false;
    int fitArcs = 0;
    bool noInnerOuter = false;
    bool outerOnly = false;
    bool refreshChildren = false;
    double scale = 2048.0;
    double arcToleranceOverride = 0.0;
    // With a distance of 0 (a union of the overlapping outlines), outlines
    // whose bounds touch no other outline's are united apart, cluster by
    // cluster: the same outlines come out, without one sweep over all of
    // them (whose cost grows with the number of outlines side by side, as
    // in a line of text). Ignored for any other distance.
    bool unionByCluster = false;
    int joinType = ClipperLib::jtRound;
    int openEndType = ClipperLib::etOpenRound;

private:
    void Prepare(bool clustered);
    void AddShape(Shape* shape);
    void AddShape(Shape* shape, ClipperLib::ClipperOffset& into);
    void CountLayer(PathShape* outline);
    void CountLayers(Shape* shape);
    ClipperLib::Paths ExecuteByCluster();
    void PostSort(GroupShape& group);
    std::unique_ptr<Shape> BuildIteration(const ClipperLib::Paths& polygons);
    CutSetting* ResultLayer() const;

    float preparedTolerance = -1.0f;
    std::vector<std::unique_ptr<PathShape>> subpaths;
    ClipperLib::ClipperOffset offsetter;
    int preparedJoinType = -1;
    bool preparedOuterOnly = false;
    // Whether the offsetter holds the outlines (a union by cluster fills
    // one offsetter per cluster instead and only counts layers).
    bool preparedFilled = false;
    QVector<int> layerCounts;
    QVector<CutSetting*> layerSettings;
    std::unique_ptr<PathTree> tree;
};
