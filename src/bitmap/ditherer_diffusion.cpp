// Error-diffusion kernels. Errors live in 16-bit rows with guard entries on
// both sides that receive error but are never read; every kernel walks rows
// top to bottom, left to right.
#include <algorithm>
#include <utility>
#include <vector>

#include "bitmap/ditherer.h"
#include "bitmap/greypixels.h"

namespace {

// Three error rows of one width that rotate as the image is walked: `a` is
// the current row, `b` the next, `c` the one after. Entry x of the image
// sits at index x + guard.
struct ErrorRows
{
    std::vector<qint16> store;
    qint16* a;
    qint16* b;
    qint16* c;

    ErrorRows(int width, int guard)
        : store(size_t(width + 2 * guard) * 3, 0)
    {
        const size_t span = size_t(width + 2 * guard);
        a = store.data() + guard;
        b = a + span;
        c = b + span;
    }
    void Rotate()
    {
        qint16* old = a;
        a = b;
        b = c;
        c = old;
    }
};

inline void Add(qint16& cell, int v)
{
    cell = Wrap16(cell + v);
}

} // namespace

void Ditherer::SeedNoise(qint16* row, int count)
{
    // The C library's reference generator (seeded with 1 on every call), kept
    // local so that no other code and no other thread disturbs the sequence.
    quint32 next = 1;
    for (int x = 0; x < count; ++x) {
        next = next * 1103515245u + 12345u;
        const int r = int((next / 65536u) % 32768u);
        row[x] = qint16((r & 0x1FF) - 255);
    }
}

namespace {

// How a kernel uses the shared row walk: which error row is cleared before
// each image row (and over which span), how the rows advance, and whether
// the error left after setting a dot wraps to 16 bits.
struct RowWalk
{
    bool twoRows;     // only `a` and `b` are used and swapped; else three rotate
    int clearFrom;    // first cleared entry of the fresh row, from x = 0
    int clearExtra;   // cleared entries past x = width - 1
    bool wrapAfterSet;
};

// The row loop every threshold kernel shares: tone lookup plus carried error,
// threshold, set the dot, then hand the error to the kernel. The kernel is a
// template argument so it is inlined into the inner loop.
template <typename Kernel>
void WalkRows(const GreyPixels& in, const qint16* tone, int threshold, const RowWalk& walk,
              ErrorRows& rows, QImage& out, Kernel diffuse)
{
    const int w = in.Width();
    for (int y = 0; y < in.Height(); ++y) {
        const uchar* src = in.Row(y);
        uchar* dst = out.scanLine(y);
        qint16* fresh = walk.twoRows ? rows.b : rows.c;
        std::fill(fresh + walk.clearFrom, fresh + w + walk.clearExtra, qint16(0));
        for (int x = 0; x < w; ++x) {
            int e = Wrap16(tone[src[x * in.step]] + rows.a[x]);
            if (e >= threshold) {
                SetMonoBit(dst, x);
                e = walk.wrapAfterSet ? Wrap16(e - Ditherer::ToneMax) : e - Ditherer::ToneMax;
            }
            diffuse(rows, x, e);
        }
        // With two rows the next becomes current and the old current is
        // cleared before it is used again.
        if (walk.twoRows)
            std::swap(rows.a, rows.b);
        else
            rows.Rotate();
    }
}

// The Stucki shares of one error: one division, the rest shifts.
inline void DiffuseStucki(ErrorRows& rows, int x, int e)
{
    const int q = (8 * e) / 42;
    const int h = q >> 1;
    const int g = q >> 2;
    const int o = q >> 3;
    Add(rows.a[x + 1], q);
    Add(rows.a[x + 2], h);
    Add(rows.b[x - 2], g);
    Add(rows.b[x - 1], h);
    Add(rows.b[x], q);
    Add(rows.b[x + 1], h);
    Add(rows.b[x + 2], g);
    Add(rows.c[x - 2], o);
    Add(rows.c[x - 1], g);
    Add(rows.c[x], h);
    Add(rows.c[x + 1], g);
    Add(rows.c[x + 2], o);
}

} // namespace

QImage Ditherer::DitherAtkinson(const QImage& grey, int level) const
{
    const GreyPixels in(grey);
    const int w = in.Width();
    QImage out = NewMonoImage(w, in.Height());
    if (out.isNull())
        return out;
    // One leading margin for the pixel to the left on the next row.
    ErrorRows rows(w + 2, 1);
    const RowWalk walk{false, -1, 2, false};
    WalkRows(in, toneTable, LevelThreshold(level), walk, rows, out, [](ErrorRows& r, int x, int v) {
        // Six shares of one eighth: a quarter of the error is dropped.
        const int e = v / 8;
        Add(r.a[x + 1], e);
        Add(r.a[x + 2], e);
        Add(r.b[x - 1], e);
        Add(r.b[x], e);
        Add(r.b[x + 1], e);
        Add(r.c[x], e);
    });
    return out;
}

QImage Ditherer::DitherFloydSteinberg(const QImage& grey, int level) const
{
    const GreyPixels in(grey);
    const int w = in.Width();
    QImage out = NewMonoImage(w, in.Height());
    if (out.isNull())
        return out;
    ErrorRows rows(w, 1);
    SeedNoise(rows.a, w);
    const RowWalk walk{true, 0, 0, true};
    WalkRows(in, toneTable, LevelThreshold(level), walk, rows, out, [](ErrorRows& r, int x, int e) {
        Add(r.a[x + 1], (7 * e) / 16);
        Add(r.b[x - 1], (3 * e) / 16);
        Add(r.b[x], (5 * e) / 16);
        Add(r.b[x + 1], (1 * e) / 16);
    });
    return out;
}

QImage Ditherer::DitherJarvis(const QImage& grey, int level) const
{
    const GreyPixels in(grey);
    const int w = in.Width();
    QImage out = NewMonoImage(w, in.Height());
    if (out.isNull())
        return out;
    ErrorRows rows(w, 2);
    SeedNoise(rows.a, w);
    SeedNoise(rows.b, w);
    const RowWalk walk{false, 0, 0, true};
    WalkRows(in, toneTable, LevelThreshold(level), walk, rows, out, [](ErrorRows& r, int x, int e) {
        static const int next[5] = {3, 5, 7, 5, 3};
        static const int after[5] = {1, 3, 5, 3, 1};
        Add(r.a[x + 1], (7 * e) / 48);
        Add(r.a[x + 2], (5 * e) / 48);
        for (int k = 0; k < 5; ++k) {
            Add(r.b[x - 2 + k], (next[k] * e) / 48);
            Add(r.c[x - 2 + k], (after[k] * e) / 48);
        }
    });
    return out;
}

QImage Ditherer::DitherStucki(const QImage& grey, int level) const
{
    const GreyPixels in(grey);
    const int w = in.Width();
    QImage out = NewMonoImage(w, in.Height());
    if (out.isNull())
        return out;
    ErrorRows rows(w, 2);
    SeedNoise(rows.a, w);
    SeedNoise(rows.b, w);
    const RowWalk walk{false, 0, 0, true};
    WalkRows(in, toneTable, LevelThreshold(level), walk, rows, out, DiffuseStucki);
    return out;
}

QImage Ditherer::DitherHacktone(const QImage& grey, int n) const
{
    if (n < 2 || n > 16)
        return QImage();
    // The cells are laid out from four-byte pixels.
    const GreyPixels in(grey, true);
    const int w = in.Width();
    if (qint64(w) * n > 0x7FFFFFFF / 2)
        return QImage();
    const int outWidth = w * n;
    QImage out = NewMonoImage(outWidth, in.Height());
    if (out.isNull())
        return out;
    const int dot = (n / 2 + ToneMax) / n;
    const int shortest = n >> 1;
    ErrorRows rows(w, 2);
    SeedNoise(rows.a, w);
    SeedNoise(rows.b, w);
    for (int y = 0; y < in.Height(); ++y) {
        const uchar* src = in.Row(y);
        uchar* dst = out.scanLine(y);
        std::fill(rows.c, rows.c + w, qint16(0));
        // Each row's runs start one dot later than the row above.
        const int phase = y % n;
        for (int x = 0; x < w; ++x) {
            int e = Wrap16(toneTable[src[x * 4]] + rows.a[x]);
            int k = e / dot;
            if (k < shortest)
                k = 0;
            e = Wrap16(e - k * dot);
            const int start = x * n + phase;
            for (int j = 0; j < k && start + j < outWidth; ++j)
                SetMonoBit(dst, start + j);
            DiffuseStucki(rows, x, e);
        }
        rows.Rotate();
    }
    return out;
}
