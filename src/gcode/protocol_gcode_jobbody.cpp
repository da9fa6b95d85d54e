/*
 * Turns a finished cut plan into the body of a G-code job, appending text to one byte buffer.
 * GenerateJobBody resets the modal state, then takes the plan's shapes in order and hands their
 * passes to the vector or raster writer. Speed, power and motion mode travel to the emitters
 * through members, so currentPower has to be set before the move it belongs to. A lastVertex
 * reference is threaded through the passes and the overcut of one entry, which lets connected
 * primitives follow on without a blank move between them.
 */
#include "gcode/protocol_gcode.h"

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/point2.h"
#include "gcode/joboutputoptions.h"
#include "planning/cutbuilder.h"

#include <QtGlobal>

#include <cmath>

// The walk over the cut plan: for every entry its layer comment, Z moves,
// delays and passes, each pass a vector path or raster lines, then the
// overcut. The single lines come from the flavour's emitters.

namespace {

// What every pass of one entry needs.
struct EntryPower
{
    float base = 0.0f;      // percent; the power of blank moves
    float span = 0.0f;      // percent; a vertex's fraction scales it

    // With base 10 and span 50, a vertex whose c0x is 0.5 gets 35 percent.
    float At(const PathVertex& v) const { return span * v.c0x + base; }
};

// Can't equal a valid vertex index, so the first primitive drawn for an entry gets its own blank
// move.
constexpr int kNoVertex = -1;

} // namespace

void Protocol_GCode::WriteDelay(float delayMs, bool cutThrough, float throughPower, QByteArray& out)
{
    // Written as a negated test so that NaN is dropped along with zero and negative delays.
    if (!(delayMs > 0.0f))
        return;
    if (cutThrough && SupportsCutThrough()) {
        EmitPulse(throughPower, delayMs, out);
        return;
    }
    // After a cutting move the mode is switched to G0 before the dwell, so the head doesn't wait
    // in G1. Where the tool state isn't automatic, a laser command has to go out first.
    // motionState is then set to match the G0 just written.
    if (motionState == 1) {
        if (ToolStateIsAutomatic == 0)
            out += GetLaserCommand(false, true);
        out += "G0\n";
        motionState = 0;
    }
    AppendDwell(delayMs, out);
}

void Protocol_GCode::GenerateJobBody(CutBuilder& plan, JobOutputOptions& options, QByteArray& out)
{
    laserSelect = 0;
    currentX = 0;
    currentY = 0;
    currentZ = 0;

    const QString name = GetName();
    const bool tarnixFamily = name == QLatin1String("Tarnix 2 / Core") || name == QLatin1String("Tarnix Pro");
    const bool tarnixPro = name == QLatin1String("Tarnix Pro");

    // Stays false without a device profile, and then no Z move is written at all.
    bool enableZ = false;
    if (deviceProfile) {
        deviceProfile->GetBool(QStringLiteral("EnableZ"), enableZ);
        deviceProfile->GetBool(QStringLiteral("RelativeZOnly"), RelativeZOnly);
        deviceProfile->GetBool(QStringLiteral("NegativeZ"), NegativeZ);
    }
    // Overrides whatever the profile said: a job in relative coordinates has no absolute Z to
    // refer to.
    if (relativeCoordinates)
        RelativeZOnly = true;
    if (!RelativeZOnly)
        currentZ = -10000;   // the first Z move is then always written

    outputOriginZ = float(currentZ);
    // Negative values can't be mistaken for a real speed or power left over from an earlier job.
    lastSpeed = -1.0f;
    lastPower = -1.0f;
    motionState = -1;
    const float zSign = NegativeZ ? -1.0f : 1.0f;
    const bool writeZ = enableZ && SupportsZAxis();
    const bool clustered = ClusteringActive();
    const DisplayUnits& units = CurrentDisplayUnits();

    const CutSetting* previousLayer = nullptr;
    const CutSetting* commentLayer = nullptr;
    int commentPass = -1;
    int index = -1;
    for (Shape* shape : plan.shapes) {
        // Counted before the null check, so resumeShape is a position in plan.shapes with null
        // entries included.
        ++index;
        if (!shape)
            continue;
        if (options.resumeEnabled && index < options.resumeShape)
            continue;

        CutSetting* layer = shape->layer;
        if (!layer) {
            qDebug("G-code job: plan entry %d has no layer; skipped", index);
            continue;
        }
        currentCutSetting = layer;
        const SubLayer& sub = layer->GetSubLayer();
        // Compared with the entry just before, not with all earlier ones: a layer that comes back
        // after another gets its header and air assist command again.
        if (layer != previousLayer) {
            out += "; ";
            out += layer->GetTypeName().toUtf8();
            out += " @ ";
            AppendNumber(sub.speed * units.speedFactor, coordDecimals, out);
            out += ' ';
            out += units.speedLabel.toUtf8();
            out += ", ";
            AppendNumber(sub.maxPower, 1, out);
            out += "% power\n";
            out += GetAirAssistCommand(sub.runBlower, layer);
        }
        previousLayer = layer;
        currentSpeed = sub.speed;

        // Only grayscale images start from the minimum power; everything else scales from zero.
        // With minimum 10, maximum 60 and powerScale 0.5, base is 10 and span 25, so a full vertex
        // reaches 35 percent.
        EntryPower power;
        if (layer->IsImage() && layer->ditherMode == ImageMode::Grayscale)
            power.base = sub.minPower;
        power.span = shape->powerScale * (sub.maxPower - power.base);

        float startDelay = sub.startDelay;
        float endDelay = sub.endDelay;
        // Start and end delays apply to line layers only; pure fills and images run without them.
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
        if (primCount == 0)
            continue;
        // The pass writers index verts unchecked, so this has to come before the first vertex
        // lookup.
        if (!path->HasValidIndices()) {
            qWarning("G-code job: plan entry %d names vertices it does not have; skipped", index);
            continue;
        }

        // Travel comes before the Z move and start delay, so both happen over the path's first
        // point. lastVertex is not set by this move.
        EmitMove(0, path->verts[path->prims[0].p0].Pos(), out, false, 0.0f, true);

        if (ToolStateIsAutomatic == 1) {
            const quint8 select = sub.forceConstantPower ? 1 : 0;
            // The select command is modal here: it is repeated only when the constant power choice
            // differs from the last one sent.
            if (select != laserSelect) {
                laserSelect = select;
                out += GetLaserCommand(true, true);
            }
        }
        if (tarnixPro) {
            laserSelect = sub.forceConstantPower ? 1 : 0;
            out += sub.forceConstantPower ? "M902S" : "M901S";
            out += QByteArray::number(double(sub.dccValue), 'g', 6);
            out += '\n';
        }
        // With zReference 0, zOffset 2 and NegativeZ set, this gives (0 - 2) * -1 = 2.
        if (writeZ)
            EmitZMove((options.zReference - sub.zOffset) * zSign, out);
        WriteDelay(startDelay, sub.enableCutThroughStart, sub.throughPower, out);

        const bool raster = layer->IsImage() || layer->HasFill();
        // Walking an open path back on every second pass starts it where the previous pass ended,
        // saving a blank return. A single closed loop already ends at its start, so it keeps its
        // direction.
        const bool backwardOddPasses = sub.numPasses > 1 && !path->IsSingleClosedLoop();
        const bool resumeEntry = options.resumeEnabled && index == options.resumeShape;
        // Declared outside the pass loop so that a pass can carry on from the vertex where the
        // previous one stopped.
        int lastVertex = kNoVertex;
        for (int pass = 0; pass < sub.numPasses; ++pass) {
            if (resumeEntry && pass < options.resumePass)
                continue;
            // Neighbouring single-pass entries of one layer share one comment. With several passes
            // the pass number changes each time, so the comment is repeated.
            if (layer != commentLayer || pass != commentPass) {
                out += "; Layer ";
                out += layer->name.toUtf8();
                if (sub.numPasses > 1) {
                    out += " Pass ";
                    out += QByteArray::number(pass + 1);
                    out += " of ";
                    out += QByteArray::number(sub.numPasses);
                }
                out += '\n';
                commentLayer = layer;
                commentPass = pass;
            }
            // Each pass shifts by zPerPass: with zReference 0, zOffset 1 and zPerPass 0.5, the
            // third pass goes to -2 before the sign is applied.
            if (writeZ)
                EmitZMove((options.zReference - sub.zOffset - float(pass) * sub.zPerPass) * zSign, out);

            int first = 0;
            // Clamped to the primitive count; a value at or past the end makes this pass draw
            // nothing, and later passes start from 0 again.
            if (resumeEntry && pass == options.resumePass)
                first = qBound(0, options.resumePrimitive, primCount);
            if (raster) {
                const bool useClusters = clustered && layer->IsImage() && !layer->usePen;
                WriteRasterPass(*path, first, power.base, power.span, useClusters, lastVertex, out);
            } else {
                const bool backward = backwardOddPasses && (pass % 2) == 1;
                WriteVectorPass(*path, first, power.base, power.span, backward, lastVertex, out);
            }
            // Runs after the final pass only, because earlier passes are followed by another trip
            // round the path anyway.
            if (pass == sub.numPasses - 1 && sub.overcut > 0.0f && path->IsClosed())
                WriteOvercut(*path, sub.overcut, power.base, power.span, lastVertex, out);
        }

        WriteDelay(endDelay, sub.enableCutThroughEnd, sub.throughPower, out);
        if (writeZ && !OptimizeZ)
            EmitZMove(zSign * options.zReference, out);
    }
    // With OptimizeZ the return to the reference height is left out between entries and made once
    // here, except on the two Tarnix flavours.
    if (writeZ && OptimizeZ && !tarnixFamily && !plan.shapes.isEmpty())
        EmitZMove(zSign * options.zReference, out);

    if (ToolStateIsAutomatic == 0)
        out += GetLaserCommand(false, true);
    out += GetAirAssistCommand(false, nullptr);
    laserSelect = 0;
}

// Cuts primitives in order, with a blank move only where one doesn't start at the vertex the last
// one ended on. Primitives (0,1), (1,2), (4,5) give a blank to 0, cuts to 1 and 2, a blank to 4
// and a cut to 5.
void Protocol_GCode::WriteVectorPass(PathShape& path, int first, float base, float span, bool backward,
                                     int& lastVertex, QByteArray& out)
{
    const EntryPower power{base, span};
    const int count = path.prims.Size();
    if (!backward) {
        for (int i = first; i < count; ++i) {
            const PathPrim& prim = path.prims[i];
            if (prim.p0 != lastVertex) {
                currentPower = power.base;
                EmitMove(0, path.verts[prim.p0].Pos(), out, false, 0.0f, false);
            }
            const PathVertex& end = path.verts[prim.p1];
            currentPower = power.At(end);
            EmitMove(1, end.Pos(), out, false, 0.0f, false);
            lastVertex = prim.p1;
        }
        return;
    }
    // Both the order and the ends of each primitive are swapped. After a forward pass over (0,1),
    // (1,2) ends at vertex 2, this cuts to 1 and then 0 with no blank move.
    for (int i = count - 1; i >= first; --i) {
        const PathPrim& prim = path.prims[i];
        if (prim.p1 != lastVertex) {
            currentPower = power.base;
            EmitMove(0, path.verts[prim.p1].Pos(), out, false, 0.0f, false);
        }
        const PathVertex& end = path.verts[prim.p0];
        currentPower = power.At(end);
        EmitMove(1, end.Pos(), out, false, 0.0f, false);
        lastVertex = prim.p0;
    }
}

// Retraces the path from its first primitive until the overcut length is used up, going round
// again if needed. With overcut 5 and segments of 3 and 4, the first is cut whole and the second
// stops at 2/4, halfway along.
void Protocol_GCode::WriteOvercut(PathShape& path, float overcut, float base, float span, int& lastVertex,
                                  QByteArray& out)
{
    const EntryPower power{base, span};
    const int count = path.prims.Size();
    Point2 from = lastVertex >= 0 ? path.verts[lastVertex].Pos() : path.verts[path.prims[0].p0].Pos();
    float left = overcut;
    // A loop whose segments have no length would never use the overcut up.
    int emptyInARow = 0;
    for (int i = 0; left > 0.0f && emptyInARow < count; i = (i + 1) % count) {
        const PathPrim& prim = path.prims[i];
        if (prim.p0 != lastVertex) {
            currentPower = power.base;
            from = path.verts[prim.p0].Pos();
            EmitMove(0, from, out, false, 0.0f, false);
        }
        const PathVertex& endVertex = path.verts[prim.p1];
        currentPower = power.At(endVertex);
        Point2 to = endVertex.Pos();
        const float length = (to - from).Length();
        // Segments without length use up nothing; a full round of them in a row ends the loop.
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
        EmitMove(1, to, out, false, 0.0f, false);
        // After a shortened segment the head isn't really at this vertex, but left is 0 by then
        // and the entry has no further pass.
        lastVertex = prim.p1;
        from = to;
    }
}

void Protocol_GCode::WriteRasterPass(PathShape& path, int first, float base, float span, bool useClusters,
                                     int& lastVertex, QByteArray& out)
{
    const EntryPower power{base, span};
    // Raster segments are written in relative mode. A job already in relative coordinates needs no
    // switch, and must not be put into G90 afterwards.
    const bool bracket = !relativeCoordinates;
    if (bracket)
        out += "G91\n";

    const int count = path.prims.Size();
    // Remembers that the last blank led to a single-point primitive, so with UseG0ForOverscan the
    // blank leaving the dot is rapid as well as the one reaching it.
    bool blankToSinglePoint = false;
    if (!useClusters) {
        for (int i = first; i < count; ++i) {
            const PathPrim& prim = path.prims[i];
            const bool singlePoint = prim.p0 == prim.p1;
            if (prim.p0 != lastVertex) {
                currentPower = power.base;
                const bool rapid = skipWhiteAtZeroSpeed || (UseG0ForOverscan && (singlePoint || blankToSinglePoint));
                EmitRasterSegment(0, path.verts[prim.p0].Pos(), out, rapid);
                blankToSinglePoint = singlePoint;
            }
            const PathVertex& end = path.verts[prim.p1];
            currentPower = power.At(end);
            EmitRasterSegment(1, end.Pos(), out, false);
            lastVertex = prim.p1;
        }
    } else {
        float values[kClusterCapacity];
        int held = 0;
        Point2 step;
        Point2 running(float(outputOriginX + currentX), float(outputOriginY + currentY));
        auto flush = [&]() {
            if (held > 0)
                EmitClusteredSegment(1, running, held, values, out, false);
            held = 0;
        };
        // When the point doesn't fit the held cluster, that cluster is written out and the point
        // is offered again to an empty one. running moves on only afterwards, since the step is
        // measured from the previous point.
        auto add = [&](const Point2& next, float value) {
            if (!AccumulateCluster(held, values, step, next, running, value)) {
                flush();
                AccumulateCluster(held, values, step, next, running, value);
            }
            running = next;
        };
        for (int i = first; i < count; ++i) {
            const PathPrim& prim = path.prims[i];
            const Point2 start = path.verts[prim.p0].Pos();
            if (prim.p0 != lastVertex) {
                currentPower = power.base;
                const bool singlePoint = prim.p0 == prim.p1;
                // Blanks around single points are written on their own, so held points must be
                // flushed first to keep the output in order. Other blanks join the cluster as a
                // point at base power.
                if (singlePoint || (UseG0ForOverscan && blankToSinglePoint)) {
                    flush();
                    EmitRasterSegment(0, start, out, UseG0ForOverscan);
                    blankToSinglePoint = singlePoint;
                    running = start;
                } else {
                    add(start, power.base);
                    blankToSinglePoint = false;
                }
            }
            const PathVertex& end = path.verts[prim.p1];
            add(end.Pos(), power.At(end));
            lastVertex = prim.p1;
        }
        // Points still held belong to the relative moves, so they must go out before G90.
        flush();
    }

    if (bracket)
        out += "G90\n";
}
