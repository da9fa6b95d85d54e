#pragma once

#include <QPoint>
#include <vector>

#include "foundation/point2.h"
#include "foundation/pointermap.h"
#include "foundation/rect2.h"
#include "planning/scoreboundtree.h"

class CutOrderGraph;
class PathShape;
class PathTree;
struct PathTreeNode;
class QProgressDialog;
class Shape;

// Puts output shapes into cutting order: whole shapes by group, layer and
// per-shape priority, and plan paths one by one by a score, always the best
// next path whose prerequisites in the cut-order graph are done. Filled by
// the caller, used for one run on the UI thread.
class CutOptimizer {
public:
    enum Pass { ByGroup = 0, ByLayer = 1, ByPriority = 2, ByScore = 3 };
    enum Flag : quint32 {
        InnerFirst = 1,
        DirectionOrder = 4,
        ReduceTravel = 8,
        HideBacklash = 16,
        ReduceDirChanges = 32,
        BestEntryPoint = 64,
        ChooseCorners = 128,
        AllowReverse = 256,
    };

    CutOptimizer();

    // Applies the passes in order; `items` is left in the result's order.
    void Run();

    void OrderByGroup(int start, int end);
    void OrderByLayer(int start, int end);
    void OrderByPriority(int start, int end);
    void OptimizeByScore(int start, int end);

    // Sign pairs of an entry at the start of prim `prim`: the direction the
    // cut leaves in and the one it closes in, each judged on the first
    // vertex at least 2 mm away on both axes.
    static void GetEntryDirections(const PathShape& path, int prim, QPoint& leaving, QPoint& closing);

    // The order key a pass gave the item (0 when none did).
    int OrderKey(const Shape* item) const { return orderKeys.Value(item, 0); }

    std::vector<Shape*> items;
    std::vector<int> passes;
    CutOrderGraph* graph = nullptr;
    quint32 flags = 0;
    Point2 direction;
    float grid = 25.0f;
    float weightX = 1.0f;
    float weightY = 1.5f;
    Point2 position;
    Point2 exitDirection;
    Point2 mirroredDirection;
    Point2 reference;
    PathTree* pathTree = nullptr;
    QProgressDialog* progressDialog = nullptr;
    int progressBase = 0;
    int progressSpan = 0;
    // A score run that weighs travel alone finds the nearest next path in a
    // grid of entry points; off forces the plain search over every path
    // (same result, quadratic time), which the tests compare against.
    bool indexedSearch = true;
    // What the indexed searches of the score runs cost, summed.
    ScoreBoundTree::Stats searchStats;
    // Runs that left the index because it disagreed with the scorer.
    int droppedIndexes = 0;

private:
    float WeightedDistance(const Point2& p) const;
    float DirectionValue(const Point2& p) const;
    float DirectionTerm(const Point2& p) const;
    // Scores one candidate path (its node in the path tree, or null) and
    // finds its entry (the prim to start at and whether to cut backwards);
    // false when the path is passed over this round. With inner-first, a
    // path waits while `readyChild(node)` holds for a node directly inside.
    template <typename ReadyChild>
    bool ScorePath(PathShape& path, int item, const PathTreeNode* node, const ReadyChild& readyChild, float best,
                   float& score, int& entryPrim, bool& reverse) const;
    // The least the score terms other than travel and the direction term
    // can add to a path's score (not above 0).
    float OtherTermsMin() const;
    // The least direction term of any point of a box.
    float DirectionTermMin(const Rect2& box) const;
    // The turn terms of entering at v and going on towards w.
    float TurnTerms(const Point2& v, const Point2& w) const;
    int BacklashPenalty(const Point2& entry, const QPoint& want) const;
    // GetEntryDirections, remembered per item of a score run (by its
    // number) and prim: a small path walks all of itself from every
    // vertex, and the paths left over are scored again and again. A path's
    // prims do not change while it waits; the chosen one is forgotten when
    // it is turned.
    void EntryDirections(const PathShape& path, int item, int prim, QPoint& leaving, QPoint& closing) const;
    void SortByKeys();

    PointerMap<int> orderKeys;
    // The remembered entry directions lie in one list, each item's prims
    // side by side from `first` on: a known bit and the four signs in one
    // number each.
    struct KnownDirections {
        int first = -1;
        int count = 0;
    };
    mutable std::vector<KnownDirections> directionsOf; // by item of the run
    mutable std::vector<quint16> directions;
    float weightTurn = 0.1f;
};
