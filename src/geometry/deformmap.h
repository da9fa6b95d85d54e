#pragma once

#include <QImage>
#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>
#include <memory>
#include <vector>

#include "foundation/matrix2x3.h"
#include "foundation/point2.h"
#include "foundation/rect2.h"

class BitmapShape;
class PathShape;
class Shape;

// Resamples a picture through a grid of 33 x 33 deformed cell corners
// (target pixel coordinates, column-major: 33 points per grid column). The
// work is dealt out by target rows: a worker writes only the rows first,
// first + step, ... of the target, whichever cells cover them, so that where
// the deformation folds the picture two workers never write one pixel.
class DeformMap_Worker : public QThread {
public:
    static constexpr int Cells = 32;
    static constexpr int GridSide = Cells + 1;

    DeformMap_Worker(const QImage& source, uchar* targetBits, int targetWidth, int targetHeight,
                     qsizetype targetStride, const Point2* grid, int firstRow, int rowStep);
    void run() override;
    // Set (release) as the last step of run; the caller reads it (acquire)
    // after waiting, which orders every pixel written before its reads also
    // for a checker that cannot see inside the toolkit's wait.
    bool Finished() const { return finished.load(std::memory_order_acquire); }

private:
    std::atomic<bool> finished{false};
    QImage source;
    uchar* targetBits;
    int targetWidth;
    int targetHeight;
    qsizetype targetStride;
    const Point2* grid; // GridSide * GridSide points, owned by the caller
    int firstRow;
    int rowStep;
};

// Bends shapes through a bicubic Bezier patch of 4 x 4 control points over
// `rect`. Every source gives a new shape in document coordinates: paths are
// cut into short curves first so that they bend smoothly; pictures are
// resampled when asked.
class DeformMap {
public:
    Rect2 rect;
    // Entry 4i + j belongs to column i (along x) and row j (along y).
    Point2 controlPoints[16];
    QVector<Shape*> sources;                     // not owned
    std::vector<std::unique_ptr<Shape>> results; // the caller takes them
    // The sources that gave the results, in the same order.
    QVector<Shape*> deformedSources;
    bool deformBitmaps = false;
    int workerCount = 4;

    // Control points on the regular grid over rect: every point stays.
    void ResetControlPoints();
    // Empties the results and deforms every source. False, with the reason
    // and no results, when the rectangle has no width or height. A picture
    // that cannot be resampled is left out, its reason in `refusal`.
    bool DeformShapes(bool bitmaps, QString* refusal = nullptr);
    std::unique_ptr<Shape> DeformShape(Shape* shape);
    std::unique_ptr<BitmapShape> DeformBitmap(BitmapShape* bitmap);
    // The patch point at parameters (u, v).
    Point2 MapPoint(float u, float v) const;
    // A document point through the patch.
    Point2 MapDocumentPoint(const Point2& p) const;
    // The path in document coordinates with no piece longer than maxLength:
    // curves cut at equal parameter steps, lines made curves (those shorter
    // than a quarter of maxLength stay lines).
    static std::unique_ptr<PathShape> SubdividePath(PathShape* path, float maxLength);

    QString bitmapRefusal;

private:
    static std::unique_ptr<PathShape> Subdivide(PathShape* path, const Matrix2x3& world, float maxLength);

    qint64 buildNanos = 0;
    qint64 deformNanos = 0;
};
