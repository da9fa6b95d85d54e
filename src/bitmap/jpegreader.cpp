#include "bitmap/jpegreader.h"

#include <QtEndian>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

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

void JpegProgress(j_common_ptr info)
{
    auto* decoder = reinterpret_cast<j_decompress_ptr>(info);
    if (decoder->input_scan_number > kJpegMaxScans) {
        auto* errors = reinterpret_cast<JpegErrors*>(info->err);
        std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kJpegMaxScans);
        longjmp(errors->jump, 1);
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

bool JpegReadRows(jpeg_decompress_struct* decoder, JpegErrors* errors, JSAMPROW* rows)
{
    if (setjmp(errors->jump))
        return false;
    while (decoder->output_scanline < decoder->output_height)
        jpeg_read_scanlines(decoder, rows + decoder->output_scanline,
                            decoder->output_height - decoder->output_scanline);
    jpeg_finish_decompress(decoder);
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
    jpeg_progress_mgr progress;
    std::memset(&progress, 0, sizeof progress);
    progress.progress_monitor = JpegProgress;

    const auto refuse = [&](const QString& reason) {
        error = reason;
        return Outcome::Refused;
    };
    const auto libraryReason = [&] { return QString::fromLatin1(errors.message).trimmed(); };
    const auto damagedOr = [&](const QString& reason) {
        const int code = errors.base.msg_code;
        if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)
            return QStringLiteral("the image data is damaged (%1)").arg(reason);
        return reason;
    };

    const bool headerRead = JpegReadHeader(&decoder, &errors, reinterpret_cast<const unsigned char*>(bytes.constData()),
                                           static_cast<unsigned long>(bytes.size()));
    // Created (or failed while creating, which leaves it safe to destroy).
    JpegDecoderGuard guard{&decoder};
    if (!headerRead)
        return refuse(damagedOr(libraryReason()));
    decoder.progress = &progress;

    const qint64 width = decoder.image_width;
    const qint64 height = decoder.image_height;
    if (width <= 0 || height <= 0)
        return refuse(QStringLiteral("the image declares no pixels"));
    if (width * height > request.maxPixels)
        return refuse(QStringLiteral("image of %1 x %2 pixels too large").arg(width).arg(height));

    bool grey = request.grey;
    switch (decoder.jpeg_color_space) {
    case JCS_GRAYSCALE:
        grey = true;
        break;
    case JCS_YCbCr:
    case JCS_RGB:
        break;
    default:
        // CMYK, YCCK and models libjpeg cannot name: Qt's reader knows how
        // Adobe inverts its ink values.
        return Outcome::NotHandled;
    }
    decoder.out_color_space = grey ? JCS_GRAYSCALE
                                   : (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB);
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
    if (!JpegReadRows(&decoder, &errors, rows.data()))
        return refuse(damagedOr(libraryReason()));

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
