#pragma once

#include <QImage>
#include <vector>

#include "foundation/rect2.h"

struct potrace_param_s;
struct potrace_state_s;
class CutSetting;
class PathShape;

// Turns a raster image into closed outlines through Debian's libpotrace.
// The image is reduced to one bit per pixel (a brightness window, the
// adaptive sketch threshold, or the alpha channel), traced, and every
// traced path becomes a PathShape of lines and cubic curves in the pixel
// coordinates of the image: x from 0 at the left edge, y from 0 at the top
// edge, pixel (c, r) covering the unit square (c, r) .. (c + 1, r + 1).
class BitmapTracer
{
public:
    BitmapTracer();
    ~BitmapTracer();
    BitmapTracer(const BitmapTracer&) = delete;
    BitmapTracer& operator=(const BitmapTracer&) = delete;

    // Keeps a copy of the image and prepares its grey picture.
    void SetSourceImage(const QImage& image);
    void PrepareImage();
    // Thresholds the prepared picture into the packed bitmap; false when
    // the words cannot be allocated.
    bool ImageToPotrace();
    // Whether the picture is one bit a pixel with two colours and no alpha:
    // such a picture is thresholded without a grey copy.
    static bool IsOneBit(const QImage& image);
    // True when the library ran and the results were built (possibly none);
    // false for an empty image, a failed allocation or a failed trace.
    // The same as Trace() followed by BuildResults().
    bool DoTrace();
    // The library's half of DoTrace, which may run on another thread while
    // the shapes of the last trace stay as they are: reads the settings and
    // the picture and keeps the traced paths. False (with lastError) when
    // nothing was traced.
    bool Trace();
    // The other half, on the thread that owns the shapes: the last results
    // are deleted and the paths kept by Trace() become the new ones. False
    // when Trace() failed or the shapes could not be made.
    bool BuildResults();
    // Deletes the shapes still owned (null entries are skipped).
    void ClearResults();

    // Why the last DoTrace returned false, for the user; empty after success.
    QString lastError;

    int threshold = 128;       // highest grey level that is ink
    int cutoff = 0;            // lowest grey level that is ink
    int turdSize = 5;          // paths enclosing at most this many pixels are dropped
    float alphaMax = 1.0f;     // corner threshold
    float optTolerance = 1.0f; // curve optimisation runs only above 0
    bool sketchMode = false;
    bool traceTransparency = false;
    CutSetting* cutSetting = nullptr; // given to every result; not owned

    // Shapes of the last trace, owned by the tracer. A caller that keeps one
    // takes the pointer and stores null in its place.
    std::vector<PathShape*> results;

    // How many bands of the picture may be traced at once; 0 takes the
    // cores the process may run on. The outlines are the same either way.
    int parts = 0;

    Rect2 cropRect; // pixels, used when useCrop is set
    bool useCrop = false;

    QImage imageToTrace;
    QImage preparedImage; // 8-bit grey, or the source itself when it is one-bit
    bool preparedForTransparency = false;

    // The packed bitmap as the library reads it: rows of `wordsPerRow`
    // machine words, the leftmost pixel in the most significant bit.
    int bitmapWidth() const { return width; }
    // The rows where the packed picture is cut into at most `wanted` bands
    // traced apart (rising; empty for one band).
    std::vector<int> BandSplits(int wanted) const;
    int bitmapHeight() const { return height; }
    const std::vector<unsigned long>& bitmapWords() const { return words; }

private:
    // The words sized for a picture of w x h pixels, all cleared.
    void SizeWords(int w, int h);
    // For each row of the packed picture, the pixels that differ from their
    // left neighbour: where the library's work and memory go.
    std::vector<quint64> RowEdges() const;
    // BandSplits with the rows' edges already counted.
    std::vector<int> SplitRows(int wanted, const std::vector<quint64>& edges) const;
    // The pixels traced: the whole picture, or the crop inside it.
    void TracedWindow(int& x0, int& x1, int& y0, int& y1) const;
    // The ink window of the 8-bit grey prepared picture into the words.
    void PackGreyWindow();
    // Frees the paths kept between Trace() and BuildResults().
    void FreeTraced();

    potrace_param_s* params = nullptr;
    int width = 0;
    int height = 0;
    int wordsPerRow = 0;
    std::vector<unsigned long> words;
    // The bands' traced paths, one state a band, empty after a failure.
    std::vector<potrace_state_s*> traced;
};
