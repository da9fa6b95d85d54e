#include "bitmap/jpegreader.h"

#include <QtEndian>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "foundation/picturecheck.h"

namespace {

// A progressive file may split its picture into any number of scans, each a
// pass over the whole coefficient buffer; real encoders write a few dozen.
constexpr int kJpegMaxScans = 500;

// libjpeg reports a fatal error by calling error_exit, which must not
// return. It jumps back to the setjmp of the stage that called into the
// library; every stage below holds no C++ object that the jump could skip.
struct JpegErrors {
    jpeg_error_mgr base; // first: libjpeg sees only this part
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegFail(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    longjmp(errors->jump, 1);
}

// Warnings (level -1) of data that ended early end the decode at once: the
// library would go on and fill the missing rows with grey. Trace messages
// (level 0 and above) and other warnings are left alone.
void JpegMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    info->err->num_warnings++;
    const int code = info->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)
        JpegFail(info);
}

// What the progress hook keeps between its calls: the scans counted, and
// where arithmetic-coded data first ran out.
struct JpegWatch {
    jpeg_progress_mgr base; // first: libjpeg sees only this part
    // The iMCU row being read when the data ran out; -1 while they last.
    int dataEndedAt;
};

// An arithmetic decoder that meets a marker goes on with zero bits, as the
// format allows (the encoder drops the zero bytes a flat end of the
// picture makes), and says nothing: unlike Huffman data, which warns. So
// the iMCU row is noted where the data of a scan holding the DC values ran
// out; the rows past it are checked once decoded.
void JpegProgress(j_common_ptr info)
{
    auto* decoder = reinterpret_cast<j_decompress_ptr>(info);
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (decoder->input_scan_number > kJpegMaxScans) {
        std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kJpegMaxScans);
        longjmp(errors->jump, 1);
    }
    const int marker = decoder->unread_marker;
    auto* watch = reinterpret_cast<JpegWatch*>(decoder->progress);
    if (decoder->arith_code && marker != 0 && !(marker >= 0xD0 && marker <= 0xD7) && decoder->Ss == 0
        && decoder->Ah == 0 && decoder->input_iMCU_row + 1 < decoder->total_iMCU_rows
        && (watch->dataEndedAt < 0 || int(decoder->input_iMCU_row) < watch->dataEndedAt))
        watch->dataEndedAt = int(decoder->input_iMCU_row);
}

// How decoded rows reach the picture.
enum class JpegRows {
    Direct,        // straight into the picture's rows (grey, or BGRA)
    GreyFromBgra,  // colour rows, turned grey by Qt's rule
    RgbFromCmyk,   // inverted CMYK rows, as Qt's reader converts them
    GreyFromCmyk,  // the same, then grey
};

// Qt's reader takes the ink values of CMYK files as Adobe writes them
// (inverted): each channel is scaled by K.
inline QRgb JpegCmykPixel(const uchar* p)
{
    const int k = p[3];
    return qRgb(k * p[0] / 255, k * p[1] / 255, k * p[2] / 255);
}

void JpegConvertRow(JpegRows kind, const uchar* in, uchar* out, int width)
{
    switch (kind) {
    case JpegRows::Direct:
        break;
    case JpegRows::GreyFromBgra:
        // The rule of QImage's conversion to Format_Grayscale8 (qGray),
        // which every other format meets in the bitmap's normalisation.
        for (int x = 0; x < width; ++x, in += 4)
            out[x] = uchar(qGray(in[2], in[1], in[0]));
        break;
    case JpegRows::RgbFromCmyk:
        for (int x = 0; x < width; ++x, in += 4)
            reinterpret_cast<QRgb*>(out)[x] = JpegCmykPixel(in);
        break;
    case JpegRows::GreyFromCmyk:
        for (int x = 0; x < width; ++x, in += 4)
            out[x] = uchar(qGray(JpegCmykPixel(in)));
        break;
    }
}

// The stages, each behind its own jump point.
bool JpegReadHeader(jpeg_decompress_struct* decoder, JpegErrors* errors, const unsigned char* data,
                    unsigned long size)
{
    if (setjmp(errors->jump))
        return false;
    jpeg_create_decompress(decoder);
    jpeg_mem_src(decoder, data, size);
    jpeg_read_header(decoder, TRUE);
    return true;
}

bool JpegOutputSize(jpeg_decompress_struct* decoder, JpegErrors* errors, unsigned int scale)
{
    if (setjmp(errors->jump))
        return false;
    decoder->scale_num = scale;
    decoder->scale_denom = 8;
    jpeg_calc_output_dimensions(decoder);
    return true;
}

bool JpegStart(jpeg_decompress_struct* decoder, JpegErrors* errors)
{
    if (setjmp(errors->jump))
        return false;
    jpeg_start_decompress(decoder);
    return true;
}

// Reads every row into `rows` (the picture's), through the `strip` rows
// (a few rows of 4 bytes a pixel) when they need converting.
bool JpegReadRows(jpeg_decompress_struct* decoder, JpegErrors* errors, JSAMPROW* rows, JpegRows kind,
                  JSAMPROW* strip, int stripRows)
{
    if (setjmp(errors->jump))
        return false;
    const int width = int(decoder->output_width);
    while (decoder->output_scanline < decoder->output_height) {
        if (kind == JpegRows::Direct) {
            jpeg_read_scanlines(decoder, rows + decoder->output_scanline,
                                decoder->output_height - decoder->output_scanline);
            continue;
        }
        const JDIMENSION first = decoder->output_scanline;
        const JDIMENSION made = jpeg_read_scanlines(decoder, strip, JDIMENSION(stripRows));
        for (JDIMENSION i = 0; i < made; ++i)
            JpegConvertRow(kind, strip[i], rows[first + i], width);
    }
    jpeg_finish_decompress(decoder);
    return true;
}

// Whether rows from `from` to the end are one colour throughout: what the
// data of an arithmetic-coded picture may leave to the decoder.
bool JpegRowsAreFlat(const QImage& image, int from)
{
    if (from >= image.height())
        return true;
    const int bytes = image.format() == QImage::Format_Grayscale8 ? 1 : 4;
    const uchar* first = image.constScanLine(from);
    for (int x = 1; x < image.width(); ++x)
        if (std::memcmp(first, first + x * bytes, size_t(bytes)) != 0)
            return false;
    const size_t rowBytes = size_t(image.width()) * size_t(bytes);
    for (int y = from + 1; y < image.height(); ++y)
        if (std::memcmp(first, image.constScanLine(y), rowBytes) != 0)
            return false;
    return true;
}

// Frees the decoder whichever way the read ends.
struct JpegDecoderGuard {
    jpeg_decompress_struct* decoder;
    ~JpegDecoderGuard() { jpeg_destroy_decompress(decoder); }
};

} // namespace

bool JpegReader::IsJpeg(const QByteArray& bytes)
{
    return bytes.size() >= 3 && bytes.startsWith("\xFF\xD8\xFF");
}

JpegReader::Outcome JpegReader::Read(const QByteArray& bytes, const Request& request, QImage& out, QString& error)
{
    if (!IsJpeg(bytes))
        return Outcome::NotHandled;
    jpeg_decompress_struct decoder;
    std::memset(&decoder, 0, sizeof decoder);
    JpegErrors errors;
    std::memset(&errors, 0, sizeof errors);
    decoder.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = JpegFail;
    errors.base.emit_message = JpegMessage;
    JpegWatch watch;
    std::memset(&watch, 0, sizeof watch);
    watch.base.progress_monitor = JpegProgress;
    watch.dataEndedAt = -1;

    const auto refuse = [&](const QString& reason) {
        error = reason;
        return Outcome::Refused;
    };
    const auto libraryReason = [&] { return QString::fromLatin1(errors.message).trimmed(); };
    const auto damagedOr = [&](const QString& reason) {
        const int code = errors.base.msg_code;
        if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) {
            const QSize declared(int(decoder.image_width), int(decoder.image_height));
            return PictureCheck::EndsEarly(declared.isEmpty() ? QSize() : declared, reason);
        }
        return reason;
    };

    const bool headerRead = JpegReadHeader(&decoder, &errors, reinterpret_cast<const unsigned char*>(bytes.constData()),
                                           static_cast<unsigned long>(bytes.size()));
    // Created (or failed while creating, which leaves it safe to destroy).
    JpegDecoderGuard guard{&decoder};
    if (!headerRead)
        return refuse(damagedOr(libraryReason()));
    decoder.progress = &watch.base;

    const qint64 width = decoder.image_width;
    const qint64 height = decoder.image_height;
    if (width <= 0 || height <= 0)
        return refuse(QStringLiteral("the image declares no pixels"));
    if (width * height > request.maxPixels)
        return refuse(QStringLiteral("image of %1 x %2 pixels too large").arg(width).arg(height));

    bool grey = request.grey;
    bool cmyk = false;
    switch (decoder.jpeg_color_space) {
    case JCS_GRAYSCALE:
        grey = true;
        break;
    case JCS_YCbCr:
    case JCS_RGB:
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        // Adobe's print separations: libjpeg gives the inks, converted
        // below as Qt's reader converts them.
        cmyk = true;
        break;
    default:
        // Models libjpeg cannot name.
        return Outcome::NotHandled;
    }
    JpegRows kind = JpegRows::Direct;
    if (cmyk) {
        decoder.out_color_space = JCS_CMYK;
        kind = grey ? JpegRows::GreyFromCmyk : JpegRows::RgbFromCmyk;
    } else if (grey && decoder.jpeg_color_space != JCS_GRAYSCALE) {
        // Colour rows turned grey one strip at a time: the same grey as any
        // other format's, with no colour copy of the whole picture.
        decoder.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
        kind = JpegRows::GreyFromBgra;
    } else {
        decoder.out_color_space = grey ? JCS_GRAYSCALE
                                       : (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB);
    }
    decoder.dct_method = JDCT_ISLOW;

    // The smallest n/8 that still gives the pixels asked for.
    unsigned int scale = 8;
    if (!request.atLeast.isEmpty()) {
        for (unsigned int n = 1; n <= 8; ++n) {
            if (!JpegOutputSize(&decoder, &errors, n))
                return refuse(libraryReason());
            if (qint64(decoder.output_width) >= request.atLeast.width()
                && qint64(decoder.output_height) >= request.atLeast.height()) {
                scale = n;
                break;
            }
        }
    }
    if (!JpegOutputSize(&decoder, &errors, scale))
        return refuse(libraryReason());
    if (!JpegStart(&decoder, &errors))
        return refuse(damagedOr(libraryReason()));

    const int outWidth = int(decoder.output_width);
    const int outHeight = int(decoder.output_height);
    QImage image(outWidth, outHeight, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (image.isNull())
        return refuse(QStringLiteral("not enough memory for %1 x %2 pixels").arg(outWidth).arg(outHeight));
    std::vector<JSAMPROW> rows(static_cast<size_t>(outHeight));
    for (int y = 0; y < outHeight; ++y)
        rows[size_t(y)] = image.scanLine(y);
    const int stripRows = std::max(1, decoder.rec_outbuf_height);
    std::vector<uchar> stripBytes;
    std::vector<JSAMPROW> strip;
    if (kind != JpegRows::Direct) {
        stripBytes.resize(size_t(stripRows) * size_t(outWidth) * 4);
        for (int i = 0; i < stripRows; ++i)
            strip.push_back(stripBytes.data() + size_t(i) * size_t(outWidth) * 4);
    }
    if (!JpegReadRows(&decoder, &errors, rows.data(), kind, strip.data(), stripRows))
        return refuse(damagedOr(libraryReason()));
    // Arithmetic-coded data that ran out: a flat end of the picture is what
    // an encoder leaves out, anything else was made up by the decoder.
    if (watch.dataEndedAt >= 0) {
        const qint64 iMcuRows = std::max<qint64>(1, decoder.total_iMCU_rows);
        const int from = int((qint64(watch.dataEndedAt) + 1) * outHeight / iMcuRows
                             + (outHeight + iMcuRows - 1) / iMcuRows);
        if (!JpegRowsAreFlat(image, from))
            return refuse(PictureCheck::EndsEarly(QSize(int(width), int(height)),
                                                  QStringLiteral("the arithmetic-coded data stop at row %1")
                                                      .arg(qint64(watch.dataEndedAt) * outHeight / iMcuRows)));
    }

    // The JFIF density, in dots per metre as Qt's reader gives it; a
    // picture decoded smaller covers the same paper at fewer dots.
    double perMetre = 0.0;
    if (decoder.density_unit == 1)
        perMetre = 100.0 / 2.54;
    else if (decoder.density_unit == 2)
        perMetre = 100.0;
    if (perMetre > 0.0) {
        const double shrink = double(outWidth) / double(width);
        image.setDotsPerMeterX(int(perMetre * decoder.X_density * shrink));
        image.setDotsPerMeterY(int(perMetre * decoder.Y_density * (double(outHeight) / double(height))));
    }
    out = std::move(image);
    return Outcome::Decoded;
}
