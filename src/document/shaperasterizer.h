#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QTransform>
#include <QVector>
#include <map>
#include <utility>
#include <vector>

#include "foundation/matrix2x3.h"
#include "foundation/rect2.h"

class BitmapShape;
class CutSetting;
class QPainter;
class QPainterPath;
class Shape;

// Renders shapes into a transparent picture at a chosen resolution (Convert
// to Bitmap and the text dialog's path preview): outlines as one-pixel
// polylines, closed shapes as filled areas, bitmaps as their processed
// pictures. The caller sets DPI, RenderMode and colour; SetupArea places a
// document rectangle on the pixel grid in the machine's axis orientation.
class ShapeRasterizer
{
public:
    enum Mode { Outlines = 0, FillAll = 1, UseCutSettings = 2 };

    // Renders the shapes over the union of their bounds. A null picture when
    // the pixel buffer cannot be allocated; above 16,777,216 pixels the
    // picture uses two bytes a pixel.
    QImage RenderBitmap(const QList<Shape*>& shapes);

    // Fits the rectangle (document mm) into a picture of DPI / 25.4 pixels
    // per mm, rounded up, centred, with the device's mirror settings: x
    // mirrored when MirrorX is set, y mirrored unless MirrorY is set.
    void SetupArea(const Rect2& area);

    // The union of the shapes' bounds (empty for no shapes).
    static Rect2 GetShapesBounds(const QList<Shape*>& shapes);

    void RenderInOrder(QPainter& painter, const QList<Shape*>& shapes, const Matrix2x3& parent);
    void RenderByLayer(QPainter& painter, const QList<Shape*>& shapes, const Matrix2x3& parent);
    void CollectByLayer(const QList<Shape*>& shapes, const Matrix2x3& parent);
    void DrawOutline(QPainter& painter, Shape* shape);
    void DrawBitmap(QPainter& painter, BitmapShape* bitmap);
    void AddOutlineBezier(const QPointF& a, const QPointF& c0, const QPointF& c1, const QPointF& b);
    void AddFillBezier(QPainterPath& path, const QPointF& a, const QPointF& c0, const QPointF& c1,
                       const QPointF& b);
    void SubdivideBezier(const QPointF& p0, const QPointF& p1, const QPointF& p2, const QPointF& p3,
                         bool firstLevel, int depth = 0);
    void FlushPolyline(QPainter& painter);

    // Pictures above this many pixels use ARGB4444.
    static constexpr qint64 WidePixelLimit = 16777216;
    // Largest picture side, and the most pixels a picture may have by default.
    static constexpr int MaxSide = 32768;
    static constexpr qint64 MaxPixels = qint64(1) << 30;
    // Deepest halving of one curve.
    static constexpr int MaxDepth = 10;

    int DPI = 254;
    int RenderMode = Outlines;
    QColor colour = QColor(127, 127, 127);
    float pixelWidth = 0.0f;
    float pixelHeight = 0.0f;
    QTransform pixelToDocument;
    QTransform documentToPixel;
    QTransform shapeTransform;
    Rect2 documentBounds;       // union of the rendered shapes' bounds
    Rect2 pixelAreaDocument;    // the document rectangle the picture covers
    Rect2 pixelRect;            // 0, 0, pixel width, pixel height
    float squaredTolerance = 1.0f;
    // A render needing more pixels fails (null picture) without allocating.
    qint64 maxPixels = MaxPixels;

private:
    using Entry = std::pair<Shape*, Matrix2x3>;
    // Layer order: the layer index, vector layers before image layers of the
    // same index (the two lists number their layers independently).
    using LayerKey = std::pair<int, int>;

    template <typename Visit>
    void Walk(const QList<Shape*>& shapes, const Matrix2x3& parent, const QList<Shape*>& listed,
              Visit&& visit);
    void DrawThrough(QPainter& painter, Shape* shape, const Matrix2x3& world);

    std::map<CutSetting*, std::vector<Entry>> entriesByCut;
    std::map<LayerKey, CutSetting*> cutByLayer;
    QVector<QPointF> points;
    QPainter* outlinePainter = nullptr;
};
