#pragma once

#include <QVector>
#include <functional>
#include <memory>
#include <vector>

class CutSetting;
class PathShape;
class Shape;

// Cuts shapes with one closed cutting path and sorts every piece to the
// inside or the outside of the cutter. Line work (open paths, closed shapes
// on layers without fill) is split along the cutter into open pieces;
// closed shapes on filled layers are cut as areas (WeldJob), so their pieces
// stay closed; bitmaps are not cut: a partly covered one is copied to both
// sides, each copy with a crop outline on the first tool layer.
//
// Lives on the command's stack for one operation: SetShapes, Run, take the
// output lists. Every output shape is new and owned here until taken; the
// targets are only read.
class ShapeCut {
public:
    // A partly covered bitmap's copy and the outline that crops it.
    struct Crop {
        std::unique_ptr<Shape> bitmap;
        std::unique_ptr<Shape> outline;
    };

    ShapeCut();
    ~ShapeCut();
    ShapeCut(const ShapeCut&) = delete;
    ShapeCut& operator=(const ShapeCut&) = delete;

    // The last shape of the list is the cutter, the others are the targets.
    // Answers whether the cutter is a convex polygon (the quicker
    // containment test is then tried first). A list without a shape, or a
    // last shape without a single outline, leaves no cutter.
    bool SetShapes(const QVector<Shape*>& list);
    // Fills the output lists. Without a cutter nothing lies inside it: every
    // target is copied whole to `outside`.
    void Run();

    QVector<Shape*> targets;  // not owned
    std::unique_ptr<PathShape> cutter;
    bool cutterConvex = false;

    std::vector<std::unique_ptr<Shape>> inside;
    std::vector<std::unique_ptr<Shape>> outside;
    std::vector<std::unique_ptr<Shape>> insidePieces;
    std::vector<std::unique_ptr<Shape>> outsidePieces;
    // Inside: the cutter's copy; outside: a group of the cutter's copy and
    // the bitmap's outline.
    std::vector<Crop> insideCrops;
    std::vector<Crop> outsideCrops;
    // Closed copies on filled layers waiting for the area step.
    std::vector<std::unique_ptr<Shape>> filled;

    // Set when the user cancelled an area cut: the lists are then
    // incomplete and the caller must apply none of them.
    bool cancelled = false;
    // Handed to the Boolean operations in place of their progress dialog.
    std::function<bool(int value, int maximum)> progress;

    // Gives the layer to a shape, or to every shape below a group (whose
    // own layer stays); only the pointer is set, nothing is marked changed.
    static void SetLayerRecursive(Shape* shape, CutSetting* layer);

private:
    void CutShape(Shape* shape);
    void CutVector(Shape* shape);
    void CutBitmap(Shape* shape);
    void CutFilled();
    static void JoinPieces(std::vector<std::unique_ptr<PathShape>>& list);
    // A copy standing alone at the shape's place in the document.
    static std::unique_ptr<Shape> WorldCopy(Shape* shape);
    bool CutterContains(PathShape* outline);
    // Files a copy that lies wholly outside or inside the cutter in its list
    // and answers null; otherwise answers the copy's outline, to be split.
    PathShape* PlaceWhole(std::unique_ptr<Shape>& copy);
};
