/*
 * Drives a worker through the states Stopped, Starting, Running and Stopping. Calls reach the
 * worker as queued invocations and its signals come back queued, so the state and the callback
 * lists stay on this object's own thread. Callbacks wait in a list until the worker reports; one
 * given while the opposite change is under way makes workerStarted or workerFinished begin the
 * next change.
 */
#include "camera/visiondevice.h"

#include <QDebug>

VisionDevice::VisionDevice(std::unique_ptr<VisionWorker> w, QObject* parent) : QObject(parent), worker(std::move(w))
{
    RegisterVisionTypes();
    connect(&thread, &QThread::finished, this, &VisionDevice::threadFinished);
}

VisionDevice::~VisionDevice()
{
    thread.quit();
    thread.wait();
    // The thread has ended: nothing runs the worker any more.
    worker.reset();
}

void VisionDevice::Start(StartCallback callback)
{
    if (state == Running) {
        if (callback)
            callback(modes);
        return;
    }
    if (callback)
        startCallbacks.push_back(std::move(callback));
    if (state != Stopped || !worker)
        return;
    state = Starting;
    // Moves the worker on the first start. On a restart it already lives on the thread, and Qt
    // lets an object be moved only from the thread it lives on.
    if (worker->thread() != &thread)
        worker->moveToThread(&thread);
    if (!thread.isRunning())
        thread.start();
    // Connected anew for each run and dropped in workerFinished; connections left over would
    // deliver a signal twice after a restart. They precede the queued "start" so that `started` is
    // not missed.
    connect(worker.get(), &VisionWorker::started, this, &VisionDevice::workerStarted, Qt::QueuedConnection);
    connect(worker.get(), &VisionWorker::finished, this, &VisionDevice::workerFinished, Qt::QueuedConnection);
    connect(worker.get(), &VisionWorker::imageReady, this, &VisionDevice::workerImageReady, Qt::QueuedConnection);
    connect(worker.get(), &VisionWorker::cameraSettings, this, &VisionDevice::workerCameraSettings, Qt::QueuedConnection);
    QMetaObject::invokeMethod(worker.get(), "start", Qt::QueuedConnection);
}

void VisionDevice::Stop(StopCallback callback)
{
    if (state == Stopped) {
        if (callback)
            callback();
        return;
    }
    if (callback)
        stopCallbacks.push_back(std::move(callback));
    if (state != Running)
        return;
    state = Stopping;
    QMetaObject::invokeMethod(worker.get(), "stop", Qt::QueuedConnection);
}

void VisionDevice::AddConsumer(int mode, Consumer consumer)
{
    consumers[mode].append(std::move(consumer));
}

void VisionDevice::RequestSettings(SettingsCallback callback)
{
    if (callback)
        settingsCallbacks.push_back(std::move(callback));
    if (worker)
        QMetaObject::invokeMethod(worker.get(), "requestSettings", Qt::QueuedConnection);
}

void VisionDevice::workerStarted(ModeList* modeList)
{
    modes = modeList;
    state = Running;
    std::vector<StartCallback> waiting;
    // The list is emptied before the calls, because a callback may call Start or Stop and change
    // the lists during the loop.
    waiting.swap(startCallbacks);
    for (const StartCallback& c : waiting)
        c(modes);
    // A Stop made while Starting merely stored its callback; now that the state is Running, it can
    // be sent.
    if (!stopCallbacks.empty())
        Stop();
}

void VisionDevice::workerCameraSettings(VisionCameraSettings settings)
{
    std::vector<SettingsCallback> waiting;
    waiting.swap(settingsCallbacks);
    for (const SettingsCallback& c : waiting) {
        const VisionCameraSettings copy = settings;
        c(copy);
    }
}

void VisionDevice::workerImageReady(int mode, QImage image, cv::Mat luma, void* accept_ref)
{
    const auto it = consumers.constFind(mode);
    if (it != consumers.constEnd())
        for (const Consumer& c : it.value())
            c(image, luma);
    // Sent after the consumers return, and also when the mode has none, so the worker gets its
    // frame back.
    QMetaObject::invokeMethod(worker.get(), "accepted", Qt::QueuedConnection, Q_ARG(void*, accept_ref));
}

void VisionDevice::workerFinished()
{
    qDebug().noquote() << "worker finished" << state << QThread::currentThreadId();
    // Set before the callbacks, so a stop callback may call Start at once; the later Start() then
    // returns early because the state is Starting.
    state = Stopped;
    modes = nullptr;
    disconnect(worker.get(), nullptr, this, nullptr);
    std::vector<StopCallback> waiting;
    waiting.swap(stopCallbacks);
    for (const StopCallback& c : waiting)
        c();
    if (!startCallbacks.empty())
        Start();
}

void VisionDevice::threadFinished()
{
    qDebug().noquote() << "thread finished" << QThread::currentThreadId();
}
