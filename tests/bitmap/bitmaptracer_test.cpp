#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <algorithm>
#include <iterator>
#include <gtest/gtest.h>
#include <thread>

#include "document/bitmaptracer.h"
#include "document/pathshape.h"

namespace {

QString Fixture(const char* name)
{
    return QStringLiteral(KX_TEST_DATA_DIR "/") + QLatin1String(name);
}

// Bounds of the outline itself: curves sampled finely, so control points
// that lie off the curve do not widen the box.
QRectF TracedBounds(const PathShape& path)
{
    double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
    auto add = [&](double x, double y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    };
    for (const PathPrim& p : path.prims) {
        const PathVertex& a = path.verts[p.p0];
        const PathVertex& b = path.verts[p.p1];
        add(a.x, a.y);
        add(b.x, b.y);
        if (!p.IsBezier())
            continue;
        for (int i = 1; i < 64; ++i) {
            const double t = i / 64.0, u = 1.0 - t;
            const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
            add(w0 * a.x + w1 * a.c0x + w2 * b.c1x + w3 * b.x, w0 * a.y + w1 * a.c0y + w2 * b.c1y + w3 * b.y);
        }
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

// Rings (outer outlines and holes) the potrace command finds in a PBM, as
// bounding boxes with y turned top-down like ours.
std::vector<QRectF> CommandRings(const QString& pbm, const QStringList& options, int imageHeight)
{
    QProcess potrace;
    potrace.start(QStringLiteral("potrace"),
                  QStringList{QStringLiteral("-b"), QStringLiteral("geojson")} + options
                      + QStringList{QStringLiteral("-o"), QStringLiteral("-"), pbm});
    if (!potrace.waitForStarted(-1)) {
        ADD_FAILURE() << "the potrace command (Debian package potrace, see scripts/setup) is needed";
        return {};
    }
    potrace.waitForFinished(-1);
    EXPECT_EQ(potrace.exitCode(), 0) << potrace.readAllStandardError().constData();
    const QJsonDocument doc = QJsonDocument::fromJson(potrace.readAllStandardOutput());
    std::vector<QRectF> rings;
    for (const QJsonValue& f : doc.object().value(QStringLiteral("features")).toArray()) {
        const QJsonObject geometry = f.toObject().value(QStringLiteral("geometry")).toObject();
        for (const QJsonValue& ring : geometry.value(QStringLiteral("coordinates")).toArray()) {
            double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
            for (const QJsonValue& pt : ring.toArray()) {
                const double x = pt.toArray().at(0).toDouble();
                const double y = imageHeight - pt.toArray().at(1).toDouble();
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
            rings.emplace_back(QPointF(x0, y0), QPointF(x1, y1));
        }
    }
    return rings;
}

bool Near(const QRectF& a, const QRectF& b, double tolerance)
{
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance
        && std::abs(a.right() - b.right()) <= tolerance && std::abs(a.bottom() - b.bottom()) <= tolerance;
}

QImage WhiteWithBlackRect(int w, int h, const QRect& r)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            image.scanLine(y)[x] = 0;
    return image;
}

// Strips of shapes parted by blank gaps of 1 to 9 rows: speckle that
// reaches the strip's edges (the library's turn choice reads the rows
// around it), rings nested three deep (holes with outlines inside), and a
// frame in the middle strip around a smaller strip of speckle. Every
// coordinate and pixel from a fixed seed.
QImage StripsPicture()
{
    QImage image(330, 700, QImage::Format_Grayscale8);
    image.fill(255);
    quint32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto fill = [&](int x0, int y0, int x1, int y1, int grey) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                image.scanLine(y)[x] = uchar(grey);
    };
    const int gaps[] = {1, 3, 4, 5, 9, 4, 2, 4, 6, 4, 8, 4};
    int y = 2;
    for (int strip = 0; y < 640; ++strip) {
        const int h = 24 + int(next() % 30);
        // Speckle, half ink, over the strip's whole height.
        for (int r = y; r < y + h; ++r)
            for (int x = 4; x < 40; ++x)
                if (next() % 2)
                    image.scanLine(r)[x] = 0;
        // Rings inside rings with a dot in the middle.
        const int cx = 70 + int(next() % 40);
        for (int ring = 0; ring < 3 && 2 + 4 * ring < h / 2; ++ring) {
            const int m = 2 * ring * 2;
            fill(cx + m, y + m, cx + 2 * h - m, y + h - m, ring % 2 ? 255 : 0);
        }
        fill(cx + h - 2, y + h / 2 - 2, cx + h + 2, y + h / 2 + 2, 0);
        // A frame with speckle inside it in every third strip.
        if (strip % 3 == 1) {
            fill(225, y, 325, y + h, 0);
            fill(228, y + 3, 322, y + h - 3, 255);
            for (int r = y + 6; r < y + h - 6; ++r)
                for (int x = 231; x < 319; ++x)
                    if (next() % 3 == 0)
                        image.scanLine(r)[x] = 0;
        }
        y += h + gaps[strip % int(std::size(gaps))];
    }
    return image;
}

} // namespace

TEST(BitmapTracer, AgreesWithThePotraceCommand)
{
    // The command's -t, -a, -O and -n against the same fields of ours.
    struct Case {
        const char* file;
        int turdSize;
        float alphaMax;
        float optTolerance;
        size_t expectedPaths;
    };
    const Case cases[] = {
        {"square.pbm", 2, 1.0f, 0.2f, 1},
        {"ring.pbm", 2, 1.0f, 0.2f, 2},
        {"ring.pbm", 2, 0.5f, 0.0f, 2},
        {"shapes.pbm", 2, 1.0f, 0.2f, 0},
        {"shapes.pbm", 0, 1.2f, 0.0f, 0},
        {"shapes.pbm", 40, 0.0f, 1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " -t " + std::to_string(c.turdSize) + " -a "
                     + std::to_string(c.alphaMax) + " -O " + std::to_string(c.optTolerance));
        const QImage image(Fixture(c.file));
        ASSERT_FALSE(image.isNull());
        QStringList options{QStringLiteral("-t"), QString::number(c.turdSize), QStringLiteral("-a"),
                            QString::number(double(c.alphaMax)), QStringLiteral("-O"),
                            QString::number(double(c.optTolerance))};
        if (c.optTolerance <= 0.0f)
            options << QStringLiteral("-n");
        const std::vector<QRectF> rings = CommandRings(Fixture(c.file), options, image.height());

        BitmapTracer tracer;
        tracer.turdSize = c.turdSize;
        tracer.alphaMax = c.alphaMax;
        tracer.optTolerance = c.optTolerance;
        tracer.SetSourceImage(image);
        ASSERT_TRUE(tracer.DoTrace());
        ASSERT_EQ(tracer.results.size(), rings.size());
        if (c.expectedPaths) {
            EXPECT_EQ(tracer.results.size(), c.expectedPaths);
        }
        std::vector<bool> used(rings.size(), false);
        for (PathShape* path : tracer.results) {
            // Closed: the last prim ends where the first starts.
            ASSERT_GT(path->prims.Size(), 0);
            EXPECT_EQ(path->prims[path->prims.Size() - 1].p1, 0);
            const QRectF ours = TracedBounds(*path);
            bool found = false;
            for (size_t i = 0; i < rings.size() && !found; ++i)
                if (!used[i] && Near(ours, rings[i], 1.0))
                    used[i] = found = true;
            EXPECT_TRUE(found) << "no ring of the command near " << ours.left() << "," << ours.top() << " "
                               << ours.right() << "," << ours.bottom();
        }
    }
}

TEST(BitmapTracer, InkWindowCropAndEmptyPictures)
{
    const QImage square = WhiteWithBlackRect(40, 30, QRect(10, 8, 20, 14));
    struct Case {
        const char* what;
        QImage image;
        int cutoff, threshold;
        bool useCrop;
        Rect2 crop;
        bool ok;
        size_t paths;
        QRectF bounds;
    };
    const Case cases[] = {
        {"defaults", square, 0, 128, false, {}, true, 1, QRectF(10, 8, 20, 14)},
        {"all white", WhiteWithBlackRect(20, 20, QRect()), 0, 128, false, {}, true, 0, {}},
        {"cutoff above threshold", square, 200, 100, false, {}, true, 0, {}},
        {"window on the paper", square, 200, 255, false, {}, true, 2, QRectF(0, 0, 40, 30)},
        {"crop partly outside", square, 0, 128, true, Rect2(20, -10, 100, 25), true, 1, QRectF(20, 8, 10, 7)},
        {"crop outside", square, 0, 128, true, Rect2(50, 40, 10, 10), true, 0, {}},
        {"no picture", QImage(), 0, 128, false, {}, false, 0, {}},
        {"zero size", QImage(0, 5, QImage::Format_Grayscale8), 0, 128, false, {}, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BitmapTracer tracer;
        tracer.turdSize = 2;
        tracer.cutoff = c.cutoff;
        tracer.threshold = c.threshold;
        tracer.useCrop = c.useCrop;
        tracer.cropRect = c.crop;
        tracer.SetSourceImage(c.image);
        EXPECT_EQ(tracer.DoTrace(), c.ok);
        EXPECT_EQ(tracer.lastError.isEmpty(), c.ok);
        ASSERT_EQ(tracer.results.size(), c.paths);
        if (c.paths) {
            EXPECT_TRUE(Near(TracedBounds(*tracer.results[0]), c.bounds, 1e-3));
        }
    }
}

// A one-bit picture is thresholded as it is, into the very bitmap its grey
// copy gives (which the next test holds to every pixel): both bit orders,
// colour tables with ink at either value or of two greys, ink windows
// holding one, both or neither; rows inside one word, of exactly one word
// and across three ending within a byte; no crop, and crops that start and
// end inside a word, cross words or reach past the edges.
TEST(BitmapTracer, OneBitPictureGivesTheBitmapOfItsGreyCopy)
{
    struct Table {
        const char* what;
        QRgb colour0, colour1;
    };
    const Table tables[] = {{"black, white", qRgb(0, 0, 0), qRgb(255, 255, 255)},
                            {"white, black", qRgb(255, 255, 255), qRgb(0, 0, 0)},
                            {"two greys", qRgb(100, 100, 100), qRgb(200, 180, 220)}};
    const QPair<int, int> windows[] = {{0, 128}, {150, 255}, {0, 255}, {230, 255}, {120, 110}};
    const QSize sizes[] = {{37, 23}, {64, 5}, {150, 9}};
    const Rect2 crops[] = {Rect2(3, 2, 27, 17), Rect2(61, 1, 70, 5), Rect2(-10, -3, 200, 40)};
    int inkKinds = 0;
    for (const QSize& size : sizes) {
        quint32 seed = 99;
        QImage noise(size, QImage::Format_MonoLSB);
        for (int y = 0; y < noise.height(); ++y) {
            for (int x = 0; x < noise.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                // Blobs: mostly runs, now and then a change.
                noise.setPixel(x, y, ((x / 5 + y / 4) % 3 == 0) != ((seed >> 28) == 0) ? 1u : 0u);
            }
        }
        for (const QImage::Format format : {QImage::Format_Mono, QImage::Format_MonoLSB}) {
            for (const Table& t : tables) {
                for (const auto& window : windows) {
                    for (int crop = -1; crop < int(std::size(crops)); ++crop) {
                        SCOPED_TRACE(QStringLiteral("%1 x %2 %3 %4 window %5..%6 crop %7")
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(format == QImage::Format_Mono ? "Mono" : "MonoLSB", t.what)
                                         .arg(window.first)
                                         .arg(window.second)
                                         .arg(crop)
                                         .toStdString());
                        QImage picture = noise.convertToFormat(format);
                        picture.setColorTable({t.colour0, t.colour1});
                        BitmapTracer oneBit, grey;
                        for (BitmapTracer* tracer : {&oneBit, &grey}) {
                            tracer->turdSize = 0;
                            tracer->cutoff = window.first;
                            tracer->threshold = window.second;
                            tracer->useCrop = crop >= 0;
                            if (crop >= 0)
                                tracer->cropRect = crops[crop];
                        }
                        oneBit.SetSourceImage(picture);
                        grey.SetSourceImage(picture.convertToFormat(QImage::Format_Grayscale8));
                        EXPECT_TRUE(BitmapTracer::IsOneBit(oneBit.preparedImage));
                        EXPECT_EQ(oneBit.DoTrace(), grey.DoTrace());
                        ASSERT_EQ(oneBit.bitmapWidth(), grey.bitmapWidth());
                        ASSERT_EQ(oneBit.bitmapHeight(), grey.bitmapHeight());
                        EXPECT_EQ(oneBit.bitmapWords(), grey.bitmapWords());
                        EXPECT_EQ(oneBit.results.size(), grey.results.size());
                        const auto& w = grey.bitmapWords();
                        inkKinds |= std::any_of(w.begin(), w.end(), [](unsigned long v) { return v != 0; }) ? 1 : 2;
                    }
                }
            }
        }
    }
    // Some windows took ink and some took none.
    EXPECT_EQ(inkKinds, 3);
}

// A grey picture's ink window goes into the library's words pixel by pixel
// as this reference sets them: rows wider than two words, windows holding
// part, all or none of the greys, crops that start and end inside a word.
TEST(BitmapTracer, GreyPictureWordsHoldEveryInkPixelOfTheWindow)
{
    constexpr int W = 150, H = 7, Bits = int(sizeof(unsigned long) * 8);
    QImage picture(W, H, QImage::Format_Grayscale8);
    quint32 seed = 7;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            seed = seed * 1664525u + 1013904223u;
            picture.scanLine(y)[x] = uchar(seed >> 24);
        }
    }
    // Greys at the window edges, so an off-by-one shows.
    picture.scanLine(0)[0] = 0;
    picture.scanLine(0)[1] = 128;
    picture.scanLine(0)[2] = 129;
    picture.scanLine(0)[Bits - 1] = 255;
    picture.scanLine(0)[Bits] = 150;
    struct Case {
        const char* what;
        int cutoff, threshold;
        bool useCrop;
        Rect2 crop;
    };
    const Case cases[] = {
        {"dark half", 0, 128, false, {}},
        {"bright band", 150, 255, false, {}},
        {"every grey", 0, 255, false, {}},
        {"one grey", 128, 128, false, {}},
        {"cutoff above threshold", 120, 110, false, {}},
        {"crop inside one word", 0, 128, true, Rect2(3, 1, 20, 4)},
        {"crop across words", 0, 200, true, Rect2(Bits - 5, 2, Bits + 10, 4)},
        {"crop past the edges", 40, 255, true, Rect2(-10, -3, W + 30, H + 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BitmapTracer tracer;
        tracer.turdSize = 0;
        tracer.cutoff = c.cutoff;
        tracer.threshold = c.threshold;
        tracer.useCrop = c.useCrop;
        tracer.cropRect = c.crop;
        tracer.SetSourceImage(picture);
        ASSERT_TRUE(tracer.ImageToPotrace());
        const int rowWords = (W + Bits - 1) / Bits;
        std::vector<unsigned long> expected(size_t(rowWords) * H, 0UL);
        const QRectF window = c.useCrop ? QRectF(c.crop.x, c.crop.y, c.crop.w, c.crop.h) : QRectF(0, 0, W, H);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const int g = picture.constScanLine(y)[x];
                if (window.contains(x + 0.5, y + 0.5) && g >= c.cutoff && g <= c.threshold)
                    expected[size_t(y * rowWords + x / Bits)] |= 1UL << (Bits - 1 - x % Bits);
            }
        }
        EXPECT_EQ(tracer.bitmapWords(), expected);
    }
}

TEST(BitmapTracer, OptimisationOffKeepsEverySegment)
{
    const QImage ring(Fixture("ring.pbm"));
    BitmapTracer tracer;
    tracer.SetSourceImage(ring);
    tracer.optTolerance = 0.0f;
    ASSERT_TRUE(tracer.DoTrace());
    int unoptimised = 0;
    for (PathShape* p : tracer.results)
        unoptimised += p->prims.Size();
    tracer.optTolerance = 0.2f;
    ASSERT_TRUE(tracer.DoTrace());
    int optimised = 0;
    for (PathShape* p : tracer.results)
        optimised += p->prims.Size();
    EXPECT_GT(unoptimised, optimised);
}

TEST(BitmapTracer, TransparencyAndSketch)
{
    // A transparent picture with an opaque white disc holding a black bar.
    QImage rgba(60, 40, QImage::Format_ARGB32);
    rgba.fill(Qt::transparent);
    {
        QPainter p(&rgba);
        p.fillRect(QRect(5, 5, 50, 30), Qt::white);
        p.fillRect(QRect(20, 15, 20, 10), Qt::black);
    }
    BitmapTracer tracer;
    tracer.turdSize = 2;
    tracer.SetSourceImage(rgba);
    ASSERT_TRUE(tracer.DoTrace());
    ASSERT_EQ(tracer.results.size(), 1u);
    EXPECT_TRUE(Near(TracedBounds(*tracer.results[0]), QRectF(20, 15, 20, 10), 1e-3));

    tracer.traceTransparency = true;
    ASSERT_TRUE(tracer.DoTrace());
    ASSERT_EQ(tracer.results.size(), 1u);
    const QRectF switched = TracedBounds(*tracer.results[0]);
    EXPECT_TRUE(Near(switched, QRectF(5, 5, 50, 30), 1e-3));

    BitmapTracer fresh;
    fresh.turdSize = 2;
    fresh.traceTransparency = true;
    fresh.SetSourceImage(rgba);
    ASSERT_TRUE(fresh.DoTrace());
    ASSERT_EQ(fresh.results.size(), 1u);
    EXPECT_EQ(TracedBounds(*fresh.results[0]), switched);

    // Sketch mode traces the dark strokes, not the paper around them.
    BitmapTracer sketch;
    sketch.sketchMode = true;
    sketch.threshold = 64;
    sketch.turdSize = 2;
    sketch.SetSourceImage(WhiteWithBlackRect(64, 64, QRect(20, 20, 4, 30)));
    ASSERT_TRUE(sketch.DoTrace());
    ASSERT_FALSE(sketch.results.empty());
    for (PathShape* p : sketch.results)
        EXPECT_TRUE(QRectF(15, 15, 14, 40).contains(TracedBounds(*p)));
}

TEST(BitmapTracer, KeptResultsAreLeftToTheCaller)
{
    BitmapTracer tracer;
    tracer.SetSourceImage(WhiteWithBlackRect(40, 30, QRect(10, 8, 20, 14)));
    ASSERT_TRUE(tracer.DoTrace());
    ASSERT_EQ(tracer.results.size(), 1u);
    std::unique_ptr<PathShape> kept(tracer.results[0]);
    tracer.results[0] = nullptr;
    tracer.ClearResults();
    EXPECT_TRUE(tracer.results.empty());
    EXPECT_EQ(kept->prims[kept->prims.Size() - 1].p1, 0);
}

// The library's half runs on another thread while the shapes of the last
// trace are still shown; only the other half replaces them.
TEST(BitmapTracer, TracingLeavesTheLastShapesUntilTheNewOnesAreBuilt)
{
    const QImage rectangle = WhiteWithBlackRect(40, 30, QRect(10, 8, 20, 14));
    BitmapTracer tracer;
    struct Step {
        const char* what;
        bool emptyPicture;
        int turdSize;
        bool traced;
        size_t outlines;
    };
    const Step steps[] = {
        {"the rectangle dropped as too small", false, 1000, true, 0},
        {"the rectangle kept", false, 2, true, 1},
        {"an empty picture", true, 2, false, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        tracer.turdSize = 2;
        tracer.SetSourceImage(rectangle);
        ASSERT_TRUE(tracer.DoTrace());
        ASSERT_EQ(tracer.results.size(), 1u);
        const PathShape* shown = tracer.results[0];
        const int shownPrims = shown->prims.Size();

        tracer.turdSize = step.turdSize;
        bool traced = !step.traced;
        std::thread worker([&] {
            if (step.emptyPicture)
                tracer.SetSourceImage(QImage());
            traced = tracer.Trace();
        });
        worker.join();
        EXPECT_EQ(traced, step.traced);
        EXPECT_EQ(tracer.lastError.isEmpty(), step.traced);
        // Still the shapes shown before, untouched.
        ASSERT_EQ(tracer.results.size(), 1u);
        EXPECT_EQ(tracer.results[0], shown);
        EXPECT_EQ(shown->prims.Size(), shownPrims);

        EXPECT_EQ(tracer.BuildResults(), step.traced);
        EXPECT_EQ(tracer.results.size(), step.outlines);
        // Built once: a second build has nothing left to make.
        EXPECT_FALSE(tracer.BuildResults());
        EXPECT_TRUE(tracer.results.empty());
    }
}

TEST(BitmapTracer, BandsTracedApartGiveTheOutlinesOfOneTrace)
{
    // Each case traced whole and in bands: the same outlines, float for
    // float, in the same order.
    const QImage strips = StripsPicture();
    QImage framed = strips.copy();
    for (int y = 0; y < framed.height(); ++y)
        framed.scanLine(y)[0] = 0; // one column of ink joins every strip
    struct Case {
        const char* name;
        QImage image;
        int threshold;
        bool crop;
        bool parted; // whether there is a place to part the picture
    };
    const Case cases[] = {
        {"strips", strips, 128, false, true},
        {"strips, one bit", strips.convertToFormat(QImage::Format_Mono), 128, false, true},
        {"strips cropped", strips, 128, true, true},
        {"one column joins the strips", framed, 128, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto traced = [&](int parts, BitmapTracer& tracer) {
            tracer.parts = parts;
            tracer.threshold = c.threshold;
            tracer.turdSize = 2;
            tracer.optTolerance = 0.2f;
            tracer.useCrop = c.crop;
            tracer.cropRect = Rect2(7.4f, 11.6f, 300.0f, 601.0f);
            tracer.SetSourceImage(c.image);
            EXPECT_TRUE(tracer.DoTrace());
        };
        BitmapTracer whole;
        traced(1, whole);
        ASSERT_GT(whole.results.size(), 2u);
        for (const int parts : {2, 8, 64}) {
            SCOPED_TRACE(parts);
            BitmapTracer banded;
            traced(parts, banded);
            EXPECT_EQ(banded.BandSplits(parts).empty(), !c.parted);
            if (c.parted && parts == 64) {
                // Parted at every gap of four blank rows or more.
                EXPECT_GE(banded.BandSplits(parts).size(), 8u);
            }
            ASSERT_EQ(banded.results.size(), whole.results.size());
            for (size_t i = 0; i < whole.results.size(); ++i) {
                const PathShape& a = *whole.results[i];
                const PathShape& b = *banded.results[i];
                ASSERT_EQ(a.verts.Size(), b.verts.Size()) << "outline " << i;
                ASSERT_EQ(a.prims.Size(), b.prims.Size()) << "outline " << i;
                for (int v = 0; v < a.verts.Size(); ++v)
                    ASSERT_TRUE(a.verts[v] == b.verts[v]) << "outline " << i << " vertex " << v;
                for (int p = 0; p < a.prims.Size(); ++p)
                    ASSERT_TRUE(a.prims[p] == b.prims[p]) << "outline " << i << " prim " << p;
            }
        }
    }
}

TEST(BitmapTracer, BandsPartTheWorkNearestEvenShares)
{
    // Three blocks of stripes with 49, 30 and 21 stripes a row, ten blank
    // rows apart: two bands part it after the first block (49 : 51 of the
    // work), not after the second, the first place past half the work
    // (79 : 21), which left one band with most of the trace.
    QImage image(256, 100, QImage::Format_Grayscale8);
    image.fill(255);
    const int stripes[] = {49, 30, 21};
    for (int block = 0; block < 3; ++block)
        for (int y = block * 30 + 5; y < block * 30 + 25; ++y)
            for (int s = 0; s < stripes[block]; ++s)
                image.scanLine(y)[4 + 4 * s] = image.scanLine(y)[5 + 4 * s] = 0;
    auto traced = [&](int parts, BitmapTracer& tracer) {
        tracer.parts = parts;
        tracer.turdSize = 2;
        tracer.optTolerance = 0.2f;
        tracer.SetSourceImage(image);
        EXPECT_TRUE(tracer.DoTrace());
    };
    BitmapTracer banded;
    traced(2, banded);
    const std::vector<int> splits = banded.BandSplits(2);
    ASSERT_EQ(splits.size(), 1u);
    EXPECT_GE(splits[0], 25);
    EXPECT_LT(splits[0], 35);
    // With a band for each block, each place is taken once, in order.
    EXPECT_EQ(banded.BandSplits(3), (std::vector<int>{30, 60}));

    BitmapTracer whole;
    traced(1, whole);
    ASSERT_EQ(whole.results.size(), 100u);
    ASSERT_EQ(banded.results.size(), whole.results.size());
    for (size_t i = 0; i < whole.results.size(); ++i) {
        const PathShape& a = *whole.results[i];
        const PathShape& b = *banded.results[i];
        ASSERT_EQ(a.verts.Size(), b.verts.Size()) << "outline " << i;
        for (int v = 0; v < a.verts.Size(); ++v)
            ASSERT_TRUE(a.verts[v] == b.verts[v]) << "outline " << i << " vertex " << v;
    }
}

TEST(BitmapTracer, OutlinesOfCornersAndCurvesAreMadeAtTheirSize)
{
    // A disc (curves) beside a square with a square hole (corners): every
    // outline closes on its first point, its pieces name points it has, and
    // its lists were made at their size, not grown past it.
    QImage image(120, 80, QImage::Format_Grayscale8);
    image.fill(255);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QRect(8, 10, 50, 50));
        painter.fillRect(QRect(70, 10, 40, 40), Qt::black);
        painter.fillRect(QRect(80, 20, 20, 20), Qt::white);
    }
    BitmapTracer tracer;
    tracer.turdSize = 2;
    tracer.optTolerance = 0.2f;
    tracer.SetSourceImage(image);
    ASSERT_TRUE(tracer.DoTrace());
    ASSERT_EQ(tracer.results.size(), 3u);
    int curves = 0;
    int lines = 0;
    for (size_t i = 0; i < tracer.results.size(); ++i) {
        SCOPED_TRACE(i);
        const PathShape& shape = *tracer.results[i];
        ASSERT_GT(shape.prims.Size(), 0);
        EXPECT_TRUE(shape.HasValidIndices());
        EXPECT_EQ(shape.prims[shape.prims.Size() - 1].p1, 0);
        for (const PathPrim& prim : shape.prims)
            ++(prim.IsBezier() ? curves : lines);
        EXPECT_EQ(shape.verts.Items().capacity(), shape.verts.Size());
        EXPECT_EQ(shape.prims.Items().capacity(), shape.prims.Size());
    }
    EXPECT_GT(curves, 0);
    EXPECT_GT(lines, 0);
}
