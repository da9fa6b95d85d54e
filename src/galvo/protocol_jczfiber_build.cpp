// Turning a cut plan into an LMC board's command list, streamed to the
// worker while it is made.
#include "galvo/protocol_jczfiber.h"

#include "bitmap/imagemode.h"
#include "document/cutsetting.h"
#include "document/pathshape.h"
#include "document/pathwalker.h"
#include "gcode/joboutputoptions.h"
#include "galvo/jczlistbuilder.h"
#include "galvo/jczpacket.h"
#include "galvo/protocol_jczfiber_thread.h"
#include "planning/cutbuilder.h"

#include <QDebug>
#include <QMutexLocker>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

using LmcWorker = Protocol_JCZFiber_Thread;
using Cache = LmcWorker::ListCache;

constexpr double kTwoPi = 6.283185307179586;
// Wobble circles closer than this would never end a path.
constexpr float kShortestWobbleStep = 0.001f;

int Rounded(double v, double low, double high)
{
    // A NaN passes through clamp, so it gets the lower limit instead. The callers' limits, up to
    // 2e9, fit a 32-bit long, which lround returns on some platforms.
    if (std::isnan(v))
        return int(low);
    return int(std::lround(std::clamp(v, low, high)));
}

// The timing values of a layer: its own with "OverrideGalvoTimings", the
// device's otherwise.
struct Timings
{
    float jumpSpeed = 0;
    int laserOn = 0;
    int laserOff = 0;
    int end = 0;
    int polygon = 0;
    int minJumpDelay = 0;
    int maxJumpDelay = 0;
    float jumpLimit = 0; // mm
};

Timings TimingsOf(const SubLayer& sub, const JczSettings& s)
{
    // Both lists are filled by position, so they have to keep the order of the fields in Timings;
    // a swapped pair of delays would still compile.
    if (sub.OverrideGalvoTimings)
        return Timings{sub.JumpSpeed,    sub.LaserOn_TC,   sub.LaserOff_TC,  sub.End_TC,
                       sub.Polygon_TC,   sub.MinJumpDelay, sub.MaxJumpDelay, sub.JumpDistLimit};
    return Timings{s.jumpSpeed,  s.laserOnTC,    s.laserOffTC,   s.endTC,
                   s.polygonTC,  s.minJumpDelay, s.maxJumpDelay, s.maxJumpDistance};
}

// Everything one job build keeps between shapes.
struct JobState
{
    JobState(Protocol_JCZFiber& p, LmcWorker& w, JczListBuilder& l, const JczSettings& settings)
        : protocol(p)
        , worker(w)
        , list(l)
        , s(settings)
    {
    }

    Protocol_JCZFiber& protocol;
    LmcWorker& worker;
    JczListBuilder& list;
    const JczSettings& s;
    float centreX = 0;
    float centreY = 0;
    // Whether the list so far leaves the master oscillator on, as known while building.
    bool oscillatorOn = false;
    // Whether the oscillator's opening delay is already in this list; it is needed once, even when
    // the oscillator was on before the job.
    bool oscillatorSettled = false;
    // The last pulse width put in the list, so an unchanged one costs no oscillator restart.
    int lastPulseWidth = 0;
    bool startPosted = false;

    // The layer being marked.
    const CutSetting* layer = nullptr;
    // Filled by ApplyLayer and read by the marking loops, so a layer has to be applied before its
    // shapes are marked.
    Timings t;

    // Can be called any number of times: once the command is posted it does nothing. If the
    // command slot is taken, startPosted stays false and the next call tries again.
    void PostStart()
    {
        // A list begun before the board went away never starts on it.
        if (startPosted || list.CheckStopped())
            return;
        startPosted = worker.PostCommand(LmcWorker::kStartExecution);
    }

    // A plan point (mm) as a board point.
    void BoardPoint(float x, float y, uint16_t& bx, uint16_t& by) const
    {
        // The centre is taken off first because the transform expects millimetres from the field
        // centre. A coordinate that is not finite goes on as offset 0, since llround of it has no
        // defined result.
        const Point2 p = protocol.FieldTransform().Map(Point2(x - centreX, y - centreY));
        bx = JczPacket::BoardCoordinate(std::isfinite(p.x) ? std::llround(double(p.x)) : 0);
        by = JczPacket::BoardCoordinate(std::isfinite(p.y) ? std::llround(double(p.y)) : 0);
    }
    void JumpTo(float x, float y, bool withDelay)
    {
        uint16_t bx, by;
        BoardPoint(x, y, bx, by);
        list.Jump(bx, by, withDelay);
    }
    void MarkTo(float x, float y)
    {
        uint16_t bx, by;
        BoardPoint(x, y, bx, by);
        list.Mark(bx, by);
    }

    // Kept to one 16-bit word: at a factor of 0.8375, 1000 mm/s gives 838, and anything above
    // about 78000 mm/s stays at 65535.
    int Speed(double mmPerS) const { return Rounded(mmPerS * protocol.SpeedFactor(), 0, 0xFFFF); }
    void JumpSpeed(double mmPerS) { list.Parameter(&Cache::jumpSpeed, JczPacket::kListJumpSpeed, Speed(mmPerS)); }

    // Power in percent (a pulse width in µs for UV).
    void Power(double x)
    {
        // The scale depends on the source. Types 1 and 3 spread 0 to 100 % over 0 to 4095, so 50 %
        // gives 2048. Type 0 takes a share of the period in 50 ns steps: 50 % of 50000 ns gives
        // 500. Type 2 reads x as a width in µs, 20 steps each, so 10 µs gives 200.
        const int type = s.laserType;
        if (type == 1 || type == 3) {
            list.Parameter(&Cache::fiberPower, JczPacket::kListFiberPower, Rounded(x * 40.95, 0, 4095));
        } else if (type == 0) {
            // Needs the period of the current layer, so Period has to run before Power; an unknown
            // period counts as 0 and gives no width.
            const double periodNs = PeriodNs();
            list.Parameter(&Cache::pulseWidthPower, JczPacket::kListPulseWidthPower,
                           Rounded(periodNs * x / 100.0 / 50.0, 0, 0xFFFF));
        } else if (type == 2) {
            // The upper limit is raised to the lower one if the settings have them reversed, as
            // clamp is undefined otherwise.
            double width = std::clamp(x, double(s.uvMinPulse), double(std::max(s.uvMinPulse, s.uvMaxPulse)));
            // A pulse cannot be longer than the period: at 200 kHz it ends at 5 µs. The lower
            // limit of 1 below keeps the width from becoming zero.
            width = std::min(width, PeriodNs() / 1000.0);
            list.Parameter(&Cache::pulseWidthPower, JczPacket::kListPulseWidthPower, Rounded(width * 20.0, 1, 0xFFFF));
        }
    }
    double PeriodNs()
    {
        // The cache is guarded by the worker's block mutex, so it is locked even for one read.
        QMutexLocker lock(&worker.BlockMutex());
        const int ns = worker.Cache().periodNs;
        return ns == Cache::kUnknown ? 0.0 : double(ns);
    }
    // The layer's frequency in Hz, kept within the source's range: 0 from a
    // damaged layer would make the period infinite.
    double Frequency(const SubLayer& sub) const
    {
        // The limits are in kHz and the layer's frequency in Hz. The floor of 1 Hz keeps the later
        // division finite, and the next line keeps the range in order for clamp.
        const double low = std::max(1.0, double(s.minFreq) * 1000.0);
        const double high = std::max(low, double(s.maxFreq) * 1000.0);
        const double f = double(sub.frequency);
        return std::isfinite(low) && std::isfinite(high) ? std::clamp(f, low, high) : 20000.0;
    }
    void Period(uint16_t opcode, double stepsPerSecond, const SubLayer& sub, bool alsoWidth)
    {
        const double f = Frequency(sub);
        // The period in board ticks: 20 kHz gives 1000 at 2e7 ticks per second and 500 at 1e7. The
        // lower limit of 1 avoids a zero period.
        const int period = Rounded(stepsPerSecond / f, 1, 0xFFFF);
        int cached;
        {
            // Compare and update happen under one lock, and periodNs changes together with period
            // because Power and the first pulse settings are worked out from it. The lock is
            // released before anything is appended.
            QMutexLocker lock(&worker.BlockMutex());
            cached = worker.Cache().period;
            if (cached != period) {
                worker.Cache().period = period;
                worker.Cache().periodNs = Rounded(1e9 / f, 0, 2e9);
            }
        }
        // An unchanged period adds nothing to the list, neither the period nor the width that may
        // go with it.
        if (cached == period)
            return;
        list.Append(opcode, uint32_t(period));
        if (alsoWidth)
            list.Append(JczPacket::kListPulseWidthPower, uint32_t(period));
    }

    void ApplyLayer(const CutSetting& setting, float c, bool dots)
    {
        const SubLayer& sub = setting.GetSubLayer();
        const int type = s.laserType;
        const bool mopa = (type == 1 || type == 3) && s.qPulseWidthEnabled;
        if (mopa) {
            const int width = Rounded(sub.QPulseWidth, -2e9, 2e9);
            // The width is changed with the oscillator off, followed by a delay, the switch back
            // on and the opening delay. Both oscillator flags are set at the end so that the
            // branch for type 1 does not repeat the switch or the delay.
            if (width != lastPulseWidth) {
                list.Append(JczPacket::kListMasterOscillator, 0);
                list.Append(JczPacket::kListMopaPulseWidth, 0, uint32_t(width));
                list.Delay(100000);
                list.Append(JczPacket::kListMasterOscillator, 1);
                lastPulseWidth = width;
                list.Delay(s.openMODelay);
                oscillatorOn = true;
                oscillatorSettled = true;
            }
        }
        if (type == 1) {
            if (!oscillatorOn) {
                list.Append(JczPacket::kListMasterOscillator, 1);
                oscillatorOn = true;
            }
            // Reached also when the oscillator was on from the start: the first layer of a job
            // still gets the opening delay, later ones do not.
            if (!oscillatorSettled) {
                list.Delay(s.openMODelay);
                oscillatorSettled = true;
            }
            Period(JczPacket::kListFiberPeriod, 2e7, sub, false);
        } else if (type == 3) {
            Period(JczPacket::kListPeriod, 1e7, sub, true);
        } else if (type == 0 || type == 2) {
            Period(JczPacket::kListPeriod, 1e7, sub, false);
            // Read after Period so it belongs to this layer. Start and increment are percentages
            // of it in 50 ns steps: 10 % of 50000 ns gives 100.
            const double ns = PeriodNs();
            list.Append(JczPacket::kListFirstPulseKiller, uint32_t(Rounded(ns * s.co2FpkStart / 100.0 / 50.0, 0, 0xFFFF)),
                        uint32_t(Rounded(ns * s.co2FpkIncrement / 100.0 / 50.0, 0, 0xFFFF)), 0,
                        s.co2FpkEnable ? 1u : 0u);
        }
        // For type 2 the pulse width stands in for the power. Otherwise c, the scale of the path's
        // first vertex, lowers the maximum power, except for dots, which set their own power one
        // by one.
        if (type == 2)
            Power(sub.QPulseWidth);
        else
            Power(dots ? sub.maxPower : sub.maxPower * c);
        t = TimingsOf(sub, s);
        JumpSpeed(t.jumpSpeed);
        // The layer's speed is held to the device's maximum before it is converted.
        list.Parameter(&Cache::markSpeed, JczPacket::kListMarkSpeed, Speed(std::min(sub.speed, s.maxSpeed)));
        list.SignedParameter(&Cache::laserOnDelay, JczPacket::kListLaserOnDelay, t.laserOn);
        list.SignedParameter(&Cache::laserOffDelay, JczPacket::kListLaserOffDelay, t.laserOff);
        // Integer division, so a remainder is dropped: 105 gives 10.
        list.Parameter(&Cache::polygonDelay, JczPacket::kListPolygonDelay, t.polygon / 10);
        // The distance limit is converted from mm to board units: 10 mm on a 100 mm field at scale
        // 1 gives 6553.5.
        list.SetJumpDelays(t.minJumpDelay, t.maxJumpDelay, double(t.jumpLimit) * protocol.UnitsPerMm());
        // Set last; the build loop compares against it and skips this function for following
        // shapes of the same layer.
        layer = &setting;
    }

    double VaryingPower(const SubLayer& sub, float scale) const
    {
        // Runs from minimum to maximum power: with 20 and 80 %, a scale of 0.5 gives 50 % and a
        // scale of 0 still gives 20 %.
        return std::clamp(double(sub.maxPower - sub.minPower) * double(scale) + double(sub.minPower), 0.0, 100.0);
    }

    void Wobble(PathShape& path, const SubLayer& sub)
    {
        const double r = double(sub.wobbleSize) / 2.0;
        int big = 4;
        // Picks enough corners for the polygon to stay within 0.025 mm of the circle. A radius of
        // 0.5 mm needs 10, which the next step turns into 12. At or below 0.025 mm the formula is
        // skipped, since a tiny radius would divide by zero or leave the range of acos.
        if (r > 0.025)
            big = std::max(4, int(std::ceil(kTwoPi / (2.0 * std::acos((r - 0.025) / r)))));
        const int n = (big / 4) * 4 + 4;
        const float step = std::max(sub.wobbleStep, kShortestWobbleStep);
        PathWalker walker(&path);
        bool jumped = true;
        for (;;) {
            Point2 p;
            walker.GetPoint(p);
            // Runs up to n inclusive, so the last point falls on the first and the circle closes.
            for (int k = 0; k <= n && !list.Stopped(); ++k) {
                const double a = kTwoPi * k / n;
                const float x = float(double(p.x) + r * std::sin(a));
                const float y = float(double(p.y) + r * std::cos(a));
                // Only a circle at the start or after a gap in the path is reached by a jump; the
                // others are joined to the one before by a marked line.
                if (k == 0 && jumped)
                    JumpTo(x, y, true);
                else
                    MarkTo(x, y);
            }
            if (list.Stopped() || !walker.Advance(step))
                break;
            // Must be read after Advance, which tells whether the walker crossed a gap on its way
            // to the next centre.
            jumped = walker.jumped;
        }
    }

    void Dots(PathShape& path, const SubLayer& sub, float& c)
    {
        const int count = path.verts.Size();
        for (int i = 0; i < count && !list.Stopped(); ++i) {
            const PathVertex& v = path.verts[i];
            // The planner marks the first dot of each run with c0y.
            const bool newRun = i == 0 || v.c0y != 0.0f;
            if (newRun) {
                // Ends the previous run first: varying power off, then the travel speed back for
                // the jump to the new run.
                if (i > 0) {
                    list.Append(JczPacket::kListVaryingPower, 0);
                    JumpSpeed(t.jumpSpeed);
                }
                list.Append(JczPacket::kListVaryingPower, 10);
                // Power and c go to 0 together, so the first dot with another scale sends its own
                // power.
                Power(0);
                // Dots are reached by jumps, so the layer's speed has to be set as the jump speed
                // within a run.
                JumpSpeed(sub.speed);
                c = 0;
            }
            JumpTo(v.x, v.y, true);
            // Sends power only when the scale changes. Type 2 is left out because its power
            // command would set the pulse width.
            if (v.c0x != c && s.laserType != 2) {
                Power(VaryingPower(sub, v.c0x));
                c = v.c0x;
            }
            const double start = double(sub.startDelay) * 1000.0;
            // The firing time runs from the start delay to the end delay with the dot's scale:
            // delays of 1 and 3 with scale 0.5 give 2000, which is sent as 200.
            const double time = (double(sub.endDelay) * 1000.0 - start) * double(v.c0x) + start;
            list.Append(JczPacket::kListFire, uint32_t(Rounded(time / 10.0, 0, 0x7FFF)));
        }
        // Leaves the list as the next path expects it: varying power off and the jump speed back
        // at the layer's value.
        list.Append(JczPacket::kListVaryingPower, 0);
        JumpSpeed(t.jumpSpeed);
    }
};

} // namespace

double Protocol_JCZFiber::UnitsPerMm() const
{
    // The scale of whichever galvo moves X. A 100 mm field at scale 1 gives 655.35 units per mm.
    const float scale = settings.galvo1IsX ? settings.galvo1Scale : settings.galvo2Scale;
    return 65535.0 / double(settings.fieldSize) * double(scale);
}

bool Protocol_JCZFiber::BuildGalvoJob(CutBuilder& plan, JobOutputOptions& options, QByteArray&, int, float centreX,
                                      float centreY)
{
    if (!worker || RefuseWithoutBoard(tr("The board is not connected: the job was not sent.")))
        return false;
    ClearRefusal();
    LmcWorker& w = *worker;
    JczListBuilder list(w);
    JobState job(*this, w, list, settings);
    job.centreX = centreX;
    job.centreY = centreY;
    // The callback has no captures and gets the job as its context. It lets the start command be
    // posted while the list waits, so that blocks can be taken while later ones are still being
    // built.
    list.waitContext = &job;
    list.onWait = [](void* context) { static_cast<JobState*>(context)->PostStart(); };

    // Building starts from where the worker last knew the galvos to be:
    // only the worker talks to the board.
    w.ClearQueue();
    // X is in the high half and Y in the low half: 0x80007FFF means X 0x8000 and Y 0x7FFF.
    const uint32_t at = w.galvoPosition.load();
    list.SetPosition(uint16_t(at >> 16), uint16_t(at & 0xFFFF));
    list.Append(JczPacket::kListBegin);
    // The modes are set before the start command, because the elapsed time is reported only in
    // marking mode.
    w.markingMode.store(true);
    w.framingMode.store(false);
    job.PostStart();

    // Without on-demand switching the oscillator counts as already on, so no switch-on command is
    // added for it.
    job.oscillatorOn = !settings.oscillatorOnDemand;
    job.oscillatorSettled = false;
    job.lastPulseWidth = 0;

    QSet<const CutSetting*> dotLinesLogged;
    bool anyLayer = false;
    int index = -1;
    for (Shape* shape : plan.shapes) {
        if (list.Stopped())
            break;
        // Counts every entry of the plan, null and unusable ones included, so that it matches the
        // position resumeShape refers to.
        ++index;
        if (!shape)
            continue;
        if (options.resumeEnabled && index < options.resumeShape)
            continue;
        if (shape->GetType() != ShapeType::Path) {
            qDebug("hit a non-path shape during output");
            continue;
        }
        auto& path = static_cast<PathShape&>(*shape);
        const CutSetting* setting = shape->layer;
        // The index check here is what allows the loops below to use p0 and p1 without testing
        // them; the empty check covers verts[0].
        if (!setting || path.prims.IsEmpty() || path.verts.IsEmpty() || !path.HasValidIndices())
            continue;
        const SubLayer& sub = setting->GetSubLayer();

        // From here on c stands for the power scale last put in the list, so that repeated values
        // can be left out.
        float c = path.verts[0].c0x;
        bool varying = false;
        for (int i = 1; i < path.verts.Size() && !varying; ++i)
            varying = path.verts[i].c0x != c;
        const bool imageDots = setting->IsImage() && setting->ditherMode == ImageMode::DotMode;
        // An image in dot mode takes precedence, so only true line layers count as line dots.
        const bool lineDots = sub.dotMode && setting->HasLine() && !imageDots;
        const bool dots = imageDots || lineDots;

        if (setting != job.layer) {
            job.ApplyLayer(*setting, c, dots);
            anyLayer = true;
        }
        const bool uv = settings.laserType == kLaserUV;
        // Sent for each shape because two shapes of one layer can have different constant scales,
        // while ApplyLayer runs only when the layer changes. UV keeps the pulse width set there.
        if (!varying && !uv)
            job.Power(sub.maxPower * c);

        if (lineDots) {
            // This board marks dots only for images: say once per job why a
            // layer's lines are missing.
            if (!dotLinesLogged.contains(setting)) {
                dotLinesLogged.insert(setting);
                qInfo().noquote() << QStringLiteral("Layer \"%1\" marks its lines as dots, which LMC galvo boards "
                                                    "do not do: its lines are left out of the job")
                                         .arg(setting->name);
            }
            continue;
        }

        // No index is -1, so the first primitive of a shape does not pass for a continuation of an
        // earlier one.
        int lastVertex = -1;
        const int primCount = path.prims.Size();
        const int passes = std::max(0, sub.numPasses);
        const bool resumeShape = options.resumeEnabled && index == options.resumeShape;
        for (int pass = 0; pass < passes && !list.Stopped(); ++pass) {
            if (resumeShape && pass < options.resumePass)
                continue;
            // The primitive to resume at applies to the resumed pass alone; later passes start at
            // 0. With resumePass 2 and resumePrimitive 5, passes 0 and 1 are skipped and pass 2
            // begins at primitive 5. A value beyond the end is kept to primCount, which marks no
            // primitive.
            const int firstPrim =
                resumeShape && pass == options.resumePass ? std::clamp(options.resumePrimitive, 0, primCount) : 0;
            bool markEndKnown = false;
            Point2 markEnd;
            list.Delay(double(sub.startDelay) * 1000.0);
            if (sub.wobbleEnable) {
                job.Wobble(path, sub);
            } else if (imageDots) {
                job.Dots(path, sub, c);
            } else {
                for (int i = firstPrim; i < primCount && !list.Stopped(); ++i) {
                    const PathPrim& prim = path.prims[i];
                    const PathVertex& from = path.verts[prim.p0];
                    const PathVertex& to = path.verts[prim.p1];
                    // Segments join without a jump if they share a vertex index or if the new
                    // start lies exactly where the last mark ended; a path may hold the same point
                    // under two indices.
                    if (prim.p0 != lastVertex && !(markEndKnown && markEnd == from.Pos())) {
                        if (varying && !uv) {
                            if (i != firstPrim) {
                                // Closing a run has a fixed order: wait for the laser-off delay,
                                // end varying power, wait out the end delay, and only then restore
                                // the travel speed and zero the power. c follows to 0 so the next
                                // run sends its power again.
                                list.Delay(job.t.laserOff);
                                list.Append(JczPacket::kListVaryingPower, 0);
                                list.Delay(job.t.end);
                                job.JumpSpeed(job.t.jumpSpeed);
                                job.Power(0);
                                c = 0;
                            }
                            job.JumpTo(from.x, from.y, true);
                            // Changed only after the jump, so the travel itself still uses the
                            // jump speed; varying power begins once the start point is reached.
                            job.JumpSpeed(sub.speed);
                            list.Append(JczPacket::kListVaryingPower, 10);
                        } else {
                            if (i != firstPrim)
                                list.Delay(job.t.end);
                            job.JumpTo(from.x, from.y, true);
                        }
                    }
                    // Each segment takes the power of its start vertex; the end vertex counts only
                    // when the next segment begins there.
                    if (varying && !uv && from.c0x != c) {
                        job.Power(job.VaryingPower(sub, from.c0x));
                        c = from.c0x;
                    }
                    job.MarkTo(to.x, to.y);
                    lastVertex = prim.p1;
                    markEnd = to.Pos();
                    markEndKnown = true;
                }
                // Closes the last run of the pass, which has no following jump to do it.
                if (varying && !uv) {
                    list.Delay(job.t.laserOff);
                    list.Append(JczPacket::kListVaryingPower, 0);
                } else {
                    list.Delay(job.t.end);
                }
            }
            list.Delay(double(sub.endDelay) * 1000.0);
        }
    }

    if (settings.laserType != kLaserFiber && job.oscillatorOn && settings.oscillatorOnDemand)
        list.Append(JczPacket::kListMasterOscillator, 0);

    if (!options.keepEndPosition) {
        // With no layer applied, no speed or delay has been set for the jump back, so the device's
        // own values are used.
        if (!anyLayer) {
            job.JumpSpeed(settings.jumpSpeed);
            list.Parameter(&Cache::jumpDelay, JczPacket::kListJumpDelay, settings.maxJumpDelay / 10);
            list.SetJumpDelays(settings.minJumpDelay, settings.maxJumpDelay,
                               double(settings.maxJumpDistance) * UnitsPerMm());
        }
        // Passing the centre itself gives the transform an offset of 0, 0, so the galvos end at
        // the field centre.
        job.JumpTo(centreX, centreY, true);
    }
    list.Finish();

    // The start command may have waited behind another worker command.
    while (!job.startPosted && !list.CheckStopped()) {
        // A short list may never have had to wait, so the callback may not have run. The loop ends
        // when the command is taken or the list is stopped.
        job.PostStart();
        if (!job.startPosted)
            list.WaitForRoom(), QThread::msleep(1);
    }
    list.CheckStopped();
    // Only a lost link makes the job a failure; a list stopped for another reason still returns
    // true.
    if (list.LinkLost()) {
        ReportMessage(tr("The job was not sent completely: the connection to the board was lost."), 0);
        return false;
    }
    return true;
}
