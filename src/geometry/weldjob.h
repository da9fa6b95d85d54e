#pragma once

#include <QVector>
#include <functional>
#include <memory>
#include <polyclipping/clipper.hpp>
#include <vector>

class CutSetting;
class PathShape;
class QProgressDialog;
class Shape;

// Combines two shapes with a polygon Boolean operation (difference,
// intersection, union or exclusive or) and hands back the outline of the
// outcome as new paths. Both operands are flattened into one path per
// sub-path, oriented by nesting depth so that holes stay holes, and clipped
// by Clipper with the even-odd rule at 4096 units per millimetre.
//
// Lives on the caller's stack for one operation: set the operands, Execute,
// take `result`. The operands are only read.
class WeldJob {
public:
    enum Operation { Difference = 0, Intersection = 1, Union = 2, ExclusiveOr = 3 };
    static constexpr double Scale = 4096.0;
    // Result points nearer than this to the vertex before them (in x and in
    // y) merge with it, which removes the slivers flattening leaves.
    static constexpr float MergeDistance = 0.0125f;

    WeldJob();
    ~WeldJob();
    WeldJob(const WeldJob&) = delete;
    WeldJob& operator=(const WeldJob&) = delete;

    // Computes `result` from the current operands: 1 intersection, 2 union,
    // 3 exclusive or, any other code difference (A minus B). With fitArcs 1
    // and not coarse, runs of result points on a circle become arcs. An
    // empty outcome, a cancelled run or a failure of the clipper leaves
    // `result` null.
    void Execute(int operation, bool coarse, int fitArcs);
    // Fills the clipper from the operands; false when the user cancelled.
    bool Prepare();
    // Adds one shape's line runs to the clipper (side 0 subject, 1 clip).
    void AddShape(Shape* shape, int side);
    // One more operand path on the setting's layer; null counts nothing.
    void CountLayerPath(const CutSetting* setting);
    // Deletes the operand paths, keeping the lists' capacity.
    void ClearPathLists();

    Shape* operandA = nullptr;  // not owned
    Shape* operandB = nullptr;  // not owned
    std::vector<std::unique_ptr<PathShape>> subjectPaths;
    std::vector<std::unique_ptr<PathShape>> clipPaths;
    // A path, a group of paths or null; the caller takes it.
    std::unique_ptr<Shape> result;
    bool coarse = false;
    int fitArcs = 0;
    // Operand paths per layer index.
    QVector<int> layerCounts;
    // Set when the last Execute was cancelled.
    bool cancelled = false;
    // In place of the progress dialog: told each value of the range 0 to the
    // number of operand paths, answers whether the user cancelled. Empty: a
    // modal dialog over the main window.
    std::function<bool(int value, int maximum)> progress;

private:
    CutSetting* ResultLayer() const;
    std::unique_ptr<PathShape> BuildPath(const ClipperLib::Path& polygon, CutSetting* layer) const;

    ClipperLib::Clipper clipper;
    // The setting each counted layer index was last seen with; used for the
    // result when the application has no layer lists.
    QVector<CutSetting*> countedSettings;
};
