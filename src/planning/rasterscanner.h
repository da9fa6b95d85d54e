#pragma once

#include <QImage>
#include <QString>
#include <QVector>
#include <vector>

#include "foundation/matrix2x3.h"
#include "foundation/point2.h"
#include "foundation/rect2.h"

class BitmapShape;
class CutSetting;
class PathShape;
class QProgressDialog;
class Shape;
class SpatialQuery;

// Where a scan line enters or leaves a burned area, in the scan frame.
struct ScanCrossing {
    float x = 0.0f;      // scan frame, mm
    int direction = 0;   // +1 where the edge rises in scan-frame y, -1 where it falls
    float value = 1.0f;  // power factor of the segment that starts here

    bool operator<(const ScanCrossing& o) const { return x < o.x; }
};

// One straight, non-horizontal outline edge in the scan frame, lower end first.
struct ScanEdge {
    float lowerX = 0.0f;
    float lowerY = 0.0f;
    float upperX = 0.0f;
    float upperY = 0.0f;
    float value = 1.0f;     // the start vertex's first control x (1.0 on line vertices)
    int direction = 1;      // +1 when the prim runs towards larger y
};

// Turns closed shapes (and bitmaps) into raster output: parallel scan lines
// at a fixed interval and angle, cut where they cross the inside of the
// shapes (even-odd), written as one path of line prims. The scanner works in
// a rotated frame in which every scan line is horizontal. One object serves
// every scan of a rasterising pass; the caller sets the device-dependent
// fields first and takes `outputPath` afterwards.
class RasterScanner {
public:
    RasterScanner();
    ~RasterScanner();
    RasterScanner(const RasterScanner&) = delete;
    RasterScanner& operator=(const RasterScanner&) = delete;

    // Angle in degrees; interval, overscan and gap in mm. The result is left
    // in `outputPath` (null when nothing was produced). False, with
    // `lastError` set and no output, when the scan cannot be made (an
    // interval that is not above zero, out of memory).
    bool Scan(const QVector<Shape*>& shapes, float angle, float interval, float overscan, bool bidirectional,
              bool grouped, float gap);
    // The emitters move the dialog to base + done x range / total.
    void SetProgress(QProgressDialog* dialog, int base, int range);

    // ---- crossing collection ----------------------------------------------------
    void AddShapeCrossings(Shape* shape);
    // The most edges CollectEdges can find in a shape: its line prims.
    static size_t EdgeCountBound(const Shape* shape);
    void CollectEdges(Shape* shape, std::vector<ScanEdge>& edges);
    // The edges of a path and of the paths appended to it, in the order of
    // the whole outline's prims.
    void CollectJoinedEdges(PathShape* path, std::vector<ScanEdge>& edges);
    // Inserts in x order; a line outside the scan area is dropped.
    void AddCrossing(float x, int direction, float value, int line);

    // ---- bitmap crossings (rasterscanner_bitmap.cpp) ------------------------
    void ScanBitmap(BitmapShape* bitmap);
    void ScanGrayBitmap(BitmapShape* bitmap);
    void RampBitmap(QImage& image, BitmapShape* bitmap, int rampPixels);
    // Renders the bitmap as its layer would burn it, at angle 0 and the
    // layer's interval, into `out` (oriented for the user's axes).
    void RenderProcessedBitmap(BitmapShape* bitmap, QImage& out);

    // ---- emitters ----------------------------------------------------------------
    void EmitLines(PathShape* path, float yOffset, bool bidirectional, bool ramp, float rampLength,
                   SpatialQuery* query);
    // `shiftOffset` is the document-space line shift of this line, taken
    // back off every sample before the edge query.
    void EmitRampSegment(const Point2& from, const Point2& to, const Point2& shiftOffset, float value,
                         float rampLength, SpatialQuery* query, PathShape* path);
    void EmitDots(PathShape* path, float yOffset, bool bidirectional);
    void EmitRegions(float yOffset, bool bidirectional, bool ramp, float rampLength, SpatialQuery* query);
    void EmitSnake(float yOffset, bool connect);
    // The first line index line + step, line + 2 step, ... with at least two
    // crossings; -1 when none.
    int NextLineWithSegments(int line, int step) const;
    // The line (walking from `line` by `step`) holding the segment whose
    // midpoint is nearest x, each line further away costing one interval;
    // -1 when none.
    int FindNearestLine(int line, int step, float x, float interval) const;

    // ---- set by the caller before a scan --------------------------------------
    float lineShift = 0.0f;      // mm, alternating sign on bidirectional output
    float startAdjust = 0.0f;    // mm, added to every segment end
    float dotWidthHalf = 0.0f;   // mm, every burn segment shortened by it at both ends
    bool squareLineChanges = false;
    // Paths that go on with the outline of the one shape scanned, as if
    // appended to it (the members of a merged fill, read where they are):
    // scanned with its edges, within the bounds of the whole outline, under
    // its world matrix. Line prims only; not owned.
    std::vector<const PathShape*> appendedPaths;

    // The scan path; owned until the caller takes it and sets this to null.
    PathShape* outputPath = nullptr;

    // ---- the scan frame ------------------------------------------------------
    Matrix2x3 scanMatrix;        // document to scan frame
    Matrix2x3 inverseMatrix;     // scan frame to document
    Point2 centre;               // centre of the union bounds of the scanned shapes
    bool vertical = false;       // |angle| exactly 90 or 270
    bool horizontal = false;     // angle exactly 0 or |angle| exactly 180
    float angle = 0.0f;          // radians
    float interval = 0.0f;       // mm between scan lines
    float overscan = 0.0f;       // mm of extra travel at each line end; 0 none
    float gap = 0.0f;            // mm within which neighbouring segments join a region
    float top = 0.0f;
    float bottom = 0.0f;
    float imageYOffset = 0.0f;   // set by the bitmap passes
    int firstLine = 0;
    int lastLine = 0;
    int lineCount = 0;
    QVector<Shape*> shapes;      // not owned
    std::vector<std::vector<ScanCrossing>> crossings; // one sorted vector per line
    std::vector<float> linePositions;                 // scan-frame y of each line
    Rect2 rotatedBounds;
    bool renderOnly = false;     // bitmaps go into processedBitmap, no path
    bool snake = false;          // grouped output as a snake fill instead of regions
    QProgressDialog* progress = nullptr; // not owned, may be null
    int progressBase = 0;
    int progressRange = 1;
    int threshold = 128;         // grey level handed to the ditherer for bitmaps

    // The render-only result of the bitmap passes; RenderProcessedBitmap
    // takes it and leaves a null image.
    QImage processedBitmap;

    // Why the last Scan failed; empty after a scan that succeeded.
    QString lastError;

    // Crossing pairs narrower than this (mm) are dropped before emission.
    static constexpr float MinSegmentWidth = 0.01f;

private:
    void MoveProgress(int done, int total);
    // Whether `appendedPaths` go on with this shape's outline.
    bool Joined(const Shape* shape) const;
    // The bounds the whole outline (the path and its appended paths, as
    // one) would have.
    Rect2 JoinedBounds(PathShape* path) const;
    void CollectPathEdges(const PathShape& path, const Matrix2x3& toScan, std::vector<ScanEdge>& edges);
    // A new scan path with the settings of the current scan (cut setting,
    // owner, scan angle), recorded by Scan.
    PathShape* NewOutputPath() const;
    void RemoveShortSegments();
    void FreeScanData();

    CutSetting* outputLayer = nullptr; // not owned
    Shape* outputOwner = nullptr;      // not owned
    float outputAngle = 0.0f;          // degrees
};

// Integer distance from a burn pixel (0 bit) of a 1-bit image to the nearest
// non-burn pixel, capped at the radius.
int DistanceToClearPixel(const QImage& image, int x, int y, int radius);
