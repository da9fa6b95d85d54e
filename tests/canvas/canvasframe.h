#pragma once

#include <QDir>
#include <QImage>

#include "canvasfixture.h"

// Grabs frames of the canvas; when a probe of the test fails, the last frame
// is kept as "<test name>-failed.png" in the working folder for a look.
class CanvasFrameTest : public CanvasFixture
{
protected:
    QImage Frame() { return frame = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    void TearDown() override
    {
        if (HasFailure() && !frame.isNull()) {
            const QString name = QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
            frame.save(QDir::current().filePath(QString(name).replace(QLatin1Char('/'), QLatin1Char('_')) +
                                                QStringLiteral("-failed.png")));
        }
    }

    QImage frame;
};

inline QRgb Grey(int g) { return qRgb(g, g, g); }

// Pixels of the rectangle (edges included) that are not the background.
inline bool HasInk(const QImage& img, const QRect& r, QRgb background)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixel(x, y) != background)
                return true;
    return false;
}

// How many pixels of the rectangle (edges included) have exactly the colour.
inline int CountColour(const QImage& img, const QRect& r, QRgb colour)
{
    int n = 0;
    const QRect box = r.intersected(img.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (img.pixel(x, y) == colour)
                ++n;
    return n;
}
