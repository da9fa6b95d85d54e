#include "canvas/densestrokes.h"

#include "canvas/dashplace.h"
#include "platform/usablecores.h"

#include <QPainter>
#include <QPen>
#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// A polyline longer than this many times the view's width plus height goes
// around the view more than twice: it is drawn here. Ordinary outlines,
// even one round the whole work area, stay with the painter.
constexpr double kDenseFactor = 4.0;
// Rows of one band: small enough that the cores share the work evenly
// (about kBandsPerWorker bands each), large enough that a segment's set-up
// in each band it crosses stays small beside its pixels; a band's ink
// stays within the core's own cache.
constexpr int kMinBandRows = 32;
constexpr int kMaxBandRows = 128;
constexpr int kBandsPerWorker = 4;
// A picture of one pen keeps each pixel's strongest coverage. Where a
// crowded design has inked every pixel of a tile (a band's rows by
// kTileColumns columns) to at least kFullCoverage, a later stroke of the
// pen could darken them by 7 levels in 255 at most, which nobody sees: the
// tile takes no more strokes. A scribble of thousands of long segments
// fills its tiles after a tenth of its strokes or so, and the rest cross
// them without a pixel written. An aliased line's pixels are all or
// nothing, so there a full tile is exactly what the remaining strokes
// would have left.
constexpr int kTileShift = 4;
constexpr int kTileColumns = 1 << kTileShift;
constexpr unsigned char kFullCoverage = 248;
// The tiles are looked at again once the strokes since the last look have
// written about this many pixels per pixel of the band: the look reads the
// band once, a small share of what the strokes wrote.
constexpr std::size_t kWritesPerLook = 4;
// Points of the list a block's reach is kept for (a power of two): a
// flattened curve's run of points stays within a band or two.
constexpr int kBlockShift = 5;
constexpr int kBlockPoints = 1 << kBlockShift;

// From this size on a picture's points go to a large block: two of the
// large pages it is made of.
constexpr std::size_t kLargePointBytes = std::size_t(4) << 20;
// The room a large block of points is first given (16 million points).
constexpr std::size_t kLargePointReserve = std::size_t(256) << 20;
// How far ahead of the points written a large block's pages are laid in by
// another thread (four of its large pages): at most this much more memory
// is held than the points fill.
constexpr std::size_t kPrepareAheadBytes = std::size_t(8) << 20;

// From this many pixels on a dashed line takes its pixels from the pen's
// table of the pattern rather than walking the pattern's runs.
constexpr int kTablePixels = 8;

// How many of the next `left` steps of a line (16.16 fixed point f, moving
// by step) keep f's integer part within [lo, hi], where it is now.
inline int StepsWithin(std::int64_t f, std::int64_t step, std::int64_t lo, std::int64_t hi, int left)
{
    std::int64_t n = left;
    if (step > 0)
        n = ((hi + 1) * 65536 - f + step - 1) / step;
    else if (step < 0)
        n = (f - lo * 65536) / -step + 1;
    return int(std::min<std::int64_t>(n, left));
}

// One word more into a hash of many: a bijection of the hash for each
// word, so that a single word that differs always gives another hash.
inline std::uint64_t HashWord(std::uint64_t h, std::uint64_t word)
{
    return (((h << 23) | (h >> 41)) ^ word) * 0x100000001b3ull;
}

// std::floor and std::ceil of v through a 64-bit integer: the same whole
// number (a zero's sign aside, which nothing here reads: the results are
// compared and made integers) without the library's general sequence, a
// dozen instructions more, for every segment drawn; this build does not
// assume SSE4.1's rounding instruction.
inline double DenseFloor(double v)
{
    if (!(std::fabs(v) < 4.0e15))
        return std::floor(v);
    const double t = double(static_cast<std::int64_t>(v));
    return t > v ? t - 1.0 : t;
}

inline double DenseCeil(double v)
{
    if (!(std::fabs(v) < 4.0e15))
        return std::ceil(v);
    const double t = double(static_cast<std::int64_t>(v));
    return t < v ? t + 1.0 : t;
}

// v rounded to the nearest integer, halves away from zero (as llround),
// without a library call per segment.
inline std::int64_t DenseRound(double v)
{
    if (!(std::fabs(v) < 4.0e15))
        return std::llround(v);
    const std::int64_t t = static_cast<std::int64_t>(v);
    const double f = v - double(t);
    return t + (f >= 0.5 ? 1 : (f <= -0.5 ? -1 : 0));
}

// v as a float no greater (FloorFloat) or no less (CeilFloat) than v.
inline float FloorFloat(double v)
{
    float f = static_cast<float>(v);
    if (double(f) > v)
        f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
}

inline float CeilFloat(double v)
{
    float f = static_cast<float>(v);
    if (double(f) < v)
        f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

// A point's two coordinates side by side (in one vector register where
// there are such). Min and Max choose lane by lane as std::min(a, q) and
// std::max(a, q) do for an earlier a and a later q: q only when it is
// strictly below (above) a, so a coordinate that is not a number is passed
// over and of two equal ones the earlier stays.
#if defined(__SSE2__)
using PointLanes = __m128d;
inline PointLanes LoadPoint(const QPointF& p) { return _mm_loadu_pd(reinterpret_cast<const double*>(&p)); }
inline void StorePoint(QPointF& to, PointLanes q) { _mm_storeu_pd(reinterpret_cast<double*>(&to), q); }
inline PointLanes BothLanes(double v) { return _mm_set1_pd(v); }
inline PointLanes Lanes(double x, double y) { return _mm_setr_pd(x, y); }
inline double XOf(PointLanes q) { return _mm_cvtsd_f64(q); }
inline double YOf(PointLanes q) { return _mm_cvtsd_f64(_mm_unpackhi_pd(q, q)); }
inline PointLanes LaneMin(PointLanes a, PointLanes q) { return _mm_min_pd(q, a); }
inline PointLanes LaneMax(PointLanes a, PointLanes q) { return _mm_max_pd(q, a); }
// std::max(|dx|, |dy|) of the step from a to q.
inline double MajorStep(PointLanes a, PointLanes q)
{
    const __m128d d = _mm_and_pd(_mm_sub_pd(q, a), _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffll)));
    // maxsd takes its first operand only when it is the greater.
    return _mm_cvtsd_f64(_mm_max_sd(_mm_unpackhi_pd(d, d), d));
}
#else
struct PointLanes {
    double x, y;
};
inline PointLanes LoadPoint(const QPointF& p) { return {p.x(), p.y()}; }
inline void StorePoint(QPointF& to, PointLanes q) { to = QPointF(q.x, q.y); }
inline PointLanes BothLanes(double v) { return {v, v}; }
inline PointLanes Lanes(double x, double y) { return {x, y}; }
inline double XOf(PointLanes q) { return q.x; }
inline double YOf(PointLanes q) { return q.y; }
inline PointLanes LaneMin(PointLanes a, PointLanes q) { return {std::min(a.x, q.x), std::min(a.y, q.y)}; }
inline PointLanes LaneMax(PointLanes a, PointLanes q) { return {std::max(a.x, q.x), std::max(a.y, q.y)}; }
inline double MajorStep(PointLanes a, PointLanes q) { return std::max(std::fabs(q.x - a.x), std::fabs(q.y - a.y)); }
#endif

// The points [begin, end) of an outline copied from `from` to `to` and
// taken into the hash, the lanes' lowest and highest (LaneMin, LaneMax),
// whether a y is not a number, and (Dashed) the length along the outline
// from `last` on, summed as the bands sum it. Everything is kept in locals
// while the loop runs: a store through `to` could alias the caller's.
struct PointWalk {
    std::uint64_t hash = 0;
    PointLanes low{};
    PointLanes high{};
    PointLanes last{};
    double along = 0.0;
    bool yUnknown = false;

    template <bool Dashed>
    void Walk(const QPointF* from, QPointF* to, int begin, int end)
    {
        std::uint64_t h = hash;
        PointLanes lo = low, hi = high, previous = last;
        double length = along;
        bool unknown = yUnknown;
        for (int i = begin; i < end; ++i) {
            const PointLanes q = LoadPoint(from[i]);
            StorePoint(to[i], q);
            const double x = XOf(q), y = YOf(q);
            std::uint64_t xb = 0, yb = 0;
            std::memcpy(&xb, &x, sizeof xb);
            std::memcpy(&yb, &y, sizeof yb);
            h = HashWord(HashWord(h, xb), yb);
            lo = LaneMin(lo, q);
            hi = LaneMax(hi, q);
            unknown |= std::isnan(y);
            if constexpr (Dashed)
                length += MajorStep(previous, q);
            previous = q;
        }
        hash = h;
        low = lo;
        high = hi;
        last = previous;
        along = length;
        yUnknown = unknown;
    }
};

// x (premultiplied ARGB) times a / 255, two channels at a time.
inline QRgb DenseByteMul(QRgb x, unsigned a)
{
    std::uint32_t t = (x & 0xff00ffu) * a;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    std::uint32_t u = ((x >> 8) & 0xff00ffu) * a;
    u = (u + ((u >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return u | t;
}

// The pixels of one band as the strokes reach them, in the design's order.
// A run of consecutive outlines of one pen is one layer of ink: a pixel it
// reaches several times (where a line turns, where two of its outlines
// cross) takes the strongest coverage of them, laid over what was under the
// pixel before the run began. The next run lays its ink over that, so a
// later outline of another colour covers an earlier one, as the painter
// would have drawn them one after the other.
struct DenseBandInk {
    QRgb* out = nullptr;          // row `top` of the band in the picture
    size_t outStride = 0;         // in pixels
    size_t width = 0;
    size_t rows = 0;
    // The strongest coverage per pixel of the current run's strokes so far,
    // a byte a pixel: the strokes write nothing else.
    unsigned char* mask = nullptr;
    // A picture of several pens lists here every pixel the current run
    // inks, once (when it is first inked), and lays the run over the band
    // when it ends through the list: the strokes' pixels cost a byte and a
    // word written rather than a colour blended at each stroke, and a run of
    // a few outlines does not read the whole band. Null for a picture of one
    // pen, which is one run coloured once at the end.
    std::uint32_t* listed = nullptr;
    size_t listedCount = 0;
    // Per tile of the mask (and one past the last): nonzero once every
    // pixel of it has at least kFullCoverage. Only a picture of one pen
    // looks for full tiles; with several, a later run lies over every
    // coverage of an earlier one, to the bit.
    unsigned char* full = nullptr;
    // Mask pixels written since the tiles were last looked at.
    size_t written = 0;

    // Marks the tiles whose pixels are all inked to kFullCoverage.
    void LookForFullTiles()
    {
        written = 0;
        const size_t tiles = (width + kTileColumns - 1) / kTileColumns;
        for (size_t t = 0; t < tiles; ++t) {
            if (full[t])
                continue;
            const size_t x0 = t * kTileColumns, x1 = std::min(width, x0 + kTileColumns);
            unsigned char least = 255;
            for (size_t y = 0; y < rows && least >= kFullCoverage; ++y) {
                const unsigned char* m = mask + y * width;
                for (size_t x = x0; x < x1; ++x)
                    least = std::min(least, m[x]);
            }
            full[t] = least >= kFullCoverage ? 1 : 0;
        }
    }

    // The listed pixels of the run that ends take its ink in the pen's
    // shade over what lay under them; the mask is left clear for the next.
    // Everything the loops use is in locals: a store through the mask
    // could alias the members.
    void LayRun(const std::array<QRgb, 256>& shade)
    {
        const QRgb* const tone = shade.data();
        unsigned char* const m = mask;
        QRgb* const o = out;
        const std::uint32_t* const end = listed + listedCount;
        if (outStride == width) {
            const std::uint32_t* l = listed;
#if defined(__SSE2__) && defined(__x86_64__)
            // Four pixels at a time: a run's pixels are listed once each, so
            // the four are read before any is written. DenseByteMul's
            // products and roundings are taken lane by lane, a channel to a
            // 16-bit lane (a product and its rounding stay below 65,536),
            // and the shade is added to each pixel as a whole word, as there.
            const __m128i zero = _mm_setzero_si128();
            const __m128i half = _mm_set1_epi16(0x80);
            const __m128i full = _mm_set1_epi16(0xff);
            for (; end - l >= 4; l += 4) {
                const std::uint32_t a0 = l[0], a1 = l[1], a2 = l[2], a3 = l[3];
                const std::uint64_t c0 = m[a0], c1 = m[a1], c2 = m[a2], c3 = m[a3];
                m[a0] = 0;
                m[a1] = 0;
                m[a2] = 0;
                m[a3] = 0;
                const __m128i under = _mm_setr_epi32(int(o[a0]), int(o[a1]), int(o[a2]), int(o[a3]));
                // 255 - coverage of the four, a 16-bit lane each, then each
                // spread over its pixel's four channels.
                const __m128i covered =
                    _mm_cvtsi64_si128(static_cast<long long>(c0 | (c1 << 16) | (c2 << 32) | (c3 << 48)));
                const __m128i keep = _mm_sub_epi16(full, covered);
                const __m128i pairs = _mm_unpacklo_epi16(keep, keep);
                __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(under, zero), _mm_unpacklo_epi32(pairs, pairs));
                __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(under, zero), _mm_unpackhi_epi32(pairs, pairs));
                lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), half), 8);
                hi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), half), 8);
                alignas(16) std::uint32_t kept[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(kept), _mm_packus_epi16(lo, hi));
                o[a0] = tone[c0] + kept[0];
                o[a1] = tone[c1] + kept[1];
                o[a2] = tone[c2] + kept[2];
                o[a3] = tone[c3] + kept[3];
            }
#endif
            for (; l != end; ++l) {
                const std::uint32_t at = *l;
                const unsigned coverage = m[at];
                m[at] = 0;
                o[at] = tone[coverage] + DenseByteMul(o[at], 255u - coverage);
            }
        } else {
            const size_t w = width, stride = outStride;
            for (const std::uint32_t* l = listed; l != end; ++l) {
                const std::uint32_t at = *l;
                const unsigned coverage = m[at];
                m[at] = 0;
                QRgb& pixel = o[(at / w) * stride + at % w];
                pixel = tone[coverage] + DenseByteMul(pixel, 255u - coverage);
            }
        }
        listedCount = 0;
    }
};

// The mask pixel m raised to `coverage`, stored whether or not it grew (a
// compare and branch here is taken at random over a crowded picture, which
// costs more). With a list (Listed), a pixel inked for the first time in the
// run goes on it: the place is always written and the count moves only
// then, again with no branch.
template <bool Listed>
inline void Raise(unsigned char* m, unsigned char coverage, const unsigned char* mask, std::uint32_t* listed,
                  size_t& count)
{
    const unsigned char was = *m;
    *m = std::max(was, coverage);
    if constexpr (Listed) {
        listed[count] = std::uint32_t(m - mask);
        count += size_t((was == 0) & (coverage != 0));
    }
}

// Raise for the pixel at place `at` of the mask.
template <bool Listed>
inline void RaiseAt(unsigned char* mask, std::ptrdiff_t at, unsigned char coverage, std::uint32_t* listed,
                    size_t& count)
{
    const unsigned char was = mask[at];
    mask[at] = std::max(was, coverage);
    if constexpr (Listed) {
        listed[count] = std::uint32_t(at);
        count += size_t((was == 0) & (coverage != 0));
    }
}

// RaiseAt for a coverage known not to be 0: the pixel is listed exactly
// when it was 0.
template <bool Listed>
inline void RaiseInked(unsigned char* mask, std::ptrdiff_t at, unsigned char coverage, std::uint32_t* listed,
                       size_t& count)
{
    const unsigned char was = mask[at];
    mask[at] = std::max(was, coverage);
    if constexpr (Listed) {
        listed[count] = std::uint32_t(at);
        count += size_t(was == 0);
    }
}

// A smoothed step's two shares, 255 - cover and cover, raised at `at` and
// `next`. Both are inked unless the line runs through a pixel's very middle
// (cover 0 or 255): then the listing asks after the share as well.
template <bool Listed>
inline void RaisePair(unsigned char* mask, std::ptrdiff_t at, std::ptrdiff_t next, unsigned char cover,
                      std::uint32_t* listed, size_t& count)
{
    if (static_cast<unsigned char>(cover - 1) < 254) {
        RaiseInked<Listed>(mask, at, static_cast<unsigned char>(255 - cover), listed, count);
        RaiseInked<Listed>(mask, next, cover, listed, count);
    } else {
        RaiseAt<Listed>(mask, at, static_cast<unsigned char>(255 - cover), listed, count);
        RaiseAt<Listed>(mask, next, cover, listed, count);
    }
}

// A pattern's dash ends summed from its start, one dash after another:
// the very sums a walk from the pattern's start adds up, kept once a
// picture rather than added again for every segment that finds its place.
inline std::vector<double> DashEnds(const std::vector<double>& dashes)
{
    std::vector<double> ends;
    double end = 0.0;
    for (size_t i = 0; i < dashes.size(); ++i) {
        end = i == 0 ? dashes[0] : end + dashes[i];
        ends.push_back(end);
    }
    return ends;
}

// A dash pattern walked a run at a time: from a place along the outline,
// how many of the next pixels (one a step, forwards or backwards) fall
// together on one dash or in one gap, so that a dashed line costs a test
// per dash rather than per pixel.
class DashRuns
{
public:
    // `ends` as DashEnds gives them (at least one); `place` as DashPlace
    // gives it.
    DashRuns(const std::vector<double>& ends, double period, double place, int dir)
        : ends_(ends.data()), last_(ends.size() - 1), period_(period), dir_(dir), phase_(place)
    {
        Locate();
    }
    bool On() const { return (index_ % 2) == 0; }
    // The place within the pattern of the pixel at hand, [0, period].
    double Phase() const { return phase_; }
    // Pixels from here on the current dash or gap, at least one.
    // Forwards the room is the distance to the dash's end rounded up,
    // backwards the distance from its start rounded down, plus one; at
    // least one pixel and at most a billion. Both are taken through an
    // integer (exact below a billion) rather than std::ceil and std::floor,
    // which without SSE4.1 are a dozen instructions each.
    int Length() const
    {
        if (dir_ > 0) {
            const double room = ends_[index_] - phase_;
            if (!(room > 0.0))
                return 1;
            if (room > 999999999.0)
                return 1000000000;
            const int whole = int(room);
            return whole + int(double(whole) < room);
        }
        const double room = phase_ - (index_ ? ends_[index_ - 1] : 0.0);
        if (!(room >= 0.0))
            return 1;
        if (!(room < 999999999.0))
            return 1000000000;
        return int(room) + 1;
    }
    // A run is at most a period and a pixel long, so the place wraps by
    // subtracting (or adding) the period, exactly as a remainder would.
    void Advance(int pixels)
    {
        phase_ += double(dir_) * pixels;
        bool wrapped = false;
        while (phase_ >= period_) {
            phase_ -= period_;
            wrapped = true;
        }
        while (phase_ < 0.0) {
            phase_ += period_;
            wrapped = true;
        }
        // Forwards within the period the dash can only be this one or a
        // later one: the search goes on from here.
        if (dir_ > 0 && !wrapped)
            Continue();
        else
            Locate();
    }

private:
    void Locate()
    {
        index_ = 0;
        Continue();
    }
    // The first dash (or gap) that ends after the place, the last one
    // when none does.
    void Continue()
    {
        while (phase_ >= ends_[index_] && index_ < last_)
            ++index_;
    }
    const double* ends_;
    size_t last_;
    double period_;
    int dir_;
    double phase_;
    size_t index_ = 0;
};

}  // namespace

// Named rather than file-local: each picture keeps one per pen.
namespace densestrokes {
// A dash pattern of a whole number of pixels whose dashes are whole
// multiples of 1/256 pixel (the selection's 7.5 and 2.5, a layer's 6 and
// 2), laid out pixel by pixel once per picture. Which pixels of a line
// fall on a dash depends on the whole part I of its first pixel's place
// in the pattern only through where the pixels start (I), and on the
// fraction f only through which of the dashes' own fractions it lies
// between or on: one table for each fraction the dashes end on and one
// for each gap between two of them serves every line. The pixel-by-pixel
// walk of the runs (DashRuns) is exact arithmetic on such places wherever
// f is one of those fractions (everything then is a multiple of 1/256
// below 128) or more than a hair away from all of them (where its roundings,
// some 1e-14, cannot tip a comparison): there a table gives the very same
// pixels, and a line whose f lies within the hair walks the runs.
class DashTable
{
public:
    // Empty (Usable() false) for a pattern it cannot serve.
    DashTable() = default;
    DashTable(const std::vector<double>& dashes, double period)
    {
        if (!(period >= 1.0 && period <= 64.0) || period != std::floor(period) || dashes.empty())
            return;
        for (const double d : dashes) {
            if (!(d >= 0.0) || d * 256.0 != std::floor(d * 256.0))
                return;
        }
        // The dashes' ends as the runs sum them, and their fractions.
        std::vector<double> ends;
        double end = 0.0;
        cuts_.push_back(0.0);
        for (const double d : dashes) {
            end += d;
            ends.push_back(end);
            cuts_.push_back(end - std::floor(end));
        }
        std::sort(cuts_.begin(), cuts_.end());
        cuts_.erase(std::unique(cuts_.begin(), cuts_.end()), cuts_.end());
        size_ = int(period);
        const size_t p = size_t(size_);
        on_.assign(cuts_.size() * 2 * 4 * p, 0);
        for (size_t c = 0; c < cuts_.size(); ++c) {
            const double next = c + 1 < cuts_.size() ? cuts_[c + 1] : 1.0;
            // On the fraction itself, then a place between it and the next
            // (a multiple of 1/512: exact).
            for (int between = 0; between < 2; ++between) {
                const double f = between ? (cuts_[c] + next) / 2.0 : cuts_[c];
                unsigned char* table = on_.data() + (2 * c + size_t(between)) * 4 * p;
                for (size_t q = 0; q < p; ++q) {
                    // The dash the place q + f falls on, as the runs find it.
                    size_t index = 0;
                    while (double(q) + f >= ends[index] && index + 1 < ends.size())
                        ++index;
                    const unsigned char value = index % 2 == 0 ? 0xff : 0;
                    // Forwards: pixel k of a line starting at I is q = I + k
                    // (twice over, so that I + k needs no wrap); backwards:
                    // q = I - k, laid out reversed and twice.
                    table[q] = table[q + p] = value;
                    table[2 * p + (p - 1 - q)] = table[3 * p + (p - 1 - q)] = value;
                }
            }
        }
    }
    bool Usable() const { return size_ > 0; }
    int Size() const { return size_; }
    // The pixels of a line from the place `phase` (as DashRuns keeps it),
    // walking forwards (dir > 0) or backwards: size_ bytes, or null where
    // the runs must be walked.
    const unsigned char* Pixels(double phase, int dir) const
    {
        if (!(phase >= 0.0 && phase < double(size_)))
            return nullptr;
        // Within [0, size): its whole part through an integer.
        const double whole = double(int(phase));
        const double f = phase - whole;
        size_t c = 0;
        while (c + 1 < cuts_.size() && cuts_[c + 1] <= f)
            ++c;
        size_t at = 2 * c;
        if (f != cuts_[c]) {
            const double next = c + 1 < cuts_.size() ? cuts_[c + 1] : 1.0;
            if (!(f - cuts_[c] > kHair && next - f > kHair))
                return nullptr;
            ++at;
        }
        const size_t p = size_t(size_);
        const size_t i = size_t(whole);
        const unsigned char* table = on_.data() + at * 4 * p;
        return dir > 0 ? table + i : table + 2 * p + (p - 1 - i);
    }

private:
    static constexpr double kHair = 1.0e-9;
    std::vector<double> cuts_;  // the fractions the dashes end on, from 0, ascending
    std::vector<unsigned char> on_;
    int size_ = 0;
};
}  // namespace densestrokes

namespace {
using densestrokes::DashPlace;
using densestrokes::DashTable;

// A dash pattern of a whole number of pixels, laid out pixel by pixel from
// a line's first pixel: 0xff on a dash, 0 in a gap. The line's pixels take
// it in turn, round and round, the same pixels the runs would give.
struct DashGate {
    static constexpr int kLongest = 64;
    const unsigned char* on = nullptr;
    unsigned char own[kLongest];
    int size = 0;

    // From the picture's table, where it serves this line.
    bool FromTable(const DashTable* table, double place, int dir)
    {
        if (!table || !table->Usable())
            return false;
        on = table->Pixels(place, dir);
        size = table->Size();
        return on != nullptr;
    }

    // False for a pattern that is no whole number of pixels (or too long).
    // A line of `pixels` pixels uses no more of it than that: a short
    // segment (a flattened curve's) is not charged a whole period.
    bool From(DashRuns runs, double period, int pixels)
    {
        if (!(period >= 1.0 && period <= double(kLongest)) || period != std::floor(period))
            return false;
        size = int(period);
        on = own;
        const int needed = std::min(size, std::max(pixels, 1));
        for (int k = 0; k < needed;) {
            const int n = std::min(runs.Length(), needed - k);
            const unsigned char value = runs.On() ? 0xff : 0;
            for (int e = k + n; k < e; ++k)
                own[k] = value;
            if (k < needed)
                runs.Advance(n);
        }
        return true;
    }
};

// One segment's pixels within the rows [top, bottom) of a band: along the major axis one pixel per column (or
// row), with antialiasing shared between the two pixels the line passes
// between. Pixel (i, j) is the square [i, i + 1) x [j, j + 1); an
// antialiased line through its centre covers it fully, an aliased one takes
// the pixel its point rounds into. With a dash walker, only the pixels whose
// place along the outline falls on a dash. sa is the major-axis length of
// the outline up to a.
struct SegmentRaster {
    DenseBandInk* ink;
    int width;
    int top;
    int bottom;
    bool aa;
    const std::vector<double>* ends = nullptr;  // the pen's dash ends (DashEnds); null: solid
    double period = 0.0;
    bool wholePeriod = false;  // the period is a whole number of pixels
    const DashTable* table = nullptr;  // the pen's, when it has one
    double offset = 0.0;

    void Draw(QPointF a, QPointF b, double sa) const
    {
        const double dx = b.x() - a.x();
        const double dy = b.y() - a.y();
        if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(a.x()) || !std::isfinite(a.y()))
            return;
        const double half = aa ? 0.5 : 0.0;
        // The outline's direction: the walk goes towards increasing x (or y);
        // dashes count along the outline, so backwards when it was turned.
        int dir = 1;
        double s0 = sa;
        if (std::fabs(dx) >= std::fabs(dy)) {
            if (dx == 0.0)
                return;
            if (dx < 0.0) {
                std::swap(a, b);
                dir = -1;
                s0 = sa + std::fabs(dx);
            }
            const double slope = (b.y() - a.y()) / (b.x() - a.x());
            // Columns whose sample point lies on the segment or within half a
            // pixel beyond its ends, so that a sharp turn keeps its tip.
            double c0 = DenseCeil(a.x() - half - 0.5);
            double c1 = DenseFloor(b.x() - half + 0.5);
            // ...and whose line height falls within reach of the band's rows.
            if (slope != 0.0) {
                const double ylo = top - 1.5, yhi = bottom + 0.5;
                double t0 = a.x() + (ylo - a.y()) / slope;
                double t1 = a.x() + (yhi - a.y()) / slope;
                if (t0 > t1)
                    std::swap(t0, t1);
                c0 = std::max(c0, DenseFloor(t0 - half));
                c1 = std::min(c1, DenseCeil(t1 - half));
            } else if (a.y() < top - 1.5 || a.y() > bottom + 0.5) {
                return;
            }
            c0 = std::max(c0, 0.0);
            c1 = std::min(c1, double(width - 1));
            if (c0 > c1)
                return;
            // Fixed point (16 fraction bits) from here: the height is stepped
            // along the columns, a few hundredths of a pixel off at worst.
            const int i0 = int(c0), i1 = int(c1);
            const double y = a.y() + (i0 + half - a.x()) * slope - half;
            std::int64_t fy = DenseRound(y * 65536.0);
            const std::int64_t step = DenseRound(slope * 65536.0);
            if (ends) {
                DashedSpans<false>(offset + s0 + dir * (i0 + half - a.x()), dir, i0, i1, fy, step);
            } else {
                Columns(i0, i1, fy, step);
            }
        } else {
            if (dy < 0.0) {
                std::swap(a, b);
                dir = -1;
                s0 = sa + std::fabs(dy);
            }
            const double slope = (b.x() - a.x()) / (b.y() - a.y());
            const double r0 = std::max(DenseCeil(a.y() - half - 0.5), double(top));
            const double r1 = std::min(DenseFloor(b.y() - half + 0.5), double(bottom - 1));
            if (r0 > r1)
                return;
            const int j0 = int(r0), j1 = int(r1);
            const double x = a.x() + (j0 + half - a.y()) * slope - half;
            std::int64_t fx = DenseRound(x * 65536.0);
            const std::int64_t step = DenseRound(slope * 65536.0);
            if (ends) {
                DashedSpans<true>(offset + s0 + dir * (j0 + half - a.y()), dir, j0, j1, fx, step);
            } else {
                Rows(j0, j1, fx, step);
            }
        }
    }

    // The dashed pixels first..last of a line (columns, or rows with
    // AlongRows), the first at f: through the one-pen gate where the
    // pattern allows, else a run of the pattern at a time.
    template <bool AlongRows>
    void DashedSpans(double phase, int dir, int first, int last, std::int64_t f, std::int64_t step) const
    {
        const double place = DashPlace(phase, period, wholePeriod);
        DashGate gate;
        // A line of a few pixels is walked quicker than its table is found.
        const int pixels = last - first + 1;
        if (pixels >= kTablePixels && gate.FromTable(table, place, dir)) {
            Gated<AlongRows>(first, last, f, step, gate);
            return;
        }
        // Where the table does not serve, the runs are found from the place
        // (the table's lines never need them).
        DashRuns dash(*ends, period, place, dir);
        // With several pens a short line walks the runs: the gate of its own
        // costs more than the list's few more calls.
        if (!ink->listed && gate.From(dash, period, pixels)) {
            Gated<AlongRows>(first, last, f, step, gate);
            return;
        }
        for (int k = first; k <= last;) {
            const int n = std::min(dash.Length(), last - k + 1);
            if (dash.On()) {
                if (AlongRows)
                    Rows(k, k + n - 1, f, step);
                else
                    Columns(k, k + n - 1, f, step);
            }
            k += n;
            if (k > last)
                break;
            f += step * n;
            dash.Advance(n);
        }
    }

    // The pixels first..last of a line through its gate.
    template <bool AlongRows>
    void Gated(int first, int last, std::int64_t f, std::int64_t step, const DashGate& gate) const
    {
        if (AlongRows)
            ink->listed ? MaskRowsOf<true, true>(first, last, f, step, &gate)
                        : MaskRowsOf<true, false>(first, last, f, step, &gate);
        else
            ink->listed ? MaskColumnsOf<true, true>(first, last, f, step, &gate)
                        : MaskColumnsOf<true, false>(first, last, f, step, &gate);
    }

    // The columns i0..i1 (rows j0..j1) of the line, the first at fy (fx).
    void Columns(int i0, int i1, std::int64_t fy, std::int64_t step) const
    {
        if (ink->listed)
            MaskColumnsOf<false, true>(i0, i1, fy, step, nullptr);
        else
            MaskColumnsOf<false, false>(i0, i1, fy, step, nullptr);
    }

    void Rows(int j0, int j1, std::int64_t fx, std::int64_t step) const
    {
        if (ink->listed)
            MaskRowsOf<false, true>(j0, j1, fx, step, nullptr);
        else
            MaskRowsOf<false, false>(j0, j1, fx, step, nullptr);
    }

    // The lean loops of the one-pen picture: the columns [i, end) of a line
    // whose pixels all lie within the band (rows from `top`, `w` pixels a
    // row), or n of its rows starting at `row`. Everything they use is in
    // locals, the gate's pattern and size too: a store through the mask
    // could alias the raster's members and the gate, and each would be read
    // again for every pixel. Pixels are reached by their place in the mask,
    // the place the list keeps.
    template <bool Aa, bool Dashed, bool Listed>
    static void InkColumns(unsigned char* mask, std::ptrdiff_t w, std::int64_t top, int& i, int end,
                           std::int64_t& fy, std::int64_t step, const DashGate* gate, int& k,
                           std::uint32_t* listed, size_t& listedCount)
    {
        constexpr std::int64_t round = Aa ? 0 : 0x8000;
        const unsigned char* const pattern = Dashed ? gate->on : nullptr;
        const int size = Dashed ? gate->size : 0;
        int place = k;
        std::int64_t f = fy;
        size_t n = listedCount;
        for (int c = i; c < end; ++c, f += step) {
            unsigned char on = 0xff;
            if constexpr (Dashed) {
                on = pattern[place];
                place = place + 1 == size ? 0 : place + 1;
                // A gap lists nothing: passed over (the pattern's turns
                // repeat, so the branch is well foreseen); past it a pixel
                // is on a dash.
                if constexpr (Listed) {
                    if (!on)
                        continue;
                    on = 0xff;
                }
            }
            const std::ptrdiff_t at = std::ptrdiff_t(((f + round) >> 16) - top) * w + c;
            if constexpr (Aa && (Listed || !Dashed)) {
                // On a dash (or a solid line): the shares as they are.
                RaisePair<Listed>(mask, at, at + w, static_cast<unsigned char>((f >> 8) & 0xff), listed, n);
            } else if constexpr (Aa) {
                const auto cover = static_cast<unsigned char>((f >> 8) & 0xff);
                RaiseAt<Listed>(mask, at, static_cast<unsigned char>((255 - cover) & on), listed, n);
                RaiseAt<Listed>(mask, at + w, static_cast<unsigned char>(cover & on), listed, n);
            } else {
                RaiseAt<Listed>(mask, at, on, listed, n);
            }
        }
        fy = f;
        i = end;
        k = place;
        listedCount = n;
    }

    template <bool Aa, bool Dashed, bool Listed>
    static void InkRows(unsigned char*& row, std::ptrdiff_t w, int n, std::int64_t& fx, std::int64_t step,
                        const DashGate* gate, int& k, unsigned char* mask, std::uint32_t* listed,
                        size_t& listedCount)
    {
        constexpr std::int64_t round = Aa ? 0 : 0x8000;
        const unsigned char* const pattern = Dashed ? gate->on : nullptr;
        const int size = Dashed ? gate->size : 0;
        int place = k;
        std::int64_t f = fx;
        std::ptrdiff_t r = row - mask;
        size_t count = listedCount;
        for (int c = 0; c < n; ++c, f += step, r += w) {
            unsigned char on = 0xff;
            if constexpr (Dashed) {
                on = pattern[place];
                place = place + 1 == size ? 0 : place + 1;
                if constexpr (Listed) {
                    if (!on)
                        continue;
                    on = 0xff;
                }
            }
            const std::ptrdiff_t at = r + std::ptrdiff_t((f + round) >> 16);
            if constexpr (Aa && (Listed || !Dashed)) {
                RaisePair<Listed>(mask, at, at + 1, static_cast<unsigned char>((f >> 8) & 0xff), listed, count);
            } else if constexpr (Aa) {
                const auto cover = static_cast<unsigned char>((f >> 8) & 0xff);
                RaiseAt<Listed>(mask, at, static_cast<unsigned char>((255 - cover) & on), listed, count);
                RaiseAt<Listed>(mask, at + 1, static_cast<unsigned char>(cover & on), listed, count);
            } else {
                RaiseAt<Listed>(mask, at, on, listed, count);
            }
        }
        fx = f;
        row = mask + r;
        k = place;
        listedCount = count;
    }

    // The next n pixels of a dashed line pass by without being drawn.
    template <bool Dashed>
    static void SkipGate(int& k, int n, const DashGate* gate)
    {
        if constexpr (Dashed)
            k = int((k + n) % gate->size);
    }

    // Column and Row for a picture of one pen, where a pixel keeps the
    // strongest coverage: the same pixels, without the general ink's
    // bookkeeping per pixel (a coverage of 0 leaves a pixel as it is). A
    // dashed line's coverage is masked by its gate, pixel by pixel, with no
    // branch for the dashes. A tile found full is passed over whole.
    template <bool Dashed, bool Listed>
    void MaskColumnsOf(int i0, int i1, std::int64_t fy, std::int64_t step, const DashGate* gate) const
    {
        std::uint32_t* const listed = ink->listed;
        unsigned char* const mask = ink->mask;
        const unsigned char* const full = ink->full;
        const std::ptrdiff_t w = width;
        const unsigned rows = unsigned(bottom - top);
        // Where a column's pixels (two with smoothing) all lie within the
        // band, the lean loop below takes it, tile by tile.
        const std::int64_t round = aa ? 0 : 0x8000;
        const std::int64_t lowest = aa ? bottom - 2 : bottom - 1;
        int k = 0;
        for (int i = i0; i <= i1;) {
            const std::int64_t y = (fy + round) >> 16;
            if (y >= top && y <= lowest) {
                const int end = i + StepsWithin(fy + round, step, top, lowest, i1 - i + 1);
                while (i < end) {
                    const int tileEnd = std::min(end, (i | (kTileColumns - 1)) + 1);
                    if (full[i >> kTileShift]) {
                        fy += step * (tileEnd - i);
                        SkipGate<Dashed>(k, tileEnd - i, gate);
                        i = tileEnd;
                        continue;
                    }
                    ink->written += size_t(tileEnd - i) * (aa ? 2 : 1);
                    if (aa)
                        InkColumns<true, Dashed, Listed>(mask, w, top, i, tileEnd, fy, step, gate, k, listed,
                                                         ink->listedCount);
                    else
                        InkColumns<false, Dashed, Listed>(mask, w, top, i, tileEnd, fy, step, gate, k, listed,
                                                          ink->listedCount);
                }
                continue;
            }
            // A column at the band's edge: only its pixels within the band.
            unsigned char on = 0xff;
            if constexpr (Dashed) {
                on = gate->on[k];
                k = k + 1 == gate->size ? 0 : k + 1;
            }
            if (aa) {
                const int r = int(y) - top;
                const auto f = static_cast<unsigned char>((fy >> 8) & 0xff);
                if (unsigned(r) < rows)
                    Raise<Listed>(mask + r * w + i, static_cast<unsigned char>((255 - f) & on), mask, listed,
                                  ink->listedCount);
                if (unsigned(r + 1) < rows)
                    Raise<Listed>(mask + (r + 1) * w + i, static_cast<unsigned char>(f & on), mask, listed,
                                  ink->listedCount);
            } else {
                const int r = int(y) - top;
                if (unsigned(r) < rows)
                    Raise<Listed>(mask + r * w + i, on, mask, listed, ink->listedCount);
            }
            ++i;
            fy += step;
        }
    }

    template <bool Dashed, bool Listed>
    void MaskRowsOf(int j0, int j1, std::int64_t fx, std::int64_t step, const DashGate* gate) const
    {
        const unsigned char* const full = ink->full;
        unsigned char* const mask = ink->mask;
        std::uint32_t* const listed = ink->listed;
        unsigned char* row = ink->mask + std::ptrdiff_t(j0 - top) * width;
        const auto w = std::uint64_t(width);
        const std::int64_t round = aa ? 0 : 0x8000;
        const std::int64_t rightmost = aa ? std::int64_t(width) - 2 : std::int64_t(width) - 1;
        int k = 0;
        for (int j = j0; j <= j1;) {
            const std::int64_t x = (fx + round) >> 16;
            if (x >= 0 && x <= rightmost) {
                // The rows whose pixels (two with smoothing) lie in one tile,
                // or the one row whose two pixels straddle two tiles.
                const std::int64_t t = x >> kTileShift;
                int runEnd = 0;
                bool skip = false;
                if (aa && (x & (kTileColumns - 1)) == kTileColumns - 1) {
                    runEnd = j + 1;
                    skip = full[t] && full[t + 1];
                } else {
                    const std::int64_t first = t << kTileShift;
                    const std::int64_t last = std::min(rightmost, first + kTileColumns - (aa ? 2 : 1));
                    runEnd = j + StepsWithin(fx + round, step, first, last, j1 - j + 1);
                    skip = full[t] != 0;
                }
                const int n = runEnd - j;
                if (skip) {
                    fx += step * n;
                    row += std::ptrdiff_t(width) * n;
                    SkipGate<Dashed>(k, n, gate);
                    j = runEnd;
                    continue;
                }
                ink->written += size_t(n) * (aa ? 2 : 1);
                if (aa)
                    InkRows<true, Dashed, Listed>(row, width, n, fx, step, gate, k, mask, listed, ink->listedCount);
                else
                    InkRows<false, Dashed, Listed>(row, width, n, fx, step, gate, k, mask, listed, ink->listedCount);
                j = runEnd;
                continue;
            }
            // Beside the picture, left or right, and going no nearer it: no
            // pixel of the line's rows from here on lies within the band.
            if ((x < (aa ? -1 : 0) && step <= 0) || (x >= std::int64_t(width) && step >= 0))
                return;
            // A row at the picture's left or right edge.
            unsigned char on = 0xff;
            if constexpr (Dashed) {
                on = gate->on[k];
                k = k + 1 == gate->size ? 0 : k + 1;
            }
            if (aa) {
                const auto f = static_cast<unsigned char>((fx >> 8) & 0xff);
                if (std::uint64_t(x) < w)
                    Raise<Listed>(row + x, static_cast<unsigned char>((255 - f) & on), mask, listed,
                                  ink->listedCount);
                if (std::uint64_t(x + 1) < w)
                    Raise<Listed>(row + x + 1, static_cast<unsigned char>(f & on), mask, listed, ink->listedCount);
            } else if (std::uint64_t(x) < w) {
                Raise<Listed>(row + x, on, mask, listed, ink->listedCount);
            }
            ++j;
            fx += step;
            row += width;
        }
    }
};
}  // namespace

// One picture: the strokes it is drawn from, and the drawing's progress,
// shared by the frame that asked for it and the workers drawing its bands.
struct DenseStrokes::Job {
    Strokes strokes;
    QImage image;
    uchar* bits = nullptr;  // the image's rows, reached without its shared state
    qsizetype stride = 0;
    std::vector<std::array<QRgb, 256>> shades;  // per pen: colour premultiplied by coverage
    std::vector<double> periods;                // per pen: dash pattern length, 0 for solid
    std::vector<DashTable> dashTables;          // per pen
    std::vector<std::vector<double>> dashEnds;  // per pen (DashEnds)
    int bands = 0;
    int bandRows = kMinBandRows;
    // The bands in the order the workers take them: the busiest first (by
    // how many blocks of points reach each), so that the last bands taken
    // are short ones and the workers finish together.
    std::vector<int> order;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::atomic<int> nextBand{0};
    std::function<void()> ready;
    // Workers still inside the job; the owner waits for none left before
    // it goes away.
    std::mutex lock;
    std::condition_variable idle;
    int running = 0;
    int finished = 0;
    int workers = 0;
};

bool DenseStrokes::Pen::operator==(const Pen& o) const
{
    return colour == o.colour && antialiased == o.antialiased && dashes == o.dashes &&
           (dashes.empty() || dashOffset == o.dashOffset);
}

DenseStrokes::DenseStrokes() = default;

DenseStrokes::~DenseStrokes()
{
    if (drawing_)
        Retire(std::move(drawing_));
    for (const std::shared_ptr<Job>& job : retired_) {
        std::unique_lock<std::mutex> guard(job->lock);
        job->idle.wait(guard, [&] { return job->finished == job->workers; });
    }
    // The pool's threads end with it; every job it ran has left.
    pool_.reset();
}

QThreadPool& DenseStrokes::Pool()
{
    if (!pool_) {
        pool_ = std::make_unique<QThreadPool>();
        // As many threads as the cores this process may use, kept for the
        // canvas's life: no picture starts a thread of its own.
        pool_->setMaxThreadCount(UsableCores());
        pool_->setExpiryTimeout(-1);
    }
    return *pool_;
}

void DenseStrokes::Retire(std::shared_ptr<Job> job)
{
    job->cancel = true;
    retired_.push_back(std::move(job));
}

bool DenseStrokes::Strokes::SameAs(const Strokes& o) const
{
    return width == o.width && height == o.height && pointCount == o.pointCount && runCount == o.runCount &&
           hash == o.hash && pens == o.pens;
}

DenseStrokes::PointList::PointList(PointList&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)), capacity_(std::exchange(o.capacity_, 0)),
      preparedTo_(std::exchange(o.preparedTo_, 0)), large_(std::move(o.large_))
{
}

DenseStrokes::PointList& DenseStrokes::PointList::operator=(PointList&& o) noexcept
{
    if (this != &o) {
        if (large_.IsEmpty())
            std::free(data_);
        data_ = std::exchange(o.data_, nullptr);
        size_ = std::exchange(o.size_, 0);
        capacity_ = std::exchange(o.capacity_, 0);
        preparedTo_ = std::exchange(o.preparedTo_, 0);
        large_ = std::move(o.large_);
    }
    return *this;
}

DenseStrokes::PointList::~PointList()
{
    if (large_.IsEmpty())
        std::free(data_);
}

QPointF* DenseStrokes::PointList::Extend(int count)
{
    const qint64 wanted = qint64(size_) + qint64(std::max(0, count));
    if (wanted > std::numeric_limits<int>::max())
        throw std::bad_alloc();
    if (wanted > capacity_) {
        const qint64 grown = std::min<qint64>(std::numeric_limits<int>::max(),
                                              std::max<qint64>({wanted, qint64(capacity_) * 2, 4096}));
        const size_t bytes = size_t(grown) * sizeof(QPointF);
        if (bytes >= kLargePointBytes) {
            // Room well ahead: only the pages written become the process's,
            // and a copy at each doubling would touch as many again.
            LargeBlock block = LargeBlock::Allocate(std::max(bytes, kLargePointReserve));
            if (block.IsEmpty())
                throw std::bad_alloc();
            if (size_ > 0)
                std::memcpy(block.Data(), static_cast<const void*>(data_), size_t(size_) * sizeof(QPointF));
            if (large_.IsEmpty())
                std::free(data_);
            large_ = std::move(block);
            preparedTo_ = 0;
            data_ = static_cast<QPointF*>(large_.Data());
            capacity_ = int(std::min<size_t>(large_.Size() / sizeof(QPointF), size_t(std::numeric_limits<int>::max())));
        } else {
            void* moved = std::realloc(static_cast<void*>(data_), bytes);
            if (!moved)
                throw std::bad_alloc();
            data_ = static_cast<QPointF*>(moved);
            capacity_ = int(grown);
        }
    }
    QPointF* first = data_ + size_;
    size_ = int(wanted);
    if (!large_.IsEmpty()) {
        // The window's thread goes on gathering while another lays in the
        // pages it will write next; asked again each half of the way.
        const std::size_t used = std::size_t(wanted) * sizeof(QPointF);
        if (used + kPrepareAheadBytes / 2 > preparedTo_) {
            preparedTo_ = used + kPrepareAheadBytes;
            large_.PrepareAhead(used, preparedTo_);
        }
    }
    return first;
}

void DenseStrokes::Strokes::Clear()
{
    points.clear();
    starts.clear();
    penOf.clear();
    rows.clear();
    blocks.clear();
    pens.clear();
    pointCount = 0;
    runCount = 0;
    hash = 0;
}

void DenseStrokes::BeginFrame(int width, int height, const QTransform& view)
{
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    view_ = view;
    // Gathered into the arrays that already hold the most pages.
    if (gathered_.points.capacity() < spare_.points.capacity())
        std::swap(gathered_, spare_);
    gathered_.Clear();
}

double DenseStrokes::PixelLength(const QPointF* points, int count)
{
    double length = 0.0;
    for (int i = 1; i < count; ++i)
        length += std::fabs(points[i].x() - points[i - 1].x()) + std::fabs(points[i].y() - points[i - 1].y());
    return length;
}

void DenseStrokes::CopyPicture(QImage& to, const QImage& from)
{
    if (to.size() != from.size() || to.format() != from.format() || to.bytesPerLine() != from.bytesPerLine() ||
        !to.isDetached() || from.isNull()) {
        to = from.copy();
        return;
    }
    std::memcpy(to.bits(), from.constBits(), size_t(from.sizeInBytes()));
}

bool DenseStrokes::IsDense(double pixelLength) const
{
    return width_ > 0 && height_ > 0 && pixelLength > kDenseFactor * (width_ + height_);
}

bool DenseStrokes::PenFor(const QPen& pen, bool antialiased, Pen& out)
{
    if (pen.style() == Qt::NoPen || pen.widthF() != 0.0 || pen.brush().style() != Qt::SolidPattern ||
        pen.color().alpha() != 255)
        return false;
    out.colour = pen.color().rgba();
    out.antialiased = antialiased;
    out.dashes.clear();
    out.dashOffset = 0.0;
    if (pen.style() == Qt::SolidLine)
        return true;
    // A cosmetic pen's pattern is counted in pixels.
    const QVector<qreal> pattern = pen.dashPattern();
    double period = 0.0;
    for (const qreal d : pattern) {
        if (!(d >= 0.0) || !std::isfinite(d))
            return false;
        period += d;
    }
    if (pattern.size() < 2 || pattern.size() % 2 != 0 || !(period >= 1.0))
        return false;
    out.dashes.assign(pattern.begin(), pattern.end());
    out.dashOffset = pen.dashOffset();
    return std::isfinite(out.dashOffset);
}

void DenseStrokes::Add(const QPointF* points, int count, const Pen& pen, Reach* reached)
{
    if (count < 2)
        return;
    Strokes& g = gathered_;
    int index = int(g.pens.size()) - 1;
    // Consecutive outlines mostly share their pen; else look it up.
    if (index < 0 || !(g.pens[size_t(index)] == pen)) {
        index = -1;
        for (size_t k = 0; k < g.pens.size(); ++k) {
            if (g.pens[k] == pen) {
                index = int(k);
                break;
            }
        }
        if (index < 0) {
            g.pens.push_back(pen);
            index = int(g.pens.size()) - 1;
        }
    }
    const int first = g.points.size();
    QPointF* const to = g.points.Extend(count);
    g.starts.push_back(first);
    g.penOf.push_back(index);
    const int lastBlock = (first + count - 1) >> kBlockShift;
    if (int(g.blocks.size()) <= lastBlock) {
        Strokes::Block none;
        none.low = std::numeric_limits<float>::infinity();
        none.high = -std::numeric_limits<float>::infinity();
        g.blocks.resize(size_t(lastBlock) + 1, none);
    }
    // One walk of the points: their copy, the hash, the blocks' reach, a
    // dashed outline's length at each block's start (summed as the bands
    // sum it), and the outline's own reach; a reach taken block by block is
    // the one taken point by point.
    const bool dashed = !pen.dashes.empty();
    const double inf = std::numeric_limits<double>::infinity();
    PointLanes outlineLow = BothLanes(inf), outlineHigh = BothLanes(-inf);
    PointWalk walk;
    walk.hash = HashWord(HashWord(g.hash, std::uint64_t(first)), std::uint64_t(index));
    walk.low = outlineLow;
    walk.high = outlineHigh;
    walk.last = LoadPoint(points[0]);
    int block = first >> kBlockShift;
    const auto closeBlock = [&] {
        Strokes::Block& b = g.blocks[size_t(block)];
        b.low = std::min(b.low, FloorFloat(YOf(walk.low)));
        b.high = std::max(b.high, CeilFloat(YOf(walk.high)));
        outlineLow = LaneMin(outlineLow, walk.low);
        outlineHigh = LaneMax(outlineHigh, walk.high);
    };
    const auto walkTo = [&](int begin, int end) {
        if (dashed)
            walk.Walk<true>(points, to, begin, end);
        else
            walk.Walk<false>(points, to, begin, end);
    };
    // The first point has no segment before it.
    walk.Walk<false>(points, to, 0, 1);
    for (int i = 1; i < count;) {
        const int boundary = ((first + i + kBlockPoints - 1) & ~(kBlockPoints - 1)) - first;
        if (boundary > i) {
            const int stop = std::min(boundary, count);
            walkTo(i, stop);
            i = stop;
            continue;
        }
        // A block's first point ends the last segment of the block before
        // and starts the next one.
        walkTo(i, i + 1);
        closeBlock();
        block = (first + i) >> kBlockShift;
        g.blocks[size_t(block)].along = walk.along;
        walk.low = LaneMin(BothLanes(inf), walk.last);
        walk.high = LaneMax(BothLanes(-inf), walk.last);
        ++i;
    }
    closeBlock();
    if (reached) {
        const PointLanes low = LaneMin(Lanes(reached->left, reached->top), outlineLow);
        const PointLanes high = LaneMax(Lanes(reached->right, reached->bottom), outlineHigh);
        reached->left = XOf(low);
        reached->top = YOf(low);
        reached->right = XOf(high);
        reached->bottom = YOf(high);
    }
    // The outline's rows: unknown (never passed over) where a y is not a
    // number; its segments are not drawn anyway, so the blocks leave it out.
    const double low = walk.yUnknown ? std::numeric_limits<double>::quiet_NaN() : YOf(outlineLow);
    const double high = walk.yUnknown ? std::numeric_limits<double>::quiet_NaN() : YOf(outlineHigh);
    g.rows.push_back({low, high});
    g.hash = walk.hash;
    g.pointCount = g.points.size();
    g.runCount = int(g.starts.size());
}

bool DenseStrokes::Pending() const
{
    return drawing_ && !drawing_->done;
}

void DenseStrokes::Flush(QPainter& p)
{
    // Cancelled pictures whose workers have all left are let go.
    retired_.erase(std::remove_if(retired_.begin(), retired_.end(),
                                  [](const std::shared_ptr<Job>& job) {
                                      std::lock_guard<std::mutex> guard(job->lock);
                                      return job->finished == job->workers;
                                  }),
                   retired_.end());
    baseValid_ = false;
    if (IsEmpty())
        return;
    if (width_ <= 0 || height_ <= 0) {
        gathered_.Clear();
        return;
    }
    gathered_.width = width_;
    gathered_.height = height_;
    gathered_.view = view_;
    if (drawing_ && drawing_->done) {
        Show(std::move(drawing_));
        drawing_.reset();
    }
    if (shown_ && shown_->strokes.SameAs(gathered_)) {
        // Back to the picture on show: one still being drawn for another
        // view is not wanted any more.
        if (drawing_)
            Retire(std::move(drawing_));
        shown_->strokes.view = view_;
        p.drawImage(0, 0, shown_->image);
        gathered_.Clear();
        return;
    }
    if (!(drawing_ && drawing_->strokes.SameAs(gathered_))) {
        if (drawing_)
            Retire(std::move(drawing_));
        auto job = std::make_shared<Job>();
        job->strokes = std::move(gathered_);
        gathered_ = std::move(spare_);
        spare_ = Strokes();
        const Strokes& s = job->strokes;
        job->image = QImage(s.width, s.height, QImage::Format_ARGB32_Premultiplied);
        if (job->image.isNull())
            return;
        job->bits = job->image.bits();
        job->stride = job->image.bytesPerLine();
        for (const Pen& pen : s.pens) {
            std::array<QRgb, 256> shade{};
            for (int k = 0; k < 256; ++k)
                shade[size_t(k)] =
                    k == 0 ? 0u : qRgba(qRed(pen.colour) * k / 255, qGreen(pen.colour) * k / 255,
                                        qBlue(pen.colour) * k / 255, k);
            job->shades.push_back(shade);
            double period = 0.0;
            for (const double d : pen.dashes)
                period += d;
            job->periods.push_back(period);
            job->dashTables.emplace_back(pen.dashes, period);
            job->dashEnds.push_back(DashEnds(pen.dashes));
        }
        job->ready = ready_;
        QThreadPool& pool = Pool();
        const int threads = std::max(1, pool.maxThreadCount());
        job->bandRows = std::clamp((s.height + threads * kBandsPerWorker - 1) / (threads * kBandsPerWorker),
                                   kMinBandRows, kMaxBandRows);
        job->bands = (s.height + job->bandRows - 1) / job->bandRows;
        job->order = BusiestBandsFirst(s, job->bands, job->bandRows);
        job->workers = std::max(1, std::min(threads, job->bands));
        drawing_ = job;
        ++picturesStarted_;
        for (int w = 0; w < job->workers; ++w)
            pool.start(QRunnable::create([job] { Work(*job); }));
    }
    gathered_.Clear();
    // What the frame drew under the strokes, so that the finished picture
    // completes it without the frame being drawn again.
    if (drawing_ && p.device() && p.device()->devType() == QInternal::Image) {
        CopyPicture(base_, *static_cast<const QImage*>(p.device()));
        baseValid_ = !base_.isNull();
    }
    if (shown_)
        ShowStale(p, *shown_);
}

bool DenseStrokes::ReadyToLay() const
{
    return drawing_ && drawing_->done;
}

bool DenseStrokes::ComposeReady(QImage& target)
{
    if (!baseValid_ || !drawing_ || !drawing_->done || base_.size() != drawing_->image.size())
        return false;
    // The frame it replaces keeps its memory here for the next picture.
    std::swap(target, base_);
    baseValid_ = false;
    {
        QPainter p(&target);
        p.drawImage(0, 0, drawing_->image);
    }
    Show(std::move(drawing_));
    drawing_.reset();
    return true;
}

void DenseStrokes::Show(std::shared_ptr<Job> job)
{
    // A drawn picture lends its arrays to the frames after it (its workers
    // read none of them once it is done; what SameAs compares stays): a
    // design of a million points would otherwise take some 16 MB of new
    // pages for the next picture, each page a fault on first touch.
    if (spare_.points.capacity() < job->strokes.points.capacity()) {
        Strokes& s = job->strokes;
        std::swap(spare_.points, s.points);
        std::swap(spare_.starts, s.starts);
        std::swap(spare_.penOf, s.penOf);
        std::swap(spare_.rows, s.rows);
        std::swap(spare_.blocks, s.blocks);
        spare_.Clear();
        s.points = PointList();
        s.starts = std::vector<int>();
        s.penOf = std::vector<int>();
        s.rows = std::vector<std::array<double, 2>>();
        s.blocks = std::vector<Strokes::Block>();
    }
    shown_ = std::move(job);
}

void DenseStrokes::ShowStale(QPainter& p, const Job& picture) const
{
    // The picture's pixels back to the world, then into this frame's view.
    bool invertible = false;
    const QTransform back = picture.strokes.view.inverted(&invertible);
    if (!invertible)
        return;
    const QTransform keep = p.transform();
    p.setTransform(back * view_);
    p.drawImage(0, 0, picture.image);
    p.setTransform(keep);
}

std::vector<int> DenseStrokes::BusiestBandsFirst(const Strokes& s, int bands, int bandRows)
{
    // Each block counts for every band whose reach (two rows above it, one
    // below) its points come into; a band's pixels cost much as the points
    // that reach it.
    std::vector<std::int64_t> reaching(size_t(bands) + 1, 0);
    const double last = double(bands - 1);
    for (const Strokes::Block& block : s.blocks) {
        if (!(block.low <= block.high))
            continue;
        const double first = std::max(0.0, std::ceil((double(block.low) - 1.0) / bandRows - 1.0));
        const double end = std::min(last, std::floor((double(block.high) + 2.0) / bandRows));
        if (!(first <= end))
            continue;
        ++reaching[size_t(first)];
        --reaching[size_t(end) + 1];
    }
    std::vector<std::int64_t> load(size_t(bands), 0);
    std::int64_t running = 0;
    for (int b = 0; b < bands; ++b) {
        running += reaching[size_t(b)];
        load[size_t(b)] = running;
    }
    std::vector<int> order(static_cast<size_t>(bands), 0);
    for (int b = 0; b < bands; ++b)
        order[size_t(b)] = b;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return load[size_t(a)] > load[size_t(b)]; });
    return order;
}

void DenseStrokes::Work(Job& job)
{
    {
        std::lock_guard<std::mutex> guard(job.lock);
        ++job.running;
    }
    // A byte a pixel of the band for the run's coverage; with several pens
    // a list of the run's pixels as well (one more place: the list's last
    // place is written before it is known whether it counts).
    const size_t cells = size_t(job.bandRows) * size_t(std::max(1, job.strokes.width));
    const bool onePen = job.strokes.pens.size() == 1;
    std::vector<unsigned char> mask(cells);
    std::vector<std::uint32_t> listed(onePen ? 0 : cells + 1);
    std::vector<unsigned char> full(size_t(std::max(1, job.strokes.width)) / kTileColumns + 2);
    for (int k = job.nextBand++; k < job.bands && !job.cancel; k = job.nextBand++) {
        const int b = job.order[size_t(k)];
        DrawBand(job, mask.data(), onePen ? nullptr : listed.data(), full.data(), b * job.bandRows,
                 std::min(job.strokes.height, (b + 1) * job.bandRows));
    }
    bool last = false;
    {
        std::lock_guard<std::mutex> guard(job.lock);
        last = ++job.finished == job.workers;
    }
    // The last worker out knows every band is drawn.
    if (last && !job.cancel) {
        job.done = true;
        if (job.ready)
            job.ready();
    }
    std::lock_guard<std::mutex> guard(job.lock);
    job.idle.notify_all();
}

void DenseStrokes::DrawBand(const Job& job, unsigned char* mask, std::uint32_t* listed, unsigned char* full, int top,
                            int bottom)
{
    const Strokes& s = job.strokes;
    const int w = s.width;
    for (int y = top; y < bottom; ++y)
        std::memset(job.bits + y * job.stride, 0, size_t(w) * sizeof(QRgb));
    const size_t cells = size_t(bottom - top) * size_t(w);
    DenseBandInk ink;
    ink.out = reinterpret_cast<QRgb*>(job.bits + top * job.stride);
    ink.outStride = size_t(job.stride) / sizeof(QRgb);
    ink.width = size_t(w);
    ink.mask = mask;
    std::memset(ink.mask, 0, cells);
    ink.listed = listed;
    ink.rows = size_t(bottom - top);
    ink.full = full;
    std::memset(full, 0, size_t(w) / kTileColumns + 2);
    const size_t writesPerLook = cells * kWritesPerLook;
    SegmentRaster raster{&ink, w, top, bottom, false};
    const size_t runs = s.starts.size();
    const double reachTop = top - 2.0, reachBottom = bottom + 1.0;
    const Strokes::Block* const blocks = s.blocks.data();
    // Outlines in the order they were added (the design's), each run of one
    // pen a layer of its own over the runs before it.
    int pen = -1;
    for (size_t r = 0; r < runs; ++r) {
        // A picture no longer wanted (the view moved on) lets its band go
        // within a few thousand outlines, not after the whole band.
        if ((r & 1023u) == 1023u && job.cancel.load(std::memory_order_relaxed))
            return;
        if (s.penOf[r] != pen) {
            if (pen >= 0 && ink.listed)
                ink.LayRun(job.shades[size_t(pen)]);
            pen = s.penOf[r];
            const Pen& p = s.pens[size_t(pen)];
            raster.aa = p.antialiased;
            raster.ends = p.dashes.empty() ? nullptr : &job.dashEnds[size_t(pen)];
            raster.period = job.periods[size_t(pen)];
            raster.wholePeriod = raster.period == std::floor(raster.period);
            raster.table = &job.dashTables[size_t(pen)];
            raster.offset = p.dashOffset;
        }
        // Every segment of an outline wholly above or below the band would
        // be passed over one by one below.
        if (s.rows[r][1] < reachTop || s.rows[r][0] > reachBottom)
            continue;
        const int first = s.starts[r];
        const int last = r + 1 < runs ? s.starts[r + 1] : s.points.size();
        // A dashed outline's major-axis length from its start, summed
        // over every segment, drawn or not.
        // A block of segments out of reach is passed over whole, the length
        // taken up again from the next block's start.
        double along = 0.0;
        for (int i = first + 1; i < last;) {
            const int block = (i - 1) >> kBlockShift;
            const int next = (block + 1) << kBlockShift;
            const Strokes::Block& reach = blocks[block];
            if (reach.high < reachTop || reach.low > reachBottom) {
                if (next + 1 >= last)
                    break;
                i = next + 1;
                along = blocks[block + 1].along;
                continue;
            }
            const int stop = std::min(last, next + 1);
            for (; i < stop; ++i) {
                const QPointF& a = s.points[i - 1];
                const QPointF& b = s.points[i];
                const double from = along;
                if (raster.ends)
                    along += std::max(std::fabs(b.x() - a.x()), std::fabs(b.y() - a.y()));
                if ((a.y() < reachTop && b.y() < reachTop) || (a.y() > reachBottom && b.y() > reachBottom))
                    continue;
                raster.Draw(a, b, from);
                if (ink.written >= writesPerLook && !ink.listed)
                    ink.LookForFullTiles();
            }
        }
    }
    if (ink.listed) {
        if (pen >= 0)
            ink.LayRun(job.shades[size_t(pen)]);
    } else {
        const std::array<QRgb, 256>& shade = job.shades[0];
        for (int y = top; y < bottom; ++y) {
            const unsigned char* m = ink.mask + size_t(y - top) * size_t(w);
            QRgb* row = reinterpret_cast<QRgb*>(job.bits + y * job.stride);
            for (int x = 0; x < w; ++x)
                row[x] = shade[m[x]];
        }
    }
}
