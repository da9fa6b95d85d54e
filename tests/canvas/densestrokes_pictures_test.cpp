// The dense strokes' pictures held to the byte: a table of crowded and
// awkward drawings (outlines over and along the band edges, dashes running
// across bands, pens taking turns in runs, one pen whose crowded tiles
// fill, points that are not numbers or lie far away), each drawn over the
// canvas's grey and summed into a digest. The digests were taken from the
// pictures of the plain per-pixel road these drawings were first drawn
// with; a faster road must give every picture to the bit.
//
// The pictures are at most 128 pixels high: their bands are then 32 rows
// whatever the number of cores, so the digests do not depend on the
// machine.
#include "canvas/densestrokes.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace densepictures {

struct Outline {
    std::vector<QPointF> points;
    int pen = 0;
};

// A small deterministic generator: the same drawings on every machine.
class Draws
{
public:
    explicit Draws(std::uint32_t seed) : state_(seed) {}
    double Between(double low, double high)
    {
        state_ = state_ * 1664525u + 1013904223u;
        return low + double(state_ >> 8) / double(1u << 24) * (high - low);
    }
    int Below(int n) { return int(Between(0.0, double(n))) % n; }

private:
    std::uint32_t state_;
};

// Outlines of long lines and of curves flattened into short steps, wandering
// over the picture and a little beyond it; the pens take turns in runs of
// one to four outlines.
std::vector<Outline> Scribble(std::uint32_t seed, int outlines, int pieces, int width, int height, int pens)
{
    Draws d(seed);
    std::vector<Outline> out;
    int pen = 0;
    int runLeft = 0;
    for (int o = 0; o < outlines; ++o) {
        if (runLeft == 0) {
            pen = d.Below(pens);
            runLeft = 1 + d.Below(4);
        }
        --runLeft;
        Outline outline;
        outline.pen = pen;
        outline.points.push_back(QPointF(d.Between(-20, width + 20), d.Between(-20, height + 20)));
        for (int k = 0; k < pieces; ++k) {
            const QPointF from = outline.points.back();
            const QPointF to(d.Between(-20, width + 20), d.Between(-20, height + 20));
            if (d.Between(0, 1) < 0.4) {
                outline.points.push_back(to);
                continue;
            }
            const QPointF control(d.Between(-20, width + 20), d.Between(-20, height + 20));
            const int steps = 10 + d.Below(40);
            for (int s = 1; s <= steps; ++s) {
                const double t = double(s) / steps;
                outline.points.push_back((1 - t) * (1 - t) * from + 2 * t * (1 - t) * control + t * t * to);
            }
        }
        out.push_back(std::move(outline));
    }
    return out;
}

// Lines on, just above and just below the band edges (every 32 rows), lines
// across them at every slope, zigzags up and down through several bands, and
// lines along the picture's own edges.
std::vector<Outline> BandEdges(int width, int height, int pens)
{
    std::vector<Outline> out;
    int pen = 0;
    auto add = [&](std::vector<QPointF> points) {
        out.push_back({std::move(points), pen});
        pen = (pen + 1) % pens;
    };
    for (int edge = 32; edge < height; edge += 32) {
        for (const double dy : {-1.5, -1.0, -0.5, -0.25, 0.0, 0.25, 0.5, 1.0, 1.5}) {
            const double y = edge + dy;
            add({{3.0, y}, {width - 3.0, y}});
            add({{width - 7.5, y + 0.125}, {7.25, y - 0.125}});
        }
        for (const double slope : {0.01, 0.1, 0.5, 1.0, 2.0, 10.0, 1000.0}) {
            const double x = 10.0 + 29.0 * slope;
            add({{x - 30.0 / slope, edge - 30.0}, {x + 30.0 / slope, edge + 30.0}});
            add({{x + 40.0 / slope, edge + 40.0}, {x - 40.0 / slope, edge - 40.0}});
        }
    }
    for (int k = 0; k < 6; ++k) {
        std::vector<QPointF> zigzag;
        for (int i = 0; i <= 12; ++i)
            zigzag.push_back(QPointF(5.0 + i * (width - 10.0) / 12.0 + k * 0.37, (i + k) % 2 ? height - 2.0 - k : 1.0 + k));
        add(zigzag);
    }
    add({{0.0, 0.0}, {width - 1.0, 0.0}, {width - 1.0, height - 1.0}, {0.0, height - 1.0}, {0.0, 0.0}});
    add({{-0.5, -0.5}, {width - 0.5, -0.5}, {width - 0.5, height - 0.5}, {-0.5, height - 0.5}, {-0.5, -0.5}});
    return out;
}

// Points that are not numbers, infinite or very far away among ordinary
// ones: their segments are left out, the rest drawn.
std::vector<Outline> Broken(int width, int height, int pens)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Outline> out;
    const std::vector<std::vector<QPointF>> lists = {
        {{10, 10}, {nan, 20}, {50, 60}, {width - 10.0, 5}},
        {{20, height - 5.0}, {inf, 30}, {30, 40}, {40, -inf}, {60, 70}, {width * 0.5, height * 0.5}},
        {{-1e9, 50}, {1e9, 51}, {width * 0.5, -1e12}, {width * 0.5, 1e12}},
        {{5, 5}, {5, 5}, {5, 5}, {120, 90}},
        {{1e300, 1e300}, {-1e300, -1e300}, {12, 34}, {56, 78}},
        {{nan, nan}, {nan, nan}},
    };
    for (size_t k = 0; k < lists.size(); ++k)
        out.push_back({lists[k], int(k) % pens});
    // Long outlines up and down the picture with a point that is not a
    // number, or infinite, every few points, wherever they fall in the list.
    for (int k = 0; k < 4; ++k) {
        Outline wave;
        wave.pen = k % pens;
        for (int i = 0; i < 150; ++i) {
            const double x = 2.0 + i * (width - 4.0) / 150.0;
            const double y = height * (0.5 + 0.48 * std::sin(i * 0.3 + k));
            wave.points.push_back(i % (7 + k) == 3 ? QPointF(k % 2 ? inf : x, k % 2 ? y : nan) : QPointF(x, y));
        }
        out.push_back(std::move(wave));
    }
    return out;
}

// Outlines of thousands of short steps (a flattened curve's, a fraction of
// a pixel to a few pixels) coiling over the picture through every band and
// beyond its edges: a dashed pen's place is carried across many segments,
// across blocks of points and bands, and far along an outline (hundreds of
// thousands of pixels, where the place's quotient by the period is large).
// Each outline has its own pen, the pens taking turns outline by outline.
std::vector<Outline> Coils(std::uint32_t seed, int outlines, int steps, int width, int height, int pens)
{
    Draws d(seed);
    std::vector<Outline> out;
    for (int o = 0; o < outlines; ++o) {
        Outline coil;
        coil.pen = o % pens;
        const double cx = d.Between(0, width), cy = d.Between(0, height);
        const double radius = d.Between(5, height * 0.7);
        const double turn = d.Between(0.005, 0.3);
        double t = d.Between(0, 6.3);
        for (int k = 0; k < steps; ++k, t += turn) {
            const double r = radius * (1.0 + 0.5 * std::sin(t * 0.0173));
            coil.points.push_back(QPointF(cx + r * std::cos(t) + 0.013 * k * std::sin(k * 0.001),
                                          cy + r * std::sin(t * 1.01)));
        }
        out.push_back(std::move(coil));
    }
    return out;
}

// Outlines of short steps (one to seven pixels, either way along either
// axis or slanting) between points on the half-pixel lattice: a dashed
// line's place then falls exactly on the dashes' ends, its runs end on
// whole pixels, and where the place wraps it lands on the period itself.
std::vector<Outline> Lattice(std::uint32_t seed, int outlines, int steps, int width, int height, int pens)
{
    Draws d(seed);
    std::vector<Outline> out;
    for (int o = 0; o < outlines; ++o) {
        Outline walk;
        walk.pen = o % pens;
        double x = d.Below(2 * width) * 0.5, y = d.Below(2 * height) * 0.5;
        walk.points.push_back(QPointF(x, y));
        for (int k = 0; k < steps; ++k) {
            const double along = (1 + d.Below(14)) * 0.5 * (d.Below(2) ? 1 : -1);
            const double across = d.Below(3) == 0 ? d.Below(5) * 0.5 * (d.Below(2) ? 1 : -1) : 0.0;
            if (d.Below(2))
                x += along, y += across;
            else
                y += along, x += across;
            // Back inside from the picture's edges.
            if (x < -3 || x > width + 3)
                x = d.Below(2 * width) * 0.5;
            if (y < -3 || y > height + 3)
                y = d.Below(2 * height) * 0.5;
            walk.points.push_back(QPointF(x, y));
        }
        out.push_back(std::move(walk));
    }
    return out;
}

// Steep lines (more rows than columns) starting beside the picture, left
// and right, just past its edge and far from it: going away from it,
// straight down, and slanting into it, across it and out again at its
// other side; and zigzags in and out of the edge columns a pixel at a time.
std::vector<Outline> Beside(int width, int height, int pens)
{
    std::vector<Outline> out;
    int pen = 0;
    auto add = [&](std::vector<QPointF> points) {
        out.push_back({std::move(points), pen});
        pen = (pen + 1) % pens;
    };
    const double w = width;
    for (const double off : {0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 2.5, 7.0, 40.0}) {
        for (const double lean : {-0.9, -0.3, -0.01, 0.0, 0.01, 0.3, 0.9}) {
            const double rise = height + 20.0;
            add({{-off, -10.0}, {-off + lean * rise, height + 10.0}});
            add({{w - 1.0 + off, height + 10.0}, {w - 1.0 + off - lean * rise, -10.0}});
            add({{w + off - 0.5, -10.0}, {w + off - 0.5 + lean * rise, height + 10.0}});
        }
    }
    for (int k = 0; k < 4; ++k) {
        std::vector<QPointF> zigzag;
        for (int i = 0; i <= 40; ++i) {
            const double x = (i % 2 ? 1.5 : -1.75) + k * 0.3;
            zigzag.push_back(QPointF(k < 2 ? x : w - 1.0 - x, i * (height / 40.0)));
        }
        add(zigzag);
    }
    return out;
}

struct PenSpec {
    QRgb colour;
    bool antialiased;
    std::vector<double> dashes;
    double offset;
};

struct Case {
    const char* name;
    int width;
    int height;
    std::vector<PenSpec> pens;
    int drawing;  // 0 scribble, 1 band edges, 2 broken points, 3 coils, 4 lattice, 5 beside
    std::uint32_t seed;
    int outlines;
    int pieces;
    std::uint64_t digest;
};

// The picture's pixels over the canvas's grey, summed (FNV-1a, 64 bits).
std::uint64_t Digest(const QImage& img)
{
    std::uint64_t h = 14695981039346656037ull;
    for (int y = 0; y < img.height(); ++y) {
        const uchar* row = img.constScanLine(y);
        for (int x = 0; x < img.width() * 4; ++x)
            h = (h ^ row[x]) * 1099511628211ull;
    }
    return h;
}

std::uint64_t DrawCase(const Case& c)
{
    std::vector<DenseStrokes::Pen> pens;
    for (const PenSpec& spec : c.pens) {
        DenseStrokes::Pen pen;
        pen.colour = spec.colour;
        pen.antialiased = spec.antialiased;
        pen.dashes = spec.dashes;
        pen.dashOffset = spec.offset;
        pens.push_back(pen);
    }
    const int n = int(pens.size());
    std::vector<Outline> outlines;
    switch (c.drawing) {
    case 0:
        outlines = Scribble(c.seed, c.outlines, c.pieces, c.width, c.height, n);
        break;
    case 1:
        outlines = BandEdges(c.width, c.height, n);
        break;
    case 3:
        outlines = Coils(c.seed, c.outlines, c.pieces, c.width, c.height, n);
        break;
    case 4:
        outlines = Lattice(c.seed, c.outlines, c.pieces, c.width, c.height, n);
        break;
    case 5:
        outlines = Beside(c.width, c.height, n);
        break;
    default:
        outlines = Broken(c.width, c.height, n);
        break;
    }
    DenseStrokes ds;
    ds.BeginFrame(c.width, c.height, QTransform());
    for (const Outline& o : outlines)
        ds.Add(o.points.data(), int(o.points.size()), pens[size_t(o.pen)]);
    QImage img(c.width, c.height, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(248, 248, 248));
    {
        QPainter p(&img);
        ds.Flush(p);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return ds.ReadyToLay(); }, 120000)) << "the workers did not finish";
    EXPECT_TRUE(ds.ComposeReady(img));
    return Digest(img);
}

const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 160, 60);
const std::vector<double> kNested = {7.5, 2.5, 2.5, 2.5, 2.5, 2.5};
const std::vector<double> kSelected = {7.5, 2.5};
const std::vector<double> kTool = {3, 1};
const std::vector<double> kNoTable = {7.3, 2.7};

}  // namespace densepictures

using namespace densepictures;

TEST(DenseStrokesPictures, EveryPictureIsTheDigestOfThePlainRoad)
{
    const std::vector<Case> cases = {
        {"two pens smoothed, solid", 301, 128, {{kBlue, true, {}, 0}, {kRed, true, {}, 0}}, 0, 11, 300, 12,
         0xbd1af02fd1e394d3ull},
        {"two pens smoothed, the nested selection's dashes", 301, 128,
         {{kRed, true, kNested, -1.0}, {kBlue, true, kNested, -1.0}}, 0, 12, 300, 12, 0x64c90301481eda25ull},
        {"three pens aliased: solid, tool dashes, a pattern without a table", 257, 120,
         {{kBlue, false, {}, 0}, {kRed, false, kTool, 0.5}, {kGreen, false, kNoTable, 3.25}}, 0, 13, 200, 10, 0xbeabe520737e68adull},
        {"three pens smoothed, dashed and solid", 257, 120,
         {{kBlue, true, kSelected, -3.0}, {kRed, true, {}, 0}, {kGreen, true, kNoTable, 1.0}}, 0, 14, 200, 10,
         0xa945f46d9c85edbdull},
        {"one pen smoothed, crowded until its tiles fill", 240, 128, {{kBlue, true, {}, 0}}, 0, 15, 500, 12, 0xe77654a49d60503aull},
        {"one pen aliased, crowded", 240, 128, {{kRed, false, {}, 0}}, 0, 16, 500, 12, 0x48212a17563d77adull},
        {"one pen smoothed, the selection's dashes", 240, 128, {{kBlue, true, kSelected, 2.0}}, 0, 17, 200, 12,
         0xe0e028ae23f416fdull},
        {"one pen aliased, a pattern without a table", 240, 100, {{kRed, false, kNoTable, -7.0}}, 0, 18, 150, 8,
         0xe997daa6491a0a35ull},
        {"two pens smoothed, a few outlines, the selection's dashes", 301, 128,
         {{kBlue, true, kSelected, 0.75}, {kRed, true, kSelected, 0.75}}, 0, 21, 24, 12, 0xbcbc365c69be7f8dull},
        {"one pen smoothed, a few outlines", 301, 128, {{kGreen, true, {}, 0}}, 0, 22, 24, 12, 0x35dbb1437ecb5126ull},
        {"band edges, two pens smoothed, dashed and solid", 200, 128,
         {{kBlue, true, kNested, 0.0}, {kRed, true, {}, 0}}, 1, 0, 0, 0, 0x59d219ad944d5b67ull},
        {"band edges, two pens aliased", 200, 128, {{kBlue, false, {}, 0}, {kRed, false, kSelected, 1.5}}, 1, 0, 0,
         0, 0x3d17ad415f0bcfe9ull},
        {"band edges, one pen smoothed", 200, 128, {{kGreen, true, {}, 0}}, 1, 0, 0, 0, 0xabd5f12ea44b4c15ull},
        {"band edges, one pen dashed", 200, 128, {{kGreen, true, kTool, 0.0}}, 1, 0, 0, 0, 0x6ced16e3d1604960ull},
        {"broken points, two pens", 160, 96, {{kBlue, true, {}, 0}, {kRed, false, kSelected, 0}}, 2, 0, 0, 0,
         0x52ee363918f7207bull},
        {"broken points, one pen", 160, 96, {{kBlue, true, kNested, 0}}, 2, 0, 0, 0, 0xfe5b3a9148e9a4bull},
        {"coils, two pens smoothed, the nested selection's dashes", 211, 128,
         {{kRed, true, kNested, -1.0}, {kBlue, true, kNested, -1.0}}, 3, 31, 12, 20000, 0x658e3737b97dde38ull},
        {"coils, three pens aliased: selection's, tool and untabled dashes", 190, 117,
         {{kBlue, false, kSelected, 0.5}, {kRed, false, kTool, -2.25}, {kGreen, false, kNoTable, 7.0}}, 3, 32, 9,
         30000, 0x13eab158320a8f81ull},
        {"coils, one pen smoothed, the nested selection's dashes", 200, 128, {{kGreen, true, kNested, 3.0}}, 3, 33,
         6, 40000, 0x522bebb9f3da4e1bull},
        {"coils, one pen aliased, a pattern without a table", 173, 101, {{kRed, false, kNoTable, -0.5}}, 3, 34, 5,
         30000, 0x2d6ae5931387f86full},
        {"lattice, two pens smoothed, the selection's and the nested selection's dashes", 160, 128,
         {{kBlue, true, kSelected, 0.0}, {kRed, true, kNested, 0.5}}, 4, 41, 10, 3000, 0x4e54b846b4163966ull},
        {"lattice, three pens aliased, tool, selection's and untabled dashes", 150, 110,
         {{kBlue, false, kTool, 0.0}, {kRed, false, kSelected, -2.5}, {kGreen, false, kNoTable, 0.0}}, 4, 42, 9,
         3000, 0x85022d1ec1cea96eull},
        {"lattice, one pen aliased, the selection's dashes", 150, 110, {{kGreen, false, kSelected, 0.0}}, 4, 43, 4,
         5000, 0xeaccfb633c0c96f5ull},
        {"beside, two pens smoothed, the selection's dashes and solid", 120, 128,
         {{kBlue, true, kSelected, 0.5}, {kRed, true, {}, 0}}, 5, 0, 0, 0, 0x300ef2afc717c4acull},
        {"beside, three pens aliased, tool dashes, solid and untabled", 97, 110,
         {{kBlue, false, kTool, 0.0}, {kRed, false, {}, 0}, {kGreen, false, kNoTable, 1.5}}, 5, 0, 0, 0, 0xa36200f1adf0c676ull},
        {"beside, one pen smoothed, the nested selection's dashes", 120, 128, {{kGreen, true, kNested, 2.0}}, 5, 0,
         0, 0, 0x87e499353d8ee9b3ull},
        {"beside, one pen aliased, solid", 97, 110, {{kRed, false, {}, 0}}, 5, 0, 0, 0, 0x7ef1d129d67a419aull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t digest = DrawCase(c);
        EXPECT_EQ(digest, c.digest) << std::hex << "0x" << digest << "ull";
    }
}

// The strokes widen the canvas's drawn bounds in their walk of the points:
// to the bit what widening them point by point with std::min and std::max
// gives (a coordinate that is not a number passed over, of a zero and a
// negative zero the earlier kept, infinities taken), over several outlines
// and across the blocks the strokes keep.
TEST(DenseStrokesPictures, DrawnBoundsAreThoseWidenedPointByPoint)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<QPointF> long1;
    for (int i = 0; i < 70; ++i)
        long1.push_back(QPointF(10.0 + i * 0.5, i % 9 == 4 ? nan : 20.0 + std::sin(i) * 15.0));
    const std::vector<std::vector<std::vector<QPointF>>> frames = {
        {{{5, 6}, {7, 8}}, {{-3, 40}, {2, -1}}},
        {{{0.0, -0.0}, {-0.0, 0.0}, {1, 1}}, {{-0.0, 0.0}, {0.0, -0.0}}},
        {{{nan, 3}, {4, nan}, {nan, nan}}, {{1, 2}, {3, 4}}},
        {{{nan, nan}, {nan, nan}}},
        {{{inf, 1}, {2, -inf}}, {{-inf, inf}, {0, 0}}},
        {long1, {{100, 200}, {-50, -60}}, long1},
    };
    for (size_t f = 0; f < frames.size(); ++f) {
        SCOPED_TRACE(f);
        DenseStrokes ds;
        ds.BeginFrame(200, 100, QTransform());
        DenseStrokes::Pen pen;
        pen.colour = kBlue;
        pen.dashes = kSelected;
        DenseStrokes::Reach reached;
        reached.left = reached.top = inf;
        reached.right = reached.bottom = -inf;
        double left = inf, top = inf, right = -inf, bottom = -inf;
        for (const std::vector<QPointF>& outline : frames[f]) {
            ds.Add(outline.data(), int(outline.size()), pen, &reached);
            for (const QPointF& q : outline) {
                left = std::min(left, q.x());
                right = std::max(right, q.x());
                top = std::min(top, q.y());
                bottom = std::max(bottom, q.y());
            }
        }
        const double got[] = {reached.left, reached.top, reached.right, reached.bottom};
        const double want[] = {left, top, right, bottom};
        EXPECT_EQ(std::memcmp(got, want, sizeof got), 0)
            << got[0] << " " << got[1] << " " << got[2] << " " << got[3] << " against " << want[0] << " "
            << want[1] << " " << want[2] << " " << want[3];
    }
}
