#pragma once

#include "support/controllerpeer.h"

#include <QByteArray>
#include <QMap>

#include <atomic>
#include <mutex>

// A GRBL 1.1 controller: a 128-byte receive buffer, "ok" for every line
// (empty and "$" lines included), "$I", "$$", "$X", status reports with a
// work offset, feed hold and resume, and errors or alarms on cue. A soft
// reset behaves as GRBL's does: in motion it answers "ALARM:3", drops what
// arrives while it re-initialises, prints its start-up line and the unlock
// message, and refuses G-code with "error:9" until "$X"; at rest it only
// prints its start-up line. A line that does not begin with a letter (or
// "$") is refused with "error:1", as GRBL's parser does.
class GrblPeer : public ControllerPeer
{
public:
    explicit GrblPeer(int receiveBufferSize = 128);
    ~GrblPeer() override { StopAnswering(); }

    // Answers the greeting with "error:9", as GRBL does in an alarm state.
    void SetAlarmState(bool on) { alarm.store(on); }
    // The line after `oksBefore` more acknowledged lines gets `reply`.
    void FailAfter(int oksBefore, const QByteArray& reply);
    // After the reply of FailAfter, take no further line (hold) until a reset.
    void SetHoldAfterFailure(bool on) { holdAfterFailure.store(on); }
    // Answers nothing at all until switched back (a controller that hangs).
    void SetSilent(bool on) { silent.store(on); }
    // Leaves empty lines unanswered, as some GRBL-like controllers do.
    void SetBareLinesUnanswered(bool on) { bareLinesUnanswered.store(on); }
    // Sends its status report this long after "?" (a controller busy with
    // something else answers late).
    void SetStatusDelayMs(int ms) { statusDelayMs.store(ms); }
    bool Silent() const { return silent.load(); }
    // Delays the answer to "$H" (homing takes time).
    void SetHomingMs(int ms) { homingMs.store(ms); }
    int Resets() const { return resets.load(); }
    // Locked by an alarm: G-code is refused until "$X".
    bool Locked() const { return locked.load(); }
    // How many lines were refused with "error:9".
    int LockedOutLines() const { return lockedOut.load(); }
    // Time the controller takes to re-initialise after a reset.
    void SetReinitMs(int ms) { reinitMs.store(ms); }
    // The build-options line "$I" answers with (default "[OPT:V,15,<receive
    // buffer size>]"); any bytes, to play a garbled controller.
    void SetBuildOptionsLine(const QByteArray& line);
    // The settings "$$" lists, as "$n=" lines set them (value text as sent).
    void SetSetting(int number, const QByteArray& value);
    QByteArray Setting(int number) const;
    // Keeps the head position from the moves and jogs it is sent (G90/G91,
    // X, Y and Z words) and reports it in its status, without a work
    // offset; the head starts at (x, y).
    void TrackPosition(float x, float y);
    // The tracked position (x, y, z).
    QList<float> Position() const;

protected:
    QList<QByteArray> Answer(const QByteArray& line) override;
    bool IsRealtimeByte(char c) const override;
    QList<QByteArray> AnswerRealtime(char c) override;
    void RealtimeArrived(char c) override;

private:
    std::atomic<bool> alarm{false};
    std::atomic<bool> silent{false};
    std::atomic<bool> bareLinesUnanswered{false};
    std::atomic<int> statusDelayMs{0};
    std::atomic<bool> holdAfterFailure{false};
    std::atomic<int> homingMs{0};
    std::atomic<int> resets{0};
    std::atomic<bool> resetArrived{false};
    std::atomic<bool> resetInMotion{false};
    std::atomic<bool> locked{false};
    std::atomic<int> lockedOut{0};
    std::atomic<int> reinitMs{30};
    std::atomic<int> failAt{-1};
    std::atomic<int> oks{0};
    mutable std::mutex replyMutex;
    QByteArray failReply;
    QByteArray buildOptions;   // guarded by replyMutex; empty: the default line
    QMap<int, QByteArray> settings{{0, "10"}, {32, "1"}, {110, "5000.000"}};   // guarded by replyMutex
    // Position tracking (guarded by replyMutex).
    bool tracking = false;
    bool relative = false;
    float position[3] = {0, 0, 0};
    void TrackMove(const QByteArray& line);
    QByteArray StatusReport() const;
};
