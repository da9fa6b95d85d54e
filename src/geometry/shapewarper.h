#pragma once

#include <QImage>
#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>
#include <memory>
#include <vector>

#include "foundation/point2.h"
#include "foundation/rect2.h"

class BitmapShape;
class Shape;

// Fills target rows first, first + step, ... of a picture warped onto the
// quadrilateral q[0..3] (target pixels): q[0] receives the source's first
// pixel of its first scan line, q[1] the end of that line, q[2] the end of
// the last line, q[3] the start of the last line. Each worker writes only
// its own rows, so four of them never write the same pixel.
class WarpMap_Worker : public QThread {
public:
    // Workers take bands of this many rows in turn: worker `firstRow` of
    // `rowStep` has bands firstRow, firstRow + rowStep, ...
    static constexpr int WarpBandRows = 16;

    WarpMap_Worker(const QImage& source, uchar* targetBits, int targetWidth, int targetHeight,
                   qsizetype targetStride, const Point2 quad[4], int firstRow, int rowStep);
    void run() override;
    // Set (release) as the last step of run; the caller reads it (acquire)
    // after waiting, which orders every pixel written before its reads also
    // for a checker that cannot see inside the toolkit's wait.
    bool Finished() const { return finished.load(std::memory_order_acquire); }
    // Asks the worker to turn its rows into a picture shape's grey layout
    // as well once they are resampled (BilinearSampling::GreyRows), so that
    // this conversion too is shared among the workers. GreyFailed: there
    // was no memory for it and the rows are left in colour.
    void SetGreyRows(bool on) { greyRows = on; }
    bool GreyFailed() const { return greyFailed; }

private:
    std::atomic<bool> finished{false};
    bool greyRows = false;
    bool greyFailed = false;
    QImage source;
    uchar* targetBits;
    int targetWidth;
    int targetHeight;
    qsizetype targetStride;
    Point2 q[4];
    int firstRow;
    int rowStep;
};

// Maps shapes through a four-corner warp: the rectangle `rect` is stretched
// bilinearly onto the quadrilateral of `corners`, stored per column:
// (x, y), (x, y + h), (x + w, y), (x + w, y + h) at rest. Paths keep their
// prims (a line stays straight between its warped ends, a curve stays one
// curve); pictures are resampled when asked.
class ShapeWarper {
public:
    Rect2 rect;
    Point2 corners[4];
    QVector<Shape*> sources;                     // not owned
    std::vector<std::unique_ptr<Shape>> results; // the caller takes them
    // The sources that gave the results, in the same order: a caller that
    // replaces sources by results deletes only these, so that a skipped
    // array or a refused picture stays in the design.
    QVector<Shape*> warpedSources;
    bool warpBitmaps = false;
    // Workers sharing a picture's rows; 4 in the program, fewer to measure.
    int workerCount = 4;

    // Puts the corners at rest on the rectangle.
    void ResetCorners();
    // Where a document point goes: first along v within each column, then
    // along u between the columns.
    Point2 Map(const Point2& p) const;
    // Empties the results and adds a warped copy of every source that gives
    // one. False, with the reason and no results, when the rectangle has no
    // width or height (every point would be undefined). A picture that
    // cannot be resampled is left out, its reason in `refusal` and the log.
    bool WarpShapes(bool bitmaps, QString* refusal = nullptr);
    std::unique_ptr<Shape> WarpShape(Shape* shape);
    std::unique_ptr<BitmapShape> WarpBitmap(BitmapShape* bitmap);

    // The reason the last picture was refused; empty when none was.
    QString bitmapRefusal;
};
