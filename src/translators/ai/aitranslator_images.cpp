// Images of PDF pages: image XObjects and inline images, decoded to grey
// and placed with the page's current matrix.

#include <QCoreApplication>
#include <QDebug>

#include <cstring>

#include "bitmap/imagedecoder.h"
#include "document/bitmapshape.h"
#include "document/groupshape.h"
#include "document/layerlists.h"
#include "translators/ai/aitranslator.h"

// Turns pictures found in PDF content into bitmap shapes. An image XObject gets its description
// from ReadImageDictionary, an inline image from the short keys that ReadInlineImage parses; both
// then go through DecodeImage and MakeBitmapShape. DecodeImage chooses a decoder from the filter,
// bit depth, colour space and sample count, and reports anything it can't handle as a null image,
// which MakeBitmapShape turns into a null shape. Placement depends on the translator's current
// matrix, mirror signs and origin at the moment of the call, so these must be up to date before an
// image is read.
int RgbToGray(int r, int g, int b);
int CmykToGray(int c, int m, int y, int k);

namespace {

// 25.4 / 72, the inverse of the scale used on export.
constexpr float kImgMmPerPoint = 0.35277778f;

// Writes the lowest byte first, matching the "II" byte order of the TIFF header that DecodeImage
// builds: 259 in two bytes becomes 03 01.
void AppendLE(QByteArray& out, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// DecodeParms may be one dictionary or an array with one per filter. For an array only the first
// element counts, and null is returned if that isn't a dictionary.
const PDFObject_Dictionary* FirstDictionary(const PDFObject* o)
{
    if (!o)
        return nullptr;
    if (o->tag == PDFObject::Dictionary)
        return static_cast<const PDFObject_Dictionary*>(o);
    if (o->tag == PDFObject::Array) {
        const auto* a = static_cast<const PDFObject_Array*>(o);
        if (!a->elements.empty() && a->elements[0] && a->elements[0]->tag == PDFObject::Dictionary)
            return static_cast<const PDFObject_Dictionary*>(a->elements[0].get());
    }
    return nullptr;
}

bool IsName(const PDFObject* o, const char* name)
{
    return o && o->tag == PDFObject::Name && static_cast<const PDFObject_Name*>(o)->bytes == name;
}

// Decodes the bytes of an embedded picture (a JPEG, or the TIFF made
// around fax data) through the program's one picture decoder, with its
// checks of the picture's structure and cost, within `maxPixels`.
QImage ReadEmbeddedPicture(const QByteArray& bytes, qint64 maxPixels)
{
    ImageDecoder::Request request;
    request.maxPixels = maxPixels;
    QImage image;
    QString error;
    // A failed decode is logged and becomes a null image, so one bad picture is left out and the
    // rest of the page can go on.
    if (!ImageDecoder::Decode(bytes, request, image, error)) {
        qDebug().noquote() << "Embedded picture not read:" << error;
        return QImage();
    }
    return image;
}

} // namespace

// A TIFF directory entry is 12 bytes: tag, type 3 for a short, a count of 1 and a four-byte value
// field. The value fills the first two bytes of that field and zeros pad the rest; without them
// all later entries would shift.
void AppendTiffShortEntry(QByteArray& out, quint16 tag, quint16 value)
{
    AppendLE(out, tag, 2);
    AppendLE(out, 3, 2);
    AppendLE(out, 1, 4);
    AppendLE(out, value, 2);
    AppendLE(out, 0, 2);
}

// Also 12 bytes, but type 4 fills the whole value field. DecodeImage relies on both kinds having
// the same size when it computes where the strip starts.
void AppendTiffLongEntry(QByteArray& out, quint16 tag, quint32 value)
{
    AppendLE(out, tag, 2);
    AppendLE(out, 4, 2);
    AppendLE(out, 1, 4);
    AppendLE(out, value, 4);
}

// Fills info from the dictionary, and uses the sample count to guess a colour space that isn't
// stated in a known form. False means a required entry is missing; info may then be partly filled.
bool AITranslator::ReadImageDictionary(const PDFObject_Dictionary* dictionary, const QByteArray& samples,
                                       PdfImageInfo& info)
{
    const PDFObject* filter = Resolve(dictionary->Get("Filter"));
    if (filter && filter->tag == PDFObject::Name) {
        info.filter = static_cast<const PDFObject_Name*>(filter)->bytes;
    } else if (filter && filter->tag == PDFObject::Array) {
        // Within a filter array only the JPEG and fax names are recorded, the last one winning.
        // With any other chain the filter is left unset, and DecodeImage takes the samples as
        // plain rows.
        for (const auto& e : static_cast<const PDFObject_Array*>(filter)->elements) {
            if (IsName(e.get(), "DCTDecode") || IsName(e.get(), "CCITTFaxDecode"))
                info.filter = static_cast<const PDFObject_Name*>(e.get())->bytes;
        }
    }
    const auto* w = GetTypedEntry(dictionary, "Width", PDFObject::Int);
    const auto* h = GetTypedEntry(dictionary, "Height", PDFObject::Int);
    const auto* bpc = GetTypedEntry(dictionary, "BitsPerComponent", PDFObject::Int);
    if (!w || !h || !bpc)
        return false;
    info.width = static_cast<const PDFObject_Int*>(w)->value;
    info.height = static_cast<const PDFObject_Int*>(h)->value;
    info.bitsPerComponent = static_cast<const PDFObject_Int*>(bpc)->value;
    // A one-bit image may do without a colour space, because DecodeImage doesn't look at it for
    // that depth. Deeper samples can't be read without one.
    const PDFObject* cs = dictionary->Get("ColorSpace");
    if (!cs && info.bitsPerComponent >= 2)
        return false;
    if (const PDFObject_Dictionary* parms = FirstDictionary(Resolve(dictionary->Get("DecodeParms")))) {
        if (const PDFObject* p = parms->Get("Predictor"); p && p->tag == PDFObject::Int)
            info.predictor = static_cast<const PDFObject_Int*>(p)->value;
        if (const PDFObject* k = parms->Get("K"); k && k->tag == PDFObject::Int)
            info.k = static_cast<const PDFObject_Int*>(k)->value;
        if (const PDFObject* b = parms->Get("BlackIs1"); b && b->tag == PDFObject::Bool)
            info.blackIs1 = static_cast<const PDFObject_Bool*>(b)->value;
    }
    const PDFObject_Array* csArray = nullptr;
    if (cs && cs->tag == PDFObject::Name) {
        info.colorSpace = static_cast<const PDFObject_Name*>(cs)->bytes;
    } else if (const PDFObject* a = Resolve(const_cast<PDFObject*>(cs)); a && a->tag == PDFObject::Array) {
        csArray = static_cast<const PDFObject_Array*>(a);
        if (csArray->elements.size() > 1) {
            const PDFObject* kind = csArray->elements[0].get();
            // The profile itself isn't used, only the name of its Alternate space. Without such a
            // name the colour space stays empty and the sample count below decides.
            if (IsName(kind, "ICCBased")) {
                const PDFObject* profile = Resolve(csArray->elements[1].get());
                if (csArray->elements[1] && csArray->elements[1]->tag == PDFObject::Reference && profile
                    && profile->tag == PDFObject::Stream) {
                    const auto* s = static_cast<const PDFObject_Stream*>(profile);
                    if (const PDFObject* alt = s->dictionary ? s->dictionary->Get("Alternate") : nullptr;
                        alt && alt->tag == PDFObject::Name)
                        info.colorSpace = static_cast<const PDFObject_Name*>(alt)->bytes;
                }
            } else if (IsName(kind, "Indexed")) {
                // The usual form is [/Indexed base highest table]. The scan picks out the parts by
                // kind: a reference that resolves to a stream is the table, and a name gives the
                // base. A reference to a base space held in an array is passed over, since it
                // isn't a stream. A string counts as the table only from position 3.
                for (size_t i = 1; i < csArray->elements.size(); ++i) {
                    const PDFObject* e = csArray->elements[i].get();
                    if (e && e->tag == PDFObject::Reference && info.bitsPerComponent == 8) {
                        const PDFObject* s = Resolve(const_cast<PDFObject*>(e));
                        if (s && s->tag == PDFObject::Stream) {
                            info.lookup = static_cast<const PDFObject_Stream*>(s);
                            info.lookupTable = info.lookup->data;
                            info.colorSpace = "Indexed";
                        }
                    } else if (e && e->tag == PDFObject::String && info.bitsPerComponent == 8 && i >= 3) {
                        // A colour table written in place as a string.
                        info.lookupTable = static_cast<const PDFObject_String*>(e)->bytes;
                        info.colorSpace = "Indexed";
                    } else if (IsName(e, "DeviceCMYK")) {
                        info.indexedBase = "CMYK";
                    } else if (IsName(e, "DeviceRGB")) {
                        info.indexedBase = "RGB";
                    }
                }
            }
        }
    }
    // No usable name was found, so the size decides. For 100 x 50 pixels, 5000 samples mean grey
    // and 15000 mean RGB. With 20000 the space stays empty, and DecodeImage returns a null image
    // for plain 8-bit samples.
    if (info.colorSpace.isEmpty()) {
        const qint64 pixels = qint64(info.width) * info.height;
        if (samples.size() == pixels) {
            info.colorSpace = "DeviceGray";
            if (csArray) {
                bool sep = false, black = false, cmyk = false;
                for (const auto& e : csArray->elements) {
                    sep = sep || IsName(e.get(), "Separation");
                    black = black || IsName(e.get(), "Black");
                    cmyk = cmyk || IsName(e.get(), "DeviceCMYK");
                }
                // In a Separation space the sample is an amount of ink: 0 is bare paper and 255
                // full black, the opposite of grey levels. DecodeImage therefore inverts the
                // finished picture.
                info.invert = sep && black && cmyk;
            }
        } else if (samples.size() % 3 == 0 && samples.size() / 3 == pixels) {
            info.colorSpace = "DeviceRGB";
        }
    }
    return true;
}

// Filters are tested before bit depth, because JPEG and fax data are still compressed and can't be
// read as rows. Each raw branch compares the sample count with the size of the rows before reading
// them. A combination without a branch leaves the image null.
QImage AITranslator::DecodeImage(const PdfImageInfo& info, const QByteArray& samples)
{
    const qint64 w = info.width;
    const qint64 h = info.height;
    // Sizes come from the file: checked in 64 bits before anything is made.
    if (w <= 0 || h <= 0 || w * h > maxRasterPixels)
        return QImage();
    QImage image;
    const qint64 L = samples.size();
    const auto* src = reinterpret_cast<const uchar*>(samples.constData());
    // QImage gives a null image when it can't get the memory, which is why the row loops also test
    // isNull.
    auto grey = [&]() {
        QImage g(int(w), int(h), QImage::Format_Grayscale8);
        return g;
    };
    if (info.IsDct()) {
        image = ReadEmbeddedPicture(samples, maxRasterPixels);
    } else if (info.IsCcittFax()) {
        // Fax data has no header of its own, so a minimal little-endian TIFF with a single strip
        // is built around it for the picture decoder.
        QByteArray tiff;
        // The length is given because the signature ends in a zero byte, which would otherwise end
        // the string early.
        tiff.append("\x49\x49\x2A\x00", 4);
        AppendLE(tiff, 8, 4);
        // Must equal the number of entries appended below. TIFF also wants them in ascending order
        // of tag.
        AppendLE(tiff, 9, 2);
        AppendTiffLongEntry(tiff, 256, quint32(w));
        AppendTiffLongEntry(tiff, 257, quint32(h));
        AppendTiffShortEntry(tiff, 258, 1);
        // A negative K means Group 4 coding, which is TIFF compression 4. Zero and positive values
        // are Group 3, compression 3.
        AppendTiffShortEntry(tiff, 259, info.k < 0 ? 4 : 3);
        AppendTiffShortEntry(tiff, 262, info.blackIs1 ? 1 : 0);
        // Where the strip starts: 8 bytes of header, 2 for the entry count, 9 x 12 for the entries
        // and 4 for the next-directory offset make 122. Adding or removing an entry changes this
        // number.
        AppendTiffLongEntry(tiff, 273, 122);
        AppendTiffShortEntry(tiff, 277, 1);
        // One strip holds all rows, so the rows per strip are the image height and the strip's
        // byte count is the whole sample length.
        AppendTiffLongEntry(tiff, 278, quint32(h));
        AppendTiffLongEntry(tiff, 279, quint32(L));
        AppendLE(tiff, 0, 4);
        tiff.append(samples);
        image = ReadEmbeddedPicture(tiff, maxRasterPixels);
    } else if (info.filter == "JPXDecode" || info.filter == "JBIG2Decode") {
        return QImage();
    } else if (info.bitsPerComponent == 1) {
        // Rows start on a byte boundary: 10 pixels take 2 bytes.
        const qint64 row = (w + 7) / 8;
        if (L < row * h) // padded rows, checked before reading
            return QImage();
        image = grey();
        for (qint64 y = 0; y < h && !image.isNull(); ++y) {
            uchar* out = image.scanLine(int(y));
            const uchar* r = src + y * row;
            // The leftmost pixel is the highest bit. Pixel 9 is in byte 1 under the mask 0x40.
            for (qint64 x = 0; x < w; ++x)
                out[x] = (r[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
        }
    } else if (info.bitsPerComponent == 8 && info.colorSpace == "DeviceRGB") {
        // Predictors from 10 up are the PNG ones, where each row starts with a byte naming its
        // filter type. A row of 10 RGB pixels is then 31 bytes instead of 30.
        const bool png = info.predictor >= 10;
        const qint64 row = w * 3 + (png ? 1 : 0);
        if (L < row * h)
            return QImage();
        image = grey();
        // PNG prediction treats the row above the first as zeros, so prev must start out cleared.
        QByteArray prev(int(w * 3), '\0'), cur(int(w * 3), '\0');
        for (qint64 y = 0; y < h && !image.isNull(); ++y) {
            const uchar* r = src + y * row;
            const uchar* px = r;
            if (png) {
                const int type = r[0];
                for (qint64 i = 0; i < w * 3; ++i) {
                    // Left means the same colour component one pixel back, hence 3 bytes. It comes
                    // from cur, which already holds restored values, so the bytes have to be
                    // worked through from left to right.
                    const quint8 left = i >= 3 ? quint8(cur[int(i - 3)]) : 0;
                    const quint8 upLeft = i >= 3 ? quint8(prev[int(i - 3)]) : 0;
                    cur[int(i)] = char(PngUnpredictByte(type, r[1 + i], left, quint8(prev[int(i)]), upLeft));
                }
                px = reinterpret_cast<const uchar*>(cur.constData());
            }
            uchar* out = image.scanLine(int(y));
            for (qint64 x = 0; x < w; ++x)
                out[x] = uchar(RgbToGray(px[3 * x], px[3 * x + 1], px[3 * x + 2]));
            // The restored row becomes the row above for the next pass, and the old buffer is
            // overwritten. The swap has to wait until the pixels are converted, because px points
            // into cur.
            if (png)
                std::swap(prev, cur);
        }
    } else if (info.bitsPerComponent == 8 && info.colorSpace == "DeviceGray") {
        image = grey();
        // Row length when padded to four bytes, with at least one byte of padding: a width of 5
        // gives 8.
        const qint64 padded = (w & ~qint64(3)) + 4;
        // The layout is told from the sample count, and the order of the tests matters. For 5 x 2
        // pixels, 10 bytes are tight rows, 12 with a PNG predictor are filter byte rows, 16 or
        // more are padded rows, and 12 without a predictor are rows with one spare byte at the
        // end. Other counts above 10 are read as tight rows and the surplus is ignored.
        if (L == w * h) {
            for (qint64 y = 0; y < h && !image.isNull(); ++y)
                std::memcpy(image.scanLine(int(y)), src + y * w, size_t(w));
        } else if (L == h * (w + 1) && info.predictor >= 10) {
            // PNG rows before padded rows: for widths of 4n - 1 both have the
            // same length, and the predictor says which it is.
            QByteArray prev(int(w), '\0'), cur(int(w), '\0');
            for (qint64 y = 0; y < h && !image.isNull(); ++y) {
                const uchar* r = src + y * (w + 1);
                for (qint64 i = 0; i < w; ++i) {
                    const quint8 left = i >= 1 ? quint8(cur[int(i - 1)]) : 0;
                    const quint8 upLeft = i >= 1 ? quint8(prev[int(i - 1)]) : 0;
                    cur[int(i)] = char(PngUnpredictByte(r[0], r[1 + i], left, quint8(prev[int(i)]), upLeft));
                }
                std::memcpy(image.scanLine(int(y)), cur.constData(), size_t(w));
                std::swap(prev, cur);
            }
        } else if (L >= h * padded) {
            for (qint64 y = 0; y < h && !image.isNull(); ++y)
                std::memcpy(image.scanLine(int(y)), src + y * padded, size_t(w));
        } else if (L == h * (w + 1)) {
            // The spare byte follows the pixels here, so copying starts at the row's first byte,
            // unlike in the PNG case.
            for (qint64 y = 0; y < h && !image.isNull(); ++y)
                std::memcpy(image.scanLine(int(y)), src + y * (w + 1), size_t(w));
        } else if (L >= w * h) {
            for (qint64 y = 0; y < h && !image.isNull(); ++y)
                std::memcpy(image.scanLine(int(y)), src + y * w, size_t(w));
        } else {
            return QImage(); // too few samples for the rows
        }
    } else if (info.bitsPerComponent == 8 && info.colorSpace == "DeviceCMYK") {
        // Only two exact lengths are accepted. For 10 x 2 pixels they are 80 bytes of plain rows,
        // or 82 with a filter byte on each row and a PNG predictor.
        const bool png = L != w * h * 4 && L == h * (w * 4 + 1) && info.predictor >= 10;
        if (!png && L != w * h * 4)
            return QImage();
        image = grey();
        const qint64 row = w * 4 + (png ? 1 : 0);
        QByteArray prev(int(w * 4), '\0'), cur(int(w * 4), '\0');
        for (qint64 y = 0; y < h && !image.isNull(); ++y) {
            const uchar* r = src + y * row;
            const uchar* px = r;
            if (png) {
                for (qint64 i = 0; i < w * 4; ++i) {
                    // One pixel back is 4 bytes in CMYK.
                    const quint8 left = i >= 4 ? quint8(cur[int(i - 4)]) : 0;
                    const quint8 upLeft = i >= 4 ? quint8(prev[int(i - 4)]) : 0;
                    cur[int(i)] = char(PngUnpredictByte(r[0], r[1 + i], left, quint8(prev[int(i)]), upLeft));
                }
                px = reinterpret_cast<const uchar*>(cur.constData());
            }
            uchar* out = image.scanLine(int(y));
            for (qint64 x = 0; x < w; ++x)
                out[x] = uchar(CmykToGray(px[4 * x], px[4 * x + 1], px[4 * x + 2], px[4 * x + 3]));
            if (png)
                std::swap(prev, cur);
        }
    } else if (info.bitsPerComponent == 8 && info.colorSpace == "Indexed" && !info.lookupTable.isEmpty()) {
        // Declared outside the branch because src may point into it until the pixel loop below is
        // done.
        QByteArray indices;
        if (info.predictor >= 10 && L == h * (w + 1)) {
            // PNG rows of one byte a pixel.
            indices.resize(int(w * h));
            QByteArray prev(int(w), '\0'), cur(int(w), '\0');
            for (qint64 y = 0; y < h; ++y) {
                const uchar* r = src + y * (w + 1);
                for (qint64 i = 0; i < w; ++i) {
                    const quint8 left = i >= 1 ? quint8(cur[int(i - 1)]) : 0;
                    const quint8 upLeft = i >= 1 ? quint8(prev[int(i - 1)]) : 0;
                    cur[int(i)] = char(PngUnpredictByte(r[0], r[1 + i], left, quint8(prev[int(i)]), upLeft));
                }
                std::memcpy(indices.data() + y * w, cur.constData(), size_t(w));
                std::swap(prev, cur);
            }
            // From here on both layouts read the same: one index per pixel in tight rows.
            src = reinterpret_cast<const uchar*>(indices.constData());
        } else if (L < w * h) {
            return QImage();
        }
        const QByteArray& table = info.lookupTable;
        // Bytes per colour in the table. Any base other than CMYK is read as three-byte RGB.
        const int entry = info.indexedBase == "CMYK" ? 4 : 3;
        const auto* t = reinterpret_cast<const uchar*>(table.constData());
        image = grey();
        int maxIndex = 0;
        for (qint64 y = 0; y < h && !image.isNull(); ++y) {
            uchar* out = image.scanLine(int(y));
            for (qint64 x = 0; x < w; ++x) {
                const int index = src[y * w + x];
                maxIndex = std::max(maxIndex, index);
                // Index 5 in a CMYK table takes bytes 20 to 23. The whole entry must fit in the
                // table, so a table cut off in mid-colour isn't read past its end.
                const qint64 at = qint64(index) * entry;
                if (at + entry > table.size()) {
                    out[x] = 0; // an index past the colour table
                    continue;
                }
                out[x] = uchar(entry == 4 ? CmykToGray(t[at], t[at + 1], t[at + 2], t[at + 3])
                                          : RgbToGray(t[at], t[at + 1], t[at + 2]));
            }
        }
        qDebug() << "maxIndex" << maxIndex;
    }
    // Done last so that it acts on finished grey levels, whichever branch made them.
    if (!image.isNull() && info.invert)
        image.invertPixels();
    return image;
}

// Returns a new shape that the caller owns, or null if the image is null or the shape won't take
// it.
BitmapShape* AITranslator::MakeBitmapShape(QImage image)
{
    if (image.isNull())
        return nullptr;
    // Image rows run from the top down while PDF's y axis points up, so the rows are flipped to
    // suit the page matrix.
    image = image.mirrored(false, true);
    // 1000 dots per metre is one pixel per millimetre, which is what lets the 1 / pw and 1 / ph
    // scaling below work from pixel counts.
    image.setDotsPerMeterX(1000);
    image.setDotsPerMeterY(1000);
    // Read before the image is moved into the shape, after which its size is no longer to be
    // relied on.
    const float pw = float(image.width());
    const float ph = float(image.height());
    auto bitmap = std::make_unique<BitmapShape>();
    if (!bitmap->SetImage(std::move(image), false, false, false))
        return nullptr;
    bitmap->layer = GetCutSetting(0, true);
    // The steps are in the order a point passes through them. The shift by half the size puts a
    // corner at zero, and the division by the pixel size gives the unit square in which PDF
    // defines an image. The current matrix then places that square on the page in points, the next
    // step turns points into millimetres with any mirroring, and the origin comes last. Swapping
    // steps would scale the shifts wrongly.
    Matrix2x3 m = Matrix2x3::FromTranslation(Point2(bitmap->halfWidth, bitmap->halfHeight));
    m = m.Multiply(Matrix2x3(1.0f / pw, 0, 0, 1.0f / ph, 0, 0));
    m = m.Multiply(currentMatrix);
    m = m.Multiply(Matrix2x3(mirrorX * kImgMmPerPoint, 0, 0, mirrorY * kImgMmPerPoint, 0, 0));
    m = m.Multiply(Matrix2x3::FromTranslation(origin));
    bitmap->SetTransform(m);
    return bitmap.release();
}

// The caller owns the shape returned; null means the image couldn't be read or placed.
BitmapShape* AITranslator::ReadImageXObject(const PDFObject_Dictionary* dictionary, const QByteArray& samples)
{
    PdfImageInfo info;
    if (!ReadImageDictionary(dictionary, samples, info))
        return nullptr;
    QImage mask;
    // The soft mask is a full image with its own dictionary and goes through the same two steps.
    // If it can't be read, mask stays null and the picture is used without it.
    if (const PDFObject* sm = Resolve(dictionary->Get("SMask")); sm && sm->tag == PDFObject::Stream) {
        const auto* ms = static_cast<const PDFObject_Stream*>(sm);
        PdfImageInfo maskInfo;
        if (ms->dictionary && ReadImageDictionary(ms->dictionary.get(), ms->data, maskInfo))
            mask = DecodeImage(maskInfo, ms->data);
    }
    QImage image = DecodeImage(info, samples);
    if (image.isNull())
        return nullptr;
    // The mask is applied only if it matches the picture pixel for pixel; it isn't scaled. The
    // conversion comes first because the grey format has no room for alpha.
    if (!mask.isNull() && mask.size() == image.size() && mask.allGray()) {
        image = image.convertToFormat(QImage::Format_ARGB32);
        image.setAlphaChannel(mask);
    }
    return MakeBitmapShape(std::move(image));
}

// Starts at the first parameter and returns the offset at which the content parser can go on: just
// after "EI", or the end of the content if "ID" or "EI" isn't found. The position is the same
// whether or not a picture could be made.
qint64 AITranslator::ReadInlineImage(PDFObject_Dictionary* /*resources*/, const QByteArray& content, qint64 at)
{
    // The parameters up to "ID", then the samples up to "EI" standing alone.
    const char* text = content.constData();
    const qint64 length = content.size();
    qint64 i = at;
    // The translator's operand list serves as a token buffer here. It is cleared before and after,
    // so no parameters are left over as operands for the next operator.
    operands.clear();
    qint64 dataStart = -1;
    while (i < length) {
        while (i < length && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
            ++i;
        qint64 j = i;
        // A slash both starts a name and ends the token before it, so "/W 10/H 5" splits into /W,
        // 10, /H and 5. Without this step over the leading slash the loop below would stop at
        // once.
        if (j < length && text[j] == '/') {
            ++j;
        }
        while (j < length && !(text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\n'
                               || text[j] == '/' || text[j] == '[' || text[j] == ']'))
            ++j;
        // Only a bracket gets here without moving on. It is skipped, as the scan would otherwise
        // stay on it for ever.
        if (j == i) {
            ++i;
            continue;
        }
        const ContentToken t{text + i, int(j - i)};
        if (t.Is("ID")) {
            // Exactly one separating byte follows "ID". Skipping more could eat samples that look
            // like white space.
            dataStart = j + 1;
            break;
        }
        // Tokens beyond 64 aren't stored, but the scan goes on so that "ID" is still found.
        if (operands.size() < 64)
            operands.emplace_back(t.p, size_t(t.n));
        i = j;
    }
    // If "ID" is the very end of the content, dataStart is length + 1.
    if (dataStart < 0 || dataStart > length)
        return length;
    qint64 end = -1;
    // Samples can contain the bytes "EI" by chance, so the pair counts only with a space or line
    // break before it and white space or the end of the content after it. Right at dataStart
    // nothing is needed before it, which allows for empty data.
    for (qint64 k = dataStart; k + 1 < length; ++k) {
        if (text[k] == 'E' && text[k + 1] == 'I'
            && (k + 2 >= length || text[k + 2] == ' ' || text[k + 2] == '\n' || text[k + 2] == '\r'
                || text[k + 2] == '\t')
            && (k == dataStart || text[k - 1] == ' ' || text[k - 1] == '\n' || text[k - 1] == '\r')) {
            end = k;
            break;
        }
    }
    if (end < 0)
        return length;
    PdfImageInfo info;
    // The window moves by one token, not two, so an odd token doesn't put later pairs out of step.
    // A pair such as "10", "/H" matches no key. A size that isn't a number becomes 0, which
    // DecodeImage refuses.
    for (size_t p = 0; p + 1 < operands.size(); ++p) {
        const QByteArray key = QByteArray::fromStdString(operands[p]);
        const QByteArray value = QByteArray::fromStdString(operands[p + 1]);
        if (key == "/W")
            info.width = value.toInt();
        else if (key == "/H")
            info.height = value.toInt();
        else if (key == "/BPC")
            info.bitsPerComponent = value.toInt();
        else if (key == "/CS" && (value == "/RGB" || value == "/DeviceRGB"))
            info.colorSpace = "DeviceRGB";
        else if (key == "/CS" && (value == "/G" || value == "/DeviceGray"))
            info.colorSpace = "DeviceGray";
        else if (key == "/CS" && (value == "/CMYK" || value == "/DeviceCMYK"))
            info.colorSpace = "DeviceCMYK";
        else if (key == "/F" && value == "/DCT")
            info.filter = "DCTDecode";
    }
    operands.clear();
    // The byte before "EI" is the white space that separates it.
    qint64 dataEnd = end;
    // At most one byte is taken off, since further white space may belong to the samples.
    if (dataEnd > dataStart && (text[dataEnd - 1] == '\n' || text[dataEnd - 1] == ' ' || text[dataEnd - 1] == '\r'))
        --dataEnd;
    const QByteArray samples = content.mid(int(dataStart), int(dataEnd - dataStart));
    // The image is decoded even if its layer isn't kept, and the shape is dropped afterwards.
    if (BitmapShape* bitmap = MakeBitmapShape(DecodeImage(info, samples))) {
        // AddChild takes over the shape. With no current group, or inside a layer that isn't kept,
        // it has no owner and is deleted here.
        if (currentGroup && !(inLayer && !layerKept))
            currentGroup->AddChild(std::unique_ptr<Shape>(bitmap), false);
        else
            delete bitmap;
    }
    return end + 2;
}
