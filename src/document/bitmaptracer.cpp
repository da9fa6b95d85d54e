#include "document/bitmaptracer.h"

#include <QDebug>
#include <QPainter>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <potracelib.h>

#include "bitmap/sketchimage.h"
#include "bitmap/thresholdimage.h"
#include "document/pathshape.h"

static_assert(sizeof(potrace_word) == sizeof(unsigned long), "the packed bitmap uses the library's word type");

namespace {

constexpr int WordBits = int(sizeof(potrace_word) * CHAR_BIT);

// Bit order of a byte reversed: the 1-bit pictures keep their leftmost pixel
// in the lowest bit, the library in the highest.
struct ReversedBytes
{
    quint8 value[256];
    ReversedBytes()
    {
        for (int i = 0; i < 256; ++i) {
            int r = 0;
            for (int b = 0; b < 8; ++b)
                if (i & (1 << b))
                    r |= 0x80 >> b;
            value[i] = quint8(r);
        }
    }
};

const ReversedBytes& Reversed()
{
    static const ReversedBytes table;
    return table;
}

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
            words.resize(size_t(wordsPerRow) * size_t(height));
        }
    }
    std::fill(words.begin(), words.end(), 0UL);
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
    const quint8* rev = Reversed().value;
    const bool leftmostHigh = mono.format() == QImage::Format_Mono;
    for (int y = y0; y < y1; ++y) {
        const uchar* src = mono.constScanLine(y);
        potrace_word* row = words.data() + size_t(y) * size_t(wordsPerRow);
        for (int bx = x0 / 8; bx * 8 < x1; ++bx) {
            // The byte with the leftmost pixel in its lowest bit and ink set.
            quint8 byte = leftmostHigh ? rev[src[bx]] : src[bx];
            byte = inkOf1 ? (inkOf0 ? quint8(0xFF) : byte) : (inkOf0 ? quint8(~byte) : quint8(0));
            if (byte == 0)
                continue;
            // Keep only the columns inside the window.
            const int first = bx * 8;
            if (first < x0)
                byte &= quint8(0xFF << (x0 - first));
            if (first + 8 > x1)
                byte &= quint8(0xFF >> (first + 8 - x1));
            if (byte == 0)
                continue;
            const int word = first / WordBits;
            const int shift = WordBits - 8 - (first % WordBits);
            row[word] |= potrace_word(rev[byte]) << shift;
        }
    }
    return true;
}

bool BitmapTracer::DoTrace()
{
    ClearResults();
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

    potrace_bitmap_t bm;
    bm.w = width;
    bm.h = height;
    bm.dy = wordsPerRow;
    bm.map = words.data();

    errno = 0;
    potrace_state_t* state = potrace_trace(&param, &bm);
    if (!state || state->status != POTRACE_STATUS_OK) {
        const int error = errno;
        qDebug() << "Error tracing bitmap" << (error ? std::strerror(error) : "");
        lastError = QStringLiteral("Tracing failed.");
        if (state)
            potrace_state_free(state);
        return false;
    }

    int discarded = 0;
    try {
        for (potrace_path_t* p = state->plist; p; p = p->next) {
            const potrace_curve_t& curve = p->curve;
            const int n = curve.n;
            auto shape = std::make_unique<PathShape>();
            shape->layer = cutSetting;
            if (n > 0) {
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
        potrace_state_free(state);
        lastError = QStringLiteral("Not enough memory for the traced outlines.");
        return false;
    }
    potrace_state_free(state);
    return true;
}

void BitmapTracer::ClearResults()
{
    for (PathShape* shape : results)
        delete shape;
    results.clear();
}
