#include "document/io/shapexml_types.h"

#include <QXmlStreamReader>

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

namespace ShapeXml {

QString TypeName(int type)
{
    switch (type) {
    case ShapeType::Path: return QStringLiteral("Path");
    case ShapeType::Ellipse: return QStringLiteral("Ellipse");
    case ShapeType::Rect: return QStringLiteral("Rect");
    case ShapeType::Text: return QStringLiteral("Text");
    case ShapeType::Polygon: return QStringLiteral("Polygon");
    case ShapeType::Bitmap: return QStringLiteral("Bitmap");
    case ShapeType::BarCode: return QStringLiteral("BarCode");
    case ShapeType::Model: return QStringLiteral("Model");
    case ShapeType::Group: return QStringLiteral("Group");
    case ShapeType::Array: return QStringLiteral("VirtualArray");
    default: return QString();
    }
}

std::unique_ptr<Shape> CreateShape(const QString& name)
{
    if (name == QLatin1String("Path"))
        return std::make_unique<PathShape>();
    if (name == QLatin1String("Ellipse"))
        return std::make_unique<EllipseShape>();
    if (name == QLatin1String("Rect"))
        return std::make_unique<RectShape>();
    if (name == QLatin1String("Text"))
        return std::make_unique<TextShape>();
    if (name == QLatin1String("Polygon"))
        return std::make_unique<PolygonShape>();
    if (name == QLatin1String("Bitmap"))
        return std::make_unique<BitmapShape>();
    if (name == QLatin1String("BarCode") || name == QLatin1String("QrCode"))
        return std::make_unique<BarCodeShape>();
    if (name == QLatin1String("Model"))
        return std::make_unique<ModelShape>();
    if (name.isEmpty() || name == QLatin1String("Group"))
        return std::make_unique<GroupShape>();
    if (name == QLatin1String("VirtualArray"))
        return std::make_unique<ArrayShape>();
    return nullptr;
}

bool WritesNothing(Shape&)
{
    return false;
}

void WriteContentAttributes(Document&, Shape&, qint32, QXmlStreamWriter&)
{
}

void WriteContentChildren(Document&, Shape&, qint32, QXmlStreamWriter&)
{
}

void ReadContentAttributes(Document&, Shape&, const QXmlStreamAttributes&, QXmlStreamReader&)
{
}

bool ReadContentChild(Document&, Shape&, QXmlStreamReader&, qint32)
{
    return false;
}

bool FinishContentShape(Document&, Shape&)
{
    return true;
}

} // namespace ShapeXml
