#pragma once

#include <QColor>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <QVector>

#include <functional>
#include <vector>

#include "canvas/densestrokes.h"
#include "foundation/matrix2x3.h"
#include "foundation/rect2.h"

class BitmapShape;
class CutSetting;
class QPainter;
class QPainterPath;
class Shape;

// Draws the document's shapes into a canvas frame, in outline view (every
// shape stroked with its layer's pen) or filled view (shapes gathered per
// layer, closed outlines of fill layers filled, layers painted by priority).
// All points are mapped into widget pixels here; the painter itself carries
// no transform while shapes are drawn.
class ShapeRenderer
{
public:
    // Which shapes a frame draws: the canvas keeps a picture of the shapes
    // that are not selected and draws the selected ones over it.
    enum class Pass { All, Unselected, Selected };

    // What one frame is drawn with; the canvas fills it before each frame.
    struct Frame {
        QTransform view;            // world mm to widget pixels
        Rect2 visibleWorld;         // world rectangle the widget covers
        QRectF visibleWidget;       // (0, 0, width, height)
        int backgroundGrey = 248;
        float flatness = 1.0f;      // squared curve tolerance, pixels
        float pixelsPerMm = 1.0f;
        float antsOffset = 0.0f;    // marching-ants dash offset
        const CutSetting* highlightedLayer = nullptr;
        int blinkCount = 0;
        bool antialiasing = false;  // the preference
        bool debugDrawing = false;
        bool debugBezierPoints = false;
        bool debugBoundingBox = false;
        bool debugClosingPrim = false;
        Pass pass = Pass::All;
    };

    // One shape of a layer bucket, with where the walk found it.
    struct BucketEntry {
        Shape* shape = nullptr;
        Matrix2x3 matrix;
        bool selected = false;
        bool inGroup = false;
        bool isVirtual = false;
    };
    struct LayerBucket {
        CutSetting* layer = nullptr;  // null for shapes that have none
        std::vector<BucketEntry> entries;
    };

    void SetFrame(const Frame& frame)
    {
        frame_ = frame;
        dense_.BeginFrame(int(frame.visibleWidget.width()), int(frame.visibleWidget.height()), frame.view);
    }
    const Frame& GetFrame() const { return frame_; }

    // Outline view of a chain of shapes (a shape and its successors).
    void PaintShapeList(QPainter& p, Shape* first, const Matrix2x3& parent, int depth, bool selected,
                        bool isVirtual);
    // Draws what outline view gathered of very long outlines (see
    // DenseStrokes); after the last PaintShapeList of a frame.
    void FinishStrokes(QPainter& p);
    // Called from a drawing thread when the picture of such outlines is
    // ready to be shown; whether one is still being drawn.
    void SetStrokesReadyCallback(std::function<void()> callback) { dense_.SetReadyCallback(std::move(callback)); }
    bool StrokesPending() const { return dense_.Pending(); }
    // Completes the last frame's picture with its finished strokes (see
    // DenseStrokes::ComposeReady).
    bool ComposeReadyStrokes(QImage& target) { return dense_.ComposeReady(target); }
    bool StrokesReadyToLay() const { return dense_.ReadyToLay(); }
    // Filled view of a chain of shapes.
    void PaintFilledShapes(QPainter& p, Shape* first, const Matrix2x3& parent);

    // Gathers the chain into per-layer buckets, in the order the layers are
    // first met (culling, groups and array copies as in outline view).
    void CollectLayerBuckets(Shape* first, const Matrix2x3& parent, int depth, bool selected, bool isVirtual);
    // The same for one shape without the shapes after it.
    void CollectShapeBuckets(Shape* shape, const Matrix2x3& parent, int depth, bool selected, bool isVirtual);
    // The buckets in painting order: by the layer's priority, layers of
    // equal priority in the order they were met.
    std::vector<LayerBucket*> BucketsByPriority();
    void ClearLayerBuckets();

    // Adds the shape's outline, mapped by the per-shape transform, to the path.
    void AddShapeToPath(QPainterPath& path, Shape* shape);
    // The shape's world matrix followed by the view; outlines are mapped by it.
    void SetShapeTransform(const Matrix2x3& world);

    // One shape: the pen pass strokes it with its layer's pen, the overlay
    // pass (array copies) dashes it in black or white over that.
    void PaintShapeOutline(QPainter& p, Shape* shape, int depth, bool selected, bool overlay);
    void PaintBitmapShape(QPainter& p, Shape* shape, int depth, bool selected, bool isVirtual);

    // Colours of this frame.
    QColor FadedColor(const QColor& c) const;
    QColor HighlightColor() const;
    static QColor LayerColor(const Shape* shape);

    void ResetCounters();
    int PointsDrawn() const { return pointsDrawn_; }
    int ShapesDrawn() const { return shapesDrawn_; }
    // Outlines of the frame handed to the dense strokes' picture.
    int DenseStrokesTaken() const { return denseStrokes_; }
    // Pictures of dense strokes started since construction.
    int PicturesStarted() const { return dense_.PicturesStarted(); }
    // The widget rectangle the frame's outlines reached (empty: none).
    QRectF DrawnBounds() const;

private:
    // Whether the frame's pass leaves out a shape (selected or not; groups
    // are walked for their children).
    bool LeftOut(bool selected, int type) const;
    void PaintArrayCopies(QPainter& p, Shape* array, const Matrix2x3& m, int depth);
    void PaintDebugBounds(QPainter& p, Shape* shape);
    void PaintTabs(QPainter& p, Shape* shape);
    QPen OutlinePen(Shape* shape, int depth, bool selected, bool overlay) const;
    void AppendLineEnd(const QPointF& q);
    // Appends a curve (widget points) to the pending points: flattened when
    // fine and on screen, else its end point. Without a painter the points
    // are gathered for a path, whose sub-path an off-screen curve keeps.
    void AppendBezier(QPainter* p, const QPointF c[4], bool fine);
    // Writes the curve's interior points from `out` on (at most
    // kMostFlatPoints: splits stop at depth 10) and returns the end.
    QPointF* SubdivideBezier(const QPointF c[4], int depth, QPointF* out) const;
    static constexpr int kMostFlatPoints = 2047;
    void FlushPolyline(QPainter& p);
    // Hands the pending polyline to the dense strokes when it is long enough
    // and its pen plain enough to be drawn there.
    bool TakeDenseStroke(QPainter& p);
    // Walks the outline into closed rings of widget points (ringPoints_,
    // ringStarts_), as a path would take it.
    void CollectRings(Shape* shape);
    void FlushRing();
    // Fills the gathered rings of the copies (or of the others) even-odd.
    void FillRings(QPainter& p, const QColor& colour, bool copies);
    QPointF Map(float x, float y) const;

    Frame frame_;
    QTransform shapeTransform_;
    QVector<QPointF> polyline_;
    std::vector<QPointF> flatScratch_;  // one curve's flattened points
    DenseStrokes dense_;
    // The last outline pen and what it was made of: the shapes of one
    // layer share one pen instead of each building its own.
    struct OutlinePenKey {
        QRgb colour = 0;
        int kind = -1;  // tool, selected, nested, reversed; -1: none yet
        float offset = 0.0f;
        bool operator==(const OutlinePenKey& o) const
        {
            return colour == o.colour && kind == o.kind && offset == o.offset;
        }
    };
    mutable OutlinePenKey lastPenKey_;
    mutable QPen lastPen_;
    // The last painter pen handed to the dense strokes and its form there.
    QPen lastDenseFrom_;
    bool lastDenseAntialiased_ = false;
    int lastDenseState_ = -1;  // -1: none yet, 0: not plain enough, 1: lastDensePen_
    DenseStrokes::Pen lastDensePen_;
    std::vector<LayerBucket> buckets_;
    // Rings of the fill being built: their points, where each ring starts
    // (one past the last as the final entry is implied by the point count),
    // and per shape its rings and widget bounds.
    struct FillShape {
        int firstRing = 0;
        int endRing = 0;
        QRectF bounds;
        bool isVirtual = false;
    };
    QVector<QPointF> ringPoints_;
    QVector<int> ringStarts_;
    std::vector<FillShape> fillShapes_;
    int pointsDrawn_ = 0;
    int shapesDrawn_ = 0;
    int painterPoints_ = 0;
    double painterLength_ = 0.0;  // pixels the painter stroked this frame
    double polylineLength_ = 0.0;  // of the polyline TakeDenseStroke judged, 0 if none
    int denseStrokes_ = 0;
    DenseStrokes::Reach drawn_;  // the frame's outlines' widget bounds
};
