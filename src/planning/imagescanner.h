#pragma once

#include <QImage>
#include <QString>
#include <QVector>
#include <map>
#include <memory>
#include <vector>

class BitmapShape;
class PathShape;
class QProgressDialog;

// One burn segment of a scan line (document mm).
struct ImageSegment {
    float startX = 0.0f;
    float endX = 0.0f;
    float value = 1.0f;   // the bitmap's power scale, or the grey's power factor
};

// A bitmap laid on the scan grid: what burns and where the bitmap is opaque.
struct TargetImage {
    BitmapShape* bitmap = nullptr;  // not owned
    // 1-bit (least significant bit first, 0 burns), or 8-bit grey for the
    // grey image modes (255 never burns).
    QImage burn;
    QImage mask;          // 1-bit, 1 where the bitmap is opaque
    float x = 0.0f;       // document bounds, mm
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    int firstLine = 0;
    int lastLine = 0;
    bool grey = false;
};

// Scans several bitmaps of one image layer into one horizontal scan path in
// document coordinates, one line per pixel row at the layer's pitch. Where
// bitmaps overlap, the later one in the list hides what lies under its
// opaque pixels. Writes the same scan-path records as the raster scanner.
class ImageScanner {
public:
    ImageScanner();
    ~ImageScanner();
    ImageScanner(const ImageScanner&) = delete;
    ImageScanner& operator=(const ImageScanner&) = delete;

    // Angle in degrees (0 or 180); `mirrorY` is the Y-axis direction of the
    // preferences (MirrorY); pitch and overscan in mm. The result is
    // left in `outputPath` (none for an empty list or when no bitmap could
    // be laid out). False, with `lastError` and no output, when the scan
    // cannot be made: a pitch that is not above zero, too many lines, out of
    // memory.
    bool Scan(const QVector<BitmapShape*>& bitmaps, float angle, bool mirrorY, float pitch, float overscan,
              bool bidirectional);
    void SetProgress(QProgressDialog* dialog, int base, int range);

    // Lays one bitmap on the grid and stores it; false when it is left out
    // (too large, no image, out of memory). Also serves previews.
    bool GenerateTargetImage(BitmapShape* bitmap, float pitch);

    // The two halves of a scan. Lines run in increasing y when a turned
    // scan (180 degrees) meets a mirrored Y axis or neither holds.
    void BuildLines(const QVector<BitmapShape*>& bitmaps, float angle, bool mirrorY, float pitch);
    void EmitLines(int count, float yOffset, bool bidirectional, float overscan);

    // The covered spans of one line: sorted, disjoint (start, end) pairs.
    static void SubtractCoveredSpans(const std::vector<float>& covered, float a, float b,
                                     std::vector<float>& out);
    static void AddCoveredSpan(std::vector<float>& covered, float a, float b);

    // ---- set by the caller --------------------------------------------------
    float lineShift = 0.0f;
    float startAdjust = 0.0f;
    float dotWidthHalf = 0.0f;
    bool squareLineChanges = false;
    // A grey picture laid on the grid pixel for pixel is copied, not drawn
    // (the same pixels, several times faster); off draws every picture.
    bool copyWholePixelPlacements = true;

    // The scan path, until the caller takes it.
    std::unique_ptr<PathShape> outputPath;

    std::map<BitmapShape*, TargetImage> targetImages;
    std::vector<std::vector<ImageSegment>> lines;
    std::vector<float> linePositions;   // document y of each line

    QProgressDialog* progress = nullptr; // not owned, may be null
    int progressBase = 0;
    int progressRange = 1;

    QString lastError;

    // A bitmap wider or taller than this many pixels at the pitch is left out.
    static constexpr int MaxSide = 32767;
    // Lines sit this far below the multiples of the pitch.
    static constexpr float LineOffset = 1.0f / 1024.0f;
    // More lines than this cannot be scanned in one path.
    static constexpr int MaxLineCount = 1 << 24;

private:
    void MoveProgress(int value);
    // The segments of one record along the line at document y, outside the
    // spans already covered by later bitmaps.
    void AddRecordSegments(const TargetImage& record, float y, float pitch, std::vector<float>& covered,
                           std::vector<ImageSegment>& out) const;
};
