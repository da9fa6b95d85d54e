#pragma once

#include <QImage>
#include <QStringList>
#include <memory>

#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "foundation/appstate.h"
#include "logcapture.h"

// Bitmaps generated in the tests: a picture placed on the design with its
// minimum corner at (x, y) and a size in mm.
namespace bitmaptest {

inline std::unique_ptr<BitmapShape> Place(const QImage& image, float x, float y, float w, float h,
                                          CutSetting* layer)
{
    auto b = std::make_unique<BitmapShape>(w / 2.0f, h / 2.0f);
    b->sourceImage = image;
    b->toneStale = true;
    b->cropStale = true;
    b->layer = layer;
    b->transform = Matrix2x3::FromTranslation(Point2(x + w / 2.0f, y + h / 2.0f));
    b->MarkGeometryDirty();
    return b;
}

// An image layer in the given mode, resolution linked to the interval.
inline std::unique_ptr<CutSetting> ImageLayer(int mode, float interval = 0.1f)
{
    auto s = std::make_unique<CutSetting>();
    s->subLayers.clear();
    SubLayer sub;
    sub.type = CutType::Image;
    sub.interval = interval;
    s->subLayers.append(sub);
    s->ditherMode = mode;
    s->dpi = 25.4f / interval;
    return s;
}

// A w x h picture of one grey with one alpha.
inline QImage Filled(int w, int h, int grey, int alpha = 255)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(qRgba(grey, grey, grey, alpha));
    return image;
}

// Collects the debug lines written while it lives, with debug logging on.
class DebugCapture : public plantest::LogCapture
{
public:
    DebugCapture() : previousFlag(AppState::DebugLogging.exchange(true)) {}
    ~DebugCapture() { AppState::DebugLogging = previousFlag; }

private:
    bool previousFlag;
};

} // namespace bitmaptest
