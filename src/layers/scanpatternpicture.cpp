/*
 * Chooses the indicator picture for a scan mode and paints it, with both copies of a cross-hatch
 * going through one helper so that they share scale and mirroring.
 */
#include "layers/scanpatternpicture.h"

#include <QPainter>

#include <algorithm>

QString ScanPatternPictureName(bool offset, bool bidirectional)
{
    if (offset)
        return QStringLiteral(":/res/icons/offsetfill.png");
    return bidirectional ? QStringLiteral(":/res/icons/bidirectional.png")
                         : QStringLiteral(":/res/icons/unidirectional.png");
}

namespace {

void DrawTurned(QPainter& p, const QPixmap& picture, int size, double scale, double angle, bool mirrored)
{
    p.save();
    // The origin moves to the canvas centre first, so the turn, the flip and the half-size offset
    // all pivot there.
    p.translate(size / 2.0, size / 2.0);
    // Qt turns clockwise for positive angles (y points down), so the
    // counter-clockwise turn on screen is the negative angle.
    p.rotate(mirrored ? angle : -angle);
    // A point is flipped first and turned after, so with the opposite turn the result is the exact
    // mirror image of the unmirrored drawing.
    p.scale(mirrored ? -scale : scale, scale);
    p.drawPixmap(QPointF(-picture.width() / 2.0, -picture.height() / 2.0), picture);
    p.restore();
}

} // namespace

QPixmap DrawScanPattern(const QPixmap& picture, int size, double angleDegrees, bool mirrored,
                        bool crossHatch, const QColor& background)
{
    QPixmap canvas(size, size);
    canvas.fill(background);
    if (picture.isNull() || picture.width() <= 0)
        return canvas;
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The width guard above keeps this division valid; a 220 pixel wide picture on a 110 pixel
    // canvas gives 110 / 220 * 0.7 = 0.35.
    const double scale = double(std::min(canvas.width(), canvas.height())) / picture.width() * 0.7;
    DrawTurned(p, picture, size, scale, angleDegrees, mirrored);
    if (crossHatch) {
        p.setOpacity(0.4);
        DrawTurned(p, picture, size, scale, angleDegrees + 90.0, mirrored);
    }
    p.end();
    return canvas;
}
