#include "planning/jobtimesimulator.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/pathshape.h"
#include "document/sublayer.h"

namespace {

constexpr quint32 LaserOnBit = 0x80000000u;

float AngleNear(float a, float target)
{
    return std::fabs(a - target) <= 1e-5f;
}

// Equality for a nominal speed squared, which is positive and finite (the
// speeds are clamped): equal to it means the same bits, and comparing the
// bits as integers spares the checks for not-a-number.
bool SameFloat(float a, float nominal)
{
    quint32 x;
    quint32 y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &nominal, sizeof y);
    return x == y;
}

// Within [lo, hi]; what lies outside, not a number included, goes to the
// nearer end (not a number to lo).
float Clamped(float v, float lo, float hi)
{
    return v >= lo && v <= hi ? v : v > hi ? hi : lo;
}

} // namespace

JobTimeSimulator::JobTimeSimulator()
    : ring(new SimBlock[RingSize])
    , ringSlots(RingSize)
{
    queue.reserve(256);
}

JobTimeSimulator::~JobTimeSimulator() = default;

void JobTimeSimulator::LoadSettings(const DeviceProfile* profile)
{
    if (!profile) {
        accelX = settings.MaxAccelX;
        accelY = settings.MaxAccelY;
        return;
    }
    textProtocol = false;
    scanModeAllowed = false;
    wobbleAllowed = false;
    // From the defaults each time: the axis swap and the galvo overrides
    // below must not build on those of an earlier call. The planner depth is
    // the controller's, not the profile's, and stays.
    const int plannerBlocks = settings.PlannerBlocks;
    settings = SimulatorSettings();
    settings.PlannerBlocks = plannerBlocks;
    settings.LoadFromProfile(profile);
    textProtocol = profile->ConsoleDevice;
    if (profile->GalvoDevice) {
        settings.FastWhiteScan = true;
        settings.FastWhiteScanSpeed = 0.0f;
        wobbleAllowed = true;
    }
    if (!textProtocol) {
        scanModeAllowed = !profile->GalvoDevice;
    } else {
        bool swap = false;
        profile->GetBool(QStringLiteral("SwapXYOutput"), swap);
        if (swap) {
            std::swap(settings.MaxSpeedX, settings.MaxSpeedY);
            std::swap(settings.MaxAccelX, settings.MaxAccelY);
            std::swap(settings.ScanAccelX, settings.ScanAccelY);
        }
    }
    accelX = settings.MaxAccelX;
    accelY = settings.MaxAccelY;
}

JobTimeSimulator::MoveSpeed JobTimeSimulator::Limited(float v)
{
    const float value = Clamped(v, MinSpeed, MaxSaneSpeed);
    return {value, !(value == v)};
}

float JobTimeSimulator::AccelerationOutOfRange(float a)
{
    NoteFloor();
    return Clamped(a, MinAcceleration, MaxSaneAcceleration);
}

void JobTimeSimulator::NoteFloor()
{
    if (floorLogged)
        return;
    floorLogged = true;
    qDebug().noquote() << "Simulation: a speed or acceleration out of range was taken as"
                       << MinSpeed << "mm/s or" << MinAcceleration << "mm/s2";
}

bool JobTimeSimulator::IsUsablePath(int index) const
{
    const SimPathEntry& e = paths[size_t(index)];
    if (!e.path || e.path->prims.Size() == 0)
        return false;
    // The job writer sends nothing for a layer of no passes.
    return !e.layer || e.layer->GetSubLayer().numPasses >= 1;
}

void JobTimeSimulator::SkipToUsablePath()
{
    while (pathIndex < int(paths.size()) && !IsUsablePath(pathIndex))
        ++pathIndex;
    TakePathArrays();
}

void JobTimeSimulator::TakePathArrays()
{
    if (pathIndex >= int(paths.size())) {
        walkPrims = nullptr;
        walkVerts = nullptr;
        walkPrimCount = 0;
        return;
    }
    const PathShape& path = *paths[size_t(pathIndex)].path;
    walkPrims = path.prims.Items().constData();
    walkVerts = path.verts.Items().constData();
    walkPrimCount = path.prims.Size();
}

void JobTimeSimulator::ApplyFactors()
{
    travelSpeed = baseTravelSpeed * settings.GlobalFactor;
    cutSpeed = baseCutSpeed * settings.GlobalFactor * settings.SpeedFactor;
}

void JobTimeSimulator::LoadPathParams(const SimPathEntry* entry)
{
    if (!entry || !entry->path || !entry->layer) {
        travelSpeed = cutSpeed = settings.RapidSpeed;
        TakeLimits();
        return;
    }
    alternateDirection = false;
    CutSetting* layer = entry->layer;
    const SubLayer& s = layer->GetSubLayer();
    if (layer->HasLine() || layer->HasOffsetFill()) {
        baseCutSpeed = s.speed;
        baseTravelSpeed = settings.RapidSpeed;
        passes = s.numPasses;
        accelX = settings.MaxAccelX;
        accelY = settings.MaxAccelY;
        alternateDirection = textProtocol && passes >= 2 && !entry->path->IsSingleClosedLoop();
    } else if (layer->IsImage() || layer->HasFill()) {
        baseCutSpeed = s.speed;
        if (!settings.FastWhiteScan)
            baseTravelSpeed = s.speed;
        else if (settings.FastWhiteScanSpeed == 0.0f)
            baseTravelSpeed = settings.RapidSpeed;
        else if (baseCutSpeed < settings.FastWhiteScanSpeed)
            baseTravelSpeed = settings.FastWhiteScanSpeed;
        // A burn at or above the blank speed keeps the travel speed in force.
        passes = s.numPasses;
        accelX = settings.ScanAccelX;
        accelY = settings.ScanAccelY;
    }
    // A layer of none of these kinds keeps the previous path's speeds; the
    // factors apply to the unfactored values so they never compound.
    ApplyFactors();
    TakeLimits();
}

void JobTimeSimulator::TakeLimits()
{
    axisAccelX = Clamped(accelX, MinAcceleration, MaxSaneAcceleration);
    axisAccelY = Clamped(accelY, MinAcceleration, MaxSaneAcceleration);
    axisSpeedX = Clamped(settings.MaxSpeedX, MinSpeed, MaxSaneSpeed);
    axisSpeedY = Clamped(settings.MaxSpeedY, MinSpeed, MaxSaneSpeed);
    axisXOutOfRange = axisAccelX != accelX || axisSpeedX != settings.MaxSpeedX;
    axisYOutOfRange = axisAccelY != accelY || axisSpeedY != settings.MaxSpeedY;
    cutLimit = Limited(cutSpeed);
    travelLimit = Limited(travelSpeed);
    rapidLimit = Limited(settings.RapidSpeed);
}

void JobTimeSimulator::Rewind(bool clearTotals)
{
    if (clearTotals) {
        totalDistance = rapidDistance = cutDistance = 0.0;
        cutTime = rapidTime = 0.0;
        segmentCount = 0;
    }
    queue.clear();
    queueRead = 0;
    // The ring is sized here, once per run, for the controller's planner.
    const int wanted = RingSlotsFor(settings.PlannerBlocks);
    if (wanted != ringSlots) {
        ring.reset(new SimBlock[size_t(wanted)]);
        ringSlots = wanted;
    }
    tail = head = settled = 0;
    nextHead = 1;
    previousNominalSq = 0.0f;
    const float minCorner = std::isfinite(settings.MinCornerSpeed) ? std::max(0.0f, settings.MinCornerSpeed) : 0.0f;
    minCornerSq = minCorner * minCorner;
    cornerTolerance = std::isfinite(settings.CornerTolerance) ? std::max(0.0f, settings.CornerTolerance) : 0.0f;
    straightCorner = std::sqrt(0.5f * (1.0f - (-0.999999f)));
    straightAcceleration = -1.0f;
    pathIndex = pass = primIndex = phase = 0;
    passes = 1;
    alternateDirection = scanOn = wobbleOn = modeDecided = plainWalk = false;
    firstScanLine = true;
    wobbleStarted = false;
    floorLogged = false;
    accelX = settings.MaxAccelX;
    accelY = settings.MaxAccelY;
    baseTravelSpeed = baseCutSpeed = settings.RapidSpeed;
    ApplyFactors();
    SkipToUsablePath();
    LoadPathParams(pathIndex < int(paths.size()) ? &paths[size_t(pathIndex)] : nullptr);
    previousDirection = Point2();
    lastPosition = startPosition;
}

template <bool Replay>
void JobTimeSimulator::FillRing()
{
    while (!RingFull() && GenerateNext<Replay>()) {
    }
}

void JobTimeSimulator::AdvancePass()
{
    queue.clear();
    queueRead = 0;
    primIndex = 0;
    phase = 0;
    wobbleStarted = false;
    if (++pass < passes)
        return;
    pass = 0;
    ++pathIndex;
    SkipToUsablePath();
    scanOn = wobbleOn = modeDecided = plainWalk = false;
    firstScanLine = true;
    if (pathIndex < int(paths.size()))
        LoadPathParams(&paths[size_t(pathIndex)]);
}

void JobTimeSimulator::DecideMode()
{
    modeDecided = true;
    const SimPathEntry& e = paths[size_t(pathIndex)];
    if (!e.layer) {
        plainWalk = true;
        return;
    }
    const SubLayer& s = e.layer->GetSubLayer();
    if (scanModeAllowed && (e.layer->HasFill() || e.layer->IsImage())) {
        float angle = std::fmod(e.path->scanAngle, 360.0f);
        if (angle <= -180.0f)
            angle += 360.0f;
        else if (angle > 180.0f)
            angle -= 360.0f;
        if (AngleNear(angle, 0.0f) || AngleNear(angle, 180.0f)) {
            scanOn = true;
            scanAlongX = true;
        } else if (AngleNear(angle, 90.0f) || AngleNear(angle, -90.0f)) {
            scanOn = true;
            scanAlongX = false;
        }
        if (scanOn)
            LoadPathParams(&e);
    }
    if (wobbleAllowed && s.wobbleEnable && s.wobbleSize > 0.0f && s.wobbleStep > 0.0f)
        wobbleOn = true;
    plainWalk = !scanOn && !wobbleOn;
}

void JobTimeSimulator::Queue(const Point2& p, float power, float speed, bool laserOn, int prim)
{
    SimQueuePoint q;
    q.x = p.x;
    q.y = p.y;
    q.power = power;
    q.speed = speed;
    q.primAndLaser = (quint32(prim) & ~LaserOnBit) | (laserOn ? LaserOnBit : 0u);
    queue.push_back(q);
}

void JobTimeSimulator::QueueScanLine()
{
    const SimPathEntry& e = paths[size_t(pathIndex)];
    const PathShape& path = *e.path;
    const int n = path.prims.Size();
    const int first = primIndex;
    auto across = [this](const Point2& p) { return scanAlongX ? p.y : p.x; };
    auto along = [this](const Point2& p) { return scanAlongX ? p.x : p.y; };
    const float line = across(path.verts[path.prims[first].p1].Pos());
    int last = first + 1;
    while (last < n && across(path.verts[path.prims[last].p1].Pos()) == line)
        ++last;
    const Point2 lineStart = path.verts[path.prims[first].p0].Pos();
    const Point2 lineEnd = path.verts[path.prims[last - 1].p1].Pos();

    const float a = Acceleration(scanAlongX ? accelX : accelY);
    const float v = e.layer->GetSubLayer().speed;
    const float overscan = v * v / (2.0f * a);
    const float direction = along(lineEnd) < along(lineStart) ? -1.0f : 1.0f;
    const Point2 axis = scanAlongX ? Point2(direction, 0.0f) : Point2(0.0f, direction);
    const Point2 movedStart = lineStart - axis * overscan;
    const Point2 movedEnd = lineEnd + axis * overscan;

    const bool approach = firstScanLine && pass == 0;
    firstScanLine = false;
    Queue(movedStart, 0.0f, approach ? travelSpeed : cutSpeed, false, first);
    Point2 previous = movedStart;
    for (int i = first; i < last; ++i) {
        const PathVertex& a0 = path.verts[path.prims[i].p0];
        const PathVertex& a1 = path.verts[path.prims[i].p1];
        if (a0.Pos() != previous) {
            Queue(a0.Pos(), 0.0f, cutSpeed, false, i);
            previous = a0.Pos();
        }
        if (a1.Pos() != previous) {
            Queue(a1.Pos(), a1.c0x, cutSpeed, true, i);
            previous = a1.Pos();
        }
    }
    Queue(movedEnd, 0.0f, cutSpeed, false, last - 1);
    primIndex = last;
}

void JobTimeSimulator::QueueWobbleCircle()
{
    const SimPathEntry& e = paths[size_t(pathIndex)];
    PathShape* path = e.path;
    const SubLayer& s = e.layer->GetSubLayer();
    bool jump = false;
    if (!wobbleStarted) {
        wobbleWalker = PathWalker(path);
        wobbleStarted = true;
        wobbleLastPrim = 0;
        jump = true; // the path's start
    } else {
        if (!wobbleWalker.AdvanceOnCurves(s.wobbleStep)) {
            primIndex = path->prims.Size(); // the path is done
            return;
        }
        // The walker does not tell about gaps on curves; look at the prims
        // it passed.
        for (int k = wobbleLastPrim; k < wobbleWalker.primIndex && !jump; ++k) {
            const PathPrim& a = path->prims[k];
            const PathPrim& b = path->prims[k + 1];
            jump = a.p1 != b.p0 && !path->verts[a.p1].SamePosition(path->verts[b.p0]);
        }
        wobbleLastPrim = wobbleWalker.primIndex;
    }
    Point2 c;
    wobbleWalker.GetPoint(c);
    const float r = s.wobbleSize / 2.0f;
    int n = 4;
    if (r > 0.025f) {
        const double half = std::acos(double(r - 0.025f) / r);
        n = std::max(4, int(std::ceil(2.0 * M_PI / (2.0 * half))));
    }
    const int k = (n / 4) * 4 + 4;
    // The power factor of plan vertices is 1 for full power; the layer's
    // maximum power is a percentage.
    const float power = std::clamp(s.maxPower / 100.0f, 0.0f, 1.0f);
    const int prim = wobbleWalker.primIndex;
    for (int i = 0; i <= k; ++i) {
        const double angle = 2.0 * M_PI * i / k;
        const Point2 p(float(c.x + r * std::sin(angle)), float(c.y + r * std::cos(angle)));
        if (i == 0 && jump)
            Queue(p, 0.0f, travelSpeed, false, prim);
        else
            Queue(p, power, cutSpeed, true, prim);
    }
}

template <bool Replay>
Q_ALWAYS_INLINE bool JobTimeSimulator::GenerateNext()
{
    for (;;) {
        // The walk of a path's own prims, nearly every move of a job, is
        // asked first.
        if (plainWalk && primIndex < walkPrimCount) {
            if (WalkVertex<Replay>())
                return true;
            continue;
        }
        if (pathIndex >= int(paths.size()))
            return false;
        const int n = walkPrimCount;
        if (queueRead < queue.size()) {
            const SimQueuePoint q = queue[queueRead++];
            const bool accepted = PlanMove<Replay>(Point2(q.x, q.y), q.power, Limited(q.speed), (q.primAndLaser & LaserOnBit) != 0,
                                           pathIndex, pass, int(q.primAndLaser & ~LaserOnBit));
            if (queueRead >= queue.size()) {
                queue.clear();
                queueRead = 0;
                if (primIndex >= n)
                    AdvancePass();
            }
            if (accepted)
                return true;
            continue;
        }
        if (primIndex >= n) {
            AdvancePass();
            continue;
        }
        if (!modeDecided)
            DecideMode();
        if (scanOn) {
            QueueScanLine();
            continue;
        }
        if (wobbleOn) {
            QueueWobbleCircle();
            continue;
        }
        if (WalkVertex<Replay>())
            return true;
    }
}

template <bool Replay>
Q_ALWAYS_INLINE bool JobTimeSimulator::WalkVertex()
{
    const int n = walkPrimCount;
    const bool reverse = alternateDirection && (pass & 1);
    const int prim = reverse ? n - 1 - primIndex : primIndex;
    const PathPrim& pr = walkPrims[prim];
    const bool atStart = phase == 0;
    const PathVertex& v = walkVerts[atStart != reverse ? pr.p0 : pr.p1];
    const int order = primIndex;
    const int passNow = pass;
    const int pathNow = pathIndex;
    if (atStart) {
        phase = 1;
    } else {
        phase = 0;
        ++primIndex;
    }
    bool accepted = false;
    if (v.Pos() != lastPosition) {
        if (!atStart) {
            accepted = PlanMove<Replay>(v.Pos(), v.c0x, cutLimit, true, pathNow, passNow, prim);
        } else if (order > 0) {
            accepted = PlanMove<Replay>(v.Pos(), 0.0f, travelLimit, false, pathNow, passNow, prim);
        } else {
            accepted = PlanMove<Replay>(v.Pos(), 0.0f, rapidLimit, false, pathNow, passNow, prim);
            LoadPathParams(&paths[size_t(pathNow)]);
        }
    }
    if (primIndex >= n)
        AdvancePass();
    return accepted;
}

template <bool Replay>
Q_ALWAYS_INLINE bool JobTimeSimulator::PlanMove(const Point2& target, float power, MoveSpeed speed, bool laserOn, int pathIdx,
                                int passNumber, int prim)
{
    const double dx = double(target.x) - lastPosition.x;
    const double dy = double(target.y) - lastPosition.y;
    // Float differences square exactly in double, so along an axis the root
    // is the difference itself and the unit vector is exactly +-1: scan
    // lines skip the root and the divisions with the same result.
    double length;
    float ux;
    float uy;
    if (dy == 0.0) {
        if (!(dx * dx >= 1e-11))
            return false;
        length = std::fabs(dx);
        ux = dx > 0.0 ? 1.0f : -1.0f;
        uy = 0.0f;
    } else if (dx == 0.0) {
        if (!(dy * dy >= 1e-11))
            return false;
        length = std::fabs(dy);
        ux = 0.0f;
        uy = dy > 0.0 ? 1.0f : -1.0f;
    } else {
        const double lengthSq = dx * dx + dy * dy;
        if (!(lengthSq >= 1e-11))
            return false;
        length = std::sqrt(lengthSq);
        ux = float(dx / length);
        uy = float(dy / length);
    }
    float a = 1e23f;
    if (speed.changed)
        NoteFloor();
    float v = speed.value;
    if (ux != 0.0f) {
        if (axisXOutOfRange)
            NoteFloor();
        const float au = std::fabs(ux);
        a = std::min(a, au == 1.0f ? axisAccelX : axisAccelX / au);
        v = std::min(v, au == 1.0f ? axisSpeedX : axisSpeedX / au);
    }
    if (uy != 0.0f) {
        if (axisYOutOfRange)
            NoteFloor();
        const float au = std::fabs(uy);
        a = std::min(a, au == 1.0f ? axisAccelY : axisAccelY / au);
        v = std::min(v, au == 1.0f ? axisSpeedY : axisSpeedY / au);
    }

    SimBlock& b = ring[size_t(head)];
    b.acceleration = a;
    b.length = float(length);
    b.twoAccelLength = 2.0f * a * b.length;
    if constexpr (Replay) {
        b.start = lastPosition;
        b.end = target;
        b.path = pathIdx;
        b.pass = passNumber;
        b.prim = prim;
    }
    b.power = laserOn ? power : -1.0f;

    const float c = -(ux * previousDirection.x + uy * previousDirection.y);
    float junctionSq;
    if (RingEmpty()) {
        // From rest: the entry limit below is 0.
        junctionSq = 0.0f;
    } else if (c > 0.999999f) {
        junctionSq = minCornerSq;
    } else if (c <= -0.999999f) {
        // Straight on (every move along a scan line): one junction speed for
        // each acceleration.
        if (a != straightAcceleration) {
            straightAcceleration = a;
            straightJunctionSq =
                std::max(a * cornerTolerance * straightCorner / (1.0f - straightCorner), minCornerSq);
        }
        junctionSq = straightJunctionSq;
    } else {
        const float s = std::sqrt(0.5f * (1.0f - c));
        junctionSq = std::max(a * cornerTolerance * s / (1.0f - s), minCornerSq);
    }
    const float vSq = v * v;
    b.nominalSpeedSq = vSq;
    b.nominalSpeed = v;
    b.maxEntrySpeedSq = std::min({junctionSq, vSq, previousNominalSq});
    // As the newest block it has to stop within itself; the passes that
    // depend on the blocks after it wait until its speed is asked for.
    b.entrySpeedSq = std::min(b.maxEntrySpeedSq, b.twoAccelLength);

    previousDirection = Point2(ux, uy);
    previousNominalSq = vSq;
    lastPosition = target;
    head = nextHead;
    nextHead = Next(head);
    return true;
}

// Only the block next to leave needs its exit speed, and that is the
// smaller of two limits: how fast the following block may be entered and
// still brake for the end of the ring (the backward pass), and how fast the
// oldest block can reach by its end (the forward pass). The braking limits
// only grow as blocks arrive, and stop changing where a block brakes from
// its maximum, so the backward pass runs only when the limit known so far
// is the smaller one and the block is not settled, and then settles in one
// go everything up to the newest block held at its maximum.
Q_ALWAYS_INLINE float JobTimeSimulator::ResolveExit()
{
    if (RingEmpty())
        return 0.0f;
    const int following = Next(tail);
    if (following == head)
        return 0.0f;
    const SimBlock& oldest = ring[size_t(tail)];
    SimBlock& next = ring[size_t(following)];
    const float reachable = oldest.entrySpeedSq + oldest.twoAccelLength;
    if (settled == 0 && next.entrySpeedSq < reachable)
        SettleBackward();
    // Stored: still a lower bound of the braking limit, and the same result
    // when asked again before the oldest block leaves.
    next.entrySpeedSq = std::min(next.entrySpeedSq, reachable);
    return next.entrySpeedSq;
}

void JobTimeSimulator::SettleBackward()
{
    // Walked by pointer from the newest block down to the one after the
    // oldest, in at most two runs of the array (the ring's end joined to its
    // start), so that each step is a decrement and one comparison.
    SimBlock* const first = ring.get();
    SimBlock* const last = first + (ringSlots - 1);
    SimBlock* const stop = first + Next(tail);
    SimBlock* b = first + Prev(head);
    SimBlock* low = stop <= b ? stop : first; // the lowest block of this run
    // Moves b to the next block to settle; false when the walk is over.
    auto step = [&]() {
        if (b != low) {
            --b;
            return true;
        }
        if (low == stop)
            return false;
        b = last;
        low = stop;
        return true;
    };
    float entry = std::min(b->maxEntrySpeedSq, b->twoAccelLength);
    b->entrySpeedSq = entry;
    const SimBlock* newestAtMax = entry == b->maxEntrySpeedSq ? b : nullptr;
    // Up to the newest block held at its maximum the limit only adds up:
    // the comparison is a branch beside the sum rather than a minimum after
    // it, so that each block waits for one addition (a short planner of
    // short moves never reaches a maximum and goes this way all along).
    if (!newestAtMax) {
        while (step()) {
            const float sum = entry + b->twoAccelLength;
            if (sum >= b->maxEntrySpeedSq) {
                entry = b->maxEntrySpeedSq;
                b->entrySpeedSq = entry;
                newestAtMax = b;
                break;
            }
            entry = sum;
            b->entrySpeedSq = entry;
        }
    }
    while (step()) {
        entry = std::min(b->maxEntrySpeedSq, entry + b->twoAccelLength);
        b->entrySpeedSq = entry;
    }
    if (newestAtMax) {
        const int index = int(newestAtMax - first);
        settled = index >= tail ? index - tail : index + ringSlots - tail;
    }
}

float JobTimeSimulator::ExitSpeedSq(int index) const
{
    const int n = Next(index);
    return n == head ? 0.0f : ring[size_t(n)].entrySpeedSq;
}

double JobTimeSimulator::BlockTime(const SimBlock& b, float exitSq)
{
    // Most blocks of a long run go at full speed throughout.
    if (b.entrySpeedSq == b.nominalSpeedSq && exitSq == b.nominalSpeedSq)
        return double(b.length) / double(b.nominalSpeed);
    return RampedBlockTime(b, std::sqrt(double(b.entrySpeedSq)), std::sqrt(double(exitSq)));
}

double JobTimeSimulator::RampedBlockTime(const SimBlock& b, double entry, double exit)
{
    const double nominal = b.nominalSpeed;
    const double length = b.length;
    const double a = b.acceleration;
    const double ta = (nominal - entry) / a;
    const double td = (nominal - exit) / a;
    const double sa = (entry + a * ta / 2.0) * ta;
    const double sd = (nominal - a * td / 2.0) * td;
    if (length >= sa + sd)
        return (length - sa - sd) / nominal + ta + td;
    const double lo = std::min(entry, exit);
    const double hi = std::max(entry, exit);
    const double tr = (hi - lo) / a;
    // Rounding can leave the ramp between the two ends a hair longer than
    // the block.
    const double rest = std::max(0.0, length - (lo + hi) / 2.0 * tr);
    const double peak = std::sqrt(a * rest + hi * hi);
    const double cruise = peak + hi;
    return (cruise > 0.0 ? rest / (cruise / 2.0) : 0.0) + tr;
}

float JobTimeSimulator::MoveFraction(const SimBlock& b, float exitSq, double t, double duration)
{
    if (!(b.length > 0.0f) || !(duration > 0.0))
        return 1.0f;
    if (t >= duration)
        return 1.0f;
    if (!(t > 0.0))
        return 0.0f;
    if (b.entrySpeedSq == b.nominalSpeedSq && exitSq == b.nominalSpeedSq)
        return float(t / duration);
    const double a = b.acceleration;
    const double entry = std::sqrt(double(b.entrySpeedSq));
    const double exit = std::sqrt(double(exitSq));
    const double length = b.length;
    // Peak speed: the nominal one when there is a cruise, else where the two
    // ramps meet.
    double peak = std::sqrt(a * length + (entry * entry + exit * exit) / 2.0);
    peak = std::max(std::min(peak, double(b.nominalSpeed)), std::max(entry, exit));
    const double t1 = (peak - entry) / a;
    const double s1 = (entry + peak) / 2.0 * t1;
    const double t3 = (peak - exit) / a;
    const double s3 = (peak + exit) / 2.0 * t3;
    const double cruiseLength = std::max(0.0, length - s1 - s3);
    const double t2 = peak > 0.0 ? cruiseLength / peak : 0.0;
    double s;
    if (t < t1) {
        s = entry * t + a * t * t / 2.0;
    } else if (t < t1 + t2) {
        s = s1 + peak * (t - t1);
    } else {
        const double u = std::min(t - t1 - t2, t3);
        s = s1 + cruiseLength + peak * u - a * u * u / 2.0;
    }
    return float(std::clamp(s / length, 0.0, 1.0));
}

double JobTimeSimulator::Simulate()
{
    Rewind(true);
    totalTime = 0.0;
    FillRing<false>();
    // A block's exit speed is the next one's entry speed, and that no longer
    // changes once the block has left: its root is kept for the next block.
    float keptSq = -1.0f;
    double kept = 0.0;
    // A planner of a single block empties the ring with every block that
    // leaves, so the ring is topped up before it counts as drained.
    for (;;) {
        if (!RingFull())
            GenerateNext<false>();
        if (RingEmpty())
            break;
        const float exitSq = ResolveExit();
        const SimBlock& b = ring[size_t(tail)];
        double t;
        if (SameFloat(b.entrySpeedSq, b.nominalSpeedSq) && SameFloat(exitSq, b.nominalSpeedSq)) {
            t = double(b.length) / double(b.nominalSpeed);
        } else {
            const double entry = b.entrySpeedSq == keptSq ? kept : std::sqrt(double(b.entrySpeedSq));
            kept = std::sqrt(double(exitSq));
            keptSq = exitSq;
            t = RampedBlockTime(b, entry, kept);
        }
        ++segmentCount;
        totalTime += t;
        totalDistance += b.length;
        if (b.power >= 0.0f) {
            cutDistance += b.length;
            cutTime += t;
        } else {
            rapidDistance += b.length;
            rapidTime += t;
        }
        Advance();
    }
    averageSpeed = totalTime > 0.0 ? totalDistance / totalTime : 0.0;
    qDebug().noquote() << QStringLiteral("total time:") + FormatReportTime(totalTime) << "distance:"
                       << totalDistance << "avg speed:" << averageSpeed << "segments:" << segmentCount;
    return totalTime;
}

QString JobTimeSimulator::FormatReportTime(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0.0)
        seconds = 0.0;
    const long long whole = static_cast<long long>(seconds);
    const long long hundredths = static_cast<long long>(seconds * 100.0) % 100;
    return QStringLiteral("%1:%2.%3")
        .arg(whole / 60)
        .arg(whole % 60, 2, 10, QLatin1Char('0'))
        .arg(hundredths, 2, 10, QLatin1Char('0'));
}

void JobTimeSimulator::Reset(bool clearTotals)
{
    Rewind(clearTotals);
    elapsed = 0.0;
    currentDuration = 0.0;
    playbackCount = 0;
    FillRing<true>();
    ResolveExit();
}

bool JobTimeSimulator::StepTo()
{
    // Topped up first: with a single-block planner the ring is empty after
    // every finished block.
    FillRing<true>();
    if (RingEmpty())
        return false;
    const SimBlock& b = ring[size_t(tail)];
    currentDuration = BlockTime(b, ResolveExit());
    if (targetTime > elapsed + currentDuration) {
        elapsed += currentDuration;
        lastFinished = b;
        Advance();
        // The next block's exit, for GetCurrentMove before the next step.
        ResolveExit();
        ++playbackCount;
        currentDuration = 0.0;
        return true;
    }
    return false;
}

void JobTimeSimulator::GetCurrentMove(Point2& start, Point2& end, float& power, float& fraction) const
{
    if (RingEmpty()) {
        start = end = lastPosition;
        power = -1.0f;
        fraction = 0.0f;
        return;
    }
    const SimBlock& b = ring[size_t(tail)];
    start = b.start;
    end = b.end;
    power = b.power;
    const float exitSq = ExitSpeedSq(tail);
    const double duration = BlockTime(b, exitSq);
    const double into = targetTime - elapsed;
    fraction = duration <= into ? 1.0f : MoveFraction(b, exitSq, into, duration);
}

bool JobTimeSimulator::GetResumePoint(int& path, int& passNumber, int& prim) const
{
    if (RingEmpty())
        return false;
    const SimBlock& b = ring[size_t(tail)];
    path = b.path;
    passNumber = b.pass;
    prim = b.prim;
    return true;
}
