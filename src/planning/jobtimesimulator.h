#pragma once

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <memory>
#include <vector>

#include "document/pathwalker.h"
#include "foundation/point2.h"
#include "planning/simulatorsettings.h"

class CutSetting;
class DeviceProfile;
class PathShape;
struct PathPrim;
struct PathVertex;

// One plan entry to simulate: an output path and its plan layer.
struct SimPathEntry
{
    PathShape* path = nullptr;   // not owned
    CutSetting* layer = nullptr; // not owned
};

// A point waiting to be planned (scan lines and wobble circles).
struct SimQueuePoint
{
    float x = 0.0f;
    float y = 0.0f;
    float power = 0.0f;
    float speed = 0.0f;
    quint32 primAndLaser = 0; // prim index, the laser-on flag in the top bit
};

// One planned straight move.
struct SimBlock
{
    // Entry speed squared. Final for the block next to leave and the one
    // after it; for the blocks behind those, the fastest entry known so far
    // from which the block can still brake for what follows it (it only
    // grows as blocks are added).
    float entrySpeedSq = 0.0f;
    float maxEntrySpeedSq = 0.0f;
    float nominalSpeedSq = 0.0f;
    float nominalSpeed = 0.0f; // square root kept beside the square
    float acceleration = 0.0f;
    float length = 0.0f;
    float twoAccelLength = 0.0f; // 2 a L: the change of v^2 over the block
    float power = -1.0f; // the end vertex's power factor, -1 with the laser off
    Point2 start;
    Point2 end;
    int path = 0;
    int pass = 0;
    int prim = 0;
    int padding = 0; // to 64 bytes, so that a ring slot is found by a shift
};
static_assert(sizeof(SimBlock) == 64, "a ring slot of 64 bytes");

// Estimates how long a cut plan runs and replays it over time. The plan's
// paths become straight moves (cuts, travel, scan lines with overscan,
// wobble circles) that go through a firmware-style motion planner: a ring of
// blocks with look-ahead, junction speeds from a corner tolerance and
// trapezoidal speed profiles under per-axis limits. The sum of the block
// times is the estimate.
//
// The look-ahead is the controller's: a firmware that plans over fewer
// blocks slows down on short moves, because the newest block must always be
// able to stop. `settings.PlannerBlocks` gives it; without one the ring
// holds 64 blocks (63 queued).
//
// The path list holds raw pointers into a cut plan that must outlive the
// simulator's use of it. Simulate and Reset rewind completely.
class JobTimeSimulator
{
public:
    // Ring slots when the controller reports no planner depth; one slot
    // always stays free, so 63 blocks wait at most.
    static constexpr int RingSize = 64;
    // The deepest planner taken from a controller's report.
    static constexpr int MaxPlannerBlocks = 4096;
    // Ring slots for a planner of `blocks` queued blocks (0: none reported).
    static int RingSlotsFor(int blocks)
    {
        return blocks <= 0 ? RingSize : std::min(blocks, MaxPlannerBlocks) + 1;
    }
    // The ring's slots in the current run.
    int RingSlots() const { return ringSlots; }
    // Floors for speeds and accelerations: a zero (a typo in a profile, a
    // controller reporting 0) must not make a block last forever.
    static constexpr float MinSpeed = 1.0f;
    static constexpr float MinAcceleration = 1.0f;
    // Speeds and accelerations beyond these are no machine's; they keep every
    // square and product of the planner finite.
    static constexpr float MaxSaneSpeed = 1e6f;
    static constexpr float MaxSaneAcceleration = 1e9f;

    JobTimeSimulator();
    ~JobTimeSimulator();
    JobTimeSimulator(const JobTimeSimulator&) = delete;
    JobTimeSimulator& operator=(const JobTimeSimulator&) = delete;

    // The current device's kinematics and kind; without a profile only the
    // current accelerations go back to the maximum ones.
    void LoadSettings(const DeviceProfile* profile);

    // Simulates the whole path list from the start position; returns the
    // total time in seconds and leaves the results below. Never fails: an
    // empty list gives zero totals.
    double Simulate();

    // Playback: rewinds (the distances, cut and rapid times and the segment
    // count only when asked) and fills the ring; the playback clock restarts
    // at 0.
    void Reset(bool clearTotals);
    // Against `targetTime`: true when the block in play has finished by then
    // (the clock moves past it); false when the target falls inside it or
    // the plan has run out.
    bool StepTo();
    // The block in play: its start, end, power (-1 laser off) and how much of
    // it is covered at the target time. With nothing in play: the last
    // planned position twice, power -1, fraction 0.
    void GetCurrentMove(Point2& start, Point2& end, float& power, float& fraction) const;
    // The plan position (path index into `paths`, pass, prim) of the block in
    // play; false when nothing is in play.
    bool GetResumePoint(int& path, int& pass, int& prim) const;
    // The block finished by the last StepTo that returned true.
    const SimBlock& LastFinishedBlock() const { return lastFinished; }
    // Seconds of the job played so far.
    double PlaybackClock() const { return elapsed; }

    // Seconds a block takes under its trapezoidal profile; `exitSq` is the
    // next block's entry speed squared (0 for the newest).
    static double BlockTime(const SimBlock& b, float exitSq);
    // The same for a block that does not cruise throughout, from its entry
    // and exit speeds (not squared).
    static double RampedBlockTime(const SimBlock& b, double entry, double exit);
    // The fraction of the block covered after `t` seconds of it.
    static float MoveFraction(const SimBlock& b, float exitSq, double t, double duration);
    // The report's time: whole minutes, seconds and hundredths, "2:05.50".
    static QString FormatReportTime(double seconds);

    SimulatorSettings settings;

    // Results, summed in double precision.
    double totalDistance = 0.0;
    double rapidDistance = 0.0;
    double cutDistance = 0.0;
    double totalTime = 0.0;
    double cutTime = 0.0;
    double rapidTime = 0.0;
    double averageSpeed = 0.0;
    qint64 segmentCount = 0;

    std::vector<SimPathEntry> paths; // filled by the user, plan order
    Point2 startPosition;            // where the head starts
    double targetTime = 0.0;         // playback target, set by the user
    qint64 playbackCount = 0;        // blocks finished in playback

    // Device kind, set by LoadSettings.
    bool textProtocol = false;
    bool scanModeAllowed = false;
    bool wobbleAllowed = false;

private:
    void Rewind(bool clearTotals);
    void SkipToUsablePath();
    void TakePathArrays();
    bool IsUsablePath(int index) const;
    void LoadPathParams(const SimPathEntry* entry);
    void AdvancePass();
    void DecideMode();
    void QueueScanLine();
    void QueueWobbleCircle();
    // `Replay`: the blocks are for playback and keep their plan position;
    // the estimate alone needs only their kinematics and laser state.
    template <bool Replay>
    bool GenerateNext();
    // The next vertex of the current path's prims as a move; true when it
    // made a block.
    template <bool Replay>
    bool WalkVertex();
    // A speed within the floor and the ceiling, and whether it had to be
    // moved there (noted when a move uses it).
    struct MoveSpeed {
        float value = MinSpeed;
        bool changed = false;
    };
    static MoveSpeed Limited(float v);
    template <bool Replay>
    bool PlanMove(const Point2& target, float power, MoveSpeed speed, bool laserOn, int pathIndex, int pass,
                  int prim);
    // The entry speed squared of the block after the oldest one (0 when the
    // oldest is the newest), as the blocks in the ring decide it; stored in
    // that block, where it stays once the oldest has left.
    float ResolveExit();
    // From the newest block back to the one after the oldest: the fastest
    // entries that still brake in time for the end of the ring; the blocks
    // up to the newest one held at its maximum are settled by that.
    void SettleBackward();
    // The oldest block leaves the ring.
    void Advance()
    {
        tail = Next(tail);
        if (settled > 0)
            --settled;
    }
    template <bool Replay>
    void FillRing();
    int Next(int i) const { return i + 1 == ringSlots ? 0 : i + 1; }
    int Prev(int i) const { return i == 0 ? ringSlots - 1 : i - 1; }
    bool RingEmpty() const { return tail == head; }
    bool RingFull() const { return nextHead == tail; }
    float ExitSpeedSq(int index) const;
    void NoteFloor();
    // An acceleration within the floor and a sane ceiling (noted once per
    // run when it had to be changed).
    float Acceleration(float a)
    {
        return a >= MinAcceleration && a <= MaxSaneAcceleration ? a : AccelerationOutOfRange(a);
    }
    float AccelerationOutOfRange(float a);
    void ApplyFactors();
    // Clamps the axis limits and the walk's speeds once for the moves to come.
    void TakeLimits();
    void Queue(const Point2& p, float power, float speed, bool laserOn, int prim);

    // Point queue and its read position.
    std::vector<SimQueuePoint> queue;
    size_t queueRead = 0;

    float accelX = 3000.0f;
    float accelY = 3000.0f;
    // The axis limits within the floors and ceilings, taken whenever the
    // accelerations change, and whether taking them had to change them.
    float axisAccelX = 3000.0f;
    float axisAccelY = 3000.0f;
    float axisSpeedX = 500.0f;
    float axisSpeedY = 400.0f;
    bool axisXOutOfRange = false;
    bool axisYOutOfRange = false;
    // The speeds of the path walk, limited as the axis limits are.
    MoveSpeed cutLimit;
    MoveSpeed travelLimit;
    MoveSpeed rapidLimit;
    float travelSpeed = 0.0f;
    float cutSpeed = 0.0f;
    float baseTravelSpeed = 0.0f; // before the factors
    float baseCutSpeed = 0.0f;
    int passes = 1;

    bool alternateDirection = false;
    bool scanOn = false;
    bool wobbleOn = false;
    bool modeDecided = false;
    bool plainWalk = false; // the mode is decided: neither scan lines nor wobble
    bool scanAlongX = true;
    bool floorLogged = false;

    float previousNominalSq = 0.0f;
    // Corner terms of the settings, taken at each rewind.
    float minCornerSq = 0.0f;
    float cornerTolerance = 0.0f;
    float straightCorner = 0.0f; // the corner term of a straight-on move
    float straightAcceleration = -1.0f; // and its junction speed squared at
    float straightJunctionSq = 0.0f;    // that acceleration
    Point2 lastPosition;
    Point2 previousDirection;

    std::unique_ptr<SimBlock[]> ring;
    int ringSlots = 0;
    int tail = 0;
    int head = 0;
    int nextHead = 1;
    // Blocks after the oldest whose braking limit is final: a block that
    // brakes from its maximum entry no later block can change, nor any
    // block before it.
    int settled = 0;

    // Generator position.
    int pathIndex = 0;
    // The current path's prims and vertices, read straight from their
    // arrays: the plan does not change while it is simulated, and every
    // move reads them.
    const PathPrim* walkPrims = nullptr;
    const PathVertex* walkVerts = nullptr;
    int walkPrimCount = 0;
    int pass = 0;
    int primIndex = 0;
    int phase = 0;
    bool firstScanLine = true;

    // Wobble walk of the current path.
    PathWalker wobbleWalker;
    bool wobbleStarted = false;
    int wobbleLastPrim = 0;

    double elapsed = 0.0;         // playback clock
    double currentDuration = 0.0; // the block in play
    SimBlock lastFinished;
};
