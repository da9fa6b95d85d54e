#pragma once

#include "camera/v4l2capturebackend.h"

#include <QStringList>

#include <linux/videodev2.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <string>
#include <mutex>
#include <vector>

// A video device played from a script behind the back-end's seam: nodes
// with their capabilities, formats and sizes, controls, and a queue of
// frames (or errors) that streaming hands out. Logs every request by name.
class ScriptedV4l2Io : public V4l2Io
{
public:
    struct Node
    {
        QString path;
        QString byId;
        quint32 caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        QString card = "Scripted Cam";
        QString bus = "usb-0000:00:14.0-1";
        int openError = 0;
    };
    struct Size
    {
        quint32 pixelFormat;
        int width;
        int height;
    };
    struct Frame
    {
        QByteArray bytes;
        long bytesUsed = -1;  // -1: the bytes' length
        int dqbufError = 0;
        int waitError = 0;
    };

    std::vector<Node> nodes;
    std::vector<Size> sizes;
    std::map<quint32, v4l2_queryctrl> controls;
    std::map<quint32, int> values;
    size_t bufferLength = 4096;
    // What the driver answers to a format request; 0 keeps the request.
    int answerWidth = 0;
    int answerHeight = 0;

    void PushFrame(const Frame& frame);
    QStringList Calls() const;
    v4l2_format LastFormat() const;
    int OpenFds() const;

    QStringList Nodes() override;
    QString ByIdName(const QString& node) override;
    int Open(const QString& path) override;
    void Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* arg) override;
    void* Map(int fd, size_t length, qint64 offset) override;
    void Unmap(void* address, size_t length) override;
    int Wait(int fd, int timeoutMs) override;

private:
    mutable std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<Frame> frames_;
    // Plain strings: a Qt list shared with a reader on another thread would
    // hide its hand-over from the thread checker.
    std::vector<std::string> calls_;
    std::vector<std::vector<char>> buffers_;
    std::deque<quint32> queued_;
    bool streaming_ = false;
    v4l2_format format_{};
    int openFds_ = 0;
    int nextFd_ = 10;
};
