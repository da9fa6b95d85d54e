/*
 * Renders the sample picture in a chosen image mode and supplies the text that describes the mode.
 * The sample from LoadDitherPreviewSource is meant as the input of RenderDitherPreview, which
 * keeps nothing between calls. The mode number picks the rendering and is also the index into the
 * text table, so the order of the table's rows is tied to the ImageMode values.
 */
#include "layers/ditherpreview.h"

#include <QCoreApplication>

#include "bitmap/ditherer.h"
#include "bitmap/halftoneimage.h"
#include "document/cuttypes.h"

QImage LoadDitherPreviewSource()
{
    QImage picture(QStringLiteral(":/res/icons/DitherPreview.png"));
    // Leaves early because scaling a null image would only log a warning.
    if (picture.isNull())
        return picture;
    return picture
        .scaled(kDitherPreviewWidth, kDitherPreviewHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

double HalftonePreviewCellSize(double cellsPerInch)
{
    // 10 cells per inch give 200 / 10 = 20 pixels, and 50 give 4. Zero or a negative value gives 0
    // instead of a division by zero or a negative size.
    return cellsPerInch > 0.0 ? 200.0 / cellsPerInch : 0.0;
}

QImage RenderDitherPreview(const QImage& source, int mode, double halftoneCells, double halftoneAngle,
                           bool galvo)
{
    // Decided before the null check, so the galvo editor gets its black picture even without a
    // sample. In the gantry editor this mode goes on to the ditherer.
    if (galvo && mode == ImageMode::Slice3D) {
        QImage black(kDitherPreviewWidth, kDitherPreviewHeight, QImage::Format_ARGB32_Premultiplied);
        black.fill(Qt::black);
        return black;
    }
    if (source.isNull())
        return QImage();
    Ditherer ditherer;
    ditherer.Init(1.0f);
    if (mode == ImageMode::Halftone)
        return HalftoneImage(ditherer, source, float(HalftonePreviewCellSize(halftoneCells)), float(halftoneAngle));
    QImage out = ditherer.DitherImage(source, mode, 128);
    // The integer division turns a width of 384 into 48; the height stays.
    if (mode == ImageMode::Hacktone && !out.isNull())
        out = out.scaled(out.width() / 8, out.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return out;
}

namespace {

// A mode's source text and, where needed, the translator's comment. QT_TRANSLATE_NOOP3 expands to
// a braced pair by itself, so its row below has no braces of its own.
struct ModeText
{
    const char* text;
    const char* comment;
};

// Source texts of both editors' contexts, by mode. Mode 10 differs between
// the editors and is handled apart.
const ModeText kModeTexts[] = {
    {QT_TRANSLATE_NOOP("CutSettingEdit", "Threshold: simple black/white - use for outlines,\n"
                                         "or images dithered outside of %1."), nullptr},
    QT_TRANSLATE_NOOP3("CutSettingEdit", "Ordered: Good for cartoon or simple, unshaded\n"
                                         "images. Good shading, but visibly patterned.",
                       "ordered, as in regular / patterned"),
    {QT_TRANSLATE_NOOP("CutSettingEdit", "Atkinson: A good 'in-between' mode for solid-color\n"
                                         " or smooth shaded images."), nullptr},
    {QT_TRANSLATE_NOOP("CutSettingEdit", "Dithered: Floyd-Steinberg diffusion dithering.\n"
                                         "Good choice for smooth shaded or photo images."), nullptr},
    {QT_TRANSLATE_NOOP("CutSettingEdit", "Stucki: High quality dithering. Slightly faster than Jarvis\n"
                                         "a good choice for smooth shaded or photo images."), nullptr},
    {QT_TRANSLATE_NOOP("CutSettingEdit", "Jarvis: High quality dithering. Usually the best\n"
                                         "choice for smooth shaded or photo images."), nullptr},
    {QT_TRANSLATE_NOOP("CutSettingEdit", "Newsprint: Emulates newspaper halftone. Good shading, but visibly\n"
                                         "patterned. Good for higher DPI settings, or Smoothie controllers."),
     nullptr},
    {QT_TRANSLATE_NOOP("CutSettingEdit", "Halftone: Good quality shading for high DPI.\n"
                                         "Like newsprint but with variable cell size."), nullptr},
    {QT_TRANSLATE_NOOP("CutSettingEdit", "Sketch: Useful for line drawings or handwriting - tries to detect edges."),
     nullptr},
    {QT_TRANSLATE_NOOP("CutSettingEdit", "With a CO2 laser, this is variable depth (3D), not shading.\n"
                                         "With a diode this can give great shading, but is harder to use than "
                                         "dithering."), nullptr},
    {nullptr, nullptr},
    {QT_TRANSLATE_NOOP("CutSettingEdit", "Pause and fire the laser at constant power, but varying the time.\n"
                                         "Similar to grayscale, slower, but excellent results."), nullptr},
    {QT_TRANSLATE_NOOP("CutSettingEdit", "HackTone: A new shading mode designed for CO2 lasers."), nullptr},
};

} // namespace

QString DitherModeDescription(int mode, bool galvo)
{
    // The table's texts are marked under "CutSettingEdit" but looked up under the galvo name for
    // that editor, so they need translations in both contexts. Where one is missing, translate
    // returns the English source.
    const char* context = galvo ? "CutSettingEditGalvo" : "CutSettingEdit";
    if (mode == ImageMode::Slice3D) {
        if (!galvo)
            return QString();
        return QCoreApplication::translate(
            context, QT_TRANSLATE_NOOP("CutSettingEditGalvo", "Used for deep engraving with a grayscale 3D Relief image"));
    }
    // The range is tested before the table is read. With 13 rows, modes 0 to 12 are valid indexes,
    // and row 10 has no text.
    if (mode < 0 || mode >= int(sizeof kModeTexts / sizeof kModeTexts[0]) || !kModeTexts[mode].text)
        return QString();
    // The comment is part of the lookup key, so it must be passed exactly as it was marked.
    const QString text = QCoreApplication::translate(context, kModeTexts[mode].text, kModeTexts[mode].comment);
    // Only this text holds a %1; calling arg on the others would log a warning. It is filled after
    // translation, so a translator may move the marker.
    if (mode == ImageMode::Threshold)
        return text.arg(QStringLiteral("Kestrelux"));
    return text;
}
