#include "canvas/densestrokes.h"

#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>

namespace {
// A polyline longer than this many times the view's width plus height goes
// around the view more than twice: it is drawn here. Ordinary outlines,
// even one round the whole work area, stay with the painter.
constexpr double kDenseFactor = 4.0;
// Rows of one band: small enough that the cores share the work evenly,
// large enough that each band's pass over the segments stays cheap.
constexpr int kBandRows = 32;
// Flushes of one frame that get a picture of their own, drawn away from
// the window's thread; any more (strokes of many pens taking turns) are
// drawn where they are asked for.
constexpr size_t kMaxSlots = 4;

inline void Mark(unsigned char* cell, int coverage)
{
    if (*cell < coverage)
        *cell = static_cast<unsigned char>(coverage);
}
}  // namespace

DenseStrokes::DenseStrokes() = default;

DenseStrokes::~DenseStrokes()
{
    for (auto& slot : slots_)
        slot->Stop();
}

void DenseStrokes::Slot::Stop()
{
    cancel = true;
    if (worker.joinable())
        worker.join();
    drawing.reset();
    done = false;
}

bool DenseStrokes::Strokes::SameAs(const Strokes& o) const
{
    return colour == o.colour && antialiased == o.antialiased && width == o.width && height == o.height &&
           starts == o.starts && points.size() == o.points.size() &&
           std::memcmp(points.data(), o.points.data(), points.size() * sizeof(QPointF)) == 0;
}

void DenseStrokes::Strokes::Clear()
{
    points.clear();
    starts.clear();
}

void DenseStrokes::BeginFrame(int width, int height, const QTransform& view)
{
    // Pens that no longer have strokes of their own give up their picture.
    while (slots_.size() > nextSlot_) {
        slots_.back()->Stop();
        slots_.pop_back();
    }
    nextSlot_ = 0;
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    view_ = view;
    gathered_.Clear();
}

double DenseStrokes::PixelLength(const QPointF* points, int count)
{
    double length = 0.0;
    for (int i = 1; i < count; ++i)
        length += std::fabs(points[i].x() - points[i - 1].x()) + std::fabs(points[i].y() - points[i - 1].y());
    return length;
}

bool DenseStrokes::IsDense(double pixelLength) const
{
    return width_ > 0 && height_ > 0 && pixelLength > kDenseFactor * (width_ + height_);
}

bool DenseStrokes::NeedsFlushFor(const QColor& colour, bool antialiased) const
{
    return !IsEmpty() && (colour.rgba() != gathered_.colour || antialiased != gathered_.antialiased);
}

void DenseStrokes::Add(const QPointF* points, int count, const QColor& colour, bool antialiased)
{
    if (count < 2)
        return;
    gathered_.colour = colour.rgba();
    gathered_.antialiased = antialiased;
    gathered_.starts.push_back(int(gathered_.points.size()));
    gathered_.points.insert(gathered_.points.end(), points, points + count);
}

bool DenseStrokes::Pending() const
{
    for (const auto& slot : slots_) {
        if (slot->drawing && !slot->done)
            return true;
    }
    return false;
}

void DenseStrokes::Flush(QPainter& p)
{
    if (IsEmpty())
        return;
    if (width_ <= 0 || height_ <= 0) {
        gathered_.Clear();
        return;
    }
    gathered_.width = width_;
    gathered_.height = height_;
    gathered_.view = view_;
    const size_t index = nextSlot_++;
    if (index >= kMaxSlots) {
        Picture picture;
        picture.strokes = std::move(gathered_);
        gathered_ = Strokes();
        const std::atomic<bool> never{false};
        Draw(picture, never);
        p.drawImage(0, 0, picture.image);
        return;
    }
    while (slots_.size() <= index)
        slots_.push_back(std::make_unique<Slot>());
    Slot& slot = *slots_[index];
    if (slot.drawing && slot.done) {
        slot.worker.join();
        slot.shown = std::move(slot.drawing);
        slot.done = false;
    }
    if (slot.shown && slot.shown->strokes.SameAs(gathered_)) {
        slot.shown->strokes.view = view_;
        p.drawImage(0, 0, slot.shown->image);
        gathered_.Clear();
        return;
    }
    if (!(slot.drawing && slot.drawing->strokes.SameAs(gathered_))) {
        slot.Stop();
        slot.drawing = std::make_unique<Picture>();
        slot.drawing->strokes = std::move(gathered_);
        gathered_ = Strokes();
        slot.cancel = false;
        Picture* picture = slot.drawing.get();
        Slot* target = &slot;
        std::function<void()> ready = ready_;
        slot.worker = std::thread([picture, target, ready] {
            Draw(*picture, target->cancel);
            if (target->cancel)
                return;
            target->done = true;
            if (ready)
                ready();
        });
    }
    gathered_.Clear();
    if (slot.shown)
        ShowStale(p, *slot.shown);
}

void DenseStrokes::ShowStale(QPainter& p, const Picture& picture) const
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

void DenseStrokes::Draw(Picture& picture, const std::atomic<bool>& cancel)
{
    const Strokes& s = picture.strokes;
    std::vector<unsigned char> mask(size_t(s.width) * size_t(s.height), 0);
    QImage image(s.width, s.height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return;
    std::array<QRgb, 256> shades{};
    for (int k = 0; k < 256; ++k) {
        const int a = k * qAlpha(s.colour) / 255;
        shades[size_t(k)] =
            a == 0 ? 0u : qRgba(qRed(s.colour) * a / 255, qGreen(s.colour) * a / 255, qBlue(s.colour) * a / 255, a);
    }
    // The rows are reached through the one pointer taken here: the
    // image's own row access would touch its shared state from every thread.
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int bands = (s.height + kBandRows - 1) / kBandRows;
    std::atomic<int> next{0};
    auto work = [&] {
        for (int b = next++; b < bands && !cancel; b = next++)
            DrawBand(s, mask, bits, stride, shades, b * kBandRows, std::min(s.height, (b + 1) * kBandRows));
    };
    const unsigned cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    const int helpers = int(std::min<unsigned>(cores, unsigned(bands))) - 1;
    std::vector<std::thread> threads;
    threads.reserve(size_t(std::max(0, helpers)));
    for (int i = 0; i < helpers; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();
    picture.image = image;
}

void DenseStrokes::DrawBand(const Strokes& s, std::vector<unsigned char>& mask, uchar* bits, qsizetype stride,
                            const std::array<QRgb, 256>& shades, int top, int bottom)
{
    const size_t runs = s.starts.size();
    const double reachTop = top - 2.0, reachBottom = bottom + 1.0;
    for (size_t r = 0; r < runs; ++r) {
        const int first = s.starts[r];
        const int end = r + 1 < runs ? s.starts[r + 1] : int(s.points.size());
        for (int i = first + 1; i < end; ++i) {
            const QPointF& a = s.points[size_t(i) - 1];
            const QPointF& b = s.points[size_t(i)];
            if ((a.y() < reachTop && b.y() < reachTop) || (a.y() > reachBottom && b.y() > reachBottom))
                continue;
            DrawSegment(s, mask.data(), a, b, top, bottom);
        }
    }
    // The band's mask becomes the pen's colour, premultiplied by coverage.
    for (int y = top; y < bottom; ++y) {
        const unsigned char* m = mask.data() + size_t(y) * size_t(s.width);
        QRgb* out = reinterpret_cast<QRgb*>(bits + y * stride);
        for (int x = 0; x < s.width; ++x)
            out[x] = shades[m[x]];
    }
}

// One segment's pixels within the rows [top, bottom): along the major axis
// one pixel per column (or row), with antialiasing shared between the two
// pixels the line passes between. Pixel (i, j) is the square
// [i, i + 1) x [j, j + 1); an antialiased line through its centre covers it
// fully, an aliased one takes the pixel its point rounds into.
void DenseStrokes::DrawSegment(const Strokes& s, unsigned char* mask, QPointF a, QPointF b, int top, int bottom)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return;
    const bool aa = s.antialiased;
    const double half = aa ? 0.5 : 0.0;
    const int w = s.width;
    if (std::fabs(dx) >= std::fabs(dy)) {
        if (dx == 0.0)
            return;
        if (dx < 0.0)
            std::swap(a, b);
        const double slope = (b.y() - a.y()) / (b.x() - a.x());
        // Columns whose sample point lies on the segment or within half a
        // pixel beyond its ends, so that a sharp turn keeps its tip.
        double c0 = std::ceil(a.x() - half - 0.5);
        double c1 = std::floor(b.x() - half + 0.5);
        // ...and whose line height falls within reach of the band's rows.
        if (slope != 0.0) {
            const double ylo = top - 1.5, yhi = bottom + 0.5;
            double t0 = a.x() + (ylo - a.y()) / slope;
            double t1 = a.x() + (yhi - a.y()) / slope;
            if (t0 > t1)
                std::swap(t0, t1);
            c0 = std::max(c0, std::floor(t0 - half));
            c1 = std::min(c1, std::ceil(t1 - half));
        } else if (a.y() < top - 1.5 || a.y() > bottom + 0.5) {
            return;
        }
        c0 = std::max(c0, 0.0);
        c1 = std::min(c1, double(w - 1));
        if (c0 > c1)
            return;
        // Fixed point (16 fraction bits) from here: the height is stepped
        // along the columns, a few hundredths of a pixel off at worst.
        const int i0 = int(c0), i1 = int(c1);
        const double y = a.y() + (i0 + half - a.x()) * slope - half;
        std::int64_t fy = std::llround(y * 65536.0);
        const std::int64_t step = std::llround(slope * 65536.0);
        for (int i = i0; i <= i1; ++i, fy += step) {
            if (aa) {
                const int j = int(fy >> 16);
                const int f = int((fy >> 8) & 0xff);
                if (j >= top && j < bottom)
                    Mark(mask + size_t(j) * size_t(w) + size_t(i), 255 - f);
                if (j + 1 >= top && j + 1 < bottom)
                    Mark(mask + size_t(j + 1) * size_t(w) + size_t(i), f);
            } else {
                const int j = int((fy + 0x8000) >> 16);
                if (j >= top && j < bottom)
                    mask[size_t(j) * size_t(w) + size_t(i)] = 255;
            }
        }
    } else {
        if (dy < 0.0)
            std::swap(a, b);
        const double slope = (b.x() - a.x()) / (b.y() - a.y());
        const double r0 = std::max(std::ceil(a.y() - half - 0.5), double(top));
        const double r1 = std::min(std::floor(b.y() - half + 0.5), double(bottom - 1));
        if (r0 > r1)
            return;
        const int j0 = int(r0), j1 = int(r1);
        const double x = a.x() + (j0 + half - a.y()) * slope - half;
        std::int64_t fx = std::llround(x * 65536.0);
        const std::int64_t step = std::llround(slope * 65536.0);
        for (int j = j0; j <= j1; ++j, fx += step) {
            unsigned char* row = mask + size_t(j) * size_t(w);
            if (aa) {
                const std::int64_t i = fx >> 16;
                const int f = int((fx >> 8) & 0xff);
                if (i >= 0 && i < w)
                    Mark(row + i, 255 - f);
                if (i + 1 >= 0 && i + 1 < w)
                    Mark(row + i + 1, f);
            } else {
                const std::int64_t i = (fx + 0x8000) >> 16;
                if (i >= 0 && i < w)
                    row[i] = 255;
            }
        }
    }
}
