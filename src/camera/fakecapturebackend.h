#pragma once

#include "camera/capturebackend.h"

#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A capture back-end played from a table, for tests and for trying the
// program without a camera (KX_CAMERA_BACKEND=fake:<folder of pictures>).
// Live frames and stills come from a thread of its own, as a real device's
// do; ready, busy, lost and message events can be injected from any thread,
// and each operation can be told to fail.
class FakeCaptureBackend : public CaptureBackend
{
public:
    struct Device
    {
        CaptureDeviceInfo info;
        std::vector<CaptureFormat> formats;
        CaptureControls controls;
    };

    FakeCaptureBackend();
    ~FakeCaptureBackend() override;

    // One camera with 1920x1080, 3840x2160 and 640x480 formats, brightness and
    // exposure controls, and the pictures of the folder as its frames and
    // stills (in name order, round and round). A folder that does not exist
    // is a machine without a camera: no device at all.
    static std::unique_ptr<FakeCaptureBackend> FromFolder(const QString& folder);

    // ---- the table (set before use, UI thread) --------------------------
    std::vector<Device> devices;
    QList<QByteArray> pictures;  // encoded pictures: frames and stills
    bool loadable = true;
    bool initWorks = true;
    bool openWorks = true;
    bool startWorks = true;
    // False: starting the picture fails as a driver refusing the format
    // does, with the same error a real device reports.
    bool formatWorks = true;
    bool photoWorks = true;
    bool setControlWorks = true;
    int frameIntervalMs = 40;
    // When set, each still is made by this at the moment it is asked for
    // (on the asking thread), instead of taken from `pictures`: a test's
    // camera that sees what lies under it right then.
    std::function<CaptureFrame()> photoSource;
    // False: a still is never delivered (a camera gone silent); the request
    // then answers photoAccepted.
    std::atomic<bool> photosAnswer{true};
    bool photoAccepted = true;

    // ---- what it was asked ----------------------------------------------
    QString openedKey;
    int usedFormat = -1;
    int photoWidth = 0;
    int photoHeight = 0;
    CaptureControl lastSetControl;
    int openCount = 0;
    int closeCount = 0;

    // ---- injection, any thread ------------------------------------------
    void Inject(int type, const QString& message = QString());
    void InjectPhoto(const CaptureFrame& photo);
    // Frames delivered by the live thread so far.
    int FramesDelivered() const { return framesDelivered_; }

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

private:
    void Run();
    CaptureFrame Picture(int index) const;
    void StopThread();

    std::atomic<CaptureSink*> sink_{nullptr};
    const Device* open_ = nullptr;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;         // under lock_
    int photosWanted_ = 0;      // under lock_
    bool live_ = false;         // under lock_
    CaptureFrame pending_;      // under lock_
    std::deque<CaptureFrame> madePhotos_;  // under lock_: stills photoSource made
    std::atomic<bool> previewing_{false};
    std::atomic<int> framesDelivered_{0};
    int nextPicture_ = 0;       // the thread's own
};
