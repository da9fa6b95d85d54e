/*
 * Takes frames from Qt Multimedia and re-emits them as a signal, without converting or checking
 * them.
 */
#include "camera/visionvideosurface.h"

VisionVideoSurface::VisionVideoSurface(QObject* parent) : QAbstractVideoSurface(parent)
{
    // Lets frameReady carry a QVideoFrame across a queued connection.
    qRegisterMetaType<QVideoFrame>("QVideoFrame");
}

VisionVideoSurface::~VisionVideoSurface() = default;

QList<QVideoFrame::PixelFormat> VisionVideoSurface::supportedPixelFormats(QAbstractVideoBuffer::HandleType type) const
{
    // NoHandle means pixels in ordinary memory; for other handle types, such as textures, an empty
    // list declines them.
    if (type != QAbstractVideoBuffer::NoHandle)
        return {};
    return {QVideoFrame::Format_ARGB32, QVideoFrame::Format_RGB32, QVideoFrame::Format_RGB24,
            QVideoFrame::Format_YUYV,   QVideoFrame::Format_NV12,  QVideoFrame::Format_YUV420P,
            QVideoFrame::Format_Jpeg};
}

bool VisionVideoSurface::present(const QVideoFrame& frame)
{
    emit frameReady(frame);
    return true;
}
