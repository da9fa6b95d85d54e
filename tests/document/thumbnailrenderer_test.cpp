// The preview picture: fitting, what is drawn, and the reductions the
// controllers' job files take.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include "bitmap/ditherer.h"
#include "document/arrayshape.h"
#include "document/cutsetting.h"
#include "document/ellipseshape.h"
#include "document/groupshape.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
#include "document/rectshape.h"
#include "document/thumbnailrenderer.h"
#include "foundation/appstate.h"
#include "foundation/curvemath.h"
#include "services/preferences.h"

namespace {

struct Layers {
    AppState state;
    LayerEntry redEntry, blueEntry;
    CutSetting red, blue;
    Layers()
    {
        state.preferences = MakeOwned<Preferences>();
        redEntry.color = QColor(Qt::red);
        blueEntry.color = QColor(Qt::blue);
        red.SetLayerEntry(&redEntry);
        blue.SetLayerEntry(&blueEntry);
    }
};

std::unique_ptr<RectShape> Rect(float cx, float cy, float hx, float hy, CutSetting* layer)
{
    auto r = std::make_unique<RectShape>(hx, hy);
    r->SetTransform(Matrix2x3::FromTranslation(Point2(cx, cy)));
    r->layer = layer;
    return r;
}

// Rows (or columns) holding any pixel that is not white.
QVector<int> InkedRows(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QVector<int> rows;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (rgb.pixel(x, y) != qRgb(255, 255, 255)) {
                rows.append(y);
                break;
            }
    return rows;
}

bool InkNear(const QImage& image, QPointF at, QRgb colour, int reach = 1)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const QPoint p(qRound(at.x()) + dx, qRound(at.y()) + dy);
            if (rgb.valid(p) && (rgb.pixel(p) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
        }
    return false;
}

QImage Picture(const QVector<QRgb>& pixels, int width)
{
    QImage image(width, pixels.size() / width, QImage::Format_ARGB32);
    for (int i = 0; i < pixels.size(); ++i)
        image.setPixel(i % width, i / width, pixels[i]);
    return image;
}

// A renderer holding a given picture: a bare renderer renders white, which
// the reductions then see as the background.
struct Loaded : ThumbnailRenderer {
    explicit Loaded(const QImage& picture)
    {
        SetImageSize(picture.width(), picture.height());
        Render(false, false);
        QImage& target = const_cast<QImage&>(Image());
        target = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
};

} // namespace

TEST(ThumbnailRenderer, RendersFitCentreAndContent)
{
    Layers l;
    auto wide = Rect(0, 0, 50, 25, &l.red);  // 100 x 50 mm

    // The scale example: 256 / 100 x 0.99, centred, white above and below.
    {
        ThumbnailRenderer r;
        r.SetImageSize(256, 256);
        r.SetShapes({wide.get()});
        r.Render(true, true);
        EXPECT_NEAR(r.Transform().m11(), 2.5344, 1e-4);
        EXPECT_NEAR(r.Transform().map(QPointF(0, 0)).x(), 128.0, 1e-3);
        const QVector<int> rows = InkedRows(r.Image());
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_NEAR(rows.first(), 128 - 25 * 2.5344, 2);
        EXPECT_NEAR(rows.last(), 128 + 25 * 2.5344, 2);
        // An empty list keeps the bounds of the one before.
        r.SetShapes({});
        r.Render(true, true);
        EXPECT_NEAR(r.Transform().m11(), 2.5344, 1e-4);
        EXPECT_TRUE(InkedRows(r.Image()).isEmpty()) << "nothing left to draw";
    }

    // The highest shape lands in the top rows unless Y is mirrored; X
    // mirrored puts the right-hand shape on the left.
    auto top = Rect(30, 40, 5, 5, &l.blue);
    auto low = Rect(0, 0, 5, 5, &l.red);
    struct Mirror {
        bool x, y;
    };
    for (const Mirror m : {Mirror{false, false}, Mirror{true, false}, Mirror{false, true}}) {
        l.state.preferences->MirrorX = m.x;
        l.state.preferences->MirrorY = m.y;
        ThumbnailRenderer r;
        r.SetImageSize(100, 100);
        r.SetShapes({top.get(), low.get()});
        r.Render(false, true);
        const QImage img = r.Image().convertToFormat(QImage::Format_RGB32);
        int blueRow = -1, blueCol = -1;
        for (int y = 0; y < 100 && blueRow < 0; ++y)
            for (int x = 0; x < 100; ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) == 0x0000FF) {
                    blueRow = y;
                    blueCol = x;
                    break;
                }
        ASSERT_GE(blueRow, 0);
        EXPECT_EQ(blueRow < 50, !m.y) << m.x << m.y;
        EXPECT_EQ(blueCol > 50, !m.x) << m.x << m.y;
    }
    l.state.preferences->MirrorX = false;
    l.state.preferences->MirrorY = false;

    // A group draws its children; a hidden-layer child is left out.
    {
        CutSetting hidden;
        LayerEntry greenEntry;
        greenEntry.color = QColor(Qt::green);
        hidden.SetLayerEntry(&greenEntry);
        hidden.hide = true;
        GroupShape group;
        group.AddChild(Rect(0, 0, 10, 10, &l.red), false);
        group.AddChild(Rect(5, 5, 2, 2, &hidden), false);
        ThumbnailRenderer r;
        r.SetImageSize(64, 64);
        r.SetShapes({&group});
        r.Render(false, true);
        EXPECT_TRUE(InkNear(r.Image(), r.Transform().map(QPointF(-10, 0)), qRgb(255, 0, 0)));
        EXPECT_FALSE(InkNear(r.Image(), r.Transform().map(QPointF(3, 5)), qRgb(0, 255, 0), 2));
    }

    // A virtual array draws every copy and keeps none.
    {
        RectShape source(5, 5);
        source.layer = &l.red;
        ArrayShape array;
        array.AddSources({&source});
        array.grid.numCols = 3;
        array.refreshNeeded = true;
        ThumbnailRenderer r;
        r.SetImageSize(120, 120);
        r.SetShapes({&source, &array});
        r.Render(false, true);
        for (float x : {-5.f, 10.f, 25.f, 35.f})
            EXPECT_TRUE(InkNear(r.Image(), r.Transform().map(QPointF(x, 0)), qRgb(255, 0, 0))) << x;
    }

    // A Bezier outline: the ellipse's curve passes through its axis ends
    // and the picture has no straight chord between them.
    {
        EllipseShape ellipse(20, 10);
        ellipse.layer = &l.blue;
        ThumbnailRenderer r;
        r.SetImageSize(100, 100);
        r.SetShapes({&ellipse});
        r.Render(false, true);
        const QTransform& t = r.Transform();
        for (const QPointF p : {QPointF(20, 0), QPointF(0, 10), QPointF(-20, 0), QPointF(0, -10),
                                QPointF(20 * 0.70710678, 10 * 0.70710678)})
            EXPECT_TRUE(InkNear(r.Image(), t.map(p), qRgb(0, 0, 255))) << p.x() << "," << p.y();
        EXPECT_FALSE(InkNear(r.Image(), t.map(QPointF(10, 5)), qRgb(0, 0, 255))) << "a chord, not the curve";
    }
}

// The outline drawn one painter call a prim, lines and flattened curves:
// the picture the thumbnail must keep however it hands the prims over.
QImage DrawnPrimByPrim(const PathShape& path, const QTransform& toImage, const QColor& colour, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(colour);
    pen.setWidthF(1.0);
    pen.setCosmetic(true);
    painter.setPen(pen);
    const Matrix2x3 m = Matrix2x3::FromQTransform(path.GetWorldMatrix().ToQTransform() * toImage);
    for (const PathPrim& p : path.prims) {
        const PathVertex& a = path.verts[p.p0];
        const PathVertex& b = path.verts[p.p1];
        if (!p.IsBezier()) {
            const Point2 pa = m.Map(a.Pos()), pb = m.Map(b.Pos());
            painter.drawLine(QPointF(pa.x, pa.y), QPointF(pb.x, pb.y));
            continue;
        }
        QVector<Point2> flat;
        FlattenBezier(m.Map(a.Pos()), m.Map(a.C0()), m.Map(b.C1()), m.Map(b.Pos()), 0.5f, flat);
        QPolygonF poly;
        for (const Point2& q : flat)
            poly.append(QPointF(q.x, q.y));
        painter.drawPolyline(poly);
    }
    return image;
}

TEST(ThumbnailRenderer, LongOutlineIsThePictureOfItsPrimsDrawnOneByOne)
{
    // Crossing runs of short lines (a long text's outline is mostly
    // these), curves between them and runs that overlap, antialiased: the
    // overlaps show any change in how often or in what order a pixel is
    // drawn.
    Layers l;
    PathShape path;
    path.layer = &l.red;
    quint32 seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    int first = path.AddVertex(PathVertex::Line(0, 0));
    int last = first;
    for (int i = 1; i < 3000; ++i) {
        PathVertex v = PathVertex::Line(100.0f * next(), 60.0f * next());
        if (i % 7 == 3) {
            path.verts.Edit()[last].SetC0(Point2(100.0f * next(), 60.0f * next()));
            v.SetC1(Point2(100.0f * next(), 60.0f * next()));
        }
        const int k = path.AddVertex(v);
        path.AddPrim(i % 7 == 3 ? PathPrim::BezierType : PathPrim::LineType, last, k);
        last = i % 50 == 0 ? path.AddVertex(PathVertex::Line(100.0f * next(), 60.0f * next())) : k;
    }
    path.AddPrim(PathPrim::LineType, last, first);

    ThumbnailRenderer r;
    r.SetImageSize(256, 256);
    r.SetShapes({&path});
    r.Render(true, true);
    const QImage expected = DrawnPrimByPrim(path, r.Transform(), Qt::red, QSize(256, 256));
    ASSERT_EQ(r.Image().size(), expected.size());
    int differing = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            differing += r.Image().pixel(x, y) != expected.pixel(x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_FALSE(InkedRows(r.Image()).isEmpty());
}

TEST(ThumbnailRenderer, IndexedPictures)
{
    const QRgb w = 0xFFFFFFFF, red = 0xFFFF0000, blue = 0xFF0000FF;
    // White and two colours, 127 reserved: two found, the table ends with
    // white at 127.
    {
        Loaded r(Picture({w, blue, w, red, red, blue}, 3));
        EXPECT_EQ(r.ConvertToIndexed(127), 2);
        const QImage& img = r.Image();
        ASSERT_EQ(img.format(), QImage::Format_Indexed8);
        const QVector<QRgb> table = img.colorTable();
        ASSERT_EQ(table.size(), 128);
        EXPECT_EQ(table[0], 0xFF0000F0u) << "blue first: it appears first";
        EXPECT_EQ(table[1], 0xFFF00000u);
        for (int i = 2; i < 128; ++i)
            ASSERT_EQ(table[i], ThumbnailRenderer::IndexedWhite) << i;
        EXPECT_EQ(img.pixelIndex(0, 0), 127);
        EXPECT_EQ(img.pixelIndex(1, 0), 0);
        EXPECT_EQ(img.pixelIndex(0, 1), 1);

        // The second picture takes the first one's table; a colour the table
        // lacks goes to 0.
        Loaded second(Picture({w, red, 0xFF00FF00, blue}, 2));
        second.ConvertToPalette(table, 127);
        EXPECT_EQ(second.Image().colorTable(), table);
        EXPECT_EQ(second.Image().pixelIndex(0, 0), 127);
        EXPECT_EQ(second.Image().pixelIndex(1, 0), 1);
        EXPECT_EQ(second.Image().pixelIndex(0, 1), 0) << "green is not in the table";
        EXPECT_EQ(second.Image().pixelIndex(1, 1), 0);
    }
    // White only.
    {
        Loaded r(Picture({w, w, w, w}, 2));
        EXPECT_EQ(r.ConvertToIndexed(127), 0);
        EXPECT_EQ(r.Image().colorTable().size(), 128);
        EXPECT_EQ(r.Image().pixelIndex(1, 1), 127);
    }
    // More colours than indices: with 127 reserved the first 127 colours are
    // indexed, the rest take 0 and white stays at 127; without a reserve 256
    // colours are indexed and the indices never wrap.
    struct Many {
        int colours, whiteIndex, indexed, tableSize;
    };
    for (const Many m : {Many{130, 127, 127, 128}, Many{300, -1, 256, 256}}) {
        QVector<QRgb> pixels{w};
        for (int i = 0; i < m.colours; ++i)
            pixels.append(qRgb((i % 16) * 16, ((i / 16) % 16) * 16, (i / 256) * 16 + 16));
        pixels.resize(((pixels.size() + 9) / 10) * 10);
        for (QRgb& p : pixels)
            if (p == 0)
                p = w;
        Loaded r(Picture(pixels, 10));
        EXPECT_EQ(r.ConvertToIndexed(m.whiteIndex), m.indexed) << m.colours;
        const QImage& img = r.Image();
        EXPECT_EQ(img.colorTable().size(), m.tableSize);
        if (m.whiteIndex >= 0) {
            EXPECT_EQ(img.colorTable()[m.whiteIndex], ThumbnailRenderer::IndexedWhite);
            EXPECT_EQ(img.pixelIndex(0, 0), m.whiteIndex);
            EXPECT_EQ(img.pixelIndex((m.indexed) % 10, (m.indexed) / 10), 127 - 1) << "the 127th colour";
            EXPECT_EQ(img.pixelIndex((m.colours) % 10, (m.colours) / 10), 0) << "past the last index";
        } else {
            EXPECT_EQ(img.pixelIndex(0, 0), 0) << "white is simply the first colour";
            EXPECT_EQ(img.pixelIndex(5, 25), 255);
            EXPECT_EQ(img.pixelIndex(0, 29), 0) << "the 291st colour finds no index";
        }
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                ASSERT_LT(img.pixelIndex(x, y), img.colorTable().size());
    }
}

TEST(ThumbnailRenderer, MonoAndScaledPictures)
{
    Layers l;
    // All white: every bit set.
    {
        Loaded r(Picture(QVector<QRgb>(40, 0xFFFFFFFF), 8));
        r.DitherToMono();
        const QImage& img = r.Image();
        ASSERT_EQ(img.format(), QImage::Format_MonoLSB);
        for (int y = 0; y < img.height(); ++y)
            EXPECT_EQ(img.constScanLine(y)[0], 0xFF);
    }
    // Bit order: one black pixel at x = 1 and x = 9 of a 16 x 2 picture
    // clears bit 1 of each byte.
    {
        QVector<QRgb> pixels(32, 0xFFFFFFFF);
        pixels[1] = pixels[9] = 0xFF000000;
        Loaded r(Picture(pixels, 16));
        r.DitherToMono();
        const uchar* row = r.Image().constScanLine(0);
        EXPECT_EQ(row[0], 0xFD);
        EXPECT_EQ(row[1], 0xFD);
    }
    // A grey ramp against Stucki diffusion written out here: 11-bit tones,
    // threshold 128 x 8 + 4, the two rows ahead seeded with the C library's
    // reference noise, shares q = 8e / 42 and its halves, quarters and
    // eighths.
    {
        const int w = 12, h = 4;
        QVector<QRgb> pixels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int v = 20 + 20 * x + 3 * y;
                pixels.append(qRgb(v, v, v));
            }
        const int guard = 2, span = w + 2 * guard;
        std::vector<std::vector<int>> err(h + 2, std::vector<int>(span, 0));
        for (int r = 0; r < 2; ++r) {
            unsigned next = 1;
            for (int x = 0; x < w; ++x) {
                next = next * 1103515245u + 12345u;
                err[r][x + guard] = int((next / 65536u) % 32768u & 0x1FF) - 255;
            }
        }
        std::vector<int> expected(w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int v = qGray(pixels[y * w + x]);
                int e = int(float(v) / 255.0f * 2047.1f) + err[y][x + guard];
                expected[y * w + x] = e >= 1028;
                if (e >= 1028)
                    e -= 2047;
                const int q = 8 * e / 42, half = q >> 1, quarter = q >> 2, eighth = q >> 3;
                const int shares[3][5] = {{0, 0, 0, q, half},
                                          {quarter, half, q, half, quarter},
                                          {eighth, quarter, half, quarter, eighth}};
                for (int dy = 0; dy < 3; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        err[y + dy][x + dx + guard] += shares[dy][dx + 2];
            }
        Loaded r(Picture(pixels, w));
        r.DitherToMono();
        const QImage& img = r.Image();
        int set = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int bit = (img.constScanLine(y)[x / 8] >> (x % 8)) & 1;
                set += bit;
                EXPECT_EQ(bit, expected[y * w + x]) << x << "," << y;
            }
        EXPECT_GT(set, 0);
        EXPECT_LT(set, w * h);
    }
    // The first DSP family's sizes come out exactly.
    {
        auto rect = Rect(0, 0, 30, 10, &l.red);
        ThumbnailRenderer r;
        r.SetImageSize(576, 576);
        r.SetShapes({rect.get()});
        r.Render(false, false);
        r.ScaleImage(144, 144);
        EXPECT_EQ(r.Image().size(), QSize(144, 144));
        r.DitherToMono();
        EXPECT_EQ(r.Image().size(), QSize(144, 144));
    }
}
