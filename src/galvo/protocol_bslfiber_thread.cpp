#include "galvo/protocol_bslfiber_thread.h"

#include "foundation/appstate.h"
#include "galvo/markingcardapi.h"
#include "galvo/protocol_bslfiber.h"
#include "galvo/protocol_jczfiber_thread.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <chrono>
#include <cmath>

Protocol_BSLFiber_Thread::Protocol_BSLFiber_Thread(Protocol_BSLFiber* owner, MarkingCardApi* markingCard,
                                                   SteadyMsSource source)
    : protocol(owner)
    , card(markingCard)
    , clock(source ? std::move(source) : SteadyMsSource(&Clock::SteadyMs))
{
}

qint64 Protocol_BSLFiber_Thread::ElapsedMs() const
{
    const qint64 since = startedMs.load();
    return since < 0 ? -1 : clock() - since;
}

void Protocol_BSLFiber_Thread::run()
{
    while (!stopRequest.load()) {
        const int pauseMs = Step();
        std::unique_lock<std::mutex> lock(pauseMutex);
        pauseEnd.wait_for(lock, std::chrono::milliseconds(pauseMs), [this] { return stopRequest.load(); });
    }
}

void Protocol_BSLFiber_Thread::RequestStop()
{
    {
        // Under the mutex, so that the request cannot fall between the
        // loop's look at it and the start of its pause.
        const std::lock_guard<std::mutex> lock(pauseMutex);
        stopRequest.store(true);
    }
    pauseEnd.notify_all();
}

int Protocol_BSLFiber_Thread::Step()
{
    const int now = state.load();
    if (now == kIdle && startRequest.load()) {
        state.store(kRunning);
        progress.store(0.0f);
        jobStopped.store(false);
        startedMs.store(clock());
        card->execute_list(1);
        startRequest.store(false);
    } else if (now == kRunning) {
        if (PollJob())
            return kLoopMs + kRunningWaitMs;
    } else if (now == kFailed) {
        startRequest.store(false);
        progress.store(-1.0f);
        state.store(kIdle);
    }
    return kLoopMs;
}

void Protocol_BSLFiber_Thread::Fail(bool cardLost)
{
    // The user learns why the job ended; the outputs go back to idle once
    // the card answers again, since they cannot be written now.
    protocol->NoteCardLostDuringJob();
    Say(QCoreApplication::translate("jcz_thread", "Marking card lost - job aborted"));
    if (AppState::DebugLogging.load())
        qDebug("marking card %s during a job", cardLost ? "lost" : "no longer present");
    state.store(kFailed);
}

void Protocol_BSLFiber_Thread::Say(const QString& text)
{
    if (messageHook)
        messageHook(text);
}

bool Protocol_BSLFiber_Thread::PollJob()
{
    uint32_t a = 0;
    const int resultA = card->read_status(a);
    if (MarkingCardApi::IsCardLoss(resultA)) {
        Fail(true);
        return false;
    }
    uint32_t b = 0;
    int32_t position = 0;
    const int result = card->get_status(b, position);
    if (MarkingCardApi::IsCardLoss(result)) {
        Fail(true);
        return false;
    }
    if (result == 0 && !(b & 2u)) {
        Fail(false);
        return false;
    }
    if (result == 0) {
        const qint64 shift = qint64(protocol->ListBase()) - qint64(b >> 24) * 4096;
        const qint64 executed = std::max<qint64>(0, qint64(position) - shift);
        const uint32_t length = listLength.load();
        // An empty list has nothing left to run; the card's count may pass
        // the length it was given by the list's own closing command.
        const float value = length == 0 ? 1.0f : std::min(1.0f, float(double(executed) / double(length)));
        progress.store(value);
    }
    const bool running = (a & 0x100u) || !(b & 1u);
    if (resultA != 0 || result != 0 || running) {
        // A status this loop cannot read counts as still running: the next
        // turn asks again.
        return true;
    }
    card->set_laser_control(false);
    if (jobStopped.exchange(false)) {
        Say(QCoreApplication::translate("jcz_thread", "Job stopped"));
    } else {
        const qint64 s = qint64(std::llround(double(ElapsedMs()) / 1000.0));
        Say(Protocol_JCZFiber_Thread::JobCompletedText(s));
    }
    protocol->SetIdleOutputs(true);
    progress.store(-1.0f);
    state.store(kIdle);
    return false;
}
