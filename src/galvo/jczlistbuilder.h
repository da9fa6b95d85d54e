#pragma once

#include "galvo/protocol_jczfiber_thread.h"

#include <cstdint>

// Appends list commands for an LMC board to its worker's block queue: the
// jumps and marks in board units, delays cut into the board's steps, and
// the list parameters, each sent only when its value changes (the caches
// live with the worker, which forgets them when it clears its queue).
// It holds back while the worker has more than kMaxQueuedBlocks blocks
// queued, so a large job is made no faster than the board marks it, and
// stops appending for good once a stop was asked or the link went down.
// One builder runs on one thread at a time.
class JczListBuilder
{
public:
    using Cache = Protocol_JCZFiber_Thread::ListCache;

    explicit JczListBuilder(Protocol_JCZFiber_Thread& worker);

    // ---- what limits a jump's delay (board units and µs) -------------------------
    void SetJumpDelays(int minDelayUs, int maxDelayUs, double limitUnits);

    // Appends one list command unless the builder has stopped; waits for
    // room when the queue is long.
    void Append(uint16_t opcode, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0, uint32_t p4 = 0,
                 uint32_t p5 = 0);
    // A delay as 0x8004 commands of at most 65000 steps of 10 µs; nothing
    // for 0 or less.
    void Delay(double us);
    // A list parameter with one word, appended when it differs from its
    // cache.
    void Parameter(int Cache::*field, uint16_t opcode, int value);
    // A delay parameter in the signed form (magnitude, sign), cached by µs.
    void SignedParameter(int Cache::*field, uint16_t opcode, int us);
    // A jump without laser to a board point; nothing when the galvos are
    // there already. With `withDelay` the jump delay for its length goes
    // first (0x800D, cached).
    void Jump(uint16_t x, uint16_t y, bool withDelay);
    // A mark with the laser on to a board point.
    void Mark(uint16_t x, uint16_t y);
    // Takes the position to start from (the worker's last known one).
    void SetPosition(uint16_t x, uint16_t y);
    bool PositionIs(uint16_t x, uint16_t y);

    // Pads and queues the partial block as the job's last.
    void Finish();
    // Waits until the worker holds at most kMaxQueuedBlocks blocks; false
    // once the builder stopped.
    bool WaitForRoom();
    // Set once a stop was asked or the link went down: nothing more is
    // appended.
    bool Stopped() const { return stopped; }
    // Set when the stop came from the link going down rather than the user.
    bool LinkLost() const { return linkLost; }
    // Looks again whether a stop was asked or the link went down (or came
    // back since the builder began: the board then holds nothing of it);
    // true once stopped.
    bool CheckStopped();
    // Called while waiting for room, so the caller can post the worker
    // command that starts the job once the slot is free.
    void (*onWait)(void* context) = nullptr;
    void* waitContext = nullptr;
    long long appended = 0;

private:
    Protocol_JCZFiber_Thread& worker;
    int minJumpDelay = 0;
    int maxJumpDelay = 0;
    double jumpLimit = 0.0;
    int stopsAtStart = 0;
    int connectsAtStart = 0;
    int sinceCheck = 0;
    bool stopped = false;
    bool linkLost = false;
};
