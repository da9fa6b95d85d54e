#include "canvas/densestrokes.h"

#include "platform/usablecores.h"

#include <QPainter>
#include <QPen>
#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace {
// A polyline longer than this many times the view's width plus height goes
// around the view more than twice: it is drawn here. Ordinary outlines,
// even one round the whole work area, stay with the painter.
constexpr double kDenseFactor = 4.0;
// Rows of one band: small enough that the cores share the work evenly,
// large enough that each band's pass over the segments stays cheap.
constexpr int kBandRows = 32;

inline void Mark(unsigned char* cell, int coverage)
{
    if (*cell < coverage)
        *cell = static_cast<unsigned char>(coverage);
}

// Walks a dash pattern one pixel at a time, forwards or backwards.
class DashWalker
{
public:
    DashWalker(const std::vector<double>& dashes, double period, double phase) : dashes_(dashes), period_(period)
    {
        phase_ = std::fmod(phase, period_);
        if (phase_ < 0.0)
            phase_ += period_;
        Locate();
    }
    bool On() const { return (index_ % 2) == 0; }
    void Step(int dir)
    {
        phase_ += dir;
        if (phase_ >= period_ || phase_ < 0.0) {
            phase_ = std::fmod(phase_, period_);
            if (phase_ < 0.0)
                phase_ += period_;
            Locate();
            return;
        }
        while (phase_ >= end_ && index_ + 1 < dashes_.size()) {
            start_ = end_;
            end_ += dashes_[++index_];
        }
        while (phase_ < start_ && index_ > 0) {
            end_ = start_;
            start_ -= dashes_[--index_];
        }
    }

private:
    void Locate()
    {
        index_ = 0;
        start_ = 0.0;
        end_ = dashes_[0];
        while (phase_ >= end_ && index_ + 1 < dashes_.size()) {
            start_ = end_;
            end_ += dashes_[++index_];
        }
    }
    const std::vector<double>& dashes_;
    double period_;
    double phase_ = 0.0;
    size_t index_ = 0;
    double start_ = 0.0;
    double end_ = 0.0;
};

// One segment's pixels within the rows [top, bottom) of a band whose first
// row is `top` in `mask`: along the major axis one pixel per column (or
// row), with antialiasing shared between the two pixels the line passes
// between. Pixel (i, j) is the square [i, i + 1) x [j, j + 1); an
// antialiased line through its centre covers it fully, an aliased one takes
// the pixel its point rounds into. With a dash walker, only the pixels whose
// place along the outline falls on a dash. sa is the major-axis length of
// the outline up to a.
struct SegmentRaster {
    unsigned char* mask;  // row `top` of the band
    int width;
    int top;
    int bottom;
    bool aa;
    const std::vector<double>* dashes = nullptr;
    double period = 0.0;
    double offset = 0.0;

    unsigned char* Cell(int i, int j) const { return mask + size_t(j - top) * size_t(width) + size_t(i); }

    void Put(int i, int j, int coverage) const
    {
        if (j >= top && j < bottom && i >= 0 && i < width)
            Mark(Cell(i, j), coverage);
    }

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
            c1 = std::min(c1, double(width - 1));
            if (c0 > c1)
                return;
            // Fixed point (16 fraction bits) from here: the height is stepped
            // along the columns, a few hundredths of a pixel off at worst.
            const int i0 = int(c0), i1 = int(c1);
            const double y = a.y() + (i0 + half - a.x()) * slope - half;
            std::int64_t fy = std::llround(y * 65536.0);
            const std::int64_t step = std::llround(slope * 65536.0);
            if (dashes) {
                DashWalker dash(*dashes, period, offset + s0 + dir * (i0 + half - a.x()));
                for (int i = i0; i <= i1; ++i, fy += step, dash.Step(dir))
                    if (dash.On())
                        Column(i, fy);
            } else {
                for (int i = i0; i <= i1; ++i, fy += step)
                    Column(i, fy);
            }
        } else {
            if (dy < 0.0) {
                std::swap(a, b);
                dir = -1;
                s0 = sa + std::fabs(dy);
            }
            const double slope = (b.x() - a.x()) / (b.y() - a.y());
            const double r0 = std::max(std::ceil(a.y() - half - 0.5), double(top));
            const double r1 = std::min(std::floor(b.y() - half + 0.5), double(bottom - 1));
            if (r0 > r1)
                return;
            const int j0 = int(r0), j1 = int(r1);
            const double x = a.x() + (j0 + half - a.y()) * slope - half;
            std::int64_t fx = std::llround(x * 65536.0);
            const std::int64_t step = std::llround(slope * 65536.0);
            if (dashes) {
                DashWalker dash(*dashes, period, offset + s0 + dir * (j0 + half - a.y()));
                for (int j = j0; j <= j1; ++j, fx += step, dash.Step(dir))
                    if (dash.On())
                        Row(j, fx);
            } else {
                for (int j = j0; j <= j1; ++j, fx += step)
                    Row(j, fx);
            }
        }
    }

    void Column(int i, std::int64_t fy) const
    {
        if (aa) {
            const int j = int(fy >> 16);
            const int f = int((fy >> 8) & 0xff);
            if (j >= top && j < bottom)
                Mark(Cell(i, j), 255 - f);
            if (j + 1 >= top && j + 1 < bottom)
                Mark(Cell(i, j + 1), f);
        } else {
            const int j = int((fy + 0x8000) >> 16);
            if (j >= top && j < bottom)
                *Cell(i, j) = 255;
        }
    }

    void Row(int j, std::int64_t fx) const
    {
        unsigned char* row = Cell(0, j);
        if (aa) {
            const std::int64_t i = fx >> 16;
            const int f = int((fx >> 8) & 0xff);
            if (i >= 0 && i < width)
                Mark(row + i, 255 - f);
            if (i + 1 >= 0 && i + 1 < width)
                Mark(row + i + 1, f);
        } else {
            const std::int64_t i = (fx + 0x8000) >> 16;
            if (i >= 0 && i < width)
                row[i] = 255;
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
    std::vector<int> order;      // polylines grouped by pen, pens in the order first met
    std::vector<int> groupEnds;  // end in `order` of each pen's group
    std::vector<std::array<QRgb, 256>> shades;  // per pen: colour premultiplied by coverage
    std::vector<double> periods;                // per pen: dash pattern length, 0 for solid
    int bands = 0;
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
    return width == o.width && height == o.height && starts == o.starts && penOf == o.penOf && pens == o.pens &&
           points.size() == o.points.size() &&
           std::memcmp(points.data(), o.points.data(), points.size() * sizeof(QPointF)) == 0;
}

void DenseStrokes::Strokes::Clear()
{
    points.clear();
    starts.clear();
    penOf.clear();
    along.clear();
    pens.clear();
}

void DenseStrokes::BeginFrame(int width, int height, const QTransform& view)
{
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

void DenseStrokes::Add(const QPointF* points, int count, const Pen& pen)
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
    const size_t first = g.points.size();
    g.starts.push_back(int(first));
    g.penOf.push_back(index);
    g.points.insert(g.points.end(), points, points + count);
    if (!pen.dashes.empty() || !g.along.empty()) {
        g.along.resize(first, 0.0);
        double s = 0.0;
        g.along.push_back(0.0);
        for (int i = 1; i < count; ++i) {
            s += std::max(std::fabs(points[i].x() - points[i - 1].x()), std::fabs(points[i].y() - points[i - 1].y()));
            g.along.push_back(s);
        }
    }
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
    if (IsEmpty())
        return;
    if (width_ <= 0 || height_ <= 0) {
        gathered_.Clear();
        return;
    }
    gathered_.width = width_;
    gathered_.height = height_;
    gathered_.view = view_;
    if (gathered_.along.size() < gathered_.points.size() && !gathered_.along.empty())
        gathered_.along.resize(gathered_.points.size(), 0.0);
    if (drawing_ && drawing_->done) {
        shown_ = std::move(drawing_);
        drawing_.reset();
    }
    if (shown_ && shown_->strokes.SameAs(gathered_)) {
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
        gathered_ = Strokes();
        const Strokes& s = job->strokes;
        job->image = QImage(s.width, s.height, QImage::Format_ARGB32_Premultiplied);
        if (job->image.isNull())
            return;
        job->bits = job->image.bits();
        job->stride = job->image.bytesPerLine();
        job->bands = (s.height + kBandRows - 1) / kBandRows;
        // Polylines grouped by pen: each pen's strokes merge into one
        // coverage mask, laid over what the pens before it left.
        std::vector<int> counts(s.pens.size(), 0);
        for (const int pen : s.penOf)
            ++counts[size_t(pen)];
        std::vector<int> at(s.pens.size(), 0);
        int sum = 0;
        for (size_t k = 0; k < counts.size(); ++k) {
            at[k] = sum;
            sum += counts[k];
            job->groupEnds.push_back(sum);
        }
        job->order.resize(s.penOf.size());
        for (size_t r = 0; r < s.penOf.size(); ++r)
            job->order[size_t(at[size_t(s.penOf[r])]++)] = int(r);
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
        }
        job->ready = ready_;
        QThreadPool& pool = Pool();
        job->workers = std::max(1, std::min(pool.maxThreadCount(), job->bands));
        drawing_ = job;
        ++picturesStarted_;
        for (int w = 0; w < job->workers; ++w)
            pool.start(QRunnable::create([job] { Work(*job); }));
    }
    gathered_.Clear();
    if (shown_)
        ShowStale(p, *shown_);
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

void DenseStrokes::Work(Job& job)
{
    {
        std::lock_guard<std::mutex> guard(job.lock);
        ++job.running;
    }
    std::vector<unsigned char> mask(size_t(kBandRows) * size_t(std::max(1, job.strokes.width)));
    for (int b = job.nextBand++; b < job.bands && !job.cancel; b = job.nextBand++)
        DrawBand(job, mask.data(), b * kBandRows, std::min(job.strokes.height, (b + 1) * kBandRows));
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

void DenseStrokes::DrawBand(const Job& job, unsigned char* mask, int top, int bottom)
{
    const Strokes& s = job.strokes;
    const int w = s.width;
    for (int y = top; y < bottom; ++y)
        std::memset(job.bits + y * job.stride, 0, size_t(w) * sizeof(QRgb));
    const size_t runs = s.starts.size();
    const double reachTop = top - 2.0, reachBottom = bottom + 1.0;
    int begin = 0;
    for (size_t g = 0; g < job.groupEnds.size(); ++g) {
        const int end = job.groupEnds[g];
        const Pen& pen = s.pens[g];
        std::memset(mask, 0, size_t(bottom - top) * size_t(w));
        SegmentRaster raster{mask, w, top, bottom, pen.antialiased};
        if (!pen.dashes.empty()) {
            raster.dashes = &pen.dashes;
            raster.period = job.periods[g];
            raster.offset = pen.dashOffset;
        }
        bool touched = false;
        for (int k = begin; k < end; ++k) {
            const size_t r = size_t(job.order[size_t(k)]);
            const int first = s.starts[r];
            const int last = r + 1 < runs ? s.starts[r + 1] : int(s.points.size());
            for (int i = first + 1; i < last; ++i) {
                const QPointF& a = s.points[size_t(i) - 1];
                const QPointF& b = s.points[size_t(i)];
                if ((a.y() < reachTop && b.y() < reachTop) || (a.y() > reachBottom && b.y() > reachBottom))
                    continue;
                raster.Draw(a, b, raster.dashes ? s.along[size_t(i) - 1] : 0.0);
                touched = true;
            }
        }
        begin = end;
        if (!touched)
            continue;
        // The pen's mask over what the band holds, premultiplied source-over.
        const std::array<QRgb, 256>& shade = job.shades[g];
        for (int y = top; y < bottom; ++y) {
            const unsigned char* m = mask + size_t(y - top) * size_t(w);
            QRgb* out = reinterpret_cast<QRgb*>(job.bits + y * job.stride);
            for (int x = 0; x < w; ++x) {
                const int c = m[x];
                if (c == 0)
                    continue;
                if (c == 255 || out[x] == 0) {
                    out[x] = shade[size_t(c)];
                    continue;
                }
                const QRgb d = out[x];
                const int k = 255 - c;
                const QRgb src = shade[size_t(c)];
                out[x] = qRgba(qRed(src) + qRed(d) * k / 255, qGreen(src) + qGreen(d) * k / 255,
                               qBlue(src) + qBlue(d) * k / 255, qAlpha(src) + qAlpha(d) * k / 255);
            }
        }
    }
}
