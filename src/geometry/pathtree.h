#pragma once

#include <QVector>
#include <memory>
#include <vector>

#include "foundation/pointermap.h"

class PathShape;
class QProgressDialog;
class Shape;

// One entry of a containment tree.
struct PathTreeNode {
    Shape* shape = nullptr;     // null for entries that are neither paths nor bitmaps
    PathShape* path = nullptr;  // the shape's outline
    PathTreeNode* parent = nullptr;
    float area = 0.0f;          // signed, in document coordinates
    int index = 0;              // position in the list given to the build
    int depth = 0;
    bool closed = false;
    bool linesOnly = false;
    QVector<PathTreeNode*> children; // in the order attached; not owning
};

// The containment tree of a list of shapes: each path or bitmap is linked to
// the smallest other shape of the list whose outline encloses it. A build
// can also write the nesting bits (odd depth, inner) into the outlines. The
// tree points at the shapes without owning them.
class PathTree {
public:
    PathTree();
    ~PathTree();
    PathTree(const PathTree&) = delete;
    PathTree& operator=(const PathTree&) = delete;

    // The tree must be empty. With a dialog, the part of its range from
    // `progressFrom` to `progressTo` is used; a cancelled dialog stops the
    // build at once, leaving the links made so far and no nesting bits (the
    // caller asks the dialog and clears the tree).
    void Build(const QVector<Shape*>& shapes, bool sameLayerOnly, bool skipRasterContainers,
               bool allowSameSetting, QProgressDialog* progress = nullptr, int progressFrom = 0,
               int progressTo = 0);
    void Clear();
    // Reverses outlines so that the nesting alternates in direction: an
    // outline at an even depth runs counter-clockwise, one at an odd depth
    // clockwise (by the signed area the build measured; zero counts as
    // counter-clockwise). Even-odd clipping and offsetting then treat a hole
    // as a hole whatever way it was drawn.
    void OrientByDepth();
    bool RemoveNode(PathTreeNode* node);
    bool RemoveShape(Shape* shape);
    // As RemoveShape for each shape in turn (the same tree results), in
    // time linear in the nodes; answers how many nodes went.
    int RemoveShapes(const QVector<Shape*>& shapes);
    bool ReplaceShape(Shape* oldShape, Shape* newShape);
    // Makes this tree a copy of another: every node with its fields, links
    // pointing at the copies. This tree is cleared first.
    void CopyFrom(const PathTree& other);
    // Every node's index lies below this (the size of the list the tree was
    // built from), so that a caller can keep per-node values in a plain list.
    int IndexSpan() const { return indexSpan; }

    bool logTiming = true;
    bool markNesting = true;
    bool includeOpen = true;
    std::vector<std::unique_ptr<PathTreeNode>> nodes; // one per input entry, in input order
    // Shape -> its node; flat, as the per-layer pass and the score run look
    // up every entry of a large plan in it many times.
    PointerMap<PathTreeNode*> shapeNodes;

private:
    void WriteDepths();
    int indexSpan = 0;
    // A node whose shape the lookup does not lead to: the same shape was
    // given twice, or a replacement took a shape another node has. Only
    // then can a shape missing from the lookup still have a node, which a
    // removal must find by walking the list.
    bool unmappedShapes = false;
    // Detaches a node: its children move to its parent, its shape leaves
    // the lookup. The node stays in `nodes`.
    void Unlink(PathTreeNode* node);
};
