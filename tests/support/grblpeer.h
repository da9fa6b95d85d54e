#pragma once

#include "support/controllerpeer.h"

#include <QByteArray>

#include <atomic>
#include <mutex>

// A GRBL 1.1 controller: a 128-byte receive buffer, "ok" for every line
// (empty and "$" lines included), "$I", "$$", "$X", status reports with a
// work offset, feed hold and resume, soft reset, and errors or alarms on cue.
class GrblPeer : public ControllerPeer
{
public:
    explicit GrblPeer(int receiveBufferSize = 128);
    ~GrblPeer() override { StopAnswering(); }

    // Answers the greeting with "error:9", as GRBL does in an alarm state.
    void SetAlarmState(bool on) { alarm.store(on); }
    // The line after `oksBefore` more acknowledged lines gets `reply`.
    void FailAfter(int oksBefore, const QByteArray& reply);
    // Answers nothing at all until switched back (a controller that hangs).
    void SetSilent(bool on) { silent.store(on); }
    // Delays the answer to "$H" (homing takes time).
    void SetHomingMs(int ms) { homingMs.store(ms); }
    int Resets() const { return resets.load(); }

protected:
    QList<QByteArray> Answer(const QByteArray& line) override;
    bool IsRealtimeByte(char c) const override;
    QList<QByteArray> AnswerRealtime(char c) override;
    void RealtimeArrived(char c) override;

private:
    std::atomic<bool> alarm{false};
    std::atomic<bool> silent{false};
    std::atomic<int> homingMs{0};
    std::atomic<int> resets{0};
    std::atomic<bool> resetArrived{false};
    std::atomic<int> failAt{-1};
    std::atomic<int> oks{0};
    std::mutex replyMutex;
    QByteArray failReply;
};
