#pragma once

#include <QVector>

#include "canvas/uitool.h"

class PathShape;
class Shape;

// What a corner evaluation found (the cursor shows it before a click).
namespace FilletStatus {
enum : int {
    Fits = 0,      // the corner can be rounded with the current radius
    NotApplicable = 1,
    NoSpace = 2,   // the arc does not fit, or an end of an open path
    Curved = 3,    // a curve is involved: the curved solver decides
};
}  // namespace FilletStatus

// Where the fillet circle of a curved corner touches the path (page
// coordinates of the shape), valid after the solver returned Fits.
struct FilletSolution {
    Point2 centre;
    int outgoingPrim = -1;
    int incomingPrim = -1;
    float outgoingT = 0.0f;
    float incomingT = 0.0f;
    bool side = false;
};

// One piece of a side of the corner moved inwards by the radius.
struct OffsetSegment {
    Point2 source0, source1;
    Point2 offset0, offset1;
    float t0 = 0.0f, t1 = 0.0f;
    int prim = -1;
};

// Rounds corners of the selected paths, rectangles and polygons (tool id
// 8): a click on a corner replaces it by an arc of the radius in the
// window's radius box (a negative radius cuts a notch centred on the
// corner), a click on the arc of an earlier fillet between two lines takes
// it out again, and a click elsewhere changes the selection. Corners between
// two lines whose arc fits on both are solved directly; every other corner
// goes to the curved solver (fillettool_curved.cpp), which offsets both
// sides by the radius and may span several segments.
class FilletTool : public UITool
{
public:
    explicit FilletTool(EditWindow* canvas);
    ~FilletTool() override;

    void MousePress(const Point2& p) override;
    void DragUpdate() override;
    void MouseMove(const Point2& p) override;
    void MouseRelease(const Point2& p) override;
    void Paint(QPainter& painter) override;
    bool KeyPress(QKeyEvent* event) override;
    const char* GetName() const override { return "Fillet"; }

    int CheckCorner(Shape* shape, int vertex, float radius);
    bool FilletLineCorner();
    bool ApplyAtVertex();
    bool FindFilletArc(Shape* shape, int prim);
    void RemoveFillet(Shape* shape);

    // ---- curved corners -------------------------------------------------------
    int SolveCurvedCorner(Shape* shape, int vertex, float radius);
    static bool CornerSide(Shape* shape, int outgoing, int incoming);
    static void OffsetPrim(Shape* shape, int prim, float radius, bool side, bool backward,
                           QVector<OffsetSegment>& list);
    static void FlattenBezierWithParams(const Point2& p0, const Point2& c1, const Point2& c2, const Point2& p3,
                                        float tolerance, float ta, float tb, QVector<Point2>& points,
                                        QVector<float>& params);
    bool FilletCurvedCorner();

    // ---- read-outs ------------------------------------------------------------
    int Status() const { return status; }
    bool Simple() const { return simple; }
    const FilletSolution& Solution() const { return solution; }
    float Radius() const;

private:
    // Evaluates the corner with the line check, then the curved solver.
    void Evaluate(Shape* shape, int vertex);
    void SelectionClick(const Point2& p);

    Point2 hoverPoint;
    Point2 pressPoint;
    Shape* targetShape = nullptr;  // not owned
    int targetVertex = -1;
    int targetArcPrim = -1;
    int arcFirst = -1;
    int arcLast = -1;
    int status = FilletStatus::NoSpace;
    bool simple = false;
    FilletSolution solution;
    // The corner the status and solution belong to.
    Shape* evaluatedShape = nullptr;
    int evaluatedVertex = -1;
};
