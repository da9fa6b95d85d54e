// Whether a shape read from a file holds only finite numbers, and whether
// its geometry is possible at all. "nan" and "inf" are numbers to the text
// conversion (and so are values beyond the float range and text that is no
// number), but a transform, a size or a position that is not finite poisons
// every computation that meets it (bounds, hit tests, cut planning); a
// transform that flattens the shape cannot be inverted, and a negative size
// turns the outline inside out. Such a shape is not loaded.

#include <cmath>
#include <initializer_list>

#include "document/arrayshape.h"
#include "document/barcodeshape.h"
#include "document/bitmapshape.h"
#include "document/ellipseshape.h"
#include "document/io/shapexml_types.h"
#include "document/modelshape.h"
#include "document/pathshape.h"
#include "document/polygonshape.h"
#include "document/rectshape.h"
#include "document/textshape.h"

namespace {

bool AllFinite(std::initializer_list<float> values)
{
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

} // namespace

namespace ShapeXml {

QString NonFiniteField(const Shape& shape)
{
    const Matrix2x3& m = shape.transform;
    if (!AllFinite({m.m11, m.m12, m.m21, m.m22}))
        return QStringLiteral("transform");
    if (!AllFinite({m.dx, m.dy}))
        return QStringLiteral("position");
    if (!AllFinite({shape.powerScale}))
        return QStringLiteral("power scale");
    for (const Point2& t : shape.tabs)
        if (!AllFinite({t.x, t.y}))
            return QStringLiteral("tab position");
    switch (shape.GetType()) {
    case ShapeType::Path: {
        const auto& p = static_cast<const PathShape&>(shape);
        for (const PathVertex& v : p.verts)
            if (!AllFinite({v.x, v.y, v.c0x, v.c0y, v.c1x, v.c1y}))
                return QStringLiteral("vertex position");
        break;
    }
    case ShapeType::Rect: {
        const auto& r = static_cast<const RectShape&>(shape);
        if (!AllFinite({r.halfWidth, r.halfHeight, r.cornerRadius}))
            return QStringLiteral("size");
        break;
    }
    case ShapeType::Ellipse: {
        const auto& e = static_cast<const EllipseShape&>(shape);
        if (!AllFinite({e.rx, e.ry}))
            return QStringLiteral("size");
        break;
    }
    case ShapeType::Polygon: {
        const auto& p = static_cast<const PolygonShape&>(shape);
        if (!AllFinite({p.rx, p.ry}))
            return QStringLiteral("size");
        break;
    }
    case ShapeType::Text: {
        const auto& t = static_cast<const TextShape&>(shape);
        if (!AllFinite({t.height, t.letterSpacing, t.lineSpacing, t.maxWidth}))
            return QStringLiteral("text size or spacing");
        if (!AllFinite({t.bendX, t.bendY}))
            return QStringLiteral("bend position");
        break;
    }
    case ShapeType::Bitmap: {
        const auto& b = static_cast<const BitmapShape&>(shape);
        if (!AllFinite({b.halfWidth, b.halfHeight}))
            return QStringLiteral("size");
        if (!AllFinite({b.gamma, b.contrast, b.brightness, b.enhanceAmount}))
            return QStringLiteral("image adjustment");
        break;
    }
    case ShapeType::BarCode: {
        const auto& c = static_cast<const BarCodeShape&>(shape);
        if (!AllFinite({c.halfWidth, c.halfHeight}))
            return QStringLiteral("size");
        break;
    }
    case ShapeType::Model: {
        const auto& model = static_cast<const ModelShape&>(shape);
        for (float v : model.GetTransform3D().m)
            if (!std::isfinite(v))
                return QStringLiteral("3-D transform");
        for (const Vec3& v : model.vertices)
            if (!AllFinite({v.x, v.y, v.z}))
                return QStringLiteral("vertex position");
        for (const ModelShape::Face& f : model.faces)
            if (!AllFinite({f.nx, f.ny, f.nz}))
                return QStringLiteral("face normal");
        break;
    }
    case ShapeType::Array: {
        const GridArray& g = static_cast<const ArrayShape&>(shape).grid;
        if (!AllFinite({g.colSpace, g.rowSpace, g.colShift, g.rowShift}))
            return QStringLiteral("array spacing");
        break;
    }
    default:
        break;
    }
    return QString();
}

} // namespace ShapeXml

namespace ShapeXml {

QString ImpossibleGeometry(const Shape& shape)
{
    // In double: the product of two small floats must not round to 0.
    const Matrix2x3& m = shape.transform;
    if (double(m.m11) * double(m.m22) - double(m.m12) * double(m.m21) == 0.0)
        return QStringLiteral("the transform is singular (it flattens the shape to a line or a point)");
    auto negative = [](std::initializer_list<float> values) {
        for (float v : values)
            if (v < 0.0f)
                return true;
        return false;
    };
    bool bad = false;
    switch (shape.GetType()) {
    case ShapeType::Rect: {
        const auto& r = static_cast<const RectShape&>(shape);
        bad = negative({r.halfWidth, r.halfHeight});
        break;
    }
    case ShapeType::Ellipse: {
        const auto& e = static_cast<const EllipseShape&>(shape);
        bad = negative({e.rx, e.ry});
        break;
    }
    case ShapeType::Polygon: {
        const auto& p = static_cast<const PolygonShape&>(shape);
        bad = negative({p.rx, p.ry});
        break;
    }
    case ShapeType::Bitmap: {
        const auto& b = static_cast<const BitmapShape&>(shape);
        bad = negative({b.halfWidth, b.halfHeight});
        break;
    }
    case ShapeType::BarCode: {
        const auto& c = static_cast<const BarCodeShape&>(shape);
        bad = negative({c.halfWidth, c.halfHeight});
        break;
    }
    case ShapeType::Text:
        bad = negative({static_cast<const TextShape&>(shape).height});
        break;
    default:
        break;
    }
    return bad ? QStringLiteral("the size is negative") : QString();
}

} // namespace ShapeXml
