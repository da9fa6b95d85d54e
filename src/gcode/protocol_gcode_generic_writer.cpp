// The job text of the "Custom GCode" device: the frame, the preamble, the
// walk over the plan and the move emitters, every command the expansion of
// one of the device's blocks.

#include "gcode/protocol_gcode_generic.h"

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/point2.h"
#include "foundation/productinfo.h"
#include "foundation/rect2.h"
#include "gcode/gcodetemplateengine.h"
#include "gcode/joboutputoptions.h"
#include "planning/cutbuilder.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Room reserved up front, 1,048,576 bytes, to spare the growing text repeated copies. It is no
// limit; that is the engine's maxOutputBytes.
constexpr int kGenericReservedBytes = 1 << 20;
// Coordinates closer than this count as equal: from 10.000 a target of 10.002 writes no move, one
// of 10.003 does.
constexpr float kSameTolerance = 0.0025f;
// Matches no vertex index, so the first primitive of a shape is seen as starting somewhere new.
constexpr int kGenericNoVertex = -1;

// The blocks a job expands; one of them that failed to compile would leave
// its commands out of every job (a laser left on over each rapid move).
const char* const kJobBlocks[] = {"start_user", "end_user", "end_cmd", "move_rapid", "move_cut", "raster",
                                  "tool_on",    "tool_off", "air_on",  "air_off",    "op_start", "dwell",
                                  "pierce"};

// A value that is not set equals nothing, not even zero, so the first use of a variable is
// written.
bool Same(const TemplateValue& v, float value)
{
    return v.isSet && std::fabs(v.value - value) < kSameTolerance;
}

float ValueOrZero(const TemplateValue& v) { return v.isSet ? v.value : 0.0f; }

QByteArray GenericOriginText(int mode)
{
    switch (mode) {
    case 0:
        return QByteArrayLiteral("current position");
    case 1:
        return QByteArrayLiteral("user origin");
    case 2:
        return QByteArrayLiteral("absolute coords");
    default:
        return QByteArrayLiteral("origin type unset (error)");
    }
}

// The application's own name comes first; the product name stands in when there is no application
// state or its name is empty.
QString GenericDisplayName()
{
    if (AppState* app = AppState::Current())
        if (!app->ApplicationDisplayName.isEmpty())
            return app->ApplicationDisplayName;
    return ProductInfo::DisplayName();
}

// A relative step goes into the override and leaves "value", the position reached so far,
// untouched. The emitters rely on this when they add the step to the position after expanding the
// block.
void Store(TemplateValue& v, float value, bool asOverride)
{
    if (asOverride) {
        v.overrideValue = value;
        v.overrideSet = true;
    } else {
        v.value = value;
        v.isSet = true;
    }
}

} // namespace

void Protocol_GCode_Generic::ExpandJob(const QString& name, QByteArray& out)
{
    // The expansion also fails for a name the device has no block for. That is allowed and just
    // writes nothing, hence the second test.
    if (!engine->ExpandBlock(name, out, *jobValues, false) && engine->compiledBlocks.contains(name))
        jobFailed = true;
}

void Protocol_GCode_Generic::ExpandJob(const CompiledBlock* block, QByteArray& out)
{
    // A null block is one the device does not have; it is passed over without failing the job.
    if (block && !engine->Expand(*block, out, *jobValues, false))
        jobFailed = true;
}

// Compares the address of the name, not its text, so callers must pass string literals: a name
// built in a reused buffer could find another name's block. A missing block is remembered too, as
// null. Once the table is full, further names are looked up each time.
void Protocol_GCode_Generic::ExpandJob(const char* name, QByteArray& out)
{
    for (int i = 0; i < knownBlockCount; ++i)
        if (knownBlocks[i].name == name)
            return ExpandJob(knownBlocks[i].block, out);
    const CompiledBlock* block = engine->FindBlock(QString::fromLatin1(name));
    if (knownBlockCount >= 0 && knownBlockCount < kKnownBlocks)
        knownBlocks[knownBlockCount++] = {name, block};
    ExpandJob(block, out);
}

// Sets the factor from plan Y to axis units. A diameter of 50 gives a circumference of 157.08;
// with 360 units per rotation the scale is 2.2918, so 10 mm of Y turn the axis by 22.918. The
// defaults are set first, so nothing of an earlier rotary job remains when the rotary is off.
void Protocol_GCode_Generic::SetUpRotary(const JobOutputOptions& options)
{
    rotaryOn = options.rotaryEnabled;
    rotaryLetter = 'Y';
    rotaryScale = 1.0f;
    if (!rotaryOn)
        return;
    // The index is tested before the table is read.
    if (options.rotaryAxis >= 0 && options.rotaryAxis < 5)
        rotaryLetter = axisLetters[options.rotaryAxis];
    circumference = options.rotaryDiameter * 3.1415927f;
    if (circumference > 0.0f && options.rotaryUnitsPerRotation > 0.0f)
        rotaryScale = options.rotaryUnitsPerRotation / circumference;
    else
        qWarning("Custom GCode job: the rotary axis has no diameter; it moves unscaled");
}

// Checks the blocks, sets the origin and rotary, then writes header comments, start script,
// preamble, body, return move and end script in that order. The body needs the mode the preamble
// chose, and the return needs the position the body reached.
bool Protocol_GCode_Generic::GenerateCuts(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int)
{
    lastJobError.clear();
    jobFailed = false;
    // The blocks cannot change while the job is written; outside a job they
    // are looked up each time.
    struct KnownBlocksScope
    {
        // Zero switches the lookup table on and empties it; the destructor switches it off on each
        // way out, the early returns included, so no block pointer is used after the job.
        explicit KnownBlocksScope(int& count) : count(count) { count = 0; }
        ~KnownBlocksScope() { count = -1; }
        int& count;
    } knownBlocksScope(knownBlockCount);
    QStringList broken;
    // Only the blocks in kJobBlocks can stop a job; a broken "home" block, for example, does not.
    for (const char* name : kJobBlocks) {
        const auto error = engine->blockErrors.constFind(QLatin1String(name));
        if (error != engine->blockErrors.constEnd())
            broken << QStringLiteral("\"%1\": %2").arg(QLatin1String(name), error.value());
    }
    if (!broken.isEmpty()) {
        lastJobError = tr("The job was not written: these blocks of the device do not compile. "
                          "Mend them in the device settings.\n")
                       + broken.join(QLatin1Char('\n'));
        qWarning().noquote() << lastJobError;
        ReportMessage(lastJobError, 2);
        return false;
    }

    jobValues->Clear();
    out.reserve(kGenericReservedBytes);
    SetUpRotary(options);
    outputOriginX = options.originX;
    outputOriginY = options.originY;
    // The origin is subtracted from each target, so subtracting the process offset here shifts the
    // output by plus the offset: with an origin of 10 and an offset of 2, a target at 50 is
    // written as 42 instead of 40.
    if (deviceProfile && deviceProfile->EnableProcessOffset) {
        outputOriginX -= deviceProfile->ProcessOffsetX;
        outputOriginY -= deviceProfile->ProcessOffsetY;
    }
    Rect2 bounds = plan.GetBounds();
    // A job from the current position shows its bounds relative to the output origin, as its moves
    // are.
    if (options.originMode == 0) {
        bounds.x -= outputOriginX;
        bounds.y -= outputOriginY;
    }
    const DisplayUnits& units = CurrentDisplayUnits();
    // The bounds comment follows the display units, with four decimals for inches and three for
    // metric. A distance factor that is not positive is ignored.
    const float lengthFactor = units.mode > 1 && units.distanceFactor > 0.0f ? units.distanceFactor : 1.0f;
    const int boundsDecimals = units.mode > 1 ? 4 : 3;

    out += engine->MakeComment(GenericDisplayName());
    out += engine->MakeCommentBytes(GetName().toUtf8() + " device profile, " + GenericOriginText(options.originMode));
    QByteArray boundsText("Bounds: X");
    AppendNumber(bounds.x * lengthFactor, boundsDecimals, boundsText);
    boundsText += " Y";
    AppendNumber(bounds.y * lengthFactor, boundsDecimals, boundsText);
    boundsText += " to X";
    AppendNumber((bounds.x + bounds.w) * lengthFactor, boundsDecimals, boundsText);
    boundsText += " Y";
    AppendNumber((bounds.y + bounds.h) * lengthFactor, boundsDecimals, boundsText);
    out += engine->MakeCommentBytes(boundsText);

    // Expands into a buffer of its own, because the markers around a script may be written only
    // once it is known to have text.
    auto userScript = [&](const char* block, const char* marker) {
        QByteArray script;
        if (engine->ExpandBlock(QLatin1String(block), script, *jobValues, false) && !script.isEmpty()) {
            out += '\n';
            out += engine->MakeComment(QLatin1String(marker));
            out += script;
            out += '\n';
            out += engine->MakeComment(QLatin1String(marker));
        }
    };
    userScript("start_user", "USER START SCRIPT");
    // Follows the user's start script, so units, plane and distance mode hold for the body even if
    // the script changed them.
    WritePreamble(plan, options.originMode, out);
    GenerateJobBody(plan, options, out);
    AppendReturnCommand(plan, options.originMode, out);
    userScript("end_user", "USER END SCRIPT");
    ExpandJob("end_cmd", out);

    // A failed expansion only sets the flag and the writing goes on, so the flag is read once at
    // the end. The text is then cleared so that no job with gaps can be sent.
    if (jobFailed) {
        lastJobError = tr("The job was not written: it would be larger than %1 bytes.")
                           .arg(engine->maxOutputBytes);
        qWarning().noquote() << lastJobError;
        ReportMessage(lastJobError, 2);
        out.clear();
        return false;
    }
    return true;
}

// Writes the modes the body relies on and sets relativeCoordinates to match; the two must agree,
// or steps would be read as positions. G00, G17 and G40 select rapid motion, the XY plane and no
// cutter compensation, which is why motionState starts at 0.
void Protocol_GCode_Generic::WritePreamble(CutBuilder&, int originMode, QByteArray& out)
{
    out += "G00 G17 G40 ";
    motionState = 0;
    engine->RestoreMode(CurrentDisplayUnits().mode > 1 ? 4 : 3, out, *jobValues);
    out += "G54\n";
    switch (originMode) {
    case 0:
        engine->RestoreMode(2, out, *jobValues);
        relativeCoordinates = true;
        break;
    case 1:
        engine->RestoreMode(1, out, *jobValues);
        // Travels to the user origin in absolute mode, then goes relative, so the body's 0, 0 is
        // that origin. GenerateJobBody clears the values again and counts from there.
        jobValues->Clear();
        jobValues->SetXY(UserOriginX, UserOriginY, false);
        ExpandJob("move_rapid", out);
        engine->RestoreMode(2, out, *jobValues);
        relativeCoordinates = true;
        break;
    case 2:
        engine->RestoreMode(1, out, *jobValues);
        relativeCoordinates = false;
        break;
    default:
        break;
    }
    // With autoToolState EmitMove writes neither "tool_on" nor "tool_off", so the tool is switched
    // on once here.
    if (autoToolState)
        ExpandJob("tool_on", out);
}

void Protocol_GCode_Generic::AppendReturnCommand(CutBuilder&, int originMode, QByteArray& out)
{
    out += GetReturnCommand(originMode);
}

// Walks the plan's shapes in order. Each one gets its layer settings if the layer changed, a
// travel to its start, its Z height, start delay, passes, overcut and end delay. Positions, feed
// and power written so far live in jobValues and are compared by the emitters, so text must go out
// in the order it is booked.
void Protocol_GCode_Generic::GenerateJobBody(CutBuilder& plan, JobOutputOptions& options, QByteArray& out)
{
    laserSelect = 0;
    jobValues->Clear();
    // The height at the start of the job counts as Z 0 and as already written, so a first Z target
    // of 0 adds no move.
    TemplateValue& startZ = (*jobValues)[GCodeTemplateValues::Z];
    startZ.value = 0.0f;
    startZ.isSet = true;
    startZ.lastValue = 0.0f;
    startZ.lastSet = true;

    bool enableZ = false;
    enableQPulse = false;
    if (deviceProfile) {
        deviceProfile->GetBool(QStringLiteral("EnableZ"), enableZ);
        deviceProfile->GetBool(QStringLiteral("RelativeZOnly"), RelativeZOnly);
        deviceProfile->GetBool(QStringLiteral("NegativeZ"), NegativeZ);
        deviceProfile->GetBool(QStringLiteral("EnableQPulse"), enableQPulse);
    }
    // The controller reads Z as a step too while in relative mode, so Z must then be written as a
    // difference.
    if (relativeCoordinates)
        RelativeZOnly = true;
    // Neither 0 nor 1, so whichever kind of move comes first writes its tool state.
    motionState = -1;
    const float zSign = NegativeZ ? -1.0f : 1.0f;
    const bool writeZ = enableZ && SupportsZAxis();
    const DisplayUnits& units = CurrentDisplayUnits();

    quint8 lastSelect = 0;
    const CutSetting* commentLayer = nullptr;
    const CutSetting* passLayer = nullptr;
    int passComment = -1;
    int index = -1;
    for (Shape* shape : plan.shapes) {
        // Counted before entries are skipped, so it stays the position in the plan that
        // resumeShape refers to.
        ++index;
        if (!shape)
            continue;
        if (options.resumeEnabled && index < options.resumeShape)
            continue;
        CutSetting* layer = shape->layer;
        if (!layer) {
            qDebug("Custom GCode job: plan entry %d has no layer; skipped", index);
            continue;
        }
        currentCutSetting = layer;
        const SubLayer& sub = layer->GetSubLayer();
        // Once per run of shapes on the same layer: the order A, A, B, A writes these lines three
        // times.
        if (layer != commentLayer) {
            QByteArray text = layer->GetTypeName().toUtf8();
            text += " @ ";
            AppendNumber(sub.speed * units.speedFactor, engine->distanceDecimals, text);
            text += ' ';
            text += units.speedLabel.toUtf8();
            text += ", ";
            AppendNumber(sub.maxPower, 1, text);
            text += "% power";
            out += engine->MakeCommentBytes(text);
            out += GetAirAssistCommand(sub.runBlower, layer);
            // Set before "op_start" is expanded, so that block can already use them.
            if (enableQPulse) {
                TemplateValue& qpulse = (*jobValues)[13];
                qpulse.value = sub.QPulseWidth;
                qpulse.isSet = true;
                TemplateValue& freq = (*jobValues)[12];
                freq.value = float(sub.frequency);
                freq.isSet = true;
            }
            ExpandJob("op_start", out);
            commentLayer = layer;
        }
        currentSpeed = sub.speed;

        // A vertex's power is span * c0x + base. For a grayscale image from 10 to 60 percent with
        // a powerScale of 1, base is 10 and span 50, so a c0x of 0.5 gives 35. Other layers start
        // from 0.
        float base = 0.0f;
        if (layer->IsImage() && layer->ditherMode == ImageMode::Grayscale)
            base = sub.minPower;
        const float span = shape->powerScale * (sub.maxPower - base);

        float startDelay = sub.startDelay;
        float endDelay = sub.endDelay;
        if (!layer->HasLine()) {
            startDelay = 0.0f;
            endDelay = 0.0f;
        }
        if (shape->GetType() != ShapeType::Path) {
            qDebug("Hit a non-PathShape entry in the group??");
            continue;
        }
        PathShape* path = static_cast<PathShape*>(shape);
        const int primCount = path->prims.Size();
        // The first primitive is read below, so an empty path has to leave here.
        if (primCount == 0)
            continue;
        if (!path->HasValidIndices()) {
            qWarning("Custom GCode job: plan entry %d names vertices it does not have; skipped", index);
            continue;
        }

        // Forced, so that the shape's first point and the tool state are written even if the head
        // is already there.
        EmitMove(0, path->verts[path->prims[0].p0].Pos(), out, true);
        // The laser mode is chosen by laserSelect, set before the command is asked for, and
        // written again only when it differs from the last shape's.
        if (ToolStateIsAutomatic == 1) {
            const quint8 select = sub.forceConstantPower ? 1 : 0;
            laserSelect = select;
            if (select != lastSelect)
                out += GetLaserCommand(true, true);
            lastSelect = select;
        }
        // With a reference of 2 and an offset of 3 the height is -1, or 1 with NegativeZ. It comes
        // before the start delay, so a pulse fires at cutting height.
        if (writeZ)
            EmitZMove((options.zReference - sub.zOffset) * zSign, out);
        if (startDelay > 0.0f) {
            if (sub.enableCutThroughStart && SupportsCutThrough())
                EmitPulse(sub.throughPower, startDelay, out);
            else
                EmitDwell(startDelay, out);
        }

        const bool raster = layer->IsImage() || layer->HasFill();
        // Odd passes of an open path run backward and save the travel to its start: three passes
        // go forward, back, forward. A single closed loop already ends where it began.
        const bool backwardAllowed = sub.numPasses >= 2 && !path->IsSingleClosedLoop();
        const bool resumeEntry = options.resumeEnabled && index == options.resumeShape;
        // Kept across the passes of a shape, so a pass that begins where the last one ended needs
        // no travel.
        int lastVertex = kGenericNoVertex;
        for (int pass = 0; pass < sub.numPasses; ++pass) {
            if (resumeEntry && pass < options.resumePass)
                continue;
            if (layer != passLayer || pass != passComment) {
                QByteArray text = "Layer " + layer->name.toUtf8();
                if (sub.numPasses > 1)
                    text += " Pass " + QByteArray::number(pass + 1) + " of " + QByteArray::number(sub.numPasses);
                out += engine->MakeCommentBytes(text);
                passLayer = layer;
                passComment = pass;
            }
            // With reference 0, offset 1 and zPerPass 0.5 the passes run at -1, -1.5 and -2. Pass
            // 0 repeats the height set above, and EmitZMove then writes nothing.
            if (writeZ)
                EmitZMove((options.zReference - sub.zOffset - float(pass) * sub.zPerPass) * zSign, out);
            int first = 0;
            // The clamp keeps the index inside the path; a value of primCount leaves nothing to
            // write in this pass.
            if (resumeEntry && pass == options.resumePass)
                first = std::clamp(options.resumePrimitive, 0, primCount);
            if (raster) {
                WriteRasterPass(*path, first, base, span, layer->IsImage(), lastVertex, out);
            } else {
                WriteVectorPass(*path, first, base, span, backwardAllowed && (pass % 2) == 1, lastVertex, out);
            }
        }
        // Follows the last pass, since it runs on past the closing point of a closed path.
        if (sub.overcut > 0.0f && path->IsClosed() && sub.numPasses >= 1)
            WriteOvercut(*path, sub.overcut, base, span, lastVertex, out);
        if (endDelay > 0.0f) {
            if (sub.enableCutThroughEnd && SupportsCutThrough())
                EmitPulse(sub.throughPower, endDelay, out);
            else
                EmitDwell(endDelay, out);
        }
        // Without OptimizeZ the head returns to the reference height after each shape; with it,
        // once after the last one.
        if (writeZ && !OptimizeZ)
            EmitZMove(zSign * options.zReference, out);
    }
    if (writeZ && OptimizeZ && !plan.shapes.isEmpty())
        EmitZMove(zSign * options.zReference, out);

    if (ToolStateIsAutomatic == 0)
        out += GetLaserCommand(false, true);
    out += GetAirAssistCommand(false, nullptr);
    laserSelect = 0;
}

// Joins primitives that share a vertex and travels only where the next one starts elsewhere. The
// power of a segment comes from the vertex it ends at, so a backward pass, which runs from p1 to
// p0, takes it from p0. "first" is the lowest index written in either direction.
void Protocol_GCode_Generic::WriteVectorPass(PathShape& path, int first, float base, float span, bool backward,
                                             int& lastVertex, QByteArray& out)
{
    const int count = path.prims.Size();
    if (!backward) {
        for (int i = first; i < count; ++i) {
            const PathPrim& prim = path.prims[i];
            if (prim.p0 != lastVertex) {
                currentPower = base;
                EmitMove(0, path.verts[prim.p0].Pos(), out, false);
            }
            const PathVertex& end = path.verts[prim.p1];
            currentPower = span * end.c0x + base;
            EmitMove(1, end.Pos(), out, false);
            lastVertex = prim.p1;
        }
        return;
    }
    for (int i = count - 1; i >= first; --i) {
        const PathPrim& prim = path.prims[i];
        if (prim.p1 != lastVertex) {
            currentPower = base;
            EmitMove(0, path.verts[prim.p1].Pos(), out, false);
        }
        const PathVertex& end = path.verts[prim.p0];
        currentPower = span * end.c0x + base;
        EmitMove(1, end.Pos(), out, false);
        lastVertex = prim.p0;
    }
}

// Runs along the path again from its first primitive until the overcut length is used up, going
// round more than once if needed. With sides of 10 and an overcut of 12, the first side is cut
// whole and the second to 0.2 of its length. The path must have a primitive, which GenerateJobBody
// has checked.
void Protocol_GCode_Generic::WriteOvercut(PathShape& path, float overcut, float base, float span, int& lastVertex,
                                          QByteArray& out)
{
    const int count = path.prims.Size();
    Point2 from = lastVertex >= 0 ? path.verts[lastVertex].Pos() : path.verts[path.prims[0].p0].Pos();
    float left = overcut;
    // A loop of segments without length would never use the overcut up.
    int emptyInARow = 0;
    for (int i = 0; left > 0.0f && emptyInARow < count; i = (i + 1) % count) {
        const PathPrim& prim = path.prims[i];
        // Needed when the last pass ended at another vertex than the one this primitive starts
        // from.
        if (prim.p0 != lastVertex) {
            currentPower = base;
            from = path.verts[prim.p0].Pos();
            EmitMove(0, from, out, false);
        }
        const PathVertex& endVertex = path.verts[prim.p1];
        currentPower = span * endVertex.c0x + base;
        Point2 to = endVertex.Pos();
        const float length = (to - from).Length();
        // Written this way round so that a length that is not a number also counts as empty and
        // stays out of the division.
        if (!(length > 0.0f)) {
            ++emptyInARow;
        } else {
            emptyInARow = 0;
            if (left < length) {
                to = Point2::Lerp(from, to, left / length);
                left = 0.0f;
            } else {
                left -= length;
            }
        }
        EmitMove(1, to, out, false);
        lastVertex = prim.p1;
        from = to;
    }
}

// Writes scan lines as relative steps whatever the job's mode: an absolute job is switched to G91
// here and back at the end. jobValues keeps the plan position meanwhile, so EmitMove can go on
// from it afterwards.
void Protocol_GCode_Generic::WriteRasterPass(PathShape& path, int first, float base, float span, bool isImage,
                                             int& lastVertex, QByteArray& out)
{
    if (!relativeCoordinates)
        out += "G91\n";
    engine->relativeAxes = true;
    const int count = path.prims.Size();
    bool blankToSinglePoint = false;
    for (int i = first; i < count; ++i) {
        const PathPrim& prim = path.prims[i];
        const bool singlePoint = prim.p0 == prim.p1;
        if (prim.p0 != lastVertex) {
            currentPower = base;
            // A gap is crossed by a rapid if skipWhiteAtZeroSpeed is set, or with UseG0ForOverscan
            // if it leads to a primitive whose ends are the same vertex or follows a gap that did.
            // Other gaps are cut moves at zero power.
            const bool rapid = skipWhiteAtZeroSpeed || (UseG0ForOverscan && (singlePoint || blankToSinglePoint));
            EmitRasterSegment(0, path.verts[prim.p0].Pos(), out, rapid, isImage);
            blankToSinglePoint = singlePoint;
        }
        const PathVertex& end = path.verts[prim.p1];
        currentPower = span * end.c0x + base;
        EmitRasterSegment(1, end.Pos(), out, false, isImage);
        lastVertex = prim.p1;
    }
    engine->relativeAxes = false;
    if (!relativeCoordinates)
        engine->RestoreMode(1, out, *jobValues);
}

// Writes a travel (kind 0) or cut (kind 1) to a plan position. Only what changed is stored before
// the block is expanded, then the position reached is booked. "force" writes axes, feed, power and
// tool state even if they are the same.
void Protocol_GCode_Generic::EmitMove(int kind, const Point2& target, QByteArray& out, bool force)
{
    GCodeTemplateValues& v = *jobValues;
    TemplateValue& xv = v[GCodeTemplateValues::X];
    TemplateValue& yv = v[GCodeTemplateValues::Y];
    float dx = target.x - outputOriginX;
    float dy = target.y - outputOriginY;
    if (!force && Same(xv, dx) && Same(yv, dy))
        return;
    const bool relative = relativeCoordinates;
    const float oldX = ValueOrZero(xv);
    const float oldY = relative ? ValueOrZero(yv) : v.GetY(false);
    // From here dx and dy are steps in a relative job and positions in an absolute one.
    if (relative) {
        dx -= oldX;
        dy -= ValueOrZero(yv);
        if (!force && std::fabs(dx) < kSameTolerance && std::fabs(dy) < kSameTolerance)
            return;
    }
    // Stored before "tool_on" is expanded, so that block sees the new power: 35 percent at an
    // S_Scale of 1000 is 350.
    if (kind == 1) {
        const float p = currentPower / 100.0f * S_Scale;
        TemplateValue& power = v[GCodeTemplateValues::Power];
        if (force || ForceSValueOutput || !Same(power, p)) {
            power.value = p;
            power.isSet = true;
        }
    }
    // The tool block precedes the move and is written only when the kind of motion changes, or
    // when forced.
    if (!autoToolState) {
        if (kind == 0 && (motionState != 0 || force))
            ExpandJob("tool_off", out);
        if (kind == 1 && (motionState != 1 || force))
            ExpandJob("tool_on", out);
    }
    const char* block = kind == 0 ? "move_rapid" : "move_cut";
    motionState = kind == 0 ? 0 : 1;

    bool xMoved = false;
    const bool xChanged = relative ? std::fabs(dx) >= kSameTolerance : !Same(xv, dx);
    if (xChanged || force) {
        // The rounded value is what gets booked, so rounding errors do not add up. At three
        // decimals the targets 1/3, 2/3 and 1 give the steps 0.333, 0.334 and 0.333, which sum to
        // 1.
        dx = engine->RoundValue(dx, false);
        Store(xv, dx, relative);
        xMoved = true;
    } else {
        // A difference below the tolerance is not booked as travelled; it stays in the next
        // comparison until it is large enough to write.
        dx = relative ? 0.0f : ValueOrZero(xv);
    }

    const bool yChanged = relative ? std::fabs(dy) >= kSameTolerance : !Same(yv, dy);
    const bool toRotary = rotaryLetter == 'A';
    if (yChanged || force) {
        // Rounding is done in axis units, as written, and the result is taken back to plan units:
        // with a scale of 2, a step of 0.3333 is written as 0.667 and booked as 0.3335. A scale of
        // 0 cannot be divided by.
        const float scaled = engine->RoundValue(rotaryScale * dy, false);
        Store(toRotary ? v[GCodeTemplateValues::Rotary] : yv, scaled, relative);
        dy = rotaryScale != 0.0f ? scaled / rotaryScale : scaled;
    } else if (relative) {
        dy = 0.0f;
    } else if (std::fabs(v.GetY(false) - dy) < kSameTolerance) {
        dy = v.GetY(false);
    }

    if (kind == 1) {
        float feed = currentSpeed;
        // On the rotary A axis the feed depends on the direction of the step, so it is worked out
        // anew for each cut, from the difference to the old position if the job is absolute.
        if (rotaryOn && toRotary) {
            float stepX = dx;
            float stepY = dy;
            if (!relative) {
                dx = std::round(dx * 100.0f) / 100.0f;
                stepX = dx - oldX;
                stepY = dy - oldY;
            }
            if (!xMoved)
                stepX = 0.0f;
            feed = RotaryStepFeed(currentSpeed, stepX, stepY);
        }
        TemplateValue& speed = v[GCodeTemplateValues::Speed];
        // Feeds within 0.01 of the last one are not set again.
        if (force || std::fabs(feed - ValueOrZero(speed)) > 0.01f) {
            speed.value = feed;
            speed.isSet = true;
        }
    }
    ExpandJob(block, out);

    // With the rotary on A the Y variable only keeps the plan position: the
    // bed's Y stays where it is, so no move may name it.
    if (toRotary && !relative) {
        yv.lastValue = dy;
        yv.lastSet = true;
    }
    // The steps went into the overrides, so Y's value is still the old position here and the step
    // can be added to it.
    if (relative) {
        xv.value = xv.lastValue = dx + oldX;
        yv.value = yv.lastValue = dy + ValueOrZero(yv);
        xv.isSet = xv.lastSet = true;
        yv.isSet = yv.lastSet = true;
    } else {
        xv.value = dx;
        xv.isSet = true;
        yv.value = dy;
        yv.isSet = true;
    }
}

// The raster counterpart of EmitMove: works in steps, and a blank stretch may be a cut at zero
// power instead of a rapid, which keeps the motion in one mode. Callers must have put the
// controller in relative mode, as WriteRasterPass does.
void Protocol_GCode_Generic::EmitRasterSegment(int kind, const Point2& target, QByteArray& out, bool rapidAllowed,
                                               bool isImage)
{
    GCodeTemplateValues& v = *jobValues;
    TemplateValue& xv = v[GCodeTemplateValues::X];
    TemplateValue& yv = v[GCodeTemplateValues::Y];
    const float dx = target.x - outputOriginX;
    const float dy = target.y - outputOriginY;
    if (Same(xv, dx) && Same(yv, dy))
        return;
    float stepX = dx - ValueOrZero(xv);
    float stepY = dy - ValueOrZero(yv);
    if (std::fabs(stepX) < kSameTolerance && std::fabs(stepY) < kSameTolerance)
        return;
    const bool lit = kind == 1;
    const char* block;
    if (lit || !rapidAllowed) {
        // The laser is switched only when the motion changes between cut and rapid; within a line,
        // zero power does the blanking.
        if (ToolStateIsAutomatic == 0 && motionState != 1)
            out += GetLaserCommand(true, true);
        block = isImage ? "raster" : "move_cut";
        motionState = 1;
    } else {
        if (ToolStateIsAutomatic == 0 && motionState != 0)
            out += GetLaserCommand(false, true);
        block = "move_rapid";
        motionState = 0;
    }
    if (std::fabs(stepX) >= kSameTolerance) {
        // Rounded and booked as in EmitMove, so long scan lines do not drift.
        stepX = engine->RoundValue(stepX, false);
        Store(xv, stepX, true);
    } else {
        stepX = 0.0f;
    }
    if (std::fabs(stepY) >= kSameTolerance) {
        const float scaled = engine->RoundValue(rotaryScale * stepY, false);
        Store(rotaryLetter == 'A' ? v[GCodeTemplateValues::Rotary] : yv, scaled, true);
        stepY = rotaryScale != 0.0f ? scaled / rotaryScale : scaled;
    } else {
        stepY = 0.0f;
    }
    if (motionState == 1) {
        TemplateValue& speed = v[GCodeTemplateValues::Speed];
        TemplateValue& power = v[GCodeTemplateValues::Power];
        // With a layer speed of 100 and a SkipWhiteSpeed of 300, a blank step of 5 runs at 300,
        // while one of 0.8 stays at 100.
        const bool fastSkip = !lit && (std::fabs(stepX) > 1.0f || std::fabs(stepY) > 1.0f) && SkipWhiteFlag
                              && SkipWhiteSpeed > currentSpeed;
        // A step that turns the rotary A axis, lit or blank, takes its feed
        // in degrees; the controller would read a length feed as one.
        const bool turnsA = rotaryOn && rotaryLetter == 'A' && stepY != 0.0f;
        if (turnsA) {
            const float feed = RotaryStepFeed(fastSkip ? SkipWhiteSpeed : currentSpeed, stepX, stepY);
            if (!Same(speed, feed)) {
                speed.value = feed;
                speed.isSet = true;
            }
        } else if (!Same(speed, currentSpeed) && !fastSkip) {
            speed.value = currentSpeed;
            speed.isSet = true;
        }
        if (lit) {
            const float p = currentPower / 100.0f * S_Scale;
            if (!Same(power, p)) {
                power.value = p;
                power.isSet = true;
            }
        } else {
            if (fastSkip && !turnsA && SkipWhiteSpeed > v.GetSpeed()) {
                speed.value = SkipWhiteSpeed;
                speed.isSet = true;
            }
            // Stored as a real zero, so the next lit step finds a different power and writes its
            // own.
            power.value = 0.0f;
            power.isSet = true;
        }
    }
    ExpandJob(block, out);
    xv.value = xv.lastValue = stepX + ValueOrZero(xv);
    yv.value = yv.lastValue = stepY + ValueOrZero(yv);
    xv.isSet = xv.lastSet = true;
    yv.isSet = yv.lastSet = true;
}

float Protocol_GCode_Generic::RotaryStepFeed(float speed, float stepX, float stepY) const
{
    const float a = stepY * rotaryScale;
    const float arc = a * circumference / 360.0f;
    // The lower limit keeps the divisions below finite for a step of almost no length.
    const float t = std::max(1e-6f, std::sqrt(arc * arc + stepX * stepX) / speed);
    if (a == 0.0f)
        return speed;
    if (stepX == 0.0f)
        return std::fabs(a) / t;
    return std::fabs(stepX) / t;
}

// Writes a Z move if the height changes. When Z is the rotary's letter it writes nothing, as a
// height would turn the workpiece.
void Protocol_GCode_Generic::EmitZMove(float z, QByteArray& out)
{
    if (rotaryLetter == 'Z')
        return;
    TemplateValue& zv = (*jobValues)[GCodeTemplateValues::Z];
    if (RelativeZOnly) {
        // Steps are rounded to hundredths: from 1 to 1.004 nothing is written. The height is
        // booked by the rounded step, so the remainder carries over to the next move.
        z = std::round((z - ValueOrZero(zv)) * 100.0f) / 100.0f;
        if (z == 0.0f)
            return;
    } else if (Same(zv, z)) {
        return;
    }
    // An absolute job goes relative for this one move and is set back below.
    if (RelativeZOnly && !relativeCoordinates)
        engine->RestoreMode(2, out, *jobValues);
    if (ToolStateIsAutomatic == 0 && motionState != 0)
        out += GetLaserCommand(false, true);
    // The next cut then switches the tool on again.
    motionState = 0;
    const float old = ValueOrZero(zv);
    Store(zv, z, RelativeZOnly);
    ExpandJob("move_rapid", out);
    if (RelativeZOnly) {
        zv.value = z + old;
        zv.isSet = true;
        if (!relativeCoordinates)
            engine->RestoreMode(1, out, *jobValues);
    }
}

bool Protocol_GCode_Generic::EmitDwell(float milliseconds, QByteArray& out)
{
    // After a cut the laser goes off first, so the head does not burn while it waits, and G0 ends
    // the cutting motion.
    if (motionState == 1) {
        if (ToolStateIsAutomatic == 0)
            out += GetLaserCommand(false, true);
        out += "G0\n";
        motionState = 0;
    }
    TemplateValue& dwell = (*jobValues)[GCodeTemplateValues::Dwell];
    // 500 is written as 500 or, for a controller that counts in seconds, as 0.5.
    dwell.value = dwellIsMilliseconds ? milliseconds : milliseconds / 1000.0f;
    dwell.isSet = true;
    // Taken after the laser-off lines, so the result tells whether the "dwell" block itself wrote
    // something.
    const int before = out.size();
    ExpandJob("dwell", out);
    return out.size() > before;
}

// The cut-through pulse is the device's "pierce" block: fire in place for
// the time, then off. (The plain "fire_on" block has no dwell, so the pulse
// would last no time and leave the later moves at its feed and power.) The
// moves after it write their feed and power again.
bool Protocol_GCode_Generic::EmitPulse(float power, float milliseconds, QByteArray& out)
{
    // Uses the command values, which keeps the pulse's power and time out of the job's position
    // and modes.
    commandValues->Clear();
    commandValues->SetPower(power / 100.0f * S_Scale);
    TemplateValue& dwell = (*commandValues)[GCodeTemplateValues::Dwell];
    dwell.value = dwellIsMilliseconds ? milliseconds : milliseconds / 1000.0f;
    dwell.isSet = true;
    const int before = out.size();
    const QString name = QStringLiteral("pierce");
    // The same failure rule as ExpandJob, which cannot be used here because it expands with the
    // job values.
    if (!engine->ExpandBlock(name, out, *commandValues, false) && engine->compiledBlocks.contains(name))
        jobFailed = true;
    // The pulse ends with the laser off, so the next cut has to write "tool_on" again.
    motionState = 0;
    (*jobValues)[GCodeTemplateValues::Speed] = TemplateValue();
    (*jobValues)[GCodeTemplateValues::Power] = TemplateValue();
    return out.size() > before;
}
