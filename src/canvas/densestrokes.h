#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QTransform>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QPainter;

// Outlines so long that they cross the view many times over (a scribble of
// thousands of long segments) are bound by the pixels they cover: a
// painter's antialiased cosmetic stroke costs tens of nanoseconds for each
// of them, seconds for a large design, and the window would stand still
// that long on every repaint. Such outlines of one plain pen are gathered
// here and stroked together into a coverage mask (a pixel several strokes
// cross takes the strongest coverage of them, which an opaque pen reaches
// anyway), in bands on all cores, away from the window's thread: until the
// picture is ready the frame shows the last one, moved to the current view,
// and the owner is told (ReadyCallback) to paint again. The same strokes
// again (a repaint with nothing moved) reuse the picture.
class DenseStrokes
{
public:
    DenseStrokes();
    ~DenseStrokes();
    DenseStrokes(const DenseStrokes&) = delete;
    DenseStrokes& operator=(const DenseStrokes&) = delete;

    // A new frame of this size (widget pixels) seen through this view
    // (world millimetres to widget pixels).
    void BeginFrame(int width, int height, const QTransform& view);
    // Whether an outline of this length (sum of |dx| + |dy| of its segments,
    // pixels) is long enough to be drawn here.
    bool IsDense(double pixelLength) const;
    // Whether gathered strokes are waiting for a pen other than this one.
    bool NeedsFlushFor(const QColor& colour, bool antialiased) const;
    // Adds a polyline (widget pixels) stroked with the pen.
    void Add(const QPointF* points, int count, const QColor& colour, bool antialiased);
    bool IsEmpty() const { return gathered_.starts.empty(); }
    // Lays the gathered strokes' picture over the painter's device (or the
    // last picture while it is being drawn).
    void Flush(QPainter& p);
    // Called from a drawing thread when a picture is ready; the owner
    // schedules a repaint on its own thread.
    void SetReadyCallback(std::function<void()> callback) { ready_ = std::move(callback); }
    // Whether a picture asked for in the last frame is still being drawn.
    bool Pending() const;

    // The length by which IsDense judges a polyline.
    static double PixelLength(const QPointF* points, int count);

private:
    // What one picture is drawn from.
    struct Strokes {
        std::vector<QPointF> points;
        std::vector<int> starts;  // first point of each polyline
        QRgb colour = 0;
        bool antialiased = false;
        int width = 0;
        int height = 0;
        QTransform view;
        bool SameAs(const Strokes& o) const;
        void Clear();
    };
    struct Picture {
        Strokes strokes;
        QImage image;
    };
    // One flush position of the frame (a frame with strokes of two pens has
    // two), with the picture shown there and the one being drawn.
    struct Slot {
        std::unique_ptr<Picture> shown;
        std::unique_ptr<Picture> drawing;  // owned by the worker while it runs
        std::thread worker;
        std::atomic<bool> cancel{false};
        std::atomic<bool> done{false};
        void Stop();
    };
    static void Draw(Picture& picture, const std::atomic<bool>& cancel);
    static void DrawBand(const Strokes& s, std::vector<unsigned char>& mask, uchar* bits, qsizetype stride,
                         const std::array<QRgb, 256>& shades, int top, int bottom);
    static void DrawSegment(const Strokes& s, unsigned char* mask, QPointF a, QPointF b, int top, int bottom);
    void ShowStale(QPainter& p, const Picture& picture) const;

    Strokes gathered_;
    int width_ = 0;
    int height_ = 0;
    QTransform view_;
    std::vector<std::unique_ptr<Slot>> slots_;
    size_t nextSlot_ = 0;
    std::function<void()> ready_;
};
