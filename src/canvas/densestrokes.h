#pragma once

#include <QImage>
#include <QPointF>
#include <QTransform>
#include <QVector>

#include "platform/largeblock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPen;
class QThreadPool;

// Outlines so long that they cross the view many times over (a scribble of
// thousands of long segments), and every outline once a frame has handed
// the painter many points, are bound by the pixels they cover: a painter's
// antialiased cosmetic stroke costs tens of nanoseconds for each of them,
// seconds for a large design, and the window would stand still that long.
// Such outlines of plain one-pixel pens (solid or dashed, any colour) are
// gathered here over the whole frame and stroked together into one picture
// in the order they were added, a later outline over an earlier one as the
// painter would lay them (within a run of outlines of one pen a pixel
// several strokes cross takes the strongest coverage of them), in bands on
// the worker threads, away from the window's thread. Until the picture is
// ready the frame shows the last one moved to the current view, and the
// owner is told (ReadyCallback) to paint again. The same strokes again (a
// repaint with nothing moved) reuse the picture: nothing is drawn twice.
class DenseStrokes
{
public:
    // A pen these strokes can be drawn with: opaque colour, one pixel wide,
    // solid or dashed (lengths in pixels along the line's major axis, as the
    // painter's cosmetic dashes run).
    struct Pen {
        QRgb colour = 0;
        bool antialiased = false;
        std::vector<double> dashes;  // on, off, on, off ...; empty: solid
        double dashOffset = 0.0;
        bool operator==(const Pen& o) const;
    };

    DenseStrokes();
    ~DenseStrokes();
    DenseStrokes(const DenseStrokes&) = delete;
    DenseStrokes& operator=(const DenseStrokes&) = delete;

    // A new frame of this size (widget pixels) seen through this view
    // (world millimetres to widget pixels).
    void BeginFrame(int width, int height, const QTransform& view);
    // Whether an outline of this length (sum of |dx| + |dy| of its segments,
    // pixels) is long enough to be drawn here by its length alone.
    bool IsDense(double pixelLength) const;
    // The pen drawn here for the painter's pen, false when it is not plain
    // enough (wide, translucent, patterned brush).
    static bool PenFor(const QPen& pen, bool antialiased, Pen& out);
    // The rectangle a frame's points reached, widened point by point as
    // std::min and std::max widen it (a coordinate that is not a number
    // leaves it as it was); empty while left > right.
    struct Reach {
        double left = 0.0;
        double top = 0.0;
        double right = -1.0;
        double bottom = -1.0;
    };
    // Adds a polyline (widget pixels) stroked with the pen, and widens
    // `reached` (when given) by its points in the same walk.
    void Add(const QPointF* points, int count, const Pen& pen, Reach* reached = nullptr);
    bool IsEmpty() const { return gathered_.starts.empty(); }
    // Lays the gathered strokes' picture over the painter's device (or the
    // last picture while it is being drawn); once, at the end of a frame.
    void Flush(QPainter& p);
    // Called from a drawing thread when a picture is ready; the owner
    // schedules a repaint on its own thread.
    void SetReadyCallback(std::function<void()> callback) { ready_ = std::move(callback); }
    // Whether a picture asked for in the last frame is still being drawn.
    bool Pending() const;
    // Once that picture is ready: lays it over what the last frame drew
    // before it (kept when the frame ended) into `target`, which is then
    // the frame a repaint would draw, without gathering the strokes again.
    // False when the last frame left nothing to finish this way.
    bool ComposeReady(QImage& target);
    // Whether a picture is drawn and not yet shown or laid: false once
    // ComposeReady took it (a later word of the same picture asks nothing).
    bool ReadyToLay() const;
    // Pictures drawn since construction (each started one, finished or not).
    int PicturesStarted() const { return picturesStarted_; }

    // The length by which IsDense judges a polyline.
    static double PixelLength(const QPointF* points, int count);
    // `from`'s pixels into `to`, into `to`'s own memory where it has the
    // size and format and is not shared: a new picture of a window's size is
    // a thousand pages or more, and on some machines each page costs tens
    // of microseconds the first time it is touched.
    static void CopyPicture(QImage& to, const QImage& from);

private:
    // The points of a large design run to millions (tens of megabytes).
    // Each first touch of a small page can cost tens of microseconds on a
    // virtual machine, more than the whole gathering: past a few megabytes
    // the points live in a large block (2 MB pages where the system has
    // them), copied over once at each doubling; below that they grow by
    // the C library's realloc.
    class PointList
    {
    public:
        PointList() = default;
        PointList(PointList&& o) noexcept;
        PointList& operator=(PointList&& o) noexcept;
        PointList(const PointList&) = delete;
        PointList& operator=(const PointList&) = delete;
        ~PointList();
        int size() const { return size_; }
        int capacity() const { return capacity_; }
        const QPointF* constData() const { return data_; }
        const QPointF& operator[](int i) const { return data_[i]; }
        void clear() { size_ = 0; }
        // Room for `count` more points at the end; the first of them.
        QPointF* Extend(int count);

    private:
        QPointF* data_ = nullptr;  // in large_, or from malloc when it is empty
        int size_ = 0;
        int capacity_ = 0;
        std::size_t preparedTo_ = 0;  // bytes of large_ asked to be laid in ahead
        LargeBlock large_;
    };
    // What one picture is drawn from. A dashed outline's place along its
    // length is summed by the bands as they walk it, from the same points
    // in the same order, rather than kept for every point (a third more
    // memory to fill before the picture can start).
    struct Strokes {
        PointList points;
        std::vector<int> starts;  // first point of each polyline
        std::vector<int> penOf;   // pen of each polyline
        // Lowest and highest y of each polyline's points: a band passes over
        // the outlines that stay out of its reach without walking them.
        std::vector<std::array<double, 2>> rows;
        // The same for every kBlockPoints points of the list (a block's
        // segments, so up to the next block's first point where one
        // outline runs on), rounded outwards, and a dashed outline's
        // length from its start at the block's first point as the bands
        // sum it: a band passes over the parts of a long outline that stay
        // out of its reach without reading their points.
        struct Block {
            float low = 0.0f;
            float high = 0.0f;
            double along = 0.0;
        };
        std::vector<Block> blocks;
        std::vector<Pen> pens;
        int width = 0;
        int height = 0;
        QTransform view;
        // What SameAs compares, kept when the arrays are lent to the next
        // frame once the picture is drawn: the arrays' sizes and a hash of
        // every outline's start, pen and points, kept up by Add.
        int pointCount = 0;
        int runCount = 0;
        std::uint64_t hash = 0;
        bool SameAs(const Strokes& o) const;
        void Clear();
    };
    struct Job;
    // The bands of a picture in the order they are best drawn in.
    static std::vector<int> BusiestBandsFirst(const Strokes& s, int bands, int bandRows);
    static void Work(Job& job);
    // One band of the picture; `mask` and `full` are the worker's, and
    // `listed` too for a picture of several pens (null for one pen).
    static void DrawBand(const Job& job, unsigned char* mask, std::uint32_t* listed, unsigned char* full, int top,
                         int bottom);
    void ShowStale(QPainter& p, const Job& picture) const;
    void Show(std::shared_ptr<Job> job);
    void Retire(std::shared_ptr<Job> job);
    QThreadPool& Pool();

    Strokes gathered_;
    // The arrays of the last picture drawn, lent to the next frame to
    // gather into: their pages are already the process's. A first touch
    // of a page costs tens of microseconds on some machines, and a large
    // design's points fill thousands of pages.
    Strokes spare_;
    int width_ = 0;
    int height_ = 0;
    QTransform view_;
    std::shared_ptr<Job> shown_;    // the last finished picture
    std::shared_ptr<Job> drawing_;  // being drawn on the workers
    // The last frame under its strokes, while drawing_ is its picture
    // (baseValid_); else memory kept for the next one.
    QImage base_;
    bool baseValid_ = false;
    std::vector<std::shared_ptr<Job>> retired_;  // cancelled, maybe still running
    std::unique_ptr<QThreadPool> pool_;
    std::function<void()> ready_;
    int picturesStarted_ = 0;
};
