// The JPEG part of the picture check: a walk over the markers that reads
// the frame's size and sampling and counts what every scan covers, without
// decoding. A progressive scan is a pass over all the blocks of its
// components; a few bytes of arithmetic-coded data can ask for hundreds of
// such passes over a picture of 16384 x 16384.

#include "foundation/picturecheck.h"

#include <algorithm>

namespace {

int JpegBig16(const uchar* p) { return int(p[0]) << 8 | p[1]; }

bool JpegIsFrame(int marker)
{
    // SOF0-3, 5-7, 9-11, 13-15; C4 (tables), C8 (reserved) and CC
    // (arithmetic conditioning) are not frames.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

struct JpegComponent {
    int id = 0;
    int h = 1;
    int v = 1;
};

qint64 JpegCeilDiv(qint64 a, qint64 b) { return (a + b - 1) / b; }

} // namespace

void PictureCheck::InspectJpeg(const QByteArray& bytes, Result& result)
{
    result.format = "jpeg";
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 size = bytes.size();
    JpegComponent components[4];
    int componentCount = 0;
    int hMax = 1;
    int vMax = 1;
    qint64 width = 0;
    qint64 height = 0;
    qint64 passPixels = 0; // pixels of all scans together, blocks x 64
    qint64 at = 2;
    while (at + 1 < size) {
        if (d[at] != 0xFF) {
            // Bytes between segments: the decoder skips to the next marker
            // (with a warning), and so does the walk.
            ++at;
            continue;
        }
        const int marker = d[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        at += 2;
        if (marker == 0xD9 || marker == 0xD8)
            break;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;
        if (at + 2 > size)
            break;
        const qint64 length = JpegBig16(d + at);
        if (length < 2 || at + length > size) {
            result.refusal = EndsEarly(result.size, QStringLiteral("a segment runs past the end of the file"));
            return;
        }
        const uchar* segment = d + at + 2;
        if (JpegIsFrame(marker) && length >= 8 && componentCount == 0) {
            height = JpegBig16(segment + 1);
            width = JpegBig16(segment + 3);
            componentCount = std::min<int>(segment[5], 4);
            if (length < 8 + 3 * qint64(componentCount))
                return;
            for (int i = 0; i < componentCount; ++i) {
                const uchar* c = segment + 6 + 3 * i;
                components[i].id = c[0];
                components[i].h = std::max(1, c[1] >> 4);
                components[i].v = std::max(1, c[1] & 15);
                hMax = std::max(hMax, components[i].h);
                vMax = std::max(vMax, components[i].v);
            }
            if (width > 0 && height > 0)
                result.size = QSize(int(width), int(height));
        } else if (marker == 0xDA && length >= 3 && width > 0 && height > 0) {
            const int inScan = segment[0];
            if (length < 3 + 2 * qint64(inScan))
                return;
            if (inScan == 1) {
                // One component: its own blocks, not whole MCUs.
                for (int i = 0; i < componentCount; ++i) {
                    if (components[i].id != segment[1])
                        continue;
                    const qint64 w = JpegCeilDiv(width * components[i].h, hMax);
                    const qint64 h = JpegCeilDiv(height * components[i].v, vMax);
                    passPixels += JpegCeilDiv(w, 8) * JpegCeilDiv(h, 8) * 64;
                }
            } else {
                qint64 blocksPerMcu = 0;
                for (int s = 0; s < inScan; ++s)
                    for (int i = 0; i < componentCount; ++i)
                        if (components[i].id == segment[1 + 2 * s])
                            blocksPerMcu += components[i].h * components[i].v;
                passPixels += JpegCeilDiv(width, 8 * hMax) * JpegCeilDiv(height, 8 * vMax) * blocksPerMcu * 64;
            }
            // The coded data run to the next marker that is not a stuffed
            // zero or a restart.
            at += length;
            while (at + 1 < size
                   && !(d[at] == 0xFF && d[at + 1] != 0 && d[at + 1] != 0xFF
                        && !(d[at + 1] >= 0xD0 && d[at + 1] <= 0xD7)))
                ++at;
            continue;
        }
        at += length;
    }
    if (!result.size.isValid())
        return;
    const qint64 pixels = width * height;
    const qint64 allowed = FreePixels + size * JpegPixelsPerByte;
    if (pixels > allowed) {
        result.refusal = TooManyPixels(result.size, size, "JPEG data");
        return;
    }
    if (passPixels > JpegPassesPerPicture * allowed) {
        result.refusal = QStringLiteral("the picture's scans would pass over %1 times its %2 x %3 pixels, more work "
                                        "than %4 bytes of JPEG data may ask")
                             .arg(passPixels / pixels)
                             .arg(width)
                             .arg(height)
                             .arg(size);
    }
}
