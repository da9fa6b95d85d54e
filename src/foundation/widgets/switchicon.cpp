/*
 * Builds a 16 x 16 icon showing the on or the off switch picture. The first call loads and scales
 * both pictures, and later calls share them.
 */
#include "foundation/widgets/switchicon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace {

// Images, not pixmaps: they outlive the application object.
struct SwitchPictures
{
    QImage on;
    QImage off;
};

const SwitchPictures& Pictures()
{
    // A function-local static is filled on first use, exactly once even with several threads.
    static const SwitchPictures pictures = [] {
        auto load = [](const char* path) {
            const QImage image(QString::fromLatin1(path));
            return image.isNull() ? image
                                  : image.scaled(16, 16, Qt::IgnoreAspectRatio,
                                                 Qt::SmoothTransformation);
        };
        return SwitchPictures{load(":/res/icons/switch-on-128-g.png"),
                              load(":/res/icons/switch-off-128-r.png")};
    }();
    return pictures;
}

} // namespace

QIcon GetSwitchIcon(bool on)
{
    QPixmap canvas(16, 16);
    canvas.fill(Qt::transparent);
    const QImage& picture = on ? Pictures().on : Pictures().off;
    // A picture that failed to load leaves the canvas fully transparent, so the icon keeps its
    // size.
    if (!picture.isNull()) {
        QPainter painter(&canvas);
        painter.drawImage(0, 0, picture);
    }
    return QIcon(canvas);
}
