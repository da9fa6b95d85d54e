#pragma once

#include "camera/capturebackend.h"

#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The one seam just above the video devices: every system call the Linux
// back-end makes goes through it, so tests can play a device from a script.
// Errors are returned as positive errno values.
class V4l2Io
{
public:
    virtual ~V4l2Io();
    // The video device nodes (/dev/video*), sorted.
    virtual QStringList Nodes();
    // The name under /dev/v4l/by-id/ that leads to the node; empty if none.
    virtual QString ByIdName(const QString& node);
    // A file descriptor, or minus the errno.
    virtual int Open(const QString& path);
    virtual void Close(int fd);
    // 0, or the errno.
    virtual int Ioctl(int fd, unsigned long request, void* arg);
    // The mapped buffer, or null.
    virtual void* Map(int fd, size_t length, qint64 offset);
    virtual void Unmap(void* address, size_t length);
    // 1 when a frame waits, 0 after the time-out, or minus the errno.
    virtual int Wait(int fd, int timeoutMs);
};

// Cameras of the Linux video capture interface (USB and built-in cameras),
// streamed through memory-mapped buffers; MJPEG and YUYV formats.
class V4l2CaptureBackend : public CaptureBackend
{
public:
    explicit V4l2CaptureBackend(std::unique_ptr<V4l2Io> io = std::make_unique<V4l2Io>());
    ~V4l2CaptureBackend() override;

    bool Load() override;
    bool Init(CaptureSink* sink) override;
    void Deinit() override;
    std::vector<CaptureDeviceInfo> Devices() override;
    bool OpenDevice(const QString& key) override;
    void CloseDevice() override;
    std::vector<CaptureFormat> Formats() override;
    void UseFormat(int index) override;
    void SetPhotoResolution(int width, int height) override;
    CaptureControls Controls() override;
    bool SetControl(int record, const CaptureControl& control, int value) override;
    bool StartPreview() override;
    void StopPreview() override;
    bool IsPreviewing() override;
    bool TakePhoto() override;
    bool HandleWake() override;
    CaptureFrame TakeLiveFrame() override;

    // How long one wait for a still's frame may last in all, in milliseconds.
    void SetPhotoTimeout(int ms) { photoTimeoutMs_ = ms; }

private:
    struct Buffer
    {
        void* address = nullptr;
        size_t length = 0;
    };
    enum class Grab { Frame, Nothing, Dropped, Lost };

    void ReadFormats();
    void ReadControls();
    bool StartStream(const CaptureFormat& format);
    void StopStream();
    Grab GrabFrame(CaptureFrame& frame, int timeoutMs);
    void Run(bool live);
    void TakePhotoNow(bool live);
    void JoinWorker();
    void Report(int type, const QString& message = QString());

    std::unique_ptr<V4l2Io> io_;
    CaptureSink* sink_ = nullptr;
    int fd_ = -1;
    QString node_;
    std::vector<CaptureFormat> formats_;
    int streamFormat_ = -1;
    CaptureFormat photoFormat_;
    CaptureControls controls_;

    // The stream: set up and torn down by whichever thread owns the device
    // at the time (the worker while it runs, else the UI thread).
    std::vector<Buffer> buffers_;
    CaptureFrame streamShape_;
    bool streaming_ = false;

    std::thread worker_;
    std::atomic<bool> workerRunning_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> previewing_{false};
    std::atomic<bool> photoWanted_{false};
    std::mutex frameLock_;
    CaptureFrame pending_;
    int photoTimeoutMs_ = 5000;
};
