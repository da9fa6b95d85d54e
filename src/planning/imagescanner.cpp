/*
 * Turns a set of bitmaps into one path of horizontal raster lines. Scan first has
 * GenerateTargetImage resample each bitmap to the pixel pitch, giving a burn picture and a mask of
 * its opaque pixels in targetImages. BuildLines then lays scan lines over all targets and collects
 * the visible segments of each, topmost bitmap first, with a list of covered spans hiding what
 * lies beneath. EmitLines finally writes the segments to outputPath, with overscan and alternating
 * direction where asked. The steps share lines and linePositions, which run in parallel and are
 * emptied when Scan ends.
 */
#include "planning/imagescanner.h"

#include <QDebug>
#include <QProgressDialog>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "bitmap/ditherer.h"
#include "bitmap/halftoneimage.h"
#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/pathshape.h"
#include "foundation/prefault.h"
#include "planning/bitmapscanimage.h"

namespace {

using BitmapScanImage::MonoBit;
using BitmapScanImage::SetMonoBit;

// In these modes the burn picture holds a grey level per pixel, with 255 meaning no mark; in the
// others it holds one bit per pixel, with a set bit meaning no mark.
bool IsGreyMode(int mode)
{
    return mode == ImageMode::Grayscale || mode == ImageMode::Slice3D || mode == ImageMode::DotMode;
}

// Adds a single position as a line from a vertex to itself. EmitLines uses it for the overscan
// ends and the corners between lines, where the head has to pass but no segment is drawn.
void AddPoint(PathShape& path, float x, float y, float value, quint8 flag)
{
    const int v = path.AddVertex(PathVertex{x, y, value, 0.0f, value, 0.0f, flag});
    path.AddPrim(PathPrim::LineType, v, v);
}

// Sets the bits from..to-1 of a 1-bit row, least significant bit first.
void SetMonoRun(uchar* row, int from, int to)
{
    // Single bits up to a byte boundary, then whole bytes, then the remaining bits. For 5 to 30
    // that is bits 5 to 7, the two bytes holding 8 to 23, and bits 24 to 29. An empty run sets
    // nothing.
    for (; from < to && (from & 7); ++from)
        SetMonoBit(row, from);
    const int wholeEnd = from + ((to - from) & ~7);
    if (wholeEnd > from)
        std::memset(row + (from >> 3), 0xFF, size_t((wholeEnd - from) >> 3));
    for (from = std::max(from, wholeEnd); from < to; ++from)
        SetMonoBit(row, from);
}

// The mask and the blanks of the burn for a copied picture, whose opaque
// pixels are the rectangle `covered`: what the loops over a drawn picture's
// alpha make of the same pixels.
void ScanImageMaskCopied(bool grey, int mode, int white, const QRect& covered, QImage& mask, QImage& burn)
{
    const int rows = mask.height();
    const int columns = mask.width();
    for (int y = 0; y < rows; ++y) {
        uchar* m = mask.scanLine(y);
        uchar* b = burn.scanLine(y);
        const bool inside = y >= covered.top() && y <= covered.bottom();
        // A row outside the rectangle gets an empty run at its right end, so the code below blanks
        // it from 0 to columns. QRect::right() is the last column inside, hence the + 1: columns 2
        // to 5 give x0 = 2 and x1 = 6.
        const int x0 = inside ? covered.left() : columns;
        const int x1 = inside ? covered.right() + 1 : columns;
        if (grey) {
            std::fill(b, b + x0, uchar(255));
            SetMonoRun(m, x0, x1);
            // AddRecordSegments skips 255 as blank, so an opaque 255 is exchanged for the layer's
            // substitute. Pixels outside the rectangle keep 255.
            std::replace(b + x0, b + x1, uchar(255), uchar(white));
            std::fill(b + x1, b + columns, uchar(255));
        } else if (mode != ImageMode::Hacktone) {
            SetMonoRun(b, 0, x0);
            SetMonoRun(m, x0, x1);
            SetMonoRun(b, x1, columns);
        }
    }
}

} // namespace

ImageScanner::ImageScanner() = default;
ImageScanner::~ImageScanner() = default;

// BuildLines moves the dialog through the first half of the range and EmitLines through the
// second. Without a dialog, progress calls do nothing.
void ImageScanner::SetProgress(QProgressDialog* dialog, int base, int range)
{
    progress = dialog;
    progressBase = base;
    progressRange = range;
}

void ImageScanner::MoveProgress(int value)
{
    if (progress)
        progress->setValue(value);
}

// Returns true without an output path when the list is empty or holds only nulls. A false result
// comes with lastError set and no path. If no bitmap has a target, the result is true and the path
// has no lines.
bool ImageScanner::Scan(const QVector<BitmapShape*>& bitmaps, float angle, bool mirrorY, float pitch,
                        float overscan, bool bidirectional)
{
    lastError.clear();
    outputPath.reset();
    lines.clear();
    linePositions.clear();
    if (bitmaps.isEmpty())
        return true;
    // Written as a negation so that NaN is refused too; the pitch is a divisor throughout.
    if (!(pitch > 0.0f) || !std::isfinite(pitch)) {
        lastError = QStringLiteral("Cannot scan images with a pixel pitch of %1 mm")
                        .arg(QString::number(double(pitch)));
        return false;
    }
    bool ok = true;
    try {
        for (BitmapShape* bitmap : bitmaps)
            if (bitmap)
                GenerateTargetImage(bitmap, pitch);
        BitmapShape* first = nullptr;
        for (BitmapShape* bitmap : bitmaps)
            if (bitmap && !first)
                first = bitmap;
        // One path carries all the bitmaps, so the first one that is not null decides its layer.
        if (first) {
            outputPath = std::make_unique<PathShape>();
            outputPath->layer = first->layer;
            outputPath->SetOutputFlag(PathShape::IsRasterOutput, true);
            outputPath->scanAngle = angle;
            outputPath->powerScale = 1.0f;
            BuildLines(bitmaps, angle, mirrorY, pitch);
            // BuildLines reports failure only through lastError, which was cleared at the start.
            if (!lastError.isEmpty()) {
                outputPath.reset();
                ok = false;
            } else {
                EmitLines(int(lines.size()), 0.0f, bidirectional, overscan);
            }
        }
    } catch (const std::bad_alloc&) {
        qDebug() << "Bad alloc in ImageScanner::Scan";
        lastError = QStringLiteral("Out of memory while scanning images");
        outputPath.reset();
        ok = false;
    } catch (...) {
        qDebug() << "Unhandled exception in ImageScanner::Scan";
        lastError = QStringLiteral("Unexpected failure while scanning images");
        outputPath.reset();
        ok = false;
    }
    lines.clear();
    lines.shrink_to_fit();
    linePositions.clear();
    linePositions.shrink_to_fit();
    return ok;
}

// Stores the target under the bitmap's pointer and returns true, or returns false without storing
// one. Exceptions end here, so running out of memory for one picture does not stop the scan of the
// rest.
bool ImageScanner::GenerateTargetImage(BitmapShape* bitmap, float pitch)
{
    if (!bitmap || !bitmap->layer || !(pitch > 0.0f))
        return false;
    try {
        const CutSetting* layer = bitmap->layer;
        const Matrix2x3 world = bitmap->GetWorldMatrix();
        const Rect2 bounds = BitmapScanImage::OutlineBounds(*bitmap, world);
        const double columnsF = BitmapScanImage::WholePart(double(bounds.w / pitch));
        const double rowsF = BitmapScanImage::WholePart(double(bounds.h / pitch));
        // Compared as doubles before the casts, because converting NaN or a value beyond int is
        // undefined. The negated form refuses NaN as well.
        if (!(columnsF <= MaxSide) || !(rowsF <= MaxSide))
            return false;
        const int columns = int(columnsF);
        const int rows = int(rowsF);
        if (columns <= 0 || rows <= 0)
            return false;
        const QImage processed = bitmap->GetProcessedImage();
        if (processed.isNull())
            return false;

        const int mode = layer->ditherMode;
        // Applied from left to right: image to local, local to world, then the bounds' corner to
        // the origin, then millimetres to pixels. With a pitch of 0.1 and bounds.x at 20, world x
        // 25 becomes 5 and then column 50.
        const QTransform toGrid = BitmapScanImage::DropTranslationFraction(
            BitmapScanImage::ImageToLocal(*bitmap, processed) * world.ToQTransform()
            * QTransform::fromTranslate(-double(bounds.x), -double(bounds.y))
            * QTransform::fromScale(1.0 / double(pitch), 1.0 / double(pitch)));
        // A copied picture is 8-bit grey with its opaque pixels in
        // `covered`; a drawn one is ARGB with their alpha.
        const bool smooth = !layer->passThrough;
        QImage drawn;
        QTransform placement;
        BitmapScanImage::ReduceForGrid(processed, toGrid, smooth, drawn, placement);
        QImage target;
        QRect covered;
        // The copy is tried first where it is enabled; if it declines, the picture is painted.
        // Later steps must follow `copied`, since the two kinds of target differ in format.
        const bool copied = copyWholePixelPlacements
            && BitmapScanImage::CopyGreyTarget(drawn, placement, columns, rows, layer->negative, target, covered);
        if (!copied)
            target = BitmapScanImage::PaintTarget(drawn, placement, columns, rows, layer->negative, smooth);
        if (target.isNull())
            throw std::bad_alloc();

        Ditherer ditherer;
        ditherer.Init(1.0f);
        const bool grey = IsGreyMode(mode);
        QImage burn;
        if (mode == ImageMode::Halftone) {
            // Pixels per millimetre times 25.4 gives pixels per inch, and dividing by the cells
            // per inch gives the cell size in pixels. 1000 columns over 100 mm at 50 cells per
            // inch make 5.08. Zero cells per inch gives infinity, which the next test refuses.
            const float cell = float(columns) / bounds.w * 25.4f / layer->cellsPerInch;
            if (!(cell > 0.0f) || !std::isfinite(cell))
                return false;
            burn = HalftoneImage(ditherer, target, cell, layer->halftoneAngle);
        } else if (grey) {
            // The copied target can be moved away because the loops that read it again below run
            // only for a drawn one.
            burn = copied ? std::move(target) : BitmapScanImage::GreyOf(target);
        } else {
            burn = ditherer.DitherImage(target, mode, 128);
        }
        if (burn.isNull())
            throw std::bad_alloc();
        // Has to come before the blanks are written: inverted afterwards, the 255s and set bits
        // outside the picture would turn into marks.
        if (layer->negative)
            burn.invertPixels();

        // A set bit marks an opaque pixel. The bit order has to match SetMonoBit and MonoBit,
        // which count from the least significant bit.
        QImage mask(columns, rows, QImage::Format_MonoLSB);
        if (mask.isNull())
            throw std::bad_alloc();
        mask.fill(0);
        if (copied) {
            ScanImageMaskCopied(grey, mode, BitmapScanImage::WhiteSubstitute(layer), covered, mask, burn);
        } else if (grey) {
            const int white = BitmapScanImage::WhiteSubstitute(layer);
            for (int y = 0; y < rows; ++y) {
                const QRgb* src = reinterpret_cast<const QRgb*>(target.constScanLine(y));
                uchar* m = mask.scanLine(y);
                uchar* g = burn.scanLine(y);
                for (int x = 0; x < columns; ++x) {
                    if (BitmapScanImage::GreyOpaque(src[x])) {
                        SetMonoBit(m, x);
                        // An opaque 255 would be skipped as blank by AddRecordSegments, so it
                        // takes the layer's substitute; transparent pixels are set to 255 for just
                        // that effect.
                        if (g[x] == 255)
                            g[x] = uchar(white);
                    } else {
                        g[x] = 255;
                    }
                }
            }
        } else if (mode != ImageMode::Hacktone) {
            // Hacktone runs are laid out on a finer grid than the mask; its
            // bitmaps stay unmasked and yield nothing here.
            for (int y = 0; y < rows; ++y) {
                const QRgb* src = reinterpret_cast<const QRgb*>(target.constScanLine(y));
                uchar* m = mask.scanLine(y);
                uchar* b = burn.scanLine(y);
                for (int x = 0; x < columns; ++x) {
                    // Pixels at least half opaque belong to the picture, 128 included. The rest
                    // get a set bit in the burn, which means no mark.
                    if (qAlpha(src[x]) >= 128)
                        SetMonoBit(m, x);
                    else
                        SetMonoBit(b, x);
                }
            }
        }

        TargetImage record;
        // Kept as a raw pointer and read again for powerScale in AddRecordSegments, so the bitmap
        // has to outlive the scan.
        record.bitmap = bitmap;
        record.burn = burn;
        record.mask = mask;
        record.x = bounds.x;
        record.y = bounds.y;
        record.width = bounds.w;
        record.height = bounds.h;
        record.firstLine = int(bounds.y / pitch);
        record.lastLine = int((bounds.y + bounds.h) / pitch);
        record.grey = grey;
        targetImages[bitmap] = std::move(record);
        return true;
    } catch (const std::bad_alloc&) {
        qDebug() << "Bad alloc in ImageScanner::GenerateTargetImage";
    } catch (...) {
        qDebug() << "Unhandled exception in ImageScanner::GenerateTargetImage";
    }
    return false;
}

void ImageScanner::BuildLines(const QVector<BitmapShape*>& bitmaps, float angle, bool mirrorY, float pitch)
{
    lines.clear();
    linePositions.clear();
    // Later bitmaps first: what they cover is hidden from those under them.
    std::vector<const TargetImage*> records;
    for (int i = bitmaps.size() - 1; i >= 0; --i) {
        const auto it = targetImages.find(bitmaps[i]);
        if (it != targetImages.end())
            records.push_back(&it->second);
    }
    if (records.empty())
        return;
    Rect2 bounds(records.front()->x, records.front()->y, records.front()->width, records.front()->height);
    for (const TargetImage* r : records)
        bounds.IncludeRect(Rect2(r->x, r->y, r->width, r->height));

    const double step = double(pitch);
    // Lines lie on multiples of the pitch, not at the top of the bounds, so their places do not
    // depend on which bitmaps are scanned together. For y = 10.25, height 2 and pitch 0.5,
    // firstGrid is 20 and the count is 26 - 20 + 1 = 7: positions 10 to 13, each less LineOffset.
    const double firstGrid = std::floor(double(bounds.y) / step);
    const double countF = std::ceil((double(bounds.y) + double(bounds.h) + step) / step) - firstGrid + 1.0;
    // Checked before the cast to int and before any line is allocated.
    if (!(countF <= MaxLineCount)) {
        lastError = QStringLiteral("Cannot scan images: %1 mm lines over %2 mm need too many scan lines")
                        .arg(QString::number(double(pitch)), QString::number(double(bounds.h)));
        return;
    }
    const int count = int(countF);
    lines.assign(size_t(count), {});
    linePositions.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        linePositions[size_t(i)] = float(double(i) * step + firstGrid * step - double(LineOffset));

    std::vector<float> covered;
    for (int i = 0; i < count; ++i) {
        const float y = linePositions[size_t(i)];
        // Covered spans hold for one line only and pass from each record to those beneath it.
        covered.clear();
        std::vector<ImageSegment>& line = lines[size_t(i)];
        for (const TargetImage* r : records)
            if (y >= r->y && y < r->y + r->height)
                AddRecordSegments(*r, y, pitch, covered, line);
        if (i % 128 == 127)
            MoveProgress(progressBase + int(qint64(i) * progressRange / 2 / count));
        // Records add their segments one after another, so those of different bitmaps can be out
        // of order. EmitLines takes front() and back() as the line's two ends and relies on this
        // sort.
        std::stable_sort(line.begin(), line.end(),
                         [](const ImageSegment& a, const ImageSegment& b) { return a.startX < b.startX; });
    }

    const bool turned = std::abs(angle - 180.0f) <= 0.001f;
    // A half turn and a mirrored Y cancel each other, so the order is reversed when just one
    // applies. Both lists are reversed together to keep each line with its position.
    if (turned != mirrorY) {
        std::reverse(lines.begin(), lines.end());
        std::reverse(linePositions.begin(), linePositions.end());
    }
}

void ImageScanner::AddRecordSegments(const TargetImage& r, float y, float pitch, std::vector<float>& covered,
                                     std::vector<ImageSegment>& out) const
{
    const int rows = r.mask.height();
    const int columns = r.mask.width();
    const int row = int((y - r.y) / pitch);
    // The height need not be a whole number of pitches, so a line in the last fraction can fall
    // past the last row.
    if (row < 0 || row >= rows)
        return;
    const uchar* mask = r.mask.constScanLine(row);
    const uchar* burn = r.burn.constScanLine(row);
    const float left = r.x;
    const float power = r.bitmap ? r.bitmap->powerScale : 1.0f;
    std::vector<float> parts;

    int j = 0;
    while (j < columns) {
        // Skips eight clear pixels at once. Running past columns is harmless here, as it just ends
        // the loop.
        if ((j & 7) == 0 && mask[j >> 3] == 0) {
            j += 8;
            continue;
        }
        if (!MonoBit(mask, j)) {
            ++j;
            continue;
        }
        int k = j + 1;
        while (k < columns) {
            // Unlike the skip above, this one must not pass columns, because k becomes the end of
            // the span; a last partial byte is read bit by bit.
            if ((k & 7) == 0 && k + 8 <= columns && mask[k >> 3] == 0xFF) {
                k += 8;
                continue;
            }
            if (!MonoBit(mask, k))
                break;
            ++k;
        }
        const float spanStart = float(j) * pitch + left;
        const float spanEnd = float(k) * pitch + left;
        parts.clear();
        SubtractCoveredSpans(covered, spanStart, spanEnd, parts);
        for (size_t p = 0; p + 1 < parts.size(); p += 2) {
            const float partStart = parts[p];
            const float partEnd = parts[p + 1];
            // A part may start or end inside a pixel, so every pixel it touches is taken and the
            // segment is trimmed below. With pitch 0.1 and left 0, the part 0.25 to 0.55 takes
            // pixels 2 to 5, and their 0.2 to 0.6 is cut back to 0.25 to 0.55.
            const int from = std::max(j, int(std::floor((partStart - left) / pitch)));
            const int to = std::min(k, int(std::ceil((partEnd - left) / pitch)));
            int a = from;
            while (a < to) {
                int b = a + 1;
                float value = power;
                if (r.grey) {
                    const uchar g = burn[a];
                    if (g == 255) {
                        ++a;
                        continue;
                    }
                    // Neighbouring pixels of equal grey join into one segment, since they share
                    // one power value.
                    while (b < to && burn[b] == g)
                        ++b;
                    value = BitmapScanImage::GreyValue(g, power);
                } else {
                    if (MonoBit(burn, a)) {
                        ++a;
                        continue;
                    }
                    while (b < to && !MonoBit(burn, b))
                        ++b;
                }
                const float s = std::max(float(a) * pitch + left, partStart);
                const float e = std::min(float(b) * pitch + left, partEnd);
                if (s < e)
                    out.push_back(ImageSegment{s, e, value});
                a = b;
            }
        }
        // The whole opaque span is covered, including pixels that leave no mark, so a blank but
        // opaque area still hides the bitmaps beneath. It is added after the subtraction, or the
        // span would hide itself.
        AddCoveredSpan(covered, spanStart, spanEnd);
        j = k;
    }
}

// Appends the pieces of a..b outside the covered spans as start and end pairs. `covered` must hold
// sorted, separate pairs, as AddCoveredSpan keeps them. With 2..4 and 6..8 covered, 1..7 gives
// 1..2 and 4..6.
void ImageScanner::SubtractCoveredSpans(const std::vector<float>& covered, float a, float b,
                                        std::vector<float>& out)
{
    if (covered.empty() || b <= covered.front() || a >= covered.back()) {
        out.push_back(a);
        out.push_back(b);
        return;
    }
    for (size_t i = 0; i + 1 < covered.size(); i += 2) {
        const float start = covered[i];
        const float end = covered[i + 1];
        if (end <= a)
            continue;
        if (start >= b)
            break;
        if (start <= a) {
            // Lies wholly inside a covered span, so nothing more is visible.
            if (end >= b)
                return;
            a = end;
            continue;
        }
        out.push_back(a);
        out.push_back(start);
        a = end;
        if (a >= b)
            return;
    }
    if (a < b) {
        out.push_back(a);
        out.push_back(b);
    }
}

void ImageScanner::AddCoveredSpan(std::vector<float>& covered, float a, float b)
{
    size_t i = 0;
    while (i < covered.size() && covered[i] <= a)
        i += 2;
    if (i > 0 && covered[i - 1] >= a) {
        // Touches or overlaps the span before it.
        i -= 2;
        covered[i + 1] = std::max(covered[i + 1], b);
    } else {
        covered.insert(covered.begin() + std::ptrdiff_t(i), {a, b});
    }
    while (i + 2 < covered.size() && covered[i + 2] <= covered[i + 1]) {
        covered[i + 1] = std::max(covered[i + 1], covered[i + 3]);
        covered.erase(covered.begin() + std::ptrdiff_t(i + 2), covered.begin() + std::ptrdiff_t(i + 4));
    }
}

// Writes the first `count` lines to outputPath, skipping empty ones. Memory failure is logged and
// thrown on, so that Scan can drop the half-filled path.
void ImageScanner::EmitLines(int count, float yOffset, bool bidirectional, float overscan)
{
    if (!outputPath)
        return;
    PathShape& path = *outputPath;
    try {
        // Sized once for every line: a photo gives hundreds of thousands of
        // dots, and growing the lists dot by dot copies them again and again.
        qint64 moreVerts = 0;
        qint64 morePrims = 0;
        for (int i = 0; i < count; ++i) {
            const qint64 n = qint64(lines[size_t(i)].size());
            if (n == 0)
                continue;
            // Room for a corner, a lead-in and a lead-out, each one vertex and one primitive. Four
            // segments with overscan reserve 11 vertices and 7 primitives; this is an upper bound,
            // as corners and narrow segments may be left out.
            const qint64 ends = overscan > 0.0f ? 3 : 0;
            moreVerts += 2 * n + ends;
            morePrims += n + ends;
        }
        // The sums are 64-bit so that they cannot wrap before this test. Past the limit only the
        // reservation is skipped.
        if (path.verts.Size() + moreVerts < std::numeric_limits<int>::max() / 2
            && path.prims.Size() + morePrims < std::numeric_limits<int>::max() / 2) {
            ReserveForWriting(path.verts.Edit(), path.verts.Size() + int(moreVerts));
            ReserveForWriting(path.prims.Edit(), path.prims.Size() + int(morePrims));
        }
        float shift = bidirectional ? lineShift : 0.0f;
        int emitted = 0;
        for (int i = 0; i < count; ++i) {
            if (i % 128 == 127)
                MoveProgress(progressBase + progressRange / 2 + int(qint64(i) * progressRange / 2 / count));
            const std::vector<ImageSegment>& segments = lines[size_t(i)];
            if (segments.empty())
                continue;
            // Counted over lines with segments, not over i, so empty lines between two pictures do
            // not upset the alternation. The shift changes sign in the same step below.
            const bool reversed = bidirectional && (emitted % 2) == 1;
            const float y = linePositions[size_t(i)] + yOffset;
            const float offset = startAdjust + shift;
            if (overscan > 0.0f) {
                // The lead-in lies before the first segment in the direction of travel. For
                // segments spanning 10 to 20 with overscan 2 and no offset, a forward line runs
                // from 8 to 22 and a reversed one from 22 to 8.
                const float leadX = reversed ? segments.back().endX + offset + overscan
                                             : segments.front().startX + offset - overscan;
                // First moves to the new X on the previous line's Y, so that the change of line is
                // a straight vertical step.
                if (squareLineChanges && path.verts.Size() > 0)
                    AddPoint(path, leadX, path.verts.Last().y, 1.0f, 0);
                AddPoint(path, leadX, y, 1.0f, 1);
            }
            // One vertex per line carries flag 1: the lead-in with overscan, otherwise the first
            // segment that is really drawn.
            bool flagNext = !(overscan > 0.0f);
            const int n = int(segments.size());
            for (int k = 0; k < n; ++k) {
                const ImageSegment& s = segments[size_t(reversed ? n - 1 - k : k)];
                // Both ends are drawn in by half the dot width. With 0.05, the segment 1.0 to 1.3
                // becomes 1.05 to 1.25, while one 0.08 wide has nothing left and is dropped;
                // flagNext then waits for the next segment.
                const float from = s.startX + offset + dotWidthHalf;
                const float to = s.endX + offset - dotWidthHalf;
                if (!(from < to))
                    continue;
                const float x0 = reversed ? to : from;
                const float x1 = reversed ? from : to;
                const int v0 = path.AddVertex(PathVertex{x0, y, s.value, 0.0f, s.value, 0.0f, quint8(flagNext ? 1 : 0)});
                const int v1 = path.AddVertex(PathVertex{x1, y, s.value, 0.0f, s.value, 0.0f, 0});
                path.AddPrim(PathPrim::LineType, v0, v1);
                flagNext = false;
            }
            if (overscan > 0.0f) {
                const float outX = reversed ? segments.front().startX + offset - overscan
                                            : segments.back().endX + offset + overscan;
                AddPoint(path, outX, y, 1.0f, 0);
            }
            shift = -shift;
            ++emitted;
        }
    } catch (const std::bad_alloc& e) {
        qDebug().noquote() << QString::fromLatin1(e.what()) + QStringLiteral(": ran out of memory allocating output data");
        throw;
    }
}
