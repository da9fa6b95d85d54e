/*
 * Acts as a frame sink for Qt Multimedia: the producer chooses among the supported pixel formats,
 * then hands its frames to present.
 */
#pragma once

#include <QAbstractVideoSurface>
#include <QVideoFrame>

// A video surface that passes every frame on through frameReady.
class VisionVideoSurface : public QAbstractVideoSurface
{
    Q_OBJECT

public:
    explicit VisionVideoSurface(QObject* parent = nullptr);
    ~VisionVideoSurface() override;

    QList<QVideoFrame::PixelFormat> supportedPixelFormats(
        QAbstractVideoBuffer::HandleType type = QAbstractVideoBuffer::NoHandle) const override;
    bool present(const QVideoFrame& frame) override;

signals:
    // Passed by value, so a queued receiver holds its own reference to the shared frame data.
    void frameReady(QVideoFrame frame);
};
