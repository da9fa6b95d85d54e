/*
 * Builds inputs and expected answers for the shape tests: straight-line paths, shape factories,
 * small group trees and a tolerant rectangle comparison. A test typically grows a tree with AddTo,
 * reads bounds from a shape, works out the same box through Qt with MappedBox and compares the two
 * with RectNear. The header uses ::testing names without including gtest itself, so a test
 * includes gtest first.
 */
#pragma once

#include <QRectF>
#include <QVector>
#include <QTransform>
#include <functional>
#include <memory>
#include <vector>

#include "document/arrayshape.h"
#include "document/barcodeshape.h"
#include "document/bitmapshape.h"
#include "document/ellipseshape.h"
#include "document/groupshape.h"
#include "document/modelshape.h"
#include "document/pathshape.h"
#include "document/polygonshape.h"
#include "document/rectshape.h"
#include "document/textshape.h"

// An open or closed path of straight lines through the points.
inline std::unique_ptr<PathShape> Polyline(const QVector<Point2>& pts, bool closed = false)
{
    auto path = std::make_unique<PathShape>();
    for (const Point2& p : pts)
        path->AddVertex(PathVertex::Line(p));
    // The bound keeps an empty list or a lone point free of prims; three points give prims 0-1 and
    // 1-2.
    for (int i = 0; i + 1 < pts.size(); ++i)
        path->AddPrim(PathPrim::LineType, i, i + 1);
    // The closing prim reuses vertex 0, so four points still make four vertices.
    if (closed && !pts.isEmpty())
        path->AddPrim(PathPrim::LineType, pts.size() - 1, 0);
    return path;
}

// Every shape class with a factory, in type-id order.
struct ShapeFactory {
    const char* name;
    std::function<std::unique_ptr<Shape>()> make;
};

inline std::vector<ShapeFactory> AllShapeClasses()
{
    return {
        {"Path", [] { return std::make_unique<PathShape>(); }},
        {"Ellipse", [] { return std::make_unique<EllipseShape>(3, 2); }},
        {"Rect", [] { return std::make_unique<RectShape>(4, 1); }},
        {"Text", [] { return std::make_unique<TextShape>(); }},
        {"Polygon", [] { return std::make_unique<PolygonShape>(2, 2, 6); }},
        {"Bitmap", [] { return std::make_unique<BitmapShape>(5, 5); }},
        {"BarCode", [] { return std::make_unique<BarCodeShape>(2, 1); }},
        {"Model", [] { return std::make_unique<ModelShape>(); }},
        {"Group", [] { return std::make_unique<GroupShape>(); }},
        {"Array", [] { return std::make_unique<ArrayShape>(); }},
    };
}

// The rectangle a QTransform maps a centred box to: an independent answer
// for the bounds of rectangles, images and barcodes.
inline QRectF MappedBox(const Matrix2x3& m, float hx, float hy)
{
    // QRectF takes a corner and a size: half extents 4 and 2 become (-4, -2, 8, 4).
    return m.ToQTransform().mapRect(QRectF(-hx, -hy, 2 * hx, 2 * hy));
}

inline ::testing::AssertionResult RectNear(const Rect2& r, const QRectF& q, double tol = 1e-4)
{
    if (std::abs(r.x - q.x()) <= tol && std::abs(r.y - q.y()) <= tol
        && std::abs(r.w - q.width()) <= tol && std::abs(r.h - q.height()) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "Rect2(" << r.x << ", " << r.y << ", " << r.w << ", "
                                         << r.h << ") vs QRectF(" << q.x() << ", " << q.y() << ", "
                                         << q.width() << ", " << q.height() << ")";
}

// The group owns the new shape, so the returned pointer is valid while the shape lives there.
// Passing false asks for no change notification.
template <class T, class... Args>
T* AddTo(GroupShape& group, Args&&... args)
{
    auto shape = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = shape.get();
    group.AddChild(std::move(shape), false);
    return raw;
}
