/*
 * Draws a set of shapes into a small picture and can then cut its colours down. SetShapes takes
 * the frame from the shapes' joined bounds, Render turns that into the toImage transform, and
 * PaintShape walks the tree, drawing outlines or, on request, bitmaps as pictures. The scaling,
 * dithering and indexing methods each replace the same image and do nothing while it is null, so
 * they come after Render. The shapes are kept as bare pointers and must still exist when Render
 * runs.
 */
#include "document/thumbnailrenderer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QLineF>
#include <QPainter>
#include <QPixmap>
#include <QThread>
#include <cmath>
#include <QPolygonF>
#include <algorithm>

#include "bitmap/ditherer.h"
#include "document/arrayshape.h"
#include "document/bitmapshape.h"
#include "document/groupshape.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/curvemath.h"
#include "foundation/preferencevalues.h"

void ThumbnailRenderer::SetImageSize(int width, int height)
{
    // A side of 0 or less becomes 1, since a QImage of no size is null and could not be painted
    // on. The pixels start undefined; Render whitens them.
    image = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    fit = FitFactor;
}

void ThumbnailRenderer::SetShapes(const QVector<Shape*>& list)
{
    shapes = list;
    // An empty list leaves the earlier bounds standing, so a later Render keeps its frame and
    // draws nothing in it.
    if (list.isEmpty())
        return;
    hasBounds = false;
    for (Shape* s : shapes) {
        const Rect2 b = s->GetBounds();
        if (!hasBounds) {
            bounds = b;
            hasBounds = true;
        } else {
            bounds.IncludeRect(b);
        }
    }
}

void ThumbnailRenderer::Render(bool antialias, bool bitmapsAsPictures)
{
    if (image.isNull())
        SetImageSize(256, 256);
    image.fill(Qt::white);

    const AppState* state = AppState::Current();
    const PreferenceValues* prefs = state ? state->preferences.Values() : nullptr;
    const bool mirrorX = prefs && prefs->MirrorX;
    const bool mirrorY = prefs && prefs->MirrorY;

    // A point or a line of shapes has no extent on one axis; the other axis
    // alone decides the scale, and nothing at all leaves the scale at 1.
    double sx = bounds.w > 0 ? image.width() / double(bounds.w) : 0.0;
    double sy = bounds.h > 0 ? image.height() / double(bounds.h) : 0.0;
    // The smaller ratio lets both sides fit: 100 by 50 units on 256 by 256 pixels give 2.56 and
    // 5.12, so 2.56 is used. When one ratio is 0, max picks the other.
    double scale = (sx > 0 && sy > 0) ? std::min(sx, sy) : std::max(sx, sy);
    if (!(scale > 0))
        scale = 1.0;
    scale *= fit;
    const Point2 c = hasBounds ? bounds.Center() : Point2();
    // QTransform applies the last call first: a point is moved so that the centre is at zero,
    // scaled, then shifted to the middle of the image. Y is negated unless mirrored because image
    // rows run downwards.
    toImage = QTransform();
    toImage.translate(image.width() / 2.0, image.height() / 2.0);
    toImage.scale(mirrorX ? -scale : scale, mirrorY ? scale : -scale);
    toImage.translate(-c.x, -c.y);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, antialias);
    drawBitmaps = bitmapsAsPictures;
    const QVector<Shape*> list = shapes;
    for (Shape* s : list)
        PaintShape(painter, s);
}

void ThumbnailRenderer::PaintShape(QPainter& painter, Shape* shape)
{
    switch (shape->GetType()) {
    case ShapeType::Group:
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            PaintShape(painter, c);
        return;
    case ShapeType::Array: {
        // The copies exist only for this painting.
        auto copies = static_cast<ArrayShape*>(shape)->TakeGeneratedShapes();
        for (auto& copy : copies)
            PaintShape(painter, copy.get());
        GridArray::DiscardCopies(copies);
        return;
    }
    default:
        break;
    }
    // Groups and arrays have returned by now, so hiding is judged for each single shape and not
    // for its container.
    if (shape->IsLayerHidden())
        return;
    if (shape->GetType() == ShapeType::Bitmap && drawBitmaps) {
        PaintBitmap(painter, static_cast<BitmapShape*>(shape));
        return;
    }
    PaintOutline(painter, shape);
}

void ThumbnailRenderer::PaintBitmap(QPainter& painter, BitmapShape* bitmap)
{
    PathShape* outline = bitmap->GetPath();
    if (!outline || outline->prims.IsEmpty())
        return;
    const QImage picture = bitmap->GetProcessedImage();
    if (picture.isNull()) {
        PaintOutline(painter, bitmap);
        return;
    }
    // Pixel (0, 0) sits at the local corner (-halfWidth, -halfHeight), as
    // the engraving scan places it.
    const float hw = bitmap->halfWidth;
    const float hh = bitmap->halfHeight;
    const QTransform m = bitmap->GetWorldMatrix().ToQTransform() * toImage;
    const QRectF target(-hw, -hh, 2.0 * hw, 2.0 * hh);
    // The transform set here must not outlast this bitmap: PaintOutline maps its own points and
    // needs the painter without one.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setTransform(m);
    // Image pixels per source pixel along each axis: a small preview takes
    // one of the bitmap's reduced pixmaps instead of the whole picture.
    const double dpmX = picture.dotsPerMeterX() > 0 ? picture.dotsPerMeterX() : 1000.0 * picture.width() / std::max(2.0 * hw, 1e-6);
    // A picture with no resolution gets one from its size: 200 rows over 50 mm make 4000 per
    // metre. The small floor keeps a flat bitmap from dividing by zero.
    const double dpmY = picture.dotsPerMeterY() > 0 ? picture.dotsPerMeterY() : 1000.0 * picture.height() / std::max(2.0 * hh, 1e-6);
    // The length of the matrix row is image pixels per millimetre whatever the rotation: 2 of them
    // against 4000 source pixels per metre give a factor of 0.5.
    const double fx = std::hypot(m.m11(), m.m12()) * 1000.0 / dpmX;
    const double fy = std::hypot(m.m21(), m.m22()) * 1000.0 / dpmY;
    // Pixmaps belong to the GUI thread; a job thread draws the picture itself.
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && qobject_cast<const QGuiApplication*>(app) && QThread::currentThread() == app->thread()) {
        const QPixmap& pixmap = bitmap->GetDisplayPixmap(float(std::min(fx, fy)));
        if (!pixmap.isNull())
            painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
        else
            painter.drawImage(target, picture);
    } else {
        painter.drawImage(target, picture);
    }
    painter.restore();
}

void ThumbnailRenderer::PaintOutline(QPainter& painter, Shape* shape)
{
    PathShape* outline = shape->GetPath();
    if (!outline || outline->prims.IsEmpty())
        return;
    const LayerEntry* entry = shape->GetLayerEntry();
    QPen pen(entry && entry->color.isValid() ? entry->color : QColor(Qt::black));
    pen.setWidthF(1.0);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    const QTransform world = shape->GetWorldMatrix().ToQTransform() * toImage;
    // Points are mapped here and not by the painter, so curves are flattened at the picture's
    // scale.
    const Matrix2x3 m = Matrix2x3::FromQTransform(world);
    // The straight prims go to the painter in runs: the raster engine strokes
    // every line of one call as it strokes a line of its own call, so the
    // picture is the same, without a painter call (and a stroker set up)
    // for each of a long text's hundreds of thousands of lines. A run ends
    // before each curve, so everything is still drawn in the prims' order.
    QVector<QLineF> lines;
    auto flushLines = [&] {
        if (!lines.isEmpty())
            painter.drawLines(lines.constData(), lines.size());
        lines.clear();
    };
    QVector<Point2> flat;
    QPolygonF poly;
    for (const PathPrim& p : outline->prims) {
        const PathVertex& a = outline->verts[p.p0];
        const PathVertex& b = outline->verts[p.p1];
        if (!p.IsBezier()) {
            const Point2 pa = m.Map(a.Pos());
            const Point2 pb = m.Map(b.Pos());
            lines.append(QLineF(pa.x, pa.y, pb.x, pb.y));
            continue;
        }
        flushLines();
        flat.clear();
        FlattenBezier(m.Map(a.Pos()), m.Map(a.C0()), m.Map(b.C1()), m.Map(b.Pos()), 0.5f, flat);
        poly.clear();
        poly.reserve(flat.size());
        for (const Point2& q : flat)
            poly.append(QPointF(q.x, q.y));
        painter.drawPolyline(poly);
    }
    // The lines after the last curve, or all of them when there is none, are still waiting.
    flushLines();
}

void ThumbnailRenderer::ScaleImage(int width, int height)
{
    if (image.isNull())
        return;
    // The aspect ratio is not kept. Smooth scaling blends neighbouring pixels into new colours, so
    // it belongs before any indexing.
    image = image.scaled(std::max(width, 1), std::max(height, 1), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void ThumbnailRenderer::DitherToMono()
{
    if (image.isNull())
        return;
    Ditherer ditherer;
    ditherer.Init(1.0f);
    image = ditherer.DitherStucki(image.convertToFormat(QImage::Format_Grayscale8), 128);
}

namespace {

// What pure white becomes under IndexMasked, so a pixel whose channels are all 240 or more counts
// as background.
constexpr QRgb kIndexNearWhite = 0xFFF0F0F0u;

// Keeps the top four bits of each channel, 16 steps, so that 0x12 and 0x1F both turn into 0x10 and
// close shades share an entry.
QRgb IndexMasked(QRgb c) { return 0xFF000000u | (c & 0xF0F0F0u); }

int IndexDistance(QRgb a, QRgb b)
{
    // Squares are compared without a root; the largest sum, 3 * 255 * 255 = 195075, fits an int
    // with ease.
    const int dr = qRed(a) - qRed(b);
    const int dg = qGreen(a) - qGreen(b);
    const int db = qBlue(a) - qBlue(b);
    return dr * dr + dg * dg + db * db;
}

QImage QuantisedCopy(const QImage& image)
{
    // Plain ARGB32 undoes the premultiplying of the format Render paints in, so that masking works
    // on the true channel values.
    return image.convertToFormat(QImage::Format_ARGB32);
}

inline QRgb Quantise(QRgb pixel)
{
    return (pixel & 0x00F0F0F0u) | 0xFF000000u;
}

} // namespace

int ThumbnailRenderer::IndexColors(int backgroundIndex)
{
    if (image.isNull())
        return 0;
    // At least one index stays free for a colour below the background, and none can pass the 255 a
    // byte holds.
    backgroundIndex = std::clamp(backgroundIndex, 1, 255);
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    QImage indexed(source.size(), QImage::Format_Indexed8);
    QVector<QRgb> table;
    QHash<QRgb, int> known;
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        uchar* outRow = indexed.scanLine(y);
        for (int x = 0; x < source.width(); ++x) {
            const QRgb c = IndexMasked(in[x]);
            if (c == kIndexNearWhite) {
                outRow[x] = static_cast<uchar>(backgroundIndex);
                continue;
            }
            auto it = known.constFind(c);
            if (it == known.constEnd()) {
                int index = 0;
                if (table.size() < backgroundIndex) {
                    index = table.size();
                    table.append(c);
                } else {
                    // The table is full: the nearest entry stands in.
                    int best = 0x7FFFFFFF;
                    for (int i = 0; i < table.size(); ++i) {
                        const int d = IndexDistance(c, table[i]);
                        if (d < best) {
                            best = d;
                            index = i;
                        }
                    }
                }
                it = known.insert(c, index);
            }
            outRow[x] = static_cast<uchar>(*it);
        }
    }
    // Counted before the padding, which fills the unused indices and backgroundIndex itself: 3
    // colours with background 5 give near-white entries 3 to 5 and a result of 3.
    const int found = table.size();
    while (table.size() <= backgroundIndex)
        table.append(kIndexNearWhite);
    indexed.setColorTable(table);
    image = indexed;
    return found;
}

void ThumbnailRenderer::IndexWithPalette(const QVector<QRgb>& palette, int backgroundIndex)
{
    if (image.isNull())
        return;
    backgroundIndex = std::clamp(backgroundIndex, 1, 255);
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    QImage indexed(source.size(), QImage::Format_Indexed8);
    QHash<QRgb, int> lookup;
    // Running backwards lets the lowest index win when entries agree after masking, as insert
    // replaces: entries 2 and 7 alike give 2.
    for (int i = palette.size() - 1; i >= 0; --i)
        lookup.insert(IndexMasked(palette[i]), i);
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        uchar* outRow = indexed.scanLine(y);
        for (int x = 0; x < source.width(); ++x) {
            const QRgb c = IndexMasked(in[x]);
            outRow[x] = static_cast<uchar>(c == kIndexNearWhite ? backgroundIndex : lookup.value(c, 0));
        }
    }
    QVector<QRgb> table = palette;
    while (table.size() <= backgroundIndex)
        table.append(kIndexNearWhite);
    table.resize(std::max(table.size(), backgroundIndex + 1));
    indexed.setColorTable(table.mid(0, 256));
    image = indexed;
}

int ThumbnailRenderer::ConvertToIndexed(int whiteIndex)
{
    if (image.isNull())
        return 0;
    const QImage argb = QuantisedCopy(image);
    const bool reserve = whiteIndex >= 0 && whiteIndex <= 255;
    // The colours take the indices below the reserved white, or all 256
    // without one. A colour that finds no index takes 0, as a colour missing
    // from a fixed table does, so the indices never wrap and white never
    // leaves its place.
    const int capacity = reserve ? whiteIndex : 256;
    QHash<QRgb, int> index;
    QVector<QRgb> colours;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb q = Quantise(line[x]);
            // Once the table is full, new colours are passed over and fall to 0 in the second
            // pass. With whiteIndex 2 the first two colours take 0 and 1.
            if ((reserve && q == IndexedWhite) || colours.size() >= capacity || index.contains(q))
                continue;
            index.insert(q, colours.size());
            colours.append(q);
        }
    }
    const int found = colours.size();
    if (reserve) {
        while (colours.size() <= whiteIndex)
            colours.append(IndexedWhite);
        // Without this entry the white pixels, left out of the first pass, would look up nothing
        // and become 0.
        index.insert(IndexedWhite, whiteIndex);
    }
    QImage out(argb.size(), QImage::Format_Indexed8);
    out.setColorTable(colours.isEmpty() ? QVector<QRgb>{IndexedWhite} : colours);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < argb.width(); ++x)
            dst[x] = uchar(index.value(Quantise(line[x]), 0));
    }
    image = out;
    return found;
}

void ThumbnailRenderer::ConvertToPalette(const QVector<QRgb>& palette, int whiteIndex)
{
    if (image.isNull())
        return;
    const QImage argb = QuantisedCopy(image);
    QHash<QRgb, int> index;
    // Entries are matched as given against quantised pixels, so a usable one has alpha 255 and the
    // low four bits of each channel clear: a pixel of 0x123456 looks up 0xFF103050.
    for (int i = palette.size() - 1; i >= 0 && palette.size() <= 256; --i)
        index.insert(palette[i], i);
    const bool reserve = whiteIndex >= 0 && whiteIndex <= 255;
    QImage out(argb.size(), QImage::Format_Indexed8);
    QVector<QRgb> table = palette.mid(0, 256);
    // An empty palette still needs entry 0, which a colour without a match is given.
    if (table.isEmpty())
        table.append(IndexedWhite);
    out.setColorTable(table);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb q = Quantise(line[x]);
            // White is tested first, so it takes whiteIndex even when the palette lists it
            // elsewhere.
            dst[x] = uchar(reserve && q == IndexedWhite ? whiteIndex : index.value(q, 0));
        }
    }
    image = out;
}
