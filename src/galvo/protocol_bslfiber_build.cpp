// Turning a cut plan into one list of marking-library commands, and the
// card set-up sent before every list.
#include "galvo/protocol_bslfiber.h"

#include "galvo/bsllibrary.h"

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/pathshape.h"
#include "document/pathwalker.h"
#include "foundation/appstate.h"
#include "gcode/joboutputoptions.h"
#include "galvo/markingcardapi.h"
#include "galvo/protocol_bslfiber_thread.h"
#include "planning/cutbuilder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QProgressDialog>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Used by Wobble, both to work out how many points a circle needs and to place them.
constexpr double kPi = 3.141592653589793;
// Wobble circles closer than this would never reach the end of a path.
constexpr float kShortestWobbleStep = 0.001f;
// How far a chord of a wobble circle may depart from the circle (mm).
constexpr double kWobbleChordError = 0.025;

// A value the library takes as a whole number, truncated; what no int can
// hold (a layer frequency of 0 makes the period infinite) is kept to the
// nearest int, NaN to 0.
int Truncated(double v)
{
    // std::clamp hands a NaN back unchanged, and converting a NaN to int is undefined, so it is
    // caught before the clamp.
    if (std::isnan(v))
        return 0;
    return int(std::clamp(v, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3. The range and NaN rules of Truncated
// still hold, since it does the conversion.
int Rounded(double v)
{
    return Truncated(std::round(v));
}

// Milliseconds to whole microseconds: 1.5 becomes 1500. The limits stay a little inside the
// int64_t range because its largest value has no exact double and would round up to one that
// overflows.
int64_t Micros(float ms)
{
    const double v = double(ms) * 1000.0;
    if (std::isnan(v))
        return 0;
    return int64_t(std::clamp(v, -9.0e18, 9.0e18));
}

} // namespace

// Returns without a word when the worker is busy or the link check fails. It also refreshes
// settings.base.laserType, which SettingBlock and the end of BuildGalvoJob choose by, so it must
// come before them. Mark speed is left at the jump speed here; each list sets its own afterwards.
void Protocol_BSLFiber::PrepareCard(bool laserControl, bool laserModeFlag)
{
    if (WorkerBusy() || !CheckLink())
        return;
    JczSettings& s = settings.base;
    card->set_scanahead_params(double(s.fieldSize), !s.galvo1IsX, s.galvo1Sign == -1.0f, s.galvo2Sign == -1.0f,
                               double(s.fieldAngle), double(s.fieldOffsetX), double(s.fieldOffsetY));
    if (settings.useCorrectionFile && !s.correctionFile.isEmpty()) {
        card->load_correction_file(s.correctionFile.toLocal8Bit(), true);
    } else {
        // The card takes the X value of each pair first, so galvo 2's numbers lead when galvo 1 is
        // not on X. Scales go over as percentages: 1.0 is sent as 100.
        const bool x1 = s.galvo1IsX;
        card->set_manual_correction_params(
            double(x1 ? s.galvo1Scale : s.galvo2Scale) * 100.0, double(x1 ? s.galvo2Scale : s.galvo1Scale) * 100.0,
            double(x1 ? s.galvo1Bulge : s.galvo2Bulge), double(x1 ? s.galvo2Bulge : s.galvo1Bulge),
            double(x1 ? s.galvo1Skew : s.galvo2Skew), double(x1 ? s.galvo2Skew : s.galvo1Skew),
            double(x1 ? s.galvo1Trapezoid : s.galvo2Trapezoid), double(x1 ? s.galvo2Trapezoid : s.galvo1Trapezoid));
    }
    card->set_laser_control(laserControl);

    // Type 1 stands when there is no device profile; fiberType then keeps the value it already
    // had.
    s.laserType = 1;
    if (deviceProfile) {
        deviceProfile->GetInt(QStringLiteral("Laser_Type"), s.laserType);
        deviceProfile->GetInt(QStringLiteral("Laser_FiberType"), s.fiberType);
    }
    // laserType 1 with fiberType 3 ends in mode 3, and with fiberType 2 in mode 2. A fiberType of
    // 1 or 3 has no effect under another laserType.
    const bool mopa = s.laserType == 1 && (s.fiberType == 1 || s.fiberType == 3);
    int mode = 2; // fiber, also for types the card has no mode of its own for
    if (s.laserType == 0)
        mode = 0;
    else if (mopa)
        mode = 3;
    else if (s.laserType == 2)
        mode = 4;
    card->set_laser_mode(mode, laserModeFlag);
    if (mopa)
        card->set_qswitch_delay(Rounded(double(s.openMODelay)));
    card->set_jump_speed(double(s.jumpSpeed));
    card->set_mark_speed(double(s.jumpSpeed));
    card->home_position(0.0, 0.0);
}

void Protocol_BSLFiber::ShowProgress(int value)
{
    value = std::clamp(value, 0, 10000);
    if (progressHook)
        progressHook(value);
    // On a modal dialog setValue also runs pending Qt events, so other user-interface code may run
    // in the middle of a build.
    if (progressDialog)
        progressDialog->setValue(value);
}

namespace {

// What one job build keeps between shapes.
struct BslJob
{
    // The card and settings are held by reference, so a job must not outlive the build call that
    // made it.
    Protocol_BSLFiber& protocol;
    MarkingCardApi& card;
    const Protocol_BSLFiber::Settings& settings;
    float centreX;
    float centreY;
    std::function<qint64()> now;
    std::function<void(int)> show;

    // total is counted before the list is built, emitted grows with Tick, and timerStart is the
    // moment progress was last shown.
    qint64 total = 0;
    qint64 emitted = 0;
    qint64 timerStart = 0;

    // The card's origin is the field centre: with a centre of (50, 50), the point (60, 45) goes
    // out as (10, -5).
    void Jump(const Point2& p) { card.jump_abs(double(p.x) - double(centreX), double(p.y) - double(centreY)); }
    void Mark(const Point2& p) { card.mark_abs(double(p.x) - double(centreX), double(p.y) - double(centreY)); }

    // Shows progress at most about twice a second, since updating the dialog for each prim would
    // slow the build. With 250 of 1000 prims emitted the value is 2500.
    void Tick()
    {
        ++emitted;
        if (now() - timerStart <= 500)
            return;
        // The total counts one prim fewer per pass than the ticks do, and
        // may be 0: the value is kept to the dialog's range.
        const qint64 value = total > 0 ? emitted * 10000 / total : 10000;
        show(int(std::clamp<qint64>(value, 0, 10000)));
        timerStart = now();
    }

    // Sends all that a layer decides: timings, speed, power and pulses. OverrideGalvoTimings
    // switches the whole set of timings together, so device and layer values are never mixed.
    void SettingBlock(const SubLayer& s)
    {
        const JczSettings& d = settings.base;
        const bool own = s.OverrideGalvoTimings;
        card.set_jump_speed(double(own ? s.JumpSpeed : d.jumpSpeed));
        card.set_delay_mode(true, own ? s.MinJumpDelay : d.minJumpDelay, own ? s.MaxJumpDelay : d.maxJumpDelay,
                            double(own ? s.JumpDistLimit : d.maxJumpDistance));
        card.set_scanner_delays(own ? s.End_TC : d.endTC, own ? s.Polygon_TC : d.polygonTC);
        card.set_laser_delays(own ? s.LaserOn_TC : d.laserOnTC, own ? s.LaserOff_TC : d.laserOffTC);
        // The layer's speed is capped at the device's: 8000 with a maxSpeed of 5000 is sent as
        // 5000.
        card.set_mark_speed(double(std::min(s.speed, d.maxSpeed)));

        // The period is in microseconds: 20000 Hz gives 50, and 40 percent power then makes a
        // pulse of 40 * 50 / 100 = 20. With frequency and power both 0 the product is NaN, which
        // Truncated turns into 0.
        const double period = 1000000.0 / double(s.frequency);
        const double power = double(s.maxPower);
        const int type = d.laserType;
        // Power takes a different road for each type: type 1 has a power command of its own, type
        // 0 uses analog output 1 along with the pulse length, and type 2 sends only the layer's
        // QPulseWidth.
        if (type == 1) {
            card.set_laser_power(Truncated(power));
            card.set_laser_pulses(Truncated(period), Truncated(power * period / 100.0),
                                  uint16_t(Truncated(double(s.QPulseWidth))));
        } else if (type == 0) {
            card.write_da_x_list(1, Rounded(power));
            card.set_laser_pulses(Truncated(period), Truncated(power * period / 100.0), 0);
        } else if (type == 2) {
            card.set_laser_pulses(Truncated(period), Truncated(double(s.QPulseWidth)), 0);
        }
        // A negative port bit means no second laser is selected by an output. Type 0 is left out
        // of the analog write because output 1 already carries its power from above, and a 0 here
        // would wipe it out.
        if (settings.chooseLaser2PortBit >= 0) {
            if (type != 0)
                card.write_da_x_list(1, s.useAltSource ? Rounded(power) : 0);
            protocol.SetOutputInList(s.useAltSource, settings.chooseLaser2PortBit, settings.chooseLaser2BitHigh);
        }
    }

    // Draws a chain of circles centred on points spaced along the path. Consecutive circles are
    // joined by a mark; the beam jumps only where the walker reports a break in the path.
    void Wobble(PathShape& path, const SubLayer& s)
    {
        const double r = double(s.wobbleSize) / 2.0;
        int k = 4;
        // For a radius of 0.5, acos(0.475 / 0.5) is about 0.318, so k is 10 and m becomes 12. A
        // radius no larger than the allowed error keeps k at 4, which gives m = 8 and avoids a
        // division by zero.
        if (r > kWobbleChordError)
            k = std::max(4, int(std::ceil(kPi / std::acos((r - kWobbleChordError) / r))));
        const int m = 4 * (k / 4) + 4;
        float step = s.wobbleStep;
        // Written with negations so that a NaN, which fails both comparisons, is replaced too. A
        // negative step goes to the walker unchanged.
        if (!(step < 0.0f) && !(step >= kShortestWobbleStep)) {
            // A step of 0 would never reach the end of the path.
            qInfo("A wobble step of %g mm is taken as %g mm", double(step), double(kShortestWobbleStep));
            step = kShortestWobbleStep;
        }
        PathWalker walker(&path);
        for (;;) {
            Point2 p;
            walker.GetPoint(p);
            // j runs up to m itself, so the last point falls on the first and closes the circle:
            // 13 points for m = 12.
            for (int j = 0; j <= m; ++j) {
                const double theta = 2.0 * kPi * j / m;
                const Point2 q(float(double(p.x) + r * std::sin(theta)), float(double(p.y) + r * std::cos(theta)));
                if (j == 0 && walker.jumped)
                    Jump(q);
                else
                    Mark(q);
            }
            if (!walker.Advance(step))
                break;
        }
    }
};

} // namespace

// Writes the whole plan into list 1 and leaves the running of it to the worker, so it returns
// before anything is marked. It gives false only when there is no worker or no link, with the
// reason passed to Refuse.
bool Protocol_BSLFiber::BuildGalvoJob(CutBuilder& plan, JobOutputOptions& options, QByteArray&, int, float centreX,
                                      float centreY)
{
    if (!worker || !CheckLink()) {
        Refuse(!libraryLoaded ? BslLibrary::UnavailableReason()
                              : tr("The marking card is not connected: the job was not sent."));
        return false;
    }
    ClearRefusal();
    BslJob job{*this, *card, settings, centreX, centreY, [this] { return Now(); }, [this](int v) { ShowProgress(v); }};

    // The progress total: one prim fewer than the prims of each pass.
    const bool resume = options.resumeEnabled;
    // This count must skip shapes and passes by the same resume rules as the output loop below.
    // Ten prims in two passes give 18; resuming at the second pass from prim 4 gives 10 - 4 - 1 =
    // 5.
    for (int i = 0; i < plan.shapes.size(); ++i) {
        const Shape* shape = plan.shapes[i];
        if ((resume && i < options.resumeShape) || !shape || shape->GetType() != ShapeType::Path || !shape->layer)
            continue;
        const auto& path = static_cast<const PathShape&>(*shape);
        const int passes = shape->layer->GetSubLayer().numPasses;
        for (int pass = 0; pass < passes; ++pass) {
            if (resume && i == options.resumeShape && pass < options.resumePass)
                continue;
            const int start = resume && i == options.resumeShape && pass == options.resumePass ? options.resumePrimitive : 0;
            job.total += qint64(path.prims.Size()) - start - 1;
        }
    }

    AppState* app = AppState::Current();
    progressDialog = new QProgressDialog(app ? app->MainWidget.load() : nullptr);
    progressDialog->setWindowFlags(progressDialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    progressDialog->setCancelButton(nullptr);
    progressDialog->setMinimumWidth(300);
    progressDialog->setRange(0, 10000);
    progressDialog->setMinimumDuration(100);
    progressDialog->setWindowModality(Qt::WindowModal);
    progressDialog->setLabelText(QCoreApplication::translate("RuidaProtocol", "Building job..."));
    // Set after the range and the minimum duration, as QProgressDialog starts timing the work from
    // its first value to decide whether to appear.
    progressDialog->setValue(0);

    // The worker calls SetIdleOutputs(true) once the list has run out, which is the counterpart of
    // this call.
    SetIdleOutputs(false);
    PrepareCard(true, false);
    // Opens the list that the marking commands below go into; the worker executes this same
    // number.
    card->set_start_list(1);
    card->jump_abs(0.0, 0.0);
    card->enable_laser();
    job.timerStart = Now();

    // Layers are compared by pointer, so neighbouring shapes on one layer share a setting block,
    // while the order A, B, A sends three. Starting from null makes the first usable shape send
    // one.
    const CutSetting* lastSetting = nullptr;
    for (int i = 0; i < plan.shapes.size(); ++i) {
        Shape* shape = plan.shapes[i];
        if ((resume && i < options.resumeShape) || !shape)
            continue;
        if (shape->GetType() != ShapeType::Path) {
            qDebug("hit a non-path shape during output");
            continue;
        }
        auto& path = static_cast<PathShape&>(*shape);
        const CutSetting* setting = shape->layer;
        // The vertex lookups below are not checked one by one; they rely on HasValidIndices having
        // passed here.
        if (!setting || path.prims.IsEmpty() || path.verts.IsEmpty() || !path.HasValidIndices())
            continue;
        const SubLayer s = setting->GetSubLayer();
        if (setting != lastSetting) {
            job.SettingBlock(s);
            lastSetting = setting;
        }
        // Dot mode wins over wobble, and applies only where the layer has a line.
        const bool dot = s.dotMode && setting->HasLine();
        // A dotTime of 0.5 becomes 50. Very small values round to 0 and are raised to 1, so each
        // dot keeps some laser time.
        const int dotTime = std::max(1, Rounded(double(s.dotTime) * 100.0));
        // -1 matches no vertex, so the first prim starts with a jump. The value lasts from pass to
        // pass: a closed path 0-1, 1-2, 2-0 runs straight into its next pass, while an open one
        // jumps back to its start.
        int lastVertex = -1;
        const int primCount = path.prims.Size();
        const bool resumeShape = resume && i == options.resumeShape;
        for (int pass = 0; pass < s.numPasses; ++pass) {
            if (resumeShape && pass < options.resumePass)
                continue;
            // Only the resumed pass starts part way; later passes and shapes start at prim 0. A
            // resumePrimitive past the end is cut to primCount, leaving nothing to draw in that
            // pass.
            const int first =
                resumeShape && pass == options.resumePass ? std::clamp(options.resumePrimitive, 0, primCount) : 0;
            // The start and end delays belong to each pass, so three passes wait three times.
            if (s.startDelay > 0)
                card->long_delay(Micros(s.startDelay));
            if (!dot && s.wobbleEnable) {
                job.Wobble(path, s);
            } else if (!dot) {
                for (int p = first; p < primCount; ++p) {
                    const PathPrim& prim = path.prims[p];
                    if (prim.p0 != lastVertex)
                        job.Jump(path.verts[prim.p0].Pos());
                    job.Mark(path.verts[prim.p1].Pos());
                    lastVertex = prim.p1;
                    job.Tick();
                }
            } else {
                for (int p = first; p < primCount; ++p) {
                    const PathPrim& prim = path.prims[p];
                    if (prim.p0 != lastVertex)
                        job.Jump(path.verts[prim.p0].Pos());
                    card->laser_on_list(dotTime);
                    // A dot fires at the prim's start and the beam stays there, so p0 is recorded
                    // rather than p1. The next prim of a connected path then needs its own jump.
                    lastVertex = prim.p0;
                    job.Tick();
                }
            }
            if (s.endDelay > 0)
                card->long_delay(Micros(s.endDelay));
        }
    }

    // Output 1 may still hold the last layer's power. Clearing it within the list makes it happen
    // after the last mark and not while the job is still running.
    if (settings.chooseLaser2PortBit >= 0 || settings.base.laserType == 0) {
        card->write_da_x_list(1, 0);
        SetOutputInList(false, settings.chooseLaser2PortBit, settings.chooseLaser2BitHigh);
    }
    ShowProgress(progressFinal);
    // Deleted now rather than later: a build started where no event loop
    // runs afterwards would otherwise leave the dialog behind.
    delete progressDialog.data();
    progressDialog = nullptr;
    card->disable_laser();
    card->jump_abs(double(settings.base.redDotRestX), double(settings.base.redDotRestY));
    uint32_t length = 0;
    // Read before the closing command is added, so the executed count may end above it; the worker
    // caps progress at 1 for that reason.
    card->get_input_pointer(length);
    card->set_end_of_list();
    // The length must be stored before the request: once the worker sees the request it starts the
    // list and divides its progress by this length.
    worker->listLength.store(length);
    worker->startRequest.store(true);
    return true;
}
