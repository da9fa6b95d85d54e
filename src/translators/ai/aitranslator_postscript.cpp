// The Illustrator PostScript road: header comments, body lines, rasters,
// compressed bodies and the private data of PDF-based Illustrator files.

#include <QCoreApplication>
#include <QDebug>

#include <cmath>

#include "document/bitmapshape.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/layerlists.h"
#include "foundation/boundedinflate.h"
#include "foundation/productinfo.h"
#include "foundation/widgets/messagebox.h"
#include "translators/ai/aitranslator.h"

namespace {

// A PostScript point is 1/72 inch, so this is 25.4 / 72: 72 points become 25.4 millimetres.
constexpr float kPsMmPerPoint = 0.35277778f;

// Strips NUL, tab, space and line-break bytes from the end, but only NUL, space and tab from the
// front. A line of nothing but those bytes comes back empty, since the second loop stops at the
// already shortened end.
QByteArray TrimLineBytes(const QByteArray& in)
{
    int b = 0;
    int e = in.size();
    while (e > b && (in[e - 1] == '\0' || in[e - 1] == '\t' || in[e - 1] == '\n' || in[e - 1] == '\r'
                     || in[e - 1] == ' '))
        --e;
    while (b < e && (in[b] == '\0' || in[b] == ' ' || in[b] == '\t'))
        ++b;
    return in.mid(b, e - b);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// The weights add up to 1 and the sum is cut, not rounded: pure red (255, 0, 0) gives 76.5 and
// returns 76.
int RgbToGray(int r, int g, int b)
{
    return qBound(0, int(0.3 * r + 0.59 * g + 0.11 * b), 255);
}

// Each ink is inverted and scaled by the inverted black, so the weighted sum runs up to 255 * 255
// and one division by 255 brings it back to a byte. Full cyan alone gives 45517, then 178; k = 255
// gives 0 whatever the other inks are.
int CmykToGray(int c, int m, int y, int k)
{
    const int v = int((255 - c) * (255 - k) * 0.3 + (255 - m) * (255 - k) * 0.59 + (255 - y) * (255 - k) * 0.11);
    return qBound(0, v / 255, 255);
}

// Reads comment lines up to %%EndComments or the first line that does not start with '%', and
// fills formatVersion, canvasScale, bounds and origin on the way. It has no failing path: a value
// that does not parse is passed over.
bool AITranslator::ReadHeaderComments()
{
    // A mirrored axis counts back from the far edge of the work area, so its coordinates need that
    // edge added after the sign change.
    const float ox = mirrorX < 0 ? workWidth : 0.0f;
    const float oy = mirrorY < 0 ? workHeight : 0.0f;
    origin = Point2(ox, oy);
    QByteArray line;
    while (position < size) {
        const quint64 start = position;
        ReadLine(line);
        line = TrimLineBytes(line);
        if (line.startsWith("%%EndComments"))
            break;
        if (!line.startsWith('%')) {
            // This line already belongs to the body, so the position goes back to its start and
            // the caller reads it again.
            position = start;
            break;
        }
        if (line.startsWith("%AI5_FileFormat ")) {
            formatVersion = line.mid(16).trimmed().toFloat();
        } else if (line.startsWith("%AI5_ArtSize:")) {
            // Any non-zero version will do here: ImportPostScript turns an EPS file away when the
            // version is still 0. A real version read later replaces it.
            if (formatVersion == 0.0f)
                formatVersion = 0.01f;
        } else if (line.startsWith("%AI24_LargeCanvasScale:")) {
            bool ok = false;
            const float s = line.mid(23).trimmed().toFloat(&ok);
            if (ok && std::isfinite(s) && s > 0.0f && s < 1e6f)
                canvasScale = s;
        } else if (line.startsWith("%%BoundingBox:") || line.startsWith("%%HiResBoundingBox:")) {
            // The four numbers must be split by single spaces, as an empty part fails toFloat and
            // the whole box is then ignored. "(atend)" has one part and is ignored too. When both
            // kinds of box are present, the later valid one wins.
            const QList<QByteArray> parts = line.mid(line.indexOf(':') + 1).trimmed().split(' ');
            if (parts.size() >= 4) {
                float v[4];
                bool all = true;
                for (int i = 0; i < 4; ++i) {
                    bool ok = false;
                    v[i] = parts[i].toFloat(&ok);
                    all = all && ok && std::isfinite(v[i]);
                }
                if (all) {
                    const float k = kPsMmPerPoint;
                    bounds.SetFromCorners(v[0] * mirrorX * k + ox, v[1] * mirrorY * k + oy, v[2] * mirrorX * k + ox,
                                          v[3] * mirrorY * k + oy);
                }
            }
        }
    }
    origin = Point2(mirrorX * bounds.x + ox, mirrorY * bounds.y + oy);
    // Bounds equal to a default rectangle leave the origin at the plain mirror offset.
    if (bounds == Rect2())
        origin = Point2(ox, oy);
    return true;
}

// Leaves the position just after the line that matched. When no line matches, the rest of the data
// is consumed and the caller's loop ends.
void AITranslator::SkipUntil(const char* prefix)
{
    QByteArray line;
    while (position < size) {
        ReadLine(line);
        if (TrimLineBytes(line).startsWith(prefix))
            return;
    }
}

// Imports a decoded body with a second translator that inherits the limits, then folds its
// version, counters and any refusal back into this one. The caller owns the returned shape, which
// may be null.
Shape* AITranslator::ImportNested(const QByteArray& body)
{
    // Depth starts at 0 for the outermost reader, so a maxBodyDepth of 2 lets two bodies sit
    // inside each other and refuses the third.
    if (bodyDepth + 1 > maxBodyDepth) {
        Refuse(QCoreApplication::translate("File_Import", "it holds compressed bodies nested more than %1 deep")
                   .arg(maxBodyDepth));
        return nullptr;
    }
    AITranslator nested;
    nested.bodyDepth = bodyDepth + 1;
    nested.quiet = quiet;
    nested.streamLimits = streamLimits;
    // Only what is left of the decoding budget is handed down; a fresh budget for each level would
    // let nested bodies multiply the total.
    nested.maxDecodedTotal = maxDecodedTotal - decodedTotal;
    nested.maxNesting = maxNesting;
    nested.maxBodyDepth = maxBodyDepth;
    nested.maxRasterPixels = maxRasterPixels;
    nested.maxObjects = maxObjects;
    nested.maxPathSegments = maxPathSegments;
    Shape* result = nested.Import(body.constData(), body.size());
    if (!nested.refusal.isEmpty()) {
        // A refusal below refuses the whole import, so a shape that was built all the same is
        // freed here and not returned.
        Refuse(nested.refusal);
        delete result;
        return nullptr;
    }
    // The nested reader's colours are this import's colours.
    if (!result)
        qDebug() << "Embedded AI version:" << nested.formatVersion;
    formatVersion = std::max(formatVersion, nested.formatVersion);
    textObjects += nested.textObjects;
    clippingPaths += nested.clippingPaths;
    shadings += nested.shadings;
    selfDrawingForms += nested.selfDrawingForms;
    return result;
}

// Reads the header, then walks the body line by line: lines starting with '%' steer the reader,
// the others go to RunOperators. A compressed body that decodes replaces everything read so far by
// the result of ImportNested. Returns a group the caller owns, or null when nothing was drawn or
// the import was refused.
Shape* AITranslator::ImportPostScript()
{
    lineMode = true;
    ReadHeaderComments();
    if (isEps && formatVersion == 0.0f) {
        // Only the outermost reader shows the box; a nested one just returns null.
        if (bodyDepth == 0)
            ShowRefusalBox(QCoreApplication::translate("File_Import", "Unsupported file type"),
                           QCoreApplication::translate("File_Import",
                                                       "This file is an Embedded PostScript file, and is not "
                                                       "supported by %1")
                               .arg(ProductInfo::Name()),
                           quiet);
        return nullptr;
    }
    delete rootGroup;
    rootGroup = new GroupShape();
    currentGroup = rootGroup;
    PathState state;
    QByteArray line;
    while (position < size && refusal.isEmpty()) {
        const quint64 lineStart = position;
        ReadLine(line);
        line = TrimLineBytes(line);
        // While raster lines are wanted, the "%_" in front of an operator line is removed;
        // otherwise the '%' test below would drop it as a comment.
        if (rasterLines && line.startsWith("%_"))
            line = line.mid(2);
        if (skipToTextEnd) {
            // The current line is tested before another is read, so a text that ends on this very
            // line costs no further lines. The line ending in "TO" is dropped with the rest.
            while (!line.endsWith("TO") && position < size) {
                ReadLine(line);
                line = TrimLineBytes(line);
            }
            skipToTextEnd = false;
            continue;
        }
        if (line.startsWith("%%BeginProlog") && !beganProlog) {
            beganProlog = true;
            SkipUntil("%%EndProlog");
            continue;
        }
        if (line.startsWith("%%BeginSetup") && !beganSetup) {
            beganSetup = true;
            SkipUntil("%%EndSetup");
            continue;
        }
        if (line.startsWith('%')) {
            if (line == "%%EOF") {
                position = size;
                continue;
            }
            if (line.startsWith("%_%AI5_BeginRaster") || line.startsWith("%AI5_BeginRaster")) {
                rasterEndMarker = line;
                // "%AI5_BeginRaster" becomes "%AI5_EndRaster". Raster lines are unlocked only if
                // that marker really follows, and the search runs over a view of the data without
                // copying it.
                rasterEndMarker.replace("Begin", "End");
                const QByteArray rest = QByteArray::fromRawData(data + position, int(std::min<quint64>(size - position, 0x7FFFFFFFull)));
                if (rest.contains(rasterEndMarker))
                    rasterLines = true;
            } else if (line.startsWith("%AI5_BeginPlace")) {
                SkipUntil("%AI5_EndPlace");
            } else if (line.startsWith("%AI12_CompressedData") || line.startsWith("%AI24_ZStandard_Data")) {
                const bool zstd = line.startsWith("%AI24");
                // Both markers are 20 characters long and the packed bytes follow directly. The
                // offset is taken from the line's start because ReadLine has already moved the
                // position into or past the binary data.
                const quint64 from = std::min(size, lineStart + 20);
                QByteArray body;
                const qint64 inSize = qint64(size - from);
                // The output may exceed neither the limit for a single stream nor what remains of
                // the budget for the whole import.
                const qint64 cap = std::min(streamLimits.CapFor(inSize), maxDecodedTotal - decodedTotal);
                const InflateResult inflated = BoundedInflate(
                    zstd ? CompressedFormat::Zstd : CompressedFormat::Zlib, data + from, inSize, cap, body);
                if (inflated == InflateResult::TooLarge && droppedStream.isEmpty())
                    droppedStream = InflateFailureReason(inflated, cap);
                if (inflated == InflateResult::Done && !body.isEmpty()) {
                    decodedTotal += body.size();
                    // The decoded body stands for the whole drawing, so the shapes gathered from
                    // the outer text are freed, the pending paths included, before the nested
                    // reader starts.
                    delete rootGroup;
                    rootGroup = currentGroup = nullptr;
                    for (PathShape* p : pendingPaths)
                        delete p;
                    pendingPaths.clear();
                    return ImportNested(body);
                }
                // After a failed decode, reading resumes right behind the marker, and the
                // remaining bytes are taken as ordinary lines.
                position = from;
                continue;
            } else if (line.startsWith("%AI14_BeginSymbol")) {
                ReadLine(line);
                SkipUntil("%AI14_EndSymbol");
            }
            if (line.startsWith("%%EndData"))
                rasterLines = false;
            continue;
        }
        if (!RunOperators(line, state, nullptr))
            break;
    }
    if (!refusal.isEmpty())
        return nullptr;
    if (rootGroup && rootGroup->ChildCount() > 0) {
        colorMap.AssignLayers();
        rootGroup->MarkGeometryDirty();
        // Clearing the members hands ownership to the caller; otherwise a later delete of
        // rootGroup would free the returned shape.
        GroupShape* result = rootGroup;
        rootGroup = currentGroup = nullptr;
        return result;
    }
    delete rootGroup;
    rootGroup = currentGroup = nullptr;
    return nullptr;
}

// Takes the operands of an image operator, reads the samples that follow at the current position,
// turns them into an 8-bit grey picture and adds it to the current group. Samples are read before
// the format and layer checks, so a picture dropped by those checks does not leave its data to the
// line reader.
void AITranslator::ReadRaster()
{
    // Operands: raster matrix, four unused, width, height, bits, type,
    // alpha channels, one unused, data encoding.
    const float a = Operand(0), b = Operand(1), c = Operand(2), d = Operand(3), e = Operand(4), f = Operand(5);
    const double wd = Operand(10), hd = Operand(11);
    const int bits = OperandInt(12);
    const int type = OperandInt(13);
    const int alpha = OperandInt(14);
    const int encoding = OperandInt(16);
    operands.clear();
    const int channels = type == 3 ? 3 : type == 4 ? 4 : 1;
    // Sizes come from the file: checked in 64 bits, padded rows included,
    // before anything is reserved.
    if (!(wd >= 1 && hd >= 1 && wd <= 1e9 && hd <= 1e9))
        return;
    const qint64 width = qint64(wd);
    const qint64 height = qint64(hd);
    const bool known = (type == 1 && (bits == 1 || bits == 8)) || ((type == 3 || type == 4) && bits == 8);
    if (width * height > maxRasterPixels) {
        qWarning().noquote() << "Illustrator import: a raster of" << width << "x" << height
                             << "pixels is larger than a picture may be; it was left out";
        return;
    }
    // Rows are padded to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
    const qint64 rowBytes = (qint64(channels) * bits * width + 7) / 8;
    const qint64 need = rowBytes * height;
    QByteArray samples;
    // The reservation is bounded by the bytes left in the file, so a large declared size cannot
    // claim memory by itself.
    samples.reserve(int(std::min<qint64>(need, qint64(size - std::min(size, position)))));
    QByteArray line;
    if (encoding == 0) {
        while (position < size) {
            ReadLine(line);
            line = TrimLineBytes(line);
            if (line.startsWith("%%EndData"))
                break;
            int high = -1;
            // Starts at 1 to pass over the line's leading '%'. Other characters that are not
            // digits are ignored, and an unpaired digit is dropped at the end of its line: "%FF80"
            // gives the bytes 255 and 128.
            for (int i = 1; i < line.size(); ++i) {
                const int v = HexDigit(line[i]);
                if (v < 0)
                    continue;
                if (high < 0) {
                    high = v;
                } else {
                    samples.append(char(high * 16 + v));
                    high = -1;
                }
            }
            if (samples.size() > need)
                break;
        }
        rasterLines = false;
    } else if (encoding == 1) {
        const QByteArray file = QByteArray::fromRawData(data, int(std::min<quint64>(size, 0x7FFFFFFFull)));
        const int end = file.indexOf("%%EndData", int(position));
        // 9 is the length of "%%EndData"; the position moves behind it. Without the marker no
        // samples are taken.
        if (end >= 0 && quint64(end) + 9 <= size) {
            samples = file.mid(int(position), end - int(position));
            position = quint64(end) + 9;
            rasterLines = false;
        }
    }
    // Too few samples drop the picture; surplus ones are ignored.
    if (!known || samples.size() < need)
        return;
    qDebug() << "valid format: ct" << type;
    qDebug() << "w" << width << "h" << height << "ch" << channels << "bpp" << bits << "al" << alpha;
    QImage image(int(width), int(height), QImage::Format_Grayscale8);
    if (image.isNull())
        return;
    // 1000 dots per metre is one pixel per millimetre.
    image.setDotsPerMeterX(1000);
    image.setDotsPerMeterY(1000);
    const auto* src = reinterpret_cast<const uchar*>(samples.constData());
    for (qint64 y = 0; y < height; ++y) {
        uchar* out = image.scanLine(int(y));
        const uchar* row = src + y * rowBytes;
        for (qint64 x = 0; x < width; ++x) {
            // The leftmost pixel is the highest bit: x = 10 reads byte 1 with mask 0x20. A set bit
            // is white.
            if (type == 1 && bits == 1)
                out[x] = (row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
            else if (type == 1)
                out[x] = row[x];
            else if (type == 3)
                out[x] = uchar(RgbToGray(row[3 * x], row[3 * x + 1], row[3 * x + 2]));
            else
                out[x] = uchar(CmykToGray(row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]));
        }
    }
    if ((inLayer && !layerKept) || !currentGroup)
        return;
    auto bitmap = std::make_unique<BitmapShape>();
    bitmap->layer = GetCutSetting(0, true);
    if (!bitmap->SetImage(std::move(image), false, false, false))
        return;
    // The order matters: shift by half the size, flip the rows, apply the file's matrix in points,
    // convert to millimetres with the mirror signs, and add the origin last.
    Matrix2x3 m = Matrix2x3::FromTranslation(Point2(bitmap->halfWidth, bitmap->halfHeight));
    m = m.Multiply(Matrix2x3(1, 0, 0, -1, 0, 0));
    m = m.Multiply(Matrix2x3(a, b, c, d, e, f));
    m = m.Multiply(Matrix2x3(mirrorX * kPsMmPerPoint, 0, 0, mirrorY * kPsMmPerPoint, 0, 0));
    m = m.Multiply(Matrix2x3::FromTranslation(origin));
    bitmap->SetTransform(m);
    currentGroup->AddChild(std::move(bitmap), true);
}

// Joins the optional metadata and the numbered pieces into one buffer and imports it as a single
// body. Unreadable metadata ends the import with null.
Shape* AITranslator::ImportPrivateData(PDFObject_Dictionary* privateData)
{
    QByteArray buffer;
    if (privateData->Get("AIMetaData") && !AppendStreamData(privateData->Get("AIMetaData"), buffer))
        return nullptr;
    // Pieces are numbered from 1 and joined in that order. The first number that is missing or
    // cannot be read ends the list: with 1, 2 and 4 present, 4 is not used.
    for (int n = 1;; ++n) {
        PDFObject* entry = privateData->Get("AIPrivateData" + QByteArray::number(n));
        if (!entry || !AppendStreamData(entry, buffer))
            break;
    }
    return ImportNested(buffer);
}
