// The GIF part of the picture check. Qt's reader makes the rows a file cut
// short lacks, without a word; here the first image's blocks are walked and
// its LZW codes counted (the length of each code's string, never the
// pixels themselves), so a picture whose data stop early is refused.

#include "foundation/picturecheck.h"

#include <algorithm>
#include <vector>

namespace {

int GifLittle16(const uchar* p) { return int(p[0]) | int(p[1]) << 8; }

// Reads the LZW codes of an image's sub-blocks, least significant bit first.
class GifCodeReader
{
public:
    GifCodeReader(const uchar* data, qint64 size, qint64 at)
        : d(data), size(size), at(at)
    {
    }
    // The next code of `width` bits; -1 when the sub-blocks end first.
    int Next(int width)
    {
        while (bits < width) {
            if (left == 0) {
                if (at >= size || d[at] == 0)
                    return -1;
                left = d[at++];
            }
            if (at >= size)
                return -1;
            buffer |= quint32(d[at++]) << bits;
            bits += 8;
            --left;
        }
        const int code = int(buffer & ((1u << width) - 1u));
        buffer >>= width;
        bits -= width;
        return code;
    }

private:
    const uchar* d;
    qint64 size;
    qint64 at;
    int left = 0;
    quint32 buffer = 0;
    int bits = 0;
};

// The pixels an LZW stream makes, counted up to `wanted`.
qint64 GifCountPixels(const uchar* d, qint64 size, qint64 at, int minimum, qint64 wanted)
{
    if (minimum < 1 || minimum > 11)
        return 0;
    const int clear = 1 << minimum;
    const int end = clear + 1;
    std::vector<qint32> length(4096, 0);
    for (int i = 0; i < clear; ++i)
        length[size_t(i)] = 1;
    GifCodeReader reader(d, size, at);
    int width = minimum + 1;
    int next = end + 1;
    int previous = -1;
    qint64 pixels = 0;
    while (pixels < wanted) {
        const int code = reader.Next(width);
        if (code < 0 || code == end)
            break;
        if (code == clear) {
            width = minimum + 1;
            next = end + 1;
            previous = -1;
            continue;
        }
        qint64 made = 0;
        if (previous < 0) {
            if (code > end)
                break; // no string yet: the decoder stops here too
            made = length[size_t(code)];
        } else if (code < next && length[size_t(code)] > 0) {
            made = length[size_t(code)];
        } else if (code == next) {
            made = length[size_t(previous)] + 1;
        } else {
            break;
        }
        if (previous >= 0 && next < 4096) {
            length[size_t(next)] = length[size_t(previous)] + 1;
            ++next;
            if (next == (1 << width) && width < 12)
                ++width;
        }
        pixels += made;
        previous = code;
    }
    return pixels;
}

// Skips sub-blocks from `at`; the position after the terminator, or -1
// when the file ends first.
qint64 GifSkipBlocks(const uchar* d, qint64 size, qint64 at)
{
    while (at < size) {
        const int n = d[at];
        if (n == 0)
            return at + 1;
        at += n + 1;
    }
    return -1;
}

} // namespace

void PictureCheck::InspectGif(const QByteArray& bytes, Result& result)
{
    result.format = "gif";
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 size = bytes.size();
    if (size < 13) {
        result.refusal = EndsEarly(QSize(), QStringLiteral("the screen descriptor is cut off"));
        return;
    }
    int screenW = GifLittle16(d + 6);
    int screenH = GifLittle16(d + 8);
    qint64 at = 13;
    if (d[10] & 0x80)
        at += 3ll << ((d[10] & 7) + 1);
    for (;;) {
        if (at >= size) {
            result.refusal = EndsEarly(result.size, QStringLiteral("no image follows the header"));
            return;
        }
        const int kind = d[at];
        if (kind == 0x21) { // extension: label, then sub-blocks
            at = at + 2 > size ? -1 : GifSkipBlocks(d, size, at + 2);
            if (at < 0) {
                result.refusal = EndsEarly(result.size, QStringLiteral("an extension block is cut off"));
                return;
            }
            continue;
        }
        if (kind != 0x2C)
            return; // the trailer or no GIF block: the decoder says so
        break;
    }
    if (at + 11 > size) {
        result.refusal = EndsEarly(result.size, QStringLiteral("the image descriptor is cut off"));
        return;
    }
    const int frameW = GifLittle16(d + at + 5);
    const int frameH = GifLittle16(d + at + 7);
    // Qt's reader makes the picture the size of the screen, or of the
    // first image when the screen has none.
    if (screenW <= 0 || screenH <= 0) {
        screenW = frameW;
        screenH = frameH;
    }
    if (screenW > 0 && screenH > 0)
        result.size = QSize(screenW, screenH);
    const int flags = d[at + 9];
    at += 10;
    if (flags & 0x80)
        at += 3ll << ((flags & 7) + 1);
    if (at >= size) {
        result.refusal = EndsEarly(result.size, QStringLiteral("the image data are missing"));
        return;
    }
    if (result.size.isValid()
        && qint64(screenW) * screenH > FreePixels + size * GifPixelsPerByte) {
        result.refusal = TooManyPixels(result.size, size, "GIF data");
        return;
    }
    const int minimum = d[at];
    const qint64 wanted = qint64(frameW) * frameH;
    if (GifSkipBlocks(d, size, at + 1) < 0 || GifCountPixels(d, size, at + 1, minimum, wanted) < wanted)
        result.refusal = EndsEarly(result.size);
}
