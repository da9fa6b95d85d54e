#pragma once

#include "camera/visionworker.h"

#include <QMap>
#include <QObject>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

// Runs a VisionWorker on a thread of its own and hands its frames, by mode,
// to the consumers registered on the UI thread. Start and stop are
// asynchronous: their callbacks run once the worker has started or ended.
class VisionDevice : public QObject
{
    Q_OBJECT

public:
    enum State { Stopped = 0, Stopping = 1, Starting = 2, Running = 3 };
    using StartCallback = std::function<void(ModeList*)>;
    using SettingsCallback = std::function<void(const VisionCameraSettings&)>;
    using StopCallback = std::function<void()>;
    using Consumer = std::function<void(const QImage& image, const cv::Mat& luma)>;

    explicit VisionDevice(std::unique_ptr<VisionWorker> worker, QObject* parent = nullptr);
    ~VisionDevice() override;

    void Start(StartCallback callback = {});
    void Stop(StopCallback callback = {});
    void AddConsumer(int mode, Consumer consumer);
    // Asks the worker for its settings; the callback gets a copy.
    void RequestSettings(SettingsCallback callback);
    int CurrentState() const { return state; }
    ModeList* Modes() const { return modes; }

public slots:
    void workerStarted(ModeList* modeList);
    void workerCameraSettings(VisionCameraSettings settings);
    void workerImageReady(int mode, QImage image, cv::Mat luma, void* accept_ref);
    void workerFinished();
    void threadFinished();

private:
    QThread thread;
    std::unique_ptr<VisionWorker> worker;
    int state = Stopped;
    std::vector<StartCallback> startCallbacks;
    std::vector<SettingsCallback> settingsCallbacks;
    std::vector<StopCallback> stopCallbacks;
    QMap<int, QList<Consumer>> consumers;
    ModeList* modes = nullptr;
};
