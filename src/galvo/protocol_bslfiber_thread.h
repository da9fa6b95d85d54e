#pragma once

#include "foundation/clock.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class MarkingCardApi;
class Protocol_BSLFiber;

// The worker of the marking-card protocol: once a built list is handed to
// it (start request), it executes the list on the card, watches the card
// until the list has run out, keeps the job's progress and elapsed time,
// and ends the job (laser control off, the job-completed message, busy and
// ready back to idle). Every field the user-interface thread also touches
// is a single atomic word written by one side.
class Protocol_BSLFiber_Thread : public QThread
{
public:
    enum State { kIdle = 0, kRunning = 1, kFailed = 2 };

    // The protocol and the card outlive the worker.
    Protocol_BSLFiber_Thread(Protocol_BSLFiber* protocol, MarkingCardApi* card, SteadyMsSource clock);

    // Set by RequestStop; the loop ends at its next turn.
    std::atomic<bool> stopRequest{false};
    std::atomic<int> state{kIdle};
    std::atomic<bool> startRequest{false};
    std::atomic<uint32_t> listLength{0};
    std::atomic<float> progress{-1.0f};
    // Set by Protocol::Stop: the job that ends next was stopped, not done.
    std::atomic<bool> jobStopped{false};

    // Busy while a job runs or is about to.
    bool IsBusy() const { return state.load() != kIdle || startRequest.load(); }
    // Milliseconds since the job started; -1 before the first job.
    qint64 ElapsedMs() const;

    // Where the worker's messages go (from the worker thread); nothing is
    // said without one.
    std::function<void(const QString&)> messageHook;

    // Ends the loop: a pause between turns ends at once, so that the owner
    // does not wait out a turn's pause for the thread to finish.
    void RequestStop();

    // One turn of the loop: takes a start request, watches a running list
    // or clears a failed job. Returns how long to wait before the next turn.
    int Step();

    // How often the loop looks at the card, and how long it waits after a
    // status that shows the list still running.
    static constexpr int kLoopMs = 20;
    static constexpr int kRunningWaitMs = 50;

protected:
    void run() override;

private:
    // True while the card still runs the list.
    bool PollJob();
    void Fail(bool cardLost);
    void Say(const QString& text);

    Protocol_BSLFiber* protocol;
    MarkingCardApi* card;
    SteadyMsSource clock;
    std::atomic<qint64> startedMs{-1};
    // The pause between turns, woken by RequestStop.
    std::mutex pauseMutex;
    std::condition_variable pauseEnd;
};
