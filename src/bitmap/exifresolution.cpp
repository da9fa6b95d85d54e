/*
 * Reads the X and Y resolution from an image's EXIF data through libexif and scales both to dots
 * per metre. Values gather in locals and reach the caller's outputs only after the last check, so
 * a failed read leaves them untouched.
 */
#include "bitmap/exifresolution.h"

#include <memory>

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

namespace {

struct ExifDataDeleter {
    void operator()(ExifData* d) const { exif_data_unref(d); }
};

bool Rational(ExifContent* ifd, ExifTag tag, ExifByteOrder order, double& out)
{
    ExifEntry* e = exif_content_get_entry(ifd, tag);
    // exif_get_rational takes a bare pointer and reads two 32-bit numbers, so the entry must hold
    // at least 8 bytes.
    if (!e || e->format != EXIF_FORMAT_RATIONAL || e->components < 1 || e->size < 8)
        return false;
    const ExifRational r = exif_get_rational(e->data, order);
    // A zero denominator cannot be divided by, and a zero numerator would give a density of 0.
    if (r.denominator == 0 || r.numerator == 0)
        return false;
    out = double(r.numerator) / double(r.denominator);
    return true;
}

} // namespace

bool ExifResolution::Read(const QByteArray& fileBytes, double& dotsPerMeterX, double& dotsPerMeterY)
{
    if (fileBytes.isEmpty())
        return false;
    std::unique_ptr<ExifData, ExifDataDeleter> data(exif_data_new());
    if (!data)
        return false;
    // Only the tags are wanted: no maker notes, no fix-ups that invent values.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_option(data.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    exif_data_load_data(data.get(), reinterpret_cast<const unsigned char*>(fileBytes.constData()),
                        unsigned(fileBytes.size()));
    ExifContent* ifd = data->ifd[EXIF_IFD_0];
    if (!ifd)
        return false;
    const ExifByteOrder order = exif_data_get_byte_order(data.get());
    double x = 0.0;
    double y = 0.0;
    if (!Rational(ifd, EXIF_TAG_X_RESOLUTION, order, x) || !Rational(ifd, EXIF_TAG_Y_RESOLUTION, order, y))
        return false;
    int unit = 2; // inches unless stated
    if (ExifEntry* e = exif_content_get_entry(ifd, EXIF_TAG_RESOLUTION_UNIT)) {
        if (e->format == EXIF_FORMAT_SHORT && e->size >= 2)
            unit = exif_get_short(e->data, order);
    }
    double perMetre = 0.0;
    // For example, 300 dots per inch become 300 / 0.0254, about 11811 per metre; 118 per
    // centimetre become 11800.
    if (unit == 2)
        perMetre = 1.0 / 0.0254;
    else if (unit == 3)
        perMetre = 100.0;
    else
        return false;
    dotsPerMeterX = x * perMetre;
    dotsPerMeterY = y * perMetre;
    return true;
}
