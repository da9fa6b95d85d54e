// The job function: from the output shapes to machine data handed to the
// controller, written to a file or shown in the preview.
#include "app/mainwindow.h"

#include "editing/variabletextwidget.h"

#include <QDateTime>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QElapsedTimer>

#include <memory>

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "galvo/rotaryrunner_galvo.h"
#include "gcode/galvorotarysettings.h"
#include "gcode/joboutputoptions.h"
#include "controller/protocol.h"
#include "machine/jobname.h"
#include "machine/joblog.h"
#include "machine/outofboundsfilter.h"
#include "planning/cutbuilder.h"
#include "planning/jobtimeestimate.h"
#include "planning/previewdialog.h"
#include "services/preferences.h"
#include "text/variabletextsettings.h"
#include "ui_mainwindow.h"

namespace {

// Sets a flag for the life of the object.
struct FlagScope {
    // Held by reference, so the flag must outlive the scope object; here it is a member of the
    // window.
    bool& flag;
    explicit FlagScope(bool& f) : flag(f) { flag = true; }
    // Runs on early returns too, so no way out of the block leaves the flag set.
    ~FlagScope() { flag = false; }
};

// The fallback survives only because the getter is expected to leave value alone when the profile
// lacks the key. A null device gives the fallback as well.
bool DeviceBool(const DeviceProfile* device, const char* key, bool fallback)
{
    bool value = fallback;
    if (device)
        device->GetBool(QString::fromLatin1(key), value);
    return value;
}

float DeviceFloat(const DeviceProfile* device, const char* key, float fallback)
{
    float value = fallback;
    if (device)
        device->GetFloat(QString::fromLatin1(key), value);
    return value;
}

// The machine's work area for leaving out and checking; a rotary axis
// replaces Y (galvo: the configured axis), which is then unbounded.
Rect2 JobWorkArea(Protocol& protocol, const DeviceProfile& device)
{
    Rect2 area(0.0f, 0.0f, device.Width, device.Height);
    bool rotary = false;
    // A controller that cannot tell its rotary state is treated as having none, which keeps the
    // full rectangle.
    if (!protocol.IsRotaryEnabled(rotary) || !rotary)
        return area;
    constexpr float huge = 1e10f;
    if (protocol.IsGalvo()) {
        GalvoRotarySettings settings;
        InitGalvoRotarySettings(settings);
        if (!protocol.GetGalvoRotarySettings(settings))
            return area;
        // Axis 0 frees X and keeps the device's height as the limit in Y; any other axis frees Y.
        // The freed side runs from -1e10 to 1e10, so no real job reaches its ends. If the settings
        // cannot be read, both limits stay.
        if (settings.axis == 0) {
            area.x = -huge;
            area.w = 2 * huge;
        } else {
            area.y = -huge;
            area.h = 2 * huge;
        }
        return area;
    }
    area.y = -huge;
    area.h = 2 * huge;
    return area;
}

} // namespace

// Runs one job from start to end: shapes are left out, the starting Z is found, the plan is built
// and checked, then data is generated and handed over. Mode 1 starts the job, 2 uploads it, 3
// saves it to a file, 4 shows the preview and 0 stops once the plan is ready. Origin mode 2 means
// absolute coordinates, 1 the user origin and 0 the current head position. The order matters: each
// question to the user comes before anything is sent, and a refusal returns with nothing handed
// over.
void MainWindow::OutputJob(QList<Shape*>& shapes, const Rect2& bounds, int mode, int originMode, CutBuilder* plan,
                           QWidget* previewParent)
{
    AppState* app = AppState::Current();
    Protocol* protocol = app->protocol.get();
    DeviceProfile* device = app->deviceProfile;
    if (!protocol || !device || !app->document)
        return;
    Preferences* prefs = app->preferences.get();
    Document& doc = *app->document;
    QElapsedTimer phase;
    phase.start();

    // The point of the job that is laid on the machine's origin when the placement is not
    // absolute. Without preferences it is the minimum corner of the bounds.
    const Point2 anchor = prefs ? prefs->GetAnchorPoint(bounds) : bounds.Min();
    const bool enableZ = DeviceBool(device, "EnableZ", false);
    const bool relativeZOnly = DeviceBool(device, "RelativeZOnly", protocol->UsesRelativeZOnly());
    if (AppState::DebugLogging)
        qDebug() << "EnableZ:" << enableZ << "Relative:" << relativeZOnly;

    // Shapes outside the machine.
    const bool absolute = originMode == 2;
    // Only absolute coordinates tell beforehand where a shape lands on the machine. With the other
    // origins the place depends on the head or the user origin, so no shape is left out here.
    const bool leaveOut = absolute && prefs && prefs->DiscardOutOfBoundsShapes;
    if (leaveOut) {
        const Rect2 area = JobWorkArea(*protocol, *device);
        const int crossing = OutOfBounds::LeaveOutShapes(shapes, area, outputTransform);
        // The question is asked only for shapes that cross an edge. The list may be empty after
        // this step, which is why it is tested next, before any plan is built.
        if (crossing > 0 &&
            !MessageBoxWarning(tr("Shapes crossing machine bounds"),
                               tr("One or more shapes are crossing the edge of the machine workspace\nand will not "
                                  "be sent. Continue?"),
                               true, true))
            return;
        if (shapes.isEmpty()) {
            MessageBoxWarning(tr("No shapes in bounds"),
                              tr("You have no shapes within the work area of your machine set to output."));
            return;
        }
    }

    // The starting Z height.
    float zStart = 0.0f;
    // The preview sends nothing, so it asks the controller for no position and keeps a start of 0.
    if (mode != 4) {
        const bool relativeOnly = protocol->UsesRelativeZOnly();
        float x = 0, y = 0, z = 0, a = 0;
        // On this path the reading is used with its sign turned: a queried Z of 12 starts the job
        // at -12. A failed query leaves the start at 0 without a question.
        if (!absolute && enableZ && relativeOnly && protocol->GetName().startsWith(QLatin1String("Tarnix"))) {
            if (protocol->QueryPosition(x, y, z, a)) {
                zStart = -z;
                if (AppState::DebugLogging)
                    qDebug() << "Relative moves supported - Queried Z:" << z << "(negated for ZStart)";
            }
        }
        // relativeOnly is what the protocol says of itself, relativeZOnly is the device's setting,
        // which may override it. A machine that takes absolute Z moves needs its present height as
        // the base as soon as either the setting or the origin is relative. When the height cannot
        // be read, the user decides whether to go on.
        if (enableZ && !relativeOnly && (relativeZOnly || !absolute)) {
            if (protocol->QueryPosition(x, y, z, a)) {
                zStart = z;
                if (AppState::DebugLogging)
                    qDebug() << "Relative moves not supported - Queried Z:" << z << "(used for ZStart)";
            } else if (!MessageBoxWarning(tr("Could not connect to laser"),
                                          tr("I was unable to ask your laser its current Z height value, so\nthe "
                                             "starting Z height will be the Material Height setting in the main cut "
                                             "list.\nDo you wish to continue?"),
                                          true, true)) {
                return;
            }
        }
        // The heights count from the machine's Z zero and so are left out when the device works
        // with relative Z. The spin boxes show the user's units: with a distance factor of 0.5,
        // toMm is 2 and an entry of 3 adds 6. A factor of zero or less counts as 1.
        if (!relativeZOnly) {
            const float toMm = app->units.distanceFactor > 0 ? 1.0f / app->units.distanceFactor : 1.0f;
            if (protocol->SupportsSupportHeight())
                zStart += float(ui->sbSupportHeight->value()) * toMm;
            if (protocol->SupportsMaterialHeight())
                zStart += float(ui->sbMaterialHeight->value()) * toMm;
        }
        // The focus calibration of the Tarnix controllers comes with their
        // protocols; every other machine keeps its offset in the device.
        zStart += DeviceFloat(device, "CalibrationZOffset", 0.0f);
    }
    const qint64 walksMs = phase.elapsed();

    // The plan.
    std::unique_ptr<CutBuilder> localPlan;
    // A plan passed in is filled in place and stays with the caller, who can generate from it
    // later. The local one lives only as long as this call.
    if (!plan) {
        localPlan = std::make_unique<CutBuilder>();
        plan = localPlan.get();
    }
    const bool optimize = prefs && prefs->Optimize_OptimizeCuts;
    plan->SetOption(CutBuilder::Optimize, optimize);
    if (optimize) {
        plan->SetOption(CutBuilder::InnerToOuter, doc.optimizeSettings.innerToOuter);
        plan->SetOption(CutBuilder::RemoveOverlaps, doc.optimizeSettings.removeOverlaps);
    }
    plan->SetOption(CutBuilder::Preview, mode == 4);
    if (!protocol->HidesFastPausing() && DeviceBool(device, "FastPausing", true))
        plan->pauseSegmentTime = 0.1f;
    phase.restart();
    {
        // The inner block ends the flag before the message boxes further down can open and run
        // their own event loops.
        FlagScope generating(generatingJob);
        plan->Build(shapes, anchor, protocol, outputTransform);
    }
    const qint64 buildMs = phase.elapsed();
    // An aborted build leaves a plan that must not be used, so nothing is checked, generated or
    // handed over.
    if (plan->aborted)
        return;

    // The plan against the work area.
    const bool checkBounds = !protocol->SkipsBoundsCheck() && DeviceBool(device, "EnableBoundsCheck", true) &&
                             (mode == 0 || mode == 1 || (mode == 3 && (originMode == 1 || originMode == 2)));
    // Modes 2 and 4 go without this check. A saved file is checked only with origin mode 1 or 2,
    // because with mode 0 it starts wherever the head stands when it is run, which cannot be known
    // now.
    if (checkBounds) {
        Point2 origin(0.0f, 0.0f);
        bool skip = false;
        if (originMode == 1) {
            // A controller that cannot tell its user origin leaves the
            // placement unknown: no check rather than one against (0, 0).
            if (!protocol->SupportsGotoOrigin() || !protocol->GetUserOrigin(origin.x, origin.y))
                skip = true;
        } else if (originMode == 0) {
            // A position that cannot be read skips the check, as with the user origin above.
            skip = !protocol->QueryPositionXY(origin.x, origin.y);
        }
        if (!skip) {
            Rect2 job;
            GetOutputBounds(job, false, leaveOut);
            const Rect2 overscan = plan->GetBounds();
            Rect2 placedJob = job;
            Rect2 placedOverscan = overscan;
            // Moves both rectangles so that the job's anchor falls on the origin. With the origin
            // at (100, 50) and the anchor at (10, 20) the shift is (90, 30), and a job from x 10
            // to 60 is checked from 100 to 150. Absolute jobs are already in machine coordinates.
            if (!absolute) {
                const Point2 a = prefs ? prefs->GetAnchorPoint(job) : job.Min();
                const Point2 shift(origin.x - a.x, origin.y - a.y);
                placedJob.x += shift.x;
                placedJob.y += shift.y;
                placedOverscan.x += shift.x;
                placedOverscan.y += shift.y;
            }
            const Rect2 area = JobWorkArea(*protocol, *device);
            // The shapes are tested before the overscan, so the overscan is blamed only when the
            // shapes themselves fit.
            QString question;
            if (OutOfBounds::IsOutside(placedJob, area))
                question = tr("Cut might be out of bounds - Continue anyway?");
            else if (OutOfBounds::IsOutside(placedOverscan, area))
                question = tr("Cut might be out of bounds due to overscan settings - Continue anyway?");
            if (!question.isEmpty() && !MessageBoxWarning(tr("Cut out of bounds"), question, true, false))
                return;
        }
    }

    // Job options.
    JobOutputOptions options;
    // Absolute jobs are output against (0, 0), all others against their anchor.
    FillJobOptions(options, absolute ? Point2(0.0f, 0.0f) : anchor, zStart, bounds);
    const bool resumed = fromHerePending;
    // Set by the preview branch below just before it calls back into this method. The three
    // numbers are the path, the pass and the primitive to go on from.
    if (fromHerePending) {
        options.resumeEnabled = true;
        options.resumeShape = fromHerePosition[0];
        options.resumePass = fromHerePosition[1];
        options.resumePrimitive = fromHerePosition[2];
    }
    // Kept in the plan so that GenerateJobData can fill the same kind of options later without the
    // shapes or their bounds.
    plan->anchor = anchor;
    plan->referenceBounds = bounds;
    plan->zStart = zStart;

    // Machine data.
    QByteArray data;
    qint64 generateMs = 0;
    // Two flags, because a runner that was cancelled has not succeeded but must still keep the
    // switch below from handing over the empty data.
    bool runnerMarked = false;
    bool runnerSucceeded = false;
    if (mode == 1 || mode == 2 || mode == 3) {
        FlagScope generating(generatingJob);
        if (protocol->IsGalvo() && options.rotaryEnabled) {
            // The runner marks the job itself: there is no data to hand on,
            // and its own result says whether the job went out.
            RotaryRunner_Galvo runner(this);
            runner.Setup(protocol, device, plan, shapes, outputTransform);
            RotaryRunner_Galvo::Hooks hooks;
            // Captures doc and shapes by reference, which holds because the runner ends within
            // this block. The text is refreshed before the build so that the new plan carries the
            // advanced values. Build gets a copy of the list, so shapes stays whole for the next
            // run.
            hooks.rebuildPlan = [this, protocol, &doc, &shapes, anchor](CutBuilder& again) {
                doc.RefreshVariableText();
                again.Clear();
                FlagScope generatingAgain(generatingJob);
                again.Build(QList<Shape*>(shapes), anchor, protocol, outputTransform);
                return !again.aborted;
            };
            // The call stands on the left of the || on purpose: with fills first, a plan with an
            // auto-rotating fill would skip it and the variable text would not move on.
            hooks.afterRun = [this, plan] {
                bool fills = false;
                for (const auto& setting : plan->settings)
                    fills = fills || setting->HasAutoRotateFill();
                return AdvanceVariableTextAfterRun() || fills;
            };
            hooks.runModal = [this](QDialog* dialog) { return RunModalDialog(dialog); };
            runner.SetHooks(hooks);
            // exec runs an event loop, so outside inputs are blocked for as long as the dialog is
            // open.
            externalInputsBlocked = true;
            runnerSucceeded = runner.exec() == QDialog::Accepted;
            externalInputsBlocked = false;
            runnerMarked = true;
        } else {
            phase.restart();
            // Clears an older reason first, so that the one shown after a failure belongs to this
            // attempt.
            protocol->ClearRefusal();
            const bool generated = protocol->GenerateCuts(*plan, options, data, mode == 3 ? 1 : 0);
            generateMs = phase.elapsed();
            qDebug().noquote() << "Protocol::GenerateCuts time:" << generateMs;
            if (!generated) {
                // Nothing half-made is sent or saved; the controller's reason,
                // when it gave one, says what to do about it.
                QString text = tr("The machine data for this job could not be made, so nothing was sent or "
                                  "saved.");
                if (!protocol->GetRefusal().isEmpty())
                    text += QStringLiteral("\n\n") + protocol->GetRefusal();
                MessageBoxCritical(tr("Job not generated"), text);
                fromHerePending = false;
                return;
            }
        }
    }

    // Hand-over.
    bool success = runnerSucceeded;
    phase.restart();
    // After the runner the value is -1, which matches no case and falls to default, leaving
    // success as the runner set it.
    switch (runnerMarked ? -1 : mode) {
    case 3:
        success = SaveMachineFile(data);
        break;
    case 1: {
        // Galvo jobs are marked while they are generated: no log line.
        if (prefs && prefs->SaveJobLog && !protocol->IsGalvo())
            AppendJobLog(QString());
        if (protocol->IsTextProtocol())
            EstimateJobTime(*plan, device, *protocol, anchor);
        int result = 0;
        {
            FlagScope generating(generatingJob);
            result = protocol->StartJob(data, false, false);
        }
        // Only TransferFailed is reported. Any result other than TransferDone leaves success
        // false, so the variable text does not move on.
        if (result == Protocol::TransferFailed)
            MessageBoxCritical(tr("Transfer failed"),
                               tr("There was a problem sending data to the laser.\nThe machine may be busy or paused."));
        success = result == Protocol::TransferDone;
        break;
    }
    case 2: {
        // The number goes up before the upload so that this upload carries the new name. The
        // document keeps that name even when the transfer fails.
        if (DeviceBool(device, "AutoIncrementFilename", false))
            doc.jobFileName = IncrementNumberInName(doc.jobFileName);
        // Shift must be the only modifier held; Ctrl+Shift does not count.
        const bool upload = protocol->GetName() == QLatin1String("Tarnix Pro") || HeldModifiers() == Qt::ShiftModifier;
        int result = 0;
        {
            FlagScope generating(generatingJob);
            result = protocol->UploadFile(data, false, upload);
        }
        if (result == Protocol::TransferFailed)
            MessageBoxCritical(tr("Transfer failed"),
                               tr("There was a problem sending data to the laser.\nThe machine may be busy or paused."));
        success = result == Protocol::TransferDone;
        // Logged only after a finished upload and with the file name, unlike a started job, whose
        // line is written before StartJob and has an empty name.
        if (success && prefs && prefs->SaveJobLog)
            AppendJobLog(QString::fromLocal8Bit(doc.jobFileName));
        break;
    }
    case 4: {
        FlagScope generating(generatingJob);
        PreviewDialog preview(previewParent ? previewParent : this);
        preview.SetPlan(plan, anchor);
        const bool accepted = preview.exec() == QDialog::Accepted;
        // Cleared early because the nested call below sets the flag itself where it needs it and
        // may open dialogs in between.
        generatingJob = false;
        // Only a run from a chosen point is started here, and only when a path was picked; a
        // negative resumePath means none. The chosen action becomes the mode of the nested call.
        if (accepted && preview.runFromHere && preview.action >= PreviewDialog::StartJob &&
            preview.action <= PreviewDialog::SaveJob && preview.resumePath >= 0) {
            fromHerePosition[0] = preview.resumePath;
            fromHerePosition[1] = preview.resumePass;
            fromHerePosition[2] = preview.resumePrim;
            fromHerePending = true;
            // The nested call gets no plan and builds its own, so this one is emptied first. If
            // that call gives up early, the last line of this outer one still clears
            // fromHerePending.
            plan->Clear();
            OutputShapeList(shapes, bounds, preview.action, nullptr, previewParent);
        }
        break;
    }
    case 0:
        success = true;
        break;
    default:
        break;
    }
    const qint64 handOverMs = phase.elapsed();
    if (AppState::DebugLogging)
        qDebug().noquote() << QStringLiteral("Job output ms: walks %1, build %2, generate %3, hand-over %4")
                                  .arg(walksMs)
                                  .arg(buildMs)
                                  .arg(generateMs)
                                  .arg(handOverMs);

    // Variable text moves on after a job that went out (never after a
    // preview or a run started from it).
    if (success && mode != 4 && !resumed && doc.HasOutputVariableText() && app->variableText &&
        app->variableText->AutoAdvance) {
        // Advance changes the values, the refresh puts them into the document's text, and the dock
        // is updated last so that it shows the new state.
        app->variableText->Advance();
        doc.RefreshVariableText();
        if (variableTextDock)
            variableTextDock->UpdateFromSettings();
    }
    // A resume position is good for one job only; left set, it would make the next full job start
    // in the middle.
    fromHerePending = false;
}

// The runner's hook calls this after a run. True means that the output holds variable text, even
// when AutoAdvance is off. The document is not refreshed here, because the rebuildPlan hook does
// that before it builds again.
bool MainWindow::AdvanceVariableTextAfterRun()
{
    AppState* app = AppState::Current();
    if (!app->document || !app->document->HasOutputVariableText())
        return false;
    if (app->variableText && app->variableText->AutoAdvance) {
        app->variableText->Advance();
        if (variableTextDock)
            variableTextDock->UpdateFromSettings();
    }
    return true;
}

// Uses the origin mode that is current at the time of the call. A null plan makes OutputJob build
// its own.
void MainWindow::OutputShapeList(QList<Shape*>& shapes, const Rect2& bounds, int mode, CutBuilder* plan,
                                 QWidget* previewParent)
{
    OutputJob(shapes, bounds, mode, GetCutOrigin(), plan, previewParent);
}

// Needs a plan that OutputJob has already filled, since the anchor, starting Z and bounds are read
// from it. The bytes stay local and the caller learns only whether they could be made.
bool MainWindow::GenerateJobData(CutBuilder& plan)
{
    AppState* app = AppState::Current();
    Protocol* protocol = app->protocol.get();
    if (!protocol)
        return false;
    JobOutputOptions options;
    FillJobOptions(options, plan.anchor, plan.zStart, plan.referenceBounds);
    QByteArray data;
    QElapsedTimer timer;
    timer.start();
    bool made = false;
    {
        FlagScope generating(generatingJob);
        made = protocol->GenerateCuts(plan, options, data, 0);
    }
    qDebug().noquote() << "Protocol::GenerateCuts time:" << timer.elapsed();
    return made;
}

// Copes with a missing protocol, device or document: the rotary then stays off and the feeder and
// alignment fields keep the values the caller's options came with.
void MainWindow::FillJobOptions(JobOutputOptions& options, const Point2& origin, float zStart, const Rect2& bounds)
{
    AppState* app = AppState::Current();
    Protocol* protocol = app->protocol.get();
    const DeviceProfile* device = app->deviceProfile;

    bool rotaryOn = false;
    int rotaryAxis = 1;
    float rotarySteps = 360.0f;
    float rotaryDiameter = 100.0f;
    // When the device has no rotaryMode entry the other rotary keys are not read, and axis 1, 360
    // steps and a diameter of 100 stand.
    if (protocol && device && protocol->SupportsRotarySetup() &&
        device->GetBool(QStringLiteral("rotaryMode"), rotaryOn)) {
        device->GetInt(QStringLiteral("rotaryAxis"), rotaryAxis);
        device->GetFloat(QStringLiteral("rotarySteps"), rotarySteps);
        device->GetFloat(QStringLiteral("rotaryDiameter"), rotaryDiameter);
    }

    if (protocol && device && protocol->SupportsFeeder()) {
        device->GetBool(QStringLiteral("Feeder_Enable"), options.feederEnabled);
        device->GetBool(QStringLiteral("Feeder_FeedFirst"), options.feedFirst);
        device->GetBool(QStringLiteral("Feeder_FeedPause"), options.feedPause);
        float delay = options.feedDelay;
        // Whether the device names a delay is remembered, because a project with its own feed
        // record needs to know it below.
        const bool deviceHasDelay = device->GetFloat(QStringLiteral("Feeder_FeedDelay"), delay);
        options.feedDelay = delay;
        float manual = 0.0f;
        device->GetFloat(QStringLiteral("Feeder_ManualDistance"), manual);
        device->GetInt(QStringLiteral("Feeder_RepeatCount"), options.repeatCount);
        int distanceType = 0;
        float adjust = 0.0f;
        device->GetInt(QStringLiteral("Feeder_DistanceType"), distanceType);
        device->GetFloat(QStringLiteral("Feeder_DistanceAdjust"), adjust);
        // A project that carries its own feed record feeds by it; one without
        // (the default record) feeds as the device is set up.
        if (app->document && !app->document->autoFeed.IsDefault()) {
            const AutoFeedSettings& feed = app->document->autoFeed;
            options.feederEnabled = feed.enabled;
            options.feedFirst = feed.feedFirst;
            options.feedPause = feed.feedPause;
            // The project keeps only whether to wait; how long is the
            // device's (one second when it names none).
            options.feedDelay = feed.feedDelay ? (deviceHasDelay ? delay : 1.0f) : 0.0f;
            distanceType = feed.distanceType;
            manual = feed.manualDistance;
            options.repeatCount = feed.repeatCount;
        }
        // Type 0 feeds by the job's height, 1 by the device's height, any other by the manual
        // distance. The adjustment is the device's even when the project supplies the rest. A job
        // 80 high with an adjustment of 5 feeds 85; a manual 10 with -12 gives -2, which turns the
        // feeder off and clears the repeats.
        const float base = distanceType == 0 ? bounds.h : distanceType == 1 ? device->Height : manual;
        options.feedDistance = base + adjust;
        if (options.feedDistance <= 0.0f) {
            options.feedDistance = 0.0f;
            options.feederEnabled = false;
            options.repeatCount = 0;
        }
    }

    options.originMode = GetCutOrigin();
    options.originX = origin.x;
    options.originY = origin.y;
    if (app->document) {
        options.alignH = app->document->optimizeSettings.GetAlignH();
        options.alignV = app->document->optimizeSettings.GetAlignV();
    }
    options.mirrorX = device && device->MirrorX;
    options.mirrorY = device && device->MirrorY;
    options.zReference = zStart;
    options.rotaryEnabled = rotaryOn;
    options.rotaryAxis = rotaryAxis;
    options.rotaryUnitsPerRotation = rotarySteps;
    options.rotaryDiameter = rotaryDiameter;
}

// A log that cannot be written costs only a warning in the debug output; the job goes on. sentFile
// is empty for a started job and holds the job name for an upload.
void MainWindow::AppendJobLog(const QString& sentFile)
{
    AppState* app = AppState::Current();
    const QString device = app->deviceProfile ? CurrentDeviceName() : QString();
    const QString project = app->document ? app->document->projectPath : QString();
    const QString path = JobLog::DefaultPath();
    QString error;
    if (!JobLog::Append(path, JobLog::Row(QDateTime::currentDateTime(), device, project, sentFile), &error))
        qWarning().noquote() << "Jobs log not written:" << path << error;
}
