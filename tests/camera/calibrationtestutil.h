#pragma once

#include <QImage>

#include <opencv2/core.hpp>

// A deep copy of an 8-bit grey matrix as a picture, as a camera delivers it.
inline QImage GreyPicture(const cv::Mat& grey)
{
    QImage image(grey.cols, grey.rows, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.rows; ++y)
        std::copy(grey.ptr<uchar>(y), grey.ptr<uchar>(y) + grey.cols, image.scanLine(y));
    return image;
}

#include <QStringList>
#include <QtGlobal>

// Collects the debug lines written while it lives.
class DebugLines
{
public:
    DebugLines() { previous_ = qInstallMessageHandler(&Collect); }
    ~DebugLines()
    {
        qInstallMessageHandler(previous_);
        Lines().clear();
    }
    static QStringList& Lines()
    {
        static QStringList lines;
        return lines;
    }

private:
    static void Collect(QtMsgType, const QMessageLogContext&, const QString& text) { Lines().append(text); }
    QtMessageHandler previous_ = nullptr;
};
