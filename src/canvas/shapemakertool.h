#pragma once

#include <QSet>
#include <QVector>

#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "canvas/uitool.h"
#include "foundation/point2.h"

class Document;
class PathShape;
class QPainter;
class Shape;

// Where two pieces of the selected outlines cross; positions are prim index
// and parameter on each piece, the point in page millimetres.
struct ShapeMakerCrossing {
    PathShape* pieceA = nullptr;  // the earlier piece
    PathShape* pieceB = nullptr;
    qint32 primA = 0;
    qint32 primB = 0;
    float tA = 0.0f;
    float tB = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
};

// One stretch of a walk along a piece, from one crossing to the next.
struct ShapeMakerStep {
    PathShape* piece = nullptr;
    qint32 fromPrim = 0;
    float fromT = 0.0f;
    qint32 fromCrossing = 0;
    qint32 toPrim = 0;
    float toT = 0.0f;
    qint32 toCrossing = 0;
    bool forward = true;
};

using ShapeMakerWalk = QVector<ShapeMakerStep>;

// A region bounded by pieces between crossings. Its shape stands in the
// document while the tool runs (the document owns it then).
struct ShapeMakerFace {
    ShapeMakerWalk walk;
    PathShape* shape = nullptr;
    bool kept = false;
};

// The shape maker (tool id 17): the outlines of the selected shapes are cut
// into faces where they cross; sweeping over faces with the button held and
// releasing merges them into one kept shape. When the tool ends the kept
// shapes replace the selected shapes as one undo step ("Shape Maker"); with
// nothing kept the document is as it was and nothing is recorded. While the
// tool runs the sources are out of the document and out of the selection,
// and the canvas draws outlines only.
class ShapeMakerTool : public UITool
{
public:
    explicit ShapeMakerTool(EditWindow* canvas);
    ~ShapeMakerTool() override;

    void MousePress(const Point2& p) override;
    void DragUpdate() override {}
    void MouseMove(const Point2& p) override;
    void MouseRelease(const Point2& p) override;
    bool IsBusy() override { return false; }
    bool AllowsEditCommands() override { return false; }
    void Paint(QPainter& painter) override;
    const char* GetName() const override { return "ShapeMaker"; }

    const QVector<ShapeMakerFace>& Faces() const { return faces; }
    const QVector<ShapeMakerCrossing>& Crossings() const { return crossings; }
    int PieceCount() const { return int(pieces.size()); }

    // ---- face geometry (shapemakertool_faces.cpp) ----------------------------
    void CollectPieces(const QVector<Shape*>& selection);
    void FindCrossings();
    void BuildFaces();
    bool TraceFace(int crossing, int startCode, ShapeMakerWalk& walk);
    Point2 DirectionAtCrossing(int crossing, bool sideB, bool forward) const;
    std::unique_ptr<PathShape> BuildFacePath(const ShapeMakerWalk& walk) const;
    static void MergeSteps(ShapeMakerWalk& walk);
    QVector<ShapeMakerFace> MergeFaces(const QVector<ShapeMakerFace>& picked) const;
    void JoinWalks(ShapeMakerWalk& a, int k, const ShapeMakerWalk& b, int l) const;
    // Debug lines of the log.
    void DumpWalk(const ShapeMakerWalk& walk) const;
    static bool SameEdgeBothWays(const ShapeMakerStep& a, const ShapeMakerStep& b);
    // Appends the screen points strictly between p0 and p3.
    static void FlattenForPaint(const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p3,
                                int depth, QVector<QPointF>& out);

private:
    struct Source {
        std::unique_ptr<Shape> shape;
        Shape* previous = nullptr;  // its predecessor in the document when it left
    };
    using StepKey = std::tuple<const PathShape*, int, int, bool>;

    void ShowFaces();
    void EndTool();
    void PutSourcesBack();
    bool InDocument(const Shape* s) const;
    // The document the tool started on is still the application's.
    bool Live() const;
    // The position (prim + t) of the crossing on the piece, negative when the
    // crossing does not lie on it.
    double PositionOn(const ShapeMakerCrossing& c, const PathShape* piece) const;
    static bool IsClosedPiece(const PathShape* piece);

    Document* document = nullptr;
    std::vector<Source> sources;
    std::vector<std::unique_ptr<PathShape>> pieces;
    QVector<ShapeMakerCrossing> crossings;
    std::set<StepKey> walkedSteps;
    QVector<ShapeMakerFace> faces;
    QSet<const Shape*> picked;
    bool buttonDown = false;
    bool savedFilledView = false;
    bool hadPreferences = false;
};
