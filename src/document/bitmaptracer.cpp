#include "document/bitmaptracer.h"

#include <QDebug>
#include <QPainter>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>
#include <unordered_map>
#include <potracelib.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "bitmap/sketchimage.h"
#include "bitmap/thresholdimage.h"
#include "document/pathshape.h"
#include "foundation/prefault.h"
#include "platform/heaproom.h"
#include "platform/usablecores.h"

static_assert(sizeof(potrace_word) == sizeof(unsigned long), "the packed bitmap uses the library's word type");

namespace {

constexpr int WordBits = int(sizeof(potrace_word) * CHAR_BIT);

// What the library holds while it traces, per edge of the ink along a row
// (its paths' points, their running sums, the polygons and curves): about
// 170 bytes on line art, measured; a little more is made ready.
constexpr size_t TraceBytesPerEdge = 192;
// At most this much is made ready at once, over all bands.
constexpr size_t MaxRoomBytes = size_t(128) << 20;

#ifdef __SSE2__
static_assert(WordBits == 64, "a word of the packed bitmap is 64 pixels");

// The ink of 64 grey pixels as one word of the packed bitmap, the leftmost
// pixel in the highest bit: a pixel is ink when grey - lo, wrapped to a
// byte, is at most span (lo <= grey <= lo + span). Sixteen pixels a step;
// the scalar packing took as long as the rest of the preparation together
// on a 2000 x 2000 picture.
potrace_word InkWord(const uchar* grey, quint8 lo, quint8 span)
{
    const __m128i low = _mm_set1_epi8(char(lo));
    const __m128i most = _mm_set1_epi8(char(span));
    quint64 bits = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + 16 * part));
        const __m128i d = _mm_sub_epi8(v, low);
        const __m128i ink = _mm_cmpeq_epi8(_mm_min_epu8(d, most), d);
        bits |= quint64(unsigned(_mm_movemask_epi8(ink))) << (16 * part);
    }
    // Pixel i is bit i here; the library wants it at bit 63 - i.
    bits = ((bits >> 1) & 0x5555555555555555ULL) | ((bits & 0x5555555555555555ULL) << 1);
    bits = ((bits >> 2) & 0x3333333333333333ULL) | ((bits & 0x3333333333333333ULL) << 2);
    bits = ((bits >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((bits & 0x0F0F0F0F0F0F0F0FULL) << 4);
    return potrace_word(__builtin_bswap64(bits));
}
#endif

// The pixels of a packed row that differ from their left neighbour.
inline __attribute__((always_inline)) quint64 CountRowEdges(const potrace_word* row, int words)
{
    potrace_word carry = 0;
    quint64 count = 0;
    for (int i = 0; i < words; ++i) {
        const potrace_word w = row[i];
        count += quint64(__builtin_popcountl(w ^ ((w >> 1) | (carry << (WordBits - 1)))));
        carry = w & 1;
    }
    return count;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same with the processor's own count of set bits, where it has one:
// without it each word's count is a call into the compiler's library.
__attribute__((target("popcnt"))) quint64 CountRowEdgesPopcnt(const potrace_word* row, int words)
{
    return CountRowEdges(row, words);
}
#endif

// Nearest integer, halves away from zero, kept inside int.
int RoundCoordinate(float v)
{
    if (!(v == v))
        return 0;
    const double r = std::round(double(v));
    if (r < double(INT_MIN))
        return INT_MIN;
    if (r > double(INT_MAX))
        return INT_MAX;
    return int(r);
}

PathVertex NewVertex(const potrace_dpoint_t& p)
{
    return PathVertex::Line(float(p.x), float(p.y));
}

// The traced paths of the bands (in rising rows) in the order one trace of
// the whole picture lists them. The library finds paths from the last row
// up, so a band of higher rows comes first; it then lists the outer
// outlines with their holes, then the outlines inside those holes with
// theirs, and so on, across the whole picture: round by round, each round
// band by band.
std::vector<const potrace_path_t*> SingleTraceOrder(const std::vector<potrace_state_t*>& states)
{
    std::vector<const potrace_path_t*> order;
    if (states.size() == 1) {
        for (const potrace_path_t* p = states[0]->plist; p; p = p->next)
            order.push_back(p);
        return order;
    }
    // rounds[band][round]: the band's paths of that round in its own order.
    std::vector<std::vector<std::vector<const potrace_path_t*>>> rounds(states.size());
    size_t roundCount = 0;
    for (size_t k = 0; k < states.size(); ++k) {
        std::unordered_map<const potrace_path_t*, size_t> roundOf;
        // An outline and its holes share a round; what lies in a hole is one later.
        std::vector<std::pair<const potrace_path_t*, size_t>> pending;
        for (const potrace_path_t* p = states[k]->plist; p; p = p->sibling)
            pending.emplace_back(p, 0);
        while (!pending.empty()) {
            const auto [outer, round] = pending.back();
            pending.pop_back();
            roundOf[outer] = round;
            for (const potrace_path_t* hole = outer->childlist; hole; hole = hole->sibling) {
                roundOf[hole] = round;
                for (const potrace_path_t* inner = hole->childlist; inner; inner = inner->sibling)
                    pending.emplace_back(inner, round + 1);
            }
        }
        for (const potrace_path_t* p = states[k]->plist; p; p = p->next) {
            const size_t round = roundOf[p];
            if (rounds[k].size() <= round)
                rounds[k].resize(round + 1);
            rounds[k][round].push_back(p);
            roundCount = std::max(roundCount, round + 1);
        }
    }
    for (size_t round = 0; round < roundCount; ++round)
        for (size_t k = states.size(); k-- > 0;)
            if (round < rounds[k].size())
                order.insert(order.end(), rounds[k][round].begin(), rounds[k][round].end());
    return order;
}

} // namespace

BitmapTracer::BitmapTracer()
{
    params = potrace_param_default();
    qDebug().noquote() << potrace_version();
}

BitmapTracer::~BitmapTracer()
{
    if (params)
        potrace_param_free(params);
    FreeTraced();
    ClearResults();
}

void BitmapTracer::SetSourceImage(const QImage& image)
{
    imageToTrace = image;
    PrepareImage();
}

void BitmapTracer::PrepareImage()
{
    if (imageToTrace.isNull()) {
        preparedImage = QImage();
    } else if (IsOneBit(imageToTrace)) {
        // A one-bit picture (PBM, a two-colour PNG) is thresholded as it is:
        // through grey and back would cost more than the trace.
        preparedImage = imageToTrace;
    } else if (!imageToTrace.hasAlphaChannel()) {
        preparedImage = imageToTrace.convertToFormat(QImage::Format_Grayscale8);
    } else if (traceTransparency) {
        // Opaque pixels read as darkest, transparent ones as white.
        const QImage argb = imageToTrace.convertToFormat(QImage::Format_ARGB32);
        preparedImage = QImage(argb.size(), QImage::Format_Grayscale8);
        if (!preparedImage.isNull() && !argb.isNull()) {
            for (int y = 0; y < argb.height(); ++y) {
                const QRgb* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
                uchar* dst = preparedImage.scanLine(y);
                for (int x = 0; x < argb.width(); ++x)
                    dst[x] = uchar(255 - qAlpha(src[x]));
            }
        } else {
            preparedImage = QImage();
        }
    } else {
        // Transparent areas read as white paper.
        QImage flat(imageToTrace.size(), QImage::Format_ARGB32_Premultiplied);
        if (!flat.isNull()) {
            flat.fill(Qt::white);
            QPainter painter(&flat);
            painter.drawImage(0, 0, imageToTrace);
            painter.end();
            preparedImage = flat.convertToFormat(QImage::Format_Grayscale8);
        } else {
            preparedImage = QImage();
        }
    }
    preparedForTransparency = traceTransparency;
}

bool BitmapTracer::IsOneBit(const QImage& image)
{
    return (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB) &&
           image.colorCount() == 2 && !image.hasAlphaChannel();
}

void BitmapTracer::SizeWords(int w, int h)
{
    if (w != width || h != height) {
        words.clear();
        words.shrink_to_fit();
        width = w;
        height = h;
        wordsPerRow = 0;
        if (width > 0 && height > 0) {
            wordsPerRow = (width + WordBits - 1) / WordBits;
            // A large picture's words are fresh pages: present at once.
            ReserveForWriting(words, size_t(wordsPerRow) * size_t(height));
            words.resize(size_t(wordsPerRow) * size_t(height));
        }
        return;
    }
    std::fill(words.begin(), words.end(), 0UL);
}

std::vector<quint64> BitmapTracer::RowEdges() const
{
    std::vector<quint64> edges(size_t(std::max(height, 0)), 0);
#if defined(__x86_64__) && defined(__GNUC__)
    const bool popcnt = __builtin_cpu_supports("popcnt");
#endif
    for (int y = 0; y < height; ++y) {
        const potrace_word* row = words.data() + size_t(y) * size_t(wordsPerRow);
#if defined(__x86_64__) && defined(__GNUC__)
        if (popcnt) {
            edges[size_t(y)] = CountRowEdgesPopcnt(row, wordsPerRow);
            continue;
        }
#endif
        edges[size_t(y)] = CountRowEdges(row, wordsPerRow);
    }
    return edges;
}

std::vector<int> BitmapTracer::BandSplits(int wanted) const
{
    return SplitRows(wanted, RowEdges());
}

std::vector<int> BitmapTracer::SplitRows(int wanted, const std::vector<quint64>& edges) const
{
    // The library's choice at an ambiguous turn reads up to four rows
    // either side of the outline, so bands are parted only by at least
    // four blank rows; they are cut where the work (the ink's edges along
    // the rows) is shared evenly, within the memory each band's copy takes.
    constexpr int BlankRowsBetween = 4;
    constexpr size_t MaxCopiedBytes = size_t(64) << 20;
    std::vector<int> splits;
    const size_t pictureBytes = words.size() * sizeof(potrace_word);
    if (pictureBytes > 0)
        wanted = int(std::min<size_t>(size_t(std::max(wanted, 1)), std::max<size_t>(1, MaxCopiedBytes / pictureBytes)));
    if (wanted <= 1 || height < 2 * BlankRowsBetween || edges.size() != size_t(height))
        return splits;
    quint64 total = 0;
    for (const quint64 e : edges)
        total += e;
    if (total == 0)
        return splits;
    const quint64 share = total / quint64(wanted);
    quint64 before = 0;
    int blankFrom = -1;
    // The last place to part before the next share was reached, and the
    // work above it: where the blank rows are far apart (a drawing in rows
    // of cells), it may part the work nearer the share than the first
    // place after it.
    int earlier = -1;
    quint64 earlierBefore = 0;
    for (int y = 0; y < height && int(splits.size()) + 1 < wanted; ++y) {
        if (edges[size_t(y)] == 0) {
            if (blankFrom < 0)
                blankFrom = y;
            continue;
        }
        // Ink after a run of blank rows with ink before it: a place to part.
        if (blankFrom > 0 && y - blankFrom >= BlankRowsBetween) {
            const int here = blankFrom + (y - blankFrom) / 2;
            bool taken = false;
            while (int(splits.size()) + 1 < wanted) {
                const quint64 target = share * quint64(splits.size() + 1);
                if (before < target)
                    break;
                if (earlier >= 0 && target - earlierBefore < before - target) {
                    splits.push_back(earlier);
                    earlier = -1;
                    continue;
                }
                splits.push_back(here);
                taken = true;
                break;
            }
            if (taken) {
                earlier = -1;
            } else {
                earlier = here;
                earlierBefore = before;
            }
        }
        blankFrom = -1;
        before += edges[size_t(y)];
    }
    return splits;
}

void BitmapTracer::TracedWindow(int& x0, int& x1, int& y0, int& y1) const
{
    x0 = 0;
    x1 = width;
    y0 = 0;
    y1 = height;
    if (useCrop) {
        x0 = std::max(0, RoundCoordinate(cropRect.x));
        x1 = std::min(width, RoundCoordinate(cropRect.x + cropRect.w));
        y0 = std::max(0, RoundCoordinate(cropRect.y));
        y1 = std::min(height, RoundCoordinate(cropRect.y + cropRect.h));
    }
}

void BitmapTracer::PackGreyWindow()
{
    // Ink is cutoff <= grey <= threshold; an empty window takes no ink.
    const int lo = std::max(cutoff, 0);
    const int hi = std::min(threshold, 255);
    if (lo > hi)
        return;
    const unsigned span = unsigned(hi - lo);
    int x0, x1, y0, y1;
    TracedWindow(x0, x1, y0, y1);
    for (int y = y0; y < y1; ++y) {
        const uchar* src = preparedImage.constScanLine(y);
        potrace_word* row = words.data() + size_t(y) * size_t(wordsPerRow);
        for (int x = x0; x < x1;) {
            // One word at a time, the leftmost pixel in its highest bit.
            const int word = x / WordBits;
#ifdef __SSE2__
            if (x % WordBits == 0 && x1 - x >= WordBits) {
                row[word] = InkWord(src + x, quint8(lo), quint8(span));
                x += WordBits;
                continue;
            }
#endif
            const int end = std::min(x1, (word + 1) * WordBits);
            potrace_word bits = 0;
            for (int i = x; i < end; ++i)
                bits = (bits << 1) | potrace_word(unsigned(src[i] - lo) <= span);
            row[word] = bits << ((word + 1) * WordBits - end);
            x = end;
        }
    }
}

bool BitmapTracer::ImageToPotrace()
{
    const bool oneBit = IsOneBit(preparedImage);
    if (!sketchMode && !oneBit && preparedImage.format() == QImage::Format_Grayscale8) {
        // The grey picture is windowed straight into the words: a one-bit
        // copy between them would cost more than the packing itself.
        SizeWords(preparedImage.width(), preparedImage.height());
        if (!words.empty())
            PackGreyWindow();
        return true;
    }
    QImage mono;
    // Which of the two pixel values of `mono` are ink: for a thresholded
    // picture the set bits; for a one-bit picture taken as it is, those
    // whose grey the ink window holds.
    bool inkOf0 = false, inkOf1 = true;
    if (sketchMode) {
        // The adaptive threshold sets the bright (paper) pixels; ink is the rest.
        mono = SketchImage(oneBit ? preparedImage.convertToFormat(QImage::Format_Grayscale8) : preparedImage,
                           threshold);
        if (!mono.isNull())
            mono.invertPixels();
    } else if (oneBit) {
        mono = preparedImage;
        auto isInk = [&](int index) {
            // The grey of the value as the conversion of the whole picture
            // would give it.
            QImage one(1, 1, preparedImage.format());
            one.setColorTable(preparedImage.colorTable());
            one.setPixel(0, 0, uint(index));
            const int grey = one.convertToFormat(QImage::Format_Grayscale8).constScanLine(0)[0];
            return grey >= cutoff && grey <= threshold;
        };
        inkOf0 = isInk(0);
        inkOf1 = isInk(1);
    } else {
        mono = ThresholdImage(preparedImage, cutoff, threshold);
    }
    if (mono.isNull() && !preparedImage.isNull())
        throw std::bad_alloc();

    SizeWords(mono.width(), mono.height());
    if (words.empty())
        return true;

    int x0, x1, y0, y1;
    TracedWindow(x0, x1, y0, y1);
    if (x1 <= x0 || (!inkOf0 && !inkOf1))
        return true;
    // A word of the library at a time: its 64 pixels are 8 bytes of the
    // row, the first in the highest bits, each byte's bits turned round
    // when the picture keeps its leftmost pixel in the lowest bit.
    static_assert(WordBits == 64, "a word of the packed bitmap is 8 bytes of a one-bit row");
    const bool leftmostHigh = mono.format() == QImage::Format_Mono;
    const potrace_word flip = inkOf0 && !inkOf1 ? ~potrace_word(0) : 0;
    const bool allInk = inkOf0 && inkOf1;
    const int firstWord = x0 / WordBits;
    const int lastWord = (x1 - 1) / WordBits;
    // The columns of the window in its first and last word.
    const potrace_word headMask = ~potrace_word(0) >> (x0 % WordBits);
    const potrace_word tailMask = x1 % WordBits ? ~(~potrace_word(0) >> (x1 % WordBits)) : ~potrace_word(0);
    const int rowBytes = (width + 7) / 8;
    for (int y = y0; y < y1; ++y) {
        const uchar* src = mono.constScanLine(y);
        potrace_word* row = words.data() + size_t(y) * size_t(wordsPerRow);
        for (int w = firstWord; w <= lastWord; ++w) {
            const int b0 = w * 8;
            quint64 v = 0;
            if (rowBytes - b0 >= 8) {
                std::memcpy(&v, src + b0, 8);
                v = __builtin_bswap64(v);
            } else {
                for (int i = 0; b0 + i < rowBytes; ++i)
                    v |= quint64(src[b0 + i]) << (56 - 8 * i);
            }
            if (!leftmostHigh) {
                v = ((v >> 1) & 0x5555555555555555ULL) | ((v & 0x5555555555555555ULL) << 1);
                v = ((v >> 2) & 0x3333333333333333ULL) | ((v & 0x3333333333333333ULL) << 2);
                v = ((v >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((v & 0x0F0F0F0F0F0F0F0FULL) << 4);
            }
            potrace_word ink = allInk ? ~potrace_word(0) : potrace_word(v) ^ flip;
            if (w == firstWord)
                ink &= headMask;
            if (w == lastWord)
                ink &= tailMask;
            row[w] = ink;
        }
    }
    return true;
}

bool BitmapTracer::DoTrace()
{
    ClearResults();
    return Trace() && BuildResults();
}

bool BitmapTracer::Trace()
{
    FreeTraced();
    lastError.clear();
    if (preparedForTransparency != traceTransparency)
        PrepareImage();
    try {
        if (!ImageToPotrace()) {
            lastError = QStringLiteral("Not enough memory for the traced picture.");
            return false;
        }
    } catch (const std::exception&) {
        qDebug() << "ImageToPotrace threw exception";
        lastError = QStringLiteral("Not enough memory for the traced picture.");
        return false;
    }
    if (words.empty()) {
        lastError = QStringLiteral("The image is empty.");
        return false;
    }
    if (!params) {
        qDebug() << "Error tracing bitmap";
        lastError = QStringLiteral("The tracing library could not start.");
        return false;
    }

    potrace_param_t param = *params;
    param.turdsize = turdSize;
    param.alphamax = double(alphaMax);
    param.opticurve = optTolerance > 0.0f ? 1 : 0;
    param.opttolerance = double(optTolerance);

    // The picture is traced in bands at once where blank rows part it; each
    // band keeps the picture's own row numbers, so its outlines are the
    // ones a single trace gives, bit for bit, and they are put in the order
    // a single trace lists them.
    const std::vector<quint64> edges = RowEdges();
    const std::vector<int> splits = SplitRows(parts > 0 ? parts : std::min(UsableCores(), 8), edges);
    const size_t bands = splits.size() + 1;
    std::vector<std::vector<potrace_word>> bandWords(bands);
    std::vector<potrace_state_t*> states(bands, nullptr);
    std::vector<int> errors(bands, 0);
    auto traceBand = [&](size_t k) noexcept {
        const int y0 = k == 0 ? 0 : splits[k - 1];
        const int y1 = k == splits.size() ? height : splits[k];
        potrace_bitmap_t bm;
        bm.w = width;
        bm.h = y1;
        bm.dy = wordsPerRow;
        // The first band is the start of the picture's words; a later one
        // is a copy with the rows below it blank.
        bm.map = words.data();
        if (k > 0) {
            const size_t row = size_t(wordsPerRow);
            try {
                ReserveForWriting(bandWords[k], size_t(y1) * row);
                bandWords[k].assign(size_t(y1) * row, 0);
            } catch (const std::bad_alloc&) {
                errors[k] = ENOMEM;
                return;
            }
            std::copy(words.begin() + ptrdiff_t(size_t(y0) * row), words.begin() + ptrdiff_t(size_t(y1) * row),
                      bandWords[k].begin() + ptrdiff_t(size_t(y0) * row));
            bm.map = bandWords[k].data();
        }
        // The library's blocks come from this thread's heap, fresh memory
        // on a new thread: room for them is made ready first, its size
        // from the band's edges and the copy of the band the library makes.
        quint64 bandEdges = 0;
        for (int y = y0; y < y1; ++y)
            bandEdges += edges[size_t(y)];
        const size_t room = std::min<size_t>(size_t(bandEdges) * TraceBytesPerEdge
                                                 + size_t(y1) * size_t(wordsPerRow) * sizeof(potrace_word),
                                             MaxRoomBytes / bands);
        const HeapRoom ready(room);
        errno = 0;
        states[k] = potrace_trace(&param, &bm);
        errors[k] = errno;
        std::vector<potrace_word>().swap(bandWords[k]);
    };
    // The bands no thread could be started for are traced here in turn.
    std::vector<std::thread> helpers;
    try {
        for (size_t k = 1; k < bands; ++k)
            helpers.emplace_back(traceBand, k);
    } catch (const std::exception&) {
    }
    for (size_t k = helpers.size() + 1; k < bands; ++k)
        traceBand(k);
    traceBand(0);
    for (std::thread& t : helpers)
        t.join();
    traced = std::move(states);
    for (size_t k = 0; k < bands; ++k) {
        if (!traced[k] || traced[k]->status != POTRACE_STATUS_OK) {
            qDebug() << "Error tracing bitmap" << (errors[k] ? std::strerror(errors[k]) : "");
            lastError = errors[k] == ENOMEM ? QStringLiteral("Not enough memory for the traced picture.")
                                            : QStringLiteral("Tracing failed.");
            FreeTraced();
            return false;
        }
    }
    return true;
}

void BitmapTracer::FreeTraced()
{
    for (potrace_state_t* state : traced)
        if (state)
            potrace_state_free(state);
    traced.clear();
}

bool BitmapTracer::BuildResults()
{
    ClearResults();
    if (traced.empty())
        return false;
    int discarded = 0;
    try {
        for (const potrace_path_t* p : SingleTraceOrder(traced)) {
            const potrace_curve_t& curve = p->curve;
            const int n = curve.n;
            auto shape = std::make_unique<PathShape>();
            shape->layer = cutSetting;
            if (n > 0) {
                // The outline's points and pieces counted first: its lists
                // are made once at their size instead of grown and copied.
                int vertexCount = 1;
                int primCount = 0;
                for (int i = 0; i < n; ++i) {
                    const bool last = i == n - 1;
                    const bool bezier = curve.tag[i] == POTRACE_CURVETO;
                    vertexCount += (bezier ? 0 : 1) + (last ? 0 : 1);
                    primCount += bezier ? 1 : 2;
                }
                shape->verts.Edit().reserve(vertexCount);
                shape->prims.Edit().reserve(primCount);
                shape->AddVertex(NewVertex(curve.c[n - 1][2]));
                int b = 0;
                for (int i = 0; i < n; ++i) {
                    const potrace_dpoint_t* c = curve.c[i];
                    const bool last = i == n - 1;
                    if (curve.tag[i] == POTRACE_CURVETO) {
                        shape->verts.Edit()[b].SetC0(Point2(float(c[0].x), float(c[0].y)));
                        if (!last) {
                            PathVertex v = NewVertex(c[2]);
                            v.SetC1(Point2(float(c[1].x), float(c[1].y)));
                            const int nb = shape->AddVertex(v);
                            shape->AddPrim(PathPrim::BezierType, b, nb);
                            b = nb;
                        } else {
                            shape->verts.Edit()[0].SetC1(Point2(float(c[1].x), float(c[1].y)));
                            shape->AddPrim(PathPrim::BezierType, b, 0);
                        }
                    } else {
                        const int corner = shape->AddVertex(NewVertex(c[1]));
                        shape->AddPrim(PathPrim::LineType, b, corner);
                        b = corner;
                        if (!last) {
                            const int nb = shape->AddVertex(NewVertex(c[2]));
                            shape->AddPrim(PathPrim::LineType, b, nb);
                            b = nb;
                        } else {
                            shape->AddPrim(PathPrim::LineType, b, 0);
                        }
                    }
                }
            }
            if (shape->prims.Size() == 0) {
                ++discarded;
                continue;
            }
            shape->Invalidate();
            results.push_back(shape.release());
        }
        if (discarded > 0)
            qDebug() << "Discarded" << discarded << "shapes";
    } catch (const std::exception&) {
        qDebug() << "DoTrace threw exception";
        FreeTraced();
        lastError = QStringLiteral("Not enough memory for the traced outlines.");
        return false;
    }
    FreeTraced();
    return true;
}

void BitmapTracer::ClearResults()
{
    for (PathShape* shape : results)
        delete shape;
    results.clear();
}
