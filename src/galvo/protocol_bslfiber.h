#pragma once

#include "foundation/clock.h"
#include "foundation/point2.h"
#include "galvo/jczsettings.h"
#include "galvo/protocol_galvo.h"

#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

class MarkingCardApi;
class Protocol_BSLFiber_Thread;
class QProgressDialog;

// The galvo marker on a card driven through its vendor's marking library
// (BslLibrary). It has no connection of its own: it acquires card 0
// through the library, builds each job as one list of library commands,
// and leaves running the list to its worker thread. The vendor ships the
// library for Windows only, so on Linux Start says that plainly and every
// card operation answers false.
class Protocol_BSLFiber : public Protocol_Galvo
{
    Q_OBJECT
public:
    Protocol_BSLFiber();
    ~Protocol_BSLFiber() override;

    void ConfigureConnection(Connection* link) override;
    void LoadSettings() override;
    bool Start() override;
    QString GetName() override;

    bool IsExternalFrameTriggered() override;
    bool IsExternalStartTriggered() override;
    bool IsExternalStopTriggered() override;
    bool IsDoorOpen() override;
    bool SupportsQPulseWidth() override;
    bool SupportsSecondSource() override { return true; }
    bool HasSecondSource() override { return settings.chooseLaser2PortBit != -1; }

    bool MoveAxis(int axis, int minSpeed, int maxSpeed, int accelTime, int distance, bool relative) override;
    bool ReadAxisPosition(int axis, int timeoutMs, int& position) override;
    bool IsAxisMoving() override;

    bool IsBusy() override;
    bool IsConnected() override;
    bool IsJobRunning() override;
    bool CanSend() override;
    float GetJobProgress() override;
    float GetElapsedSeconds() override;
    bool IsPaused() override;
    bool Pause() override;
    bool Resume() override;
    bool Stop() override;

    bool SupportsJobFile() override { return false; }
    QString GetFileTypeName() override { return QString(); }
    QStringList GetFileExtension() override { return QStringList(); }
    quint16 GetInputPortBits() override;

    bool BuildGalvoJob(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int extra, float centreX,
                       float centreY) override;
    void ResetFieldCalibration() override;
    void SignalMarkDone() override {}
    float GetFieldSize() const override { return settings.base.fieldSize; }
    int GetLaserType() const override { return settings.base.laserType; }

    // ---- red-pointer framing (protocol_bslfiber_frame.cpp) ------------------
    bool ShowFrame(const Rect2& bounds, const JobOutputOptions& options, float speed, float power, bool keepLaserOn,
                   bool wait) override;
    bool ShowTightFrame(const QVector<Point2>& polygon, const JobOutputOptions& options, float speed, float power,
                        bool keepLaserOn, bool wait) override;
    void ResetFramePath() override;
    void SetFramePath(const QVector<Point2>& path, float offsetX, float offsetY) override;
    void RunFrame() override;
    void StopFrame() override;
    void SetRedLightAlways(bool on) override;
    bool IsFrameRunning() const { return frameRunning; }
    // How long the outline runs, and how long a wait for the card to end a
    // list may last on the user-interface thread before it gives up.
    static constexpr int kOutlineMs = 2000;
    static constexpr int kListEndWaitMs = 5000;

    // ---- the card link (used by the worker, the job builder and framing) ---
    // The library is initialised and card 0 acquired.
    bool EnsureCard();
    // EnsureCard and one good status read.
    bool CheckLink();
    void ReleaseCard();
    bool ReadCardStatus(bool& ready, bool& paused);
    void SetOutput(bool value, int bit, bool activeHigh);
    void SetOutputInList(bool value, int bit, bool activeHigh);
    bool ReadInput(int bit, bool activeHigh);
    // The card set-up sent before every list; nothing while a job runs.
    void PrepareCard(bool laserControl, bool laserModeFlag);
    // busy 0, ready 1 (or the reverse for a job).
    void SetIdleOutputs(bool idle);

    // The device settings: the LMC marker's, read from the same keys, and
    // the laser-2 select output only this card drives.
    struct Settings
    {
        JczSettings base;
        int chooseLaser2PortBit = -1;
        bool chooseLaser2BitHigh = true;
        bool useCorrectionFile = false;
    };
    const Settings& GetSettings() const { return settings; }

    // The list base: set from the first good status read, never cleared.
    int ListBase() const { return listBase.load(); }
    MarkingCardApi* Card() const { return card; }
    Protocol_BSLFiber_Thread* Worker() const { return worker.get(); }
    bool LibraryInitialised() const { return libraryInitialised.load(); }
    bool CardAcquired() const { return cardAcquired.load(); }
    double KeptAxisPosition(int axis) const { return axisPosition[axis == 1 ? 1 : 0]; }

    // Tests read time and sleep through these, so that the card's list, the
    // outline's two seconds and the bounded waits run on a clock they move.
    void SetClockSource(SteadyMsSource source);
    void SetSleeper(std::function<void(int ms)> sleeper);
    // A test or fuzz target that steps a worker of its own keeps Start from
    // running this protocol's worker on a thread; the worker is still made,
    // and stays idle.
    void SetWorkerThreadStarted(bool started) { workerThreadStarted = started; }
    // Tests watch the job-building progress values here.
    std::function<void(int value)> progressHook;

    // Called by the worker when the card was lost during a job: the outputs
    // go back to idle at the next successful EnsureCard.
    void NoteCardLostDuringJob() { idleOutputsPending.store(true); }

private:
    qint64 Now() const { return clock ? clock() : Clock::SteadyMs(); }
    void Sleep(int ms);
    // Sleeps while the card runs a list, at most kListEndWaitMs; false
    // when it gave up.
    bool WaitWhileJobRunning(int stepMs, const char* what);
    void ShowProgress(int value);
    bool WorkerBusy() const;

    // Library loaded by this protocol, initialised, card acquired.
    bool libraryLoaded = false;
    std::atomic<bool> libraryInitialised{false};
    std::atomic<bool> cardAcquired{false};
    std::atomic<int> listBase{0};
    std::atomic<bool> idleOutputsPending{false};
    bool unavailableSaid = false;
    Settings settings;

    bool frameRunning = false;
    float frameOriginX = 0.0f;
    float frameOriginY = 0.0f;
    QVector<Point2> framePath;

    QPointer<QProgressDialog> progressDialog;
    int progressFinal = 10000;

    double axisPosition[2] = {0.0, 0.0};

    MarkingCardApi* card = nullptr; // the library's, while loaded
    SteadyMsSource clock;
    std::function<void(int)> sleeper;
    bool workerThreadStarted = true;
    std::unique_ptr<Protocol_BSLFiber_Thread> worker;
};
