/*
 * Shows a picture that the user pans by dragging and zooms with the wheel. The view state is a
 * centre in content units and a zoom relative to the fitted size; UpdateViewTransform derives
 * view, its inverse, fitScale and pixelSize from them, so it must run after a change of either.
 * Content y runs from -height to 0, because the default flipTransform negates the picture's rows
 * before view is applied. Gestures emit the normalised centre, the zoom or both, in the form that
 * FollowCenter and FollowScale take.
 */
#include "foundation/widgets/bitmapinteractionwidget.h"

#include "foundation/appstate.h"
#include "foundation/preferencevalues.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// The two view preferences, with their defaults while none are loaded.
bool AntialiasingPreferred()
{
    const AppState* state = AppState::Current();
    return state && state->preferences ? state->preferences.Values()->Antialiasing : true;
}

bool MouseZoomInverted()
{
    const AppState* state = AppState::Current();
    return state && state->preferences ? state->preferences.Values()->InvertMouseZoom : false;
}

} // namespace

BitmapInteractionWidget::BitmapInteractionWidget(QWidget* parent) : QWidget(parent)
{
    resize(400, 300);
    flipTransform = QTransform::fromScale(1, -1);
    flipTransformInverse = flipTransform.inverted();
    UpdateViewTransform();
}

float BitmapInteractionWidget::ClampedZoom(float z) const
{
    return std::min(maxZoom, std::max(minZoom, z));
}

Point2 BitmapInteractionWidget::NormalizedCenter() const
{
    // An extent of 0 is replaced by 1 to avoid dividing by it. With a top of -300, a height of 300
    // and centerY at -150 the result is 0.5.
    const float w = imageRectW != 0 ? imageRectW : 1;
    const float h = imageRectH != 0 ? imageRectH : 1;
    return Point2((centerX - imageRectX) / w, (centerY - imageRectY) / h);
}

void BitmapInteractionWidget::UpdateViewTransform()
{
    view = QTransform::fromTranslate(width() / 2.0, height() / 2.0);
    // The tighter side decides: a 400 x 300 widget with an 800 x 300 fit and zoom 0.92 gives
    // min(0.46, 0.92) = 0.46 screen pixels per unit.
    fitScale = std::min(float(width()) / fitW * zoom, float(height()) / fitH * zoom);
    if (snapToPixels && !picture.isNull()) {
        const float referenceWidth = useRefSize ? refW : float(picture.width());
        const float r = fitScale * (referenceWidth / float(picture.width()));
        // Close to one screen pixel per picture pixel: make it exact, so
        // that the picture is not resampled.
        if (std::fabs(r - 1) < 0.08f) {
            // At r = 1.05 both are divided by 1.05. Since zoom itself changes, callers that emit
            // it do so after this method; a second call finds r at 1 and alters nothing more.
            fitScale /= r;
            zoom /= r;
        }
    }
    view.scale(double(fitScale * xSign), double(fitScale * ySign));
    // Calls made later act on a point first: it is moved by the centre, then scaled, then shifted
    // to the middle of the widget.
    view.translate(double(-centerX), double(-centerY));
    inverseView = view.inverted();
    // Content units per screen pixel, used by dragging; absolute because xSign may mirror the
    // axis.
    pixelSize = float(std::fabs(inverseView.m11()));
}

void BitmapInteractionWidget::ZoomBy(float factor)
{
    // At a limit, a step further out does nothing, so no signal is sent.
    if ((factor < 1 && zoom <= minZoom) || (factor > 1 && zoom >= maxZoom))
        return;
    zoom = ClampedZoom(zoom * factor);
    UpdateViewTransform();
    update();
    emit viewScaleChanged(zoom);
}

// Expands two-colour and 8-bit grey images into a buffer that is kept and reused while the size
// stays the same. False means that SetImage must convert the image in the general way.
bool BitmapInteractionWidget::FillDisplayPixels(const QImage& image)
{
    const bool mono = image.format() == QImage::Format_MonoLSB || image.format() == QImage::Format_Mono;
    // Opaque colours only: a picture with alpha keeps Qt's own conversion.
    if (image.isNull() || !(mono ? image.colorCount() == 2 && !image.hasAlphaChannel()
                                 : image.format() == QImage::Format_Grayscale8))
        return false;
    // Released first: while the picture shares these pixels, writing them
    // would copy them.
    picture = QPixmap();
    if (displayPixels.size() != image.size() || displayPixels.format() != QImage::Format_RGB32)
        displayPixels = QImage(image.size(), QImage::Format_RGB32);
    if (displayPixels.isNull())
        return false;
    const int w = image.width();
    if (mono) {
        // Inverting a 1-bit picture turns its bits over, not its colours.
        const int zero = invert ? 1 : 0;
        const QRgb colours[2] = {image.color(zero), image.color(1 - zero)};
        const bool lsb = image.format() == QImage::Format_MonoLSB;
        for (int y = 0; y < image.height(); ++y) {
            const uchar* src = image.constScanLine(y);
            QRgb* dst = reinterpret_cast<QRgb*>(displayPixels.scanLine(y));
            for (int x = 0; x < w; ++x) {
                // Bit x & 7 of byte x >> 3, counted from the low end for LSB and from the high end
                // otherwise: pixel 10 is in byte 1, at bit 2 or bit 5.
                const int bit = lsb ? (src[x >> 3] >> (x & 7)) & 1 : (src[x >> 3] >> (7 - (x & 7))) & 1;
                dst[x] = colours[bit];
            }
        }
    } else {
        for (int y = 0; y < image.height(); ++y) {
            const uchar* src = image.constScanLine(y);
            QRgb* dst = reinterpret_cast<QRgb*>(displayPixels.scanLine(y));
            // The mask spares the alpha byte: grey 0x40 becomes 0xFF404040 and, inverted,
            // 0xFFBFBFBF.
            const QRgb flip = invert ? 0x00FFFFFFu : 0u;
            for (int x = 0; x < w; ++x)
                dst[x] = (0xFF000000u | (0x010101u * src[x])) ^ flip;
        }
    }
    return true;
}

void BitmapInteractionWidget::SetImage(const QImage& image)
{
    if (FillDisplayPixels(image)) {
        picture = QPixmap::fromImage(displayPixels);
    } else {
        displayPixels = QImage();
        QImage copy = image;
        // The copy shares its pixels with the caller's image until invertPixels detaches it, so
        // the caller's image is not changed.
        if (invert && !copy.isNull())
            copy.invertPixels(QImage::InvertRgb);
        picture = QPixmap::fromImage(copy);
    }
    // Made once per picture, so that painting at a small scale need not shrink the full picture
    // each time.
    if (halfSize)
        reducedPicture = picture.isNull() ? QPixmap()
                                          : picture.scaled(picture.width() / 2, picture.height() / 2,
                                                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void BitmapInteractionWidget::SetImageAndFitView(const QImage& image)
{
    SetImage(image);
    // After SetImageExtent the view belongs to that extent, and a new picture keeps the current
    // centre and zoom.
    if (fixedExtent)
        return;
    const float w = float(image.width());
    const float h = float(image.height());
    imageRectX = 0;
    imageRectY = -h;
    imageRectW = w;
    imageRectH = h;
    fitW = w > 0 ? w : 1;
    fitH = h > 0 ? h : 1;
    centerX = w / 2;
    centerY = -h / 2;
    // The picture fills 92 % of the tighter side, leaving a margin.
    zoom = 0.92f;
    UpdateViewTransform();
}

void BitmapInteractionWidget::SetImageExtent(float width, float height, bool reset)
{
    // Read before the rectangle is overwritten, as it depends on the old one. Going from 100 x 50
    // to 200 x 100, a centre of (25, -25) is kept as (0.25, 0.5) and becomes (50, -50).
    const Point2 relative = NormalizedCenter();
    extentW = width;
    extentH = height;
    fitW = width > 0 ? width : 1;
    fitH = height > 0 ? height : 1;
    fixedExtent = true;
    imageRectX = 0;
    imageRectY = -height;
    imageRectW = width;
    imageRectH = height;
    if (reset) {
        zoom = 0.92f;
        centerX = width / 2;
        centerY = -height / 2;
        UpdateViewTransform();
        return;
    }
    centerX = relative.x * width;
    centerY = relative.y * height - height;
    UpdateViewTransform();
    update();
}

void BitmapInteractionWidget::SetImageTransform(const QTransform& transform)
{
    flipTransform = transform;
    flipTransformInverse = transform.inverted();
    update();
}

void BitmapInteractionWidget::FollowCenter(const Point2& relative)
{
    // Undoes NormalizedCenter. No signal is emitted here or in FollowScale, so two widgets that
    // follow each other do not loop.
    centerX = imageRectX + relative.x * imageRectW;
    centerY = imageRectY + relative.y * imageRectH;
    UpdateViewTransform();
    update();
}

void BitmapInteractionWidget::FollowScale(float newScale)
{
    zoom = newScale;
    UpdateViewTransform();
    update();
}

void BitmapInteractionWidget::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton && e->button() != Qt::MiddleButton)
        return;
    dragging = true;
    lastMouseX = e->x();
    lastMouseY = e->y();
}

void BitmapInteractionWidget::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton || e->button() == Qt::MiddleButton)
        dragging = false;
}

void BitmapInteractionWidget::mouseMoveEvent(QMouseEvent* e)
{
    if (!dragging || !interactive)
        return;
    // Brings pixelSize up to date with the widget's present size before it is used.
    UpdateViewTransform();
    const float dx = float(e->x() - lastMouseX) * pixelSize;
    const float dy = float(e->y() - lastMouseY) * pixelSize;
    // Subtracted so that the content moves with the cursor: at 2 units per pixel, dragging 10
    // pixels to the right lowers centerX by 20 when xSign is 1.
    centerX -= dx * xSign;
    centerY -= dy * ySign;
    centerX = std::min(imageRectX + imageRectW, std::max(imageRectX, centerX));
    centerY = std::min(imageRectY + imageRectH, std::max(imageRectY, centerY));
    // Rebuilt from the clamped centre, so that the picture stops at the edge
    // together with the centre.
    UpdateViewTransform();
    // Stored even when the centre was clamped, so the picture moves at once when the cursor turns
    // back from the edge.
    lastMouseX = e->x();
    lastMouseY = e->y();
    update();
    emit viewCenterChanged(NormalizedCenter());
}

void BitmapInteractionWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::MiddleButton && interactive) {
        zoom = 0.92f;
        centerX = imageRectX + imageRectW / 2;
        centerY = imageRectY + imageRectH / 2;
        UpdateViewTransform();
        update();
        emit viewCenterAndScaleChanged(NormalizedCenter(), zoom);
    } else if (e->button() == Qt::LeftButton) {
        // The position is in content units, before flipTransform is undone, and is sent even when
        // the widget is not interactive.
        QPointF pt = inverseView.map(QPointF(e->pos()));
        emit imageDoubleClicked(pt);
    }
}

void BitmapInteractionWidget::wheelEvent(QWheelEvent* e)
{
    if (!interactive)
        return;
    const int delta = e->angleDelta().y();
    wheelRemainder += MouseZoomInverted() ? -delta : delta;
    // A usual wheel notch is 120 units, hence 3 steps. Finer devices add up in wheelRemainder:
    // three deltas of 15 make one step and leave 5. Division and remainder both truncate towards
    // 0, so scrolling the other way works alike.
    const int steps = wheelRemainder / 40;
    wheelRemainder %= 40;
    if (steps == 0)
        return;
    const double p = steps / 3.0;
    // Three steps give one full factor. 1.1764705 is 1 / 0.85, so a notch in and a notch out
    // cancel.
    const float factor = float(p >= 0 ? std::pow(1.1764705, p) : std::pow(0.85, -p));
    if ((factor < 1 && zoom <= minZoom) || (factor > 1 && zoom >= maxZoom))
        return;
    // The content point under the cursor stays under it.
    const QPointF at = inverseView.map(e->position());
    // The distance from the centre to the point shrinks by the factor: at factor 2, a centre of 0
    // and a point at 10 give a centre of 5. The point has to be mapped with the old inverse,
    // before zoom changes.
    const float keep = 1 - 1 / factor;
    centerX += (float(at.x()) - centerX) * keep;
    centerY += (float(at.y()) - centerY) * keep;
    zoom = ClampedZoom(zoom * factor);
    UpdateViewTransform();
    update();
    emit viewCenterAndScaleChanged(NormalizedCenter(), zoom);
}

void BitmapInteractionWidget::paintEvent(QPaintEvent*)
{
    // Qt does not support exceptions leaving an event handler, so they end here and only this
    // repaint is lost.
    try {
        Paint();
    } catch (const std::bad_alloc& e) {
        const char* what = e.what();
        qDebug().noquote() << QString::fromLocal8Bit(what && *what ? what : "Unknown exception")
                                  + QStringLiteral(": ran out of memory allocating output data");
    } catch (...) {
        qDebug() << "something non-memory related died";
    }
}

void BitmapInteractionWidget::Paint()
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, AntialiasingPreferred());
    // The left transform acts first: picture pixels are flipped into content units, then placed on
    // the screen.
    painter.setTransform(flipTransform * view);
    const QRectF target(0, 0, picture.width(), picture.height());
    if (halfSize && !reducedPicture.isNull() && fitScale < 0.5f) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // The target keeps the full picture's size, so the smaller copy covers the same area.
        painter.drawPixmap(target, reducedPicture, QRectF(reducedPicture.rect()));
    } else if (!snapToPixels) {
        painter.drawPixmap(target, picture, QRectF(picture.rect()));
    } else if (fitScale < 0.75f) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawPixmap(target, reducedPicture, QRectF(reducedPicture.rect()));
    } else {
        // Zoomed in, single pixels stay sharp.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, fitScale < 0.99f);
        painter.drawPixmap(target, picture, QRectF(picture.rect()));
    }

    // Markers are drawn in screen pixels, so their arms stay 10 pixels long at any zoom.
    painter.resetTransform();
    // The leading flip cancels the default flipTransform, so markers then use the same content
    // coordinates that imageDoubleClicked reports.
    const QTransform toScreen = QTransform::fromScale(1, -1) * flipTransform * view;
    QPolygonF points;
    for (const QPointF& m : markers)
        points << toScreen.map(m);
    if (showOutline && points.size() >= 2) {
        painter.setPen(QColor(255, 0, 0, 64));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(points);
    }
    painter.setPen(Qt::red);
    for (const QPointF& p : points) {
        painter.drawLine(p - QPointF(10, 0), p + QPointF(10, 0));
        painter.drawLine(p - QPointF(0, 10), p + QPointF(0, 10));
    }
}
