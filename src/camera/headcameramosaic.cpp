/*
 * Turns a capture rectangle into a grid of head positions and builds one picture from the stills
 * taken there. Plan() has to run first: it fixes the scale, tile size, steps and travel area that
 * Positions() and AddTile() read, and allocates the pixels. Those belong to a shared store; the
 * picture painted into and the views handed out each hold a use of it, so replanning or destroying
 * the mosaic leaves earlier views valid.
 */
#include "camera/headcameramosaic.h"

#include "foundation/appstate.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// QImage calls this once the last copy of a view is gone. Only that view's shared_ptr is deleted;
// the pixels go with the last use of the store.
void ReleaseMosaicStore(void* info)
{
    delete static_cast<std::shared_ptr<QImage>*>(info);
}

// A picture over the store's pixels that holds a use of the store and paints
// into those pixels in place. (A view over read-only pixels would copy them
// all to take its resolution.)
QImage MosaicView(const std::shared_ptr<QImage>& store)
{
    QImage& s = *store;
    auto* use = new std::shared_ptr<QImage>(store);
    QImage view(s.bits(), s.width(), s.height(), s.bytesPerLine(), s.format(), ReleaseMosaicStore, use);
    // A null QImage does not call its cleanup function, so the use is given back by hand.
    if (view.isNull()) {
        delete use;
        return view;
    }
    view.setDotsPerMeterX(s.dotsPerMeterX());
    view.setDotsPerMeterY(s.dotsPerMeterY());
    return view;
}

} // namespace

HeadCameraMosaic::HeadCameraMosaic() : image() {}

QImage HeadCameraMosaic::SharedImage() const
{
    // A copy of the mosaic that was painted into has pixels of its own: it
    // is handed out as it is.
    if (!store || image.isNull() || image.constBits() != store->constBits())
        return image;
    return MosaicView(store);
}

void HeadCameraMosaic::SetCameraResolution(float x, float y)
{
    cameraResolutionX = x;
    cameraResolutionY = y;
}

// The scale is halved until both sides fit: 1000 x 600 mm at 16 px/mm would need 16000 x 9600
// pixels, so it gets 8 px/mm and 8000 x 4800.
void HeadCameraMosaic::Plan(const Rect2& rect, float s)
{
    captureRect = rect;
    const float w = rect.w;
    const float h = rect.h;
    // A scale of zero or a non-finite one would never fit; so would a
    // rectangle of no size, which then gets an empty image.
    if (!(s > 0) || !std::isfinite(s))
        s = 16;
    while (s > 1e-6f && (std::trunc(w * s) > kMaxWidth || std::trunc(h * s) > kMaxHeight))
        s *= 0.5f;
    mosaicScale = s;
    const int pixelsW = std::max(0, int(std::trunc(w * s)));
    const int pixelsH = std::max(0, int(std::trunc(h * s)));

    tileWidth = cameraResolutionX / scaleX;
    tileHeight = cameraResolutionY / scaleY;
    const float mx = mirrorX ? -1.0f : 1.0f;
    const float my = mirrorY ? -1.0f : 1.0f;
    // Half a step stays free at each end. With 100 mm tiles and a step fraction of 0.75, hx is
    // 37.5, so a 300 mm width leaves 225 mm of travel, which four columns 75 mm apart fill
    // exactly.
    const float hx = tileWidth * 0.5f * stepFraction;
    const float hy = tileHeight * 0.5f * stepFraction;
    const float firstX = mx * cameraOffsetX + hx + rect.x;
    const float firstY = my * cameraOffsetY + hy + rect.y;
    const float extentW = rect.w - 2 * hx;
    const float extentH = rect.h - 2 * hy;
    const float x0 = std::max(firstX, 0.0f);
    const float y0 = std::max(firstY, 0.0f);
    const float x1 = std::min(firstX + extentW, workWidth);
    const float y1 = std::min(firstY + extentH, workHeight);
    travelRect = Rect2(x0, y0, x1 - x0, y1 - y0);

    stepX = stepFraction * tileWidth;
    stepY = stepFraction * tileHeight;
    columns = stepX > 0 ? std::ceil(rect.w / stepX) : 0;
    rows = stepY > 0 ? std::ceil(rect.h / stepY) : 0;
    // An infinite count would keep the loops in Positions() from ending.
    if (!std::isfinite(columns))
        columns = 0;
    if (!std::isfinite(rows))
        rows = 0;

    // The old pixels are let go before new ones are allocated, so two mosaics are in memory only
    // while a view of the old one is still held. If the allocation fails, the image stays null and
    // AddTile() does nothing.
    image = QImage();
    store.reset();
    if (pixelsW > 0 && pixelsH > 0) {
        auto pixels = std::make_shared<QImage>(pixelsW, pixelsH, QImage::Format_ARGB32);
        if (!pixels->isNull()) {
            const int dpm = int(std::trunc(s * 1000));
            pixels->setDotsPerMeterX(dpm);
            pixels->setDotsPerMeterY(dpm);
            pixels->fill(QColor(255, 255, 255, 0));
            store = std::move(pixels);
            image = MosaicView(store);
        }
    }
}

QVector<HeadCameraMosaic::Position> HeadCameraMosaic::Positions() const
{
    QVector<Position> list;
    const int cols = int(std::ceil(columns));
    for (int r = 0; float(r) < rows; ++r) {
        float y = mirrorY ? travelRect.y + float(r) * stepY : travelRect.y + travelRect.h - float(r) * stepY;
        for (int k = 0; float(k) < columns; ++k) {
            // Odd rows run backwards to save travel: four columns are visited 0 1 2 3, then 3 2 1
            // 0.
            const int c = (r % 2 == 0) ? k : cols - k - 1;
            float x = travelRect.x + float(c) * stepX;
            Position p;
            // std::clamp requires an upper bound not below the lower one, hence the max with zero.
            p.x = std::clamp(x, 0.0f, std::max(0.0f, workWidth));
            p.y = std::clamp(y, 0.0f, std::max(0.0f, workHeight));
            p.column = k;
            p.row = r;
            list.push_back(p);
        }
    }
    return list;
}

QImage HeadCameraMosaic::PrepareTile(const QImage& tile)
{
    QImage t = tile.convertToFormat(QImage::Format_ARGB32);
    const int dpm = int(std::trunc(double(t.width()) / 2592.0 * 5800.0));
    t.setDotsPerMeterX(dpm);
    t.setDotsPerMeterY(dpm);
    return t;
}

void HeadCameraMosaic::AddTile(const QImage& tile, const Point2& head, bool featherTop, bool featherLeft)
{
    if (tile.isNull() || image.isNull())
        return;
    QElapsedTimer took;
    took.start();
    QImage t = PrepareTile(tile);
    if (AppState::DebugLogging)
        qDebug().noquote() << "procCap:" << took.elapsed();

    const int fw = int(std::trunc(float(t.width()) * featherFraction + 0.5f));
    const int fh = int(std::trunc(float(t.height()) * featherFraction + 0.5f));
    const int width = t.width();
    // Alpha grows from the edge inwards. A 640-pixel tile with a fraction of 0.125 has an 80-pixel
    // seam: an opaque pixel gets alpha 0 at k = 0 and 127 at k = 40.
    auto fade = [](QRgb& px, int k, int n) {
        const int a = qAlpha(px) * (255 * k / n) / 255;
        px = qRgba(qRed(px), qGreen(px), qBlue(px), a);
    };
    if (fw > 0) {
        for (int y = 0; y < t.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(t.scanLine(y));
            for (int k = 0; k < fw && k < width; ++k)
                fade(line[featherLeft ? k : width - 1 - k], k, fw);
        }
    }
    if (featherTop && fh > 0) {
        for (int k = 0; k < fh && k < t.height(); ++k) {
            QRgb* line = reinterpret_cast<QRgb*>(t.scanLine(k));
            for (int x = 0; x < width; ++x)
                fade(line[x], k, fh);
        }
    }

    // Without mirrorY the head's y grows upwards while image rows grow downwards, so y is measured
    // from the rectangle's far edge.
    const float px = (head.x - captureRect.x - tileWidth / 2 - cameraOffsetX) * mosaicScale;
    const float py = mirrorY ? mosaicScale * (head.y - captureRect.y - tileHeight / 2 - cameraOffsetY)
                             : mosaicScale * (captureRect.h + captureRect.y - head.y - tileHeight / 2 + cameraOffsetY);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(double(px), double(py), double(tileWidth * mosaicScale), double(tileHeight * mosaicScale)),
                      t);
}
