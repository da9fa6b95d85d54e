#pragma once

#include <QImage>
#include <QTransform>

#include "foundation/matrix2x3.h"
#include "foundation/rect2.h"

class BitmapShape;
class CutSetting;

// Steps the image scanner and the raster scanner's bitmap passes share:
// placing a bitmap's processed image on a scan pixel grid and the grey
// conventions of the grey image modes.
namespace BitmapScanImage {

// Bounds of the bitmap's outline mapped by `m`.
Rect2 OutlineBounds(BitmapShape& bitmap, const Matrix2x3& m);

// Image pixels onto the bitmap's own centred rectangle (mm): pixel (0, 0)
// at its minimum corner.
QTransform ImageToLocal(const BitmapShape& bitmap, const QImage& image);

// The whole part of a pixel count or offset. A value a rounding error short
// of a whole number is that number: cutting 5.9999998 down to 5 would lose
// or shift a whole pixel.
double WholePart(double v);

// The translation of `t` cut to whole pixels, so that pixel centres stay on
// the grid.
QTransform DropTranslationFraction(const QTransform& t);

// A width x height 32-bit ARGB picture filled with transparent white
// (transparent black for a negative layer) with `image` drawn into it
// through `t`, smoothed when asked. Null when it cannot be allocated.
QImage DrawTarget(const QImage& image, const QTransform& t, int width, int height, bool negative,
                  bool smooth);

// DrawTarget's two steps. A smooth placement of 2:1 or smaller first reduces
// the picture by area means (`drawn`, with the `placement` that lays it where
// `t` lays the picture); otherwise `drawn` is the picture and `placement` `t`.
void ReduceForGrid(const QImage& image, const QTransform& t, bool smooth, QImage& drawn, QTransform& placement);
QImage PaintTarget(const QImage& drawn, const QTransform& placement, int width, int height, bool negative,
                   bool smooth);

// The same picture as DrawTarget's, without a painter, when `t` lays a grey
// picture on the grid pixel for pixel: scales of +1 or -1 (give or take a
// drift under 1/512 pixel across the target, which a bilinear weight cannot
// show) and a whole-pixel translation. Then every target pixel is either
// one picture pixel or not covered at all, so `grey` holds DrawTarget's grey
// (255 uncovered, 0 on a negative layer) and `covered` the opaque pixels.
// False, with nothing set, when the picture is not 8-bit grey, the
// placement is any other, or the target cannot be allocated.
bool CopyGreyTarget(const QImage& image, const QTransform& t, int width, int height, bool negative, QImage& grey,
                    QRect& covered);

// The grey that stands for pure white on an opaque pixel: 254 (burned at
// power factor 0) when the layer's enabled laser has a minimum power, else
// 255 (never burned).
int WhiteSubstitute(const CutSetting* layer);

// The grey of every pixel of a 32-bit picture (colours as stored, alpha
// left out). Null when it cannot be allocated.
QImage GreyOf(const QImage& argb);

// Whether a pixel of the picture counts as opaque for the grey modes: alpha
// above 127, or exactly 127 with a colour.
inline bool GreyOpaque(QRgb p)
{
    return qAlpha(p) > 127 || (qAlpha(p) == 127 && (p & 0x00FFFFFFu) != 0);
}

// Power factor of a burned grey value: 254 burns at 0, 0 at the full scale.
inline float GreyValue(int grey, float powerScale)
{
    return float(254 - grey) * 0.003937008f * powerScale;
}

// Bit `x` of a row of a 1-bit image, least significant bit first.
inline bool MonoBit(const uchar* row, int x)
{
    return (row[x >> 3] >> (x & 7)) & 1u;
}

inline void SetMonoBit(uchar* row, int x)
{
    row[x >> 3] = uchar(row[x >> 3] | (1u << (x & 7)));
}

} // namespace BitmapScanImage
