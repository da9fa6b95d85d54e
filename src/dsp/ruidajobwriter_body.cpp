// The body of a Ruida job file: the header block of fixed commands and job
// bounds, then the commands of every shape of the plan.
#include "dsp/ruidajobwriter.h"

#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/pathshape.h"
#include "dsp/dspplanwalk.h"
#include "dsp/dsptransform.h"
#include "gcode/joboutputoptions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The longest single dwell the controller takes (µs).
constexpr qint64 kBodyLongestDwell = 10000000;

// Resolves a split sub-layer to the setting it was split from and leaves any other setting, or
// null, as it is. Comparing two results therefore tells whether two layers share one source.
const CutSetting* BodySourceOf(const CutSetting* layer)
{
    return layer && layer->sourceSetting ? layer->sourceSetting : layer;
}

} // namespace

// The primitive steps of one shape: moves by vertex index, the per-segment
// power changes and the cuts.
class RuidaBodySink : public DspWalk::PrimitiveSink
{
public:
    RuidaBodySink(RuidaJobWriter& writer, const SubLayer& sub) : w(writer), sub(sub) {}

    void MoveToStart(const PathShape& path, int prim) override
    {
        // The comparison is by vertex index. A primitive that starts at the vertex where the last
        // cut ended needs no move; any real move resets lastEnd to -1, so only a cut can open such
        // a chain.
        const int start = path.prims[prim].p0;
        if (start == lastEnd)
            return;
        qint32 x = 0;
        qint32 y = 0;
        Units(path.verts[start].Pos(), x, y);
        w.MoveTo(x, y, prim == 0);
        lastEnd = -1;
    }

    void BeforeCut(const PathShape& path, int prim) override
    {
        if (!variable)
            return;
        const PathPrim& p = path.prims[prim];
        // A primitive that starts and ends at the same vertex draws no line and gets no power
        // change.
        if (p.p0 == p.p1)
            return;
        const float factor = DspWalk::VertexFactor(path, p.p1);
        // Raster shapes get a power for each segment, unlike vector shapes, which write one only
        // when the factor changes.
        if (path.HasOutputFlag(PathShape::IsRasterOutput)) {
            w.WriteRasterPower(laserBits, factor);
            return;
        }
        if (factor == lastFactor)
            return;
        lastFactor = factor;
        // The powers follow the number that WriteLayerBlock returned, not the layer's own
        // priority, because a reused layer is written under number 0.
        w.Cmd(0xCA, 0x01);
        w.Byte(0x05);
        w.Cmd(0xCA, 0x02);
        w.Byte(static_cast<quint8>(layerNumber));
        w.WriteLayerPowers(sub, factor);
        if (w.s.modelCode == 0 || w.Full()) {
            w.Cmd(0xCA, 0x10);
            w.Byte(0);
        }
    }

    void CutTo(const PathShape& path, int prim, const Point2& end) override
    {
        qint32 x = 0;
        qint32 y = 0;
        Units(end, x, y);
        w.CutTo(x, y);
        lastEnd = path.prims[prim].p1;
    }

    // Rounds the shifted position as a whole and then subtracts the origin, so rounding errors do
    // not add up along a path. With no offset, 12.5 mm and an origin of 2.5 mm give 12500 - 2500 =
    // 10000.
    void Units(const Point2& p, qint32& x, qint32& y) const
    {
        x = DspWalk::ToMicrons(p.x + offsetX) - w.originXu;
        y = DspWalk::ToMicrons(p.y + offsetY) - w.originYu;
    }

    RuidaJobWriter& w;
    const SubLayer& sub;
    // Set for shapes whose vertices vary the power, and left false in dot mode. While it is false,
    // BeforeCut writes nothing and the layer block's powers stay in force.
    bool variable = false;
    // Bit 0 is laser 1 and bit 1 is laser 2; only WriteRasterPower reads it.
    int laserBits = 0;
    int layerNumber = 0;
    // The shift of the current layer block in mm, non-zero only when the shape is cut by laser 2
    // alone.
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    // Vertex index at which the last cut ended, or -1 after a move and at the start.
    int lastEnd = -1;
    float lastFactor = 0.0f;
};

bool RuidaJobWriter::ZBlockWanted(const JobOutputOptions& options) const
{
    // When the feeder runs before the job, the body writes a feeder command instead and the layer
    // blocks leave out their C9 03 command.
    return s.enableZ && !(options.feederEnabled && options.feedFirst);
}

// Picks the shortest command for the step: from (1000, 1000) to (1500, 1000) only the X delta of
// 500 is written, with 8A. Relative commands build on curX and curY, so these must match the last
// position written. A step of zero writes nothing, even when `absolute` is set.
void RuidaJobWriter::MoveTo(qint32 x, qint32 y, bool absolute)
{
    const qint32 dx = x - curX;
    const qint32 dy = y - curY;
    if (dx == 0 && dy == 0)
        return;
    if (absolute || !DspWalk::FitsRelative(dx, dy)) {
        Cmd(0x88);
        U35(x);
        U35(y);
    } else if (dx != 0 && dy != 0) {
        Cmd(0x89);
        AppendRuida14Pair(*out, static_cast<quint32>(dx), static_cast<quint32>(dy));
    } else if (dy == 0) {
        Cmd(0x8A);
        AppendRuida14(*out, static_cast<quint32>(dx));
    } else {
        Cmd(0x8B);
        AppendRuida14(*out, static_cast<quint32>(dy));
    }
    curX = x;
    curY = y;
}

// Chooses between absolute, two-axis and one-axis commands as MoveTo does, but also counts the cut
// length.
void RuidaJobWriter::CutTo(qint32 x, qint32 y)
{
    const qint32 dx = x - curX;
    const qint32 dy = y - curY;
    if (dx == 0 && dy == 0)
        return;
    if (!DspWalk::FitsRelative(dx, dy)) {
        Cmd(0xA8);
        U35(x);
        U35(y);
    } else if (dx != 0 && dy != 0) {
        Cmd(0xA9);
        AppendRuida14Pair(*out, static_cast<quint32>(dx), static_cast<quint32>(dy));
    } else if (dy == 0) {
        Cmd(0xAA);
        AppendRuida14(*out, static_cast<quint32>(dx));
    } else {
        Cmd(0xAB);
        AppendRuida14(*out, static_cast<quint32>(dy));
    }
    // The lengths are kept per axis: a cut by (3000, -4000) adds 3000 to sumX and 4000 to sumY.
    // Moves are not counted.
    sumX += std::abs(dx);
    sumY += std::abs(dy);
    curX = x;
    curY = y;
}

void RuidaJobWriter::Dwell(qint64 micros)
{
    Cmd(0xC6, 0x11);
    U35(micros);
}

// Splits a long wait into dwells the controller accepts: 25 s becomes 10 s, 10 s and 5 s. Zero or
// negative times write nothing.
void RuidaJobWriter::LongDwell(float seconds)
{
    qint64 total = std::llround(double(seconds) * 1000000.0);
    while (total > 0) {
        const qint64 part = std::min(total, kBodyLongestDwell);
        Dwell(part);
        total -= part;
    }
}

// Writes the fixed commands first, then walks the plan shape by shape. It reads jobBounds,
// originX, originY and startZ, so these must be set before the call. The cut sums start again from
// zero here.
void RuidaJobWriter::WriteJobBody(const JobOutputOptions& options)
{
    sumX = 0;
    sumY = 0;
    const int code = s.modelCode;
    if (code == 0 || Full()) {
        int highest = 0;
        for (const CutSetting* layer : layers) {
            // Split sub-layers are left out of the search for the highest number.
            if (layer && layer->subLayerIndex <= 0)
                highest = std::max(highest, layer->priority & 0xFF);
        }
        Cmd(0xCA, 0x22);
        // Layer numbers stop at 31, so a highest priority of 40 is written as 31. WriteLayerBlock
        // writes such layers under number 0.
        Byte(static_cast<quint8>(std::min(highest, 31)));
    }
    if (Full()) {
        const Rect2& b = jobBounds;
        Cmd(0xE7, 0x54), Byte(0), Zeros(5);
        Cmd(0xE7, 0x54), Byte(1), Zeros(5);
        Cmd(0xE7, 0x55), Byte(0), U35(Tens(s.laser2OffsetX));
        Cmd(0xE7, 0x55), Byte(1), U35(Tens(s.laser2OffsetY));
        Cmd(0xF1, 0x03), Zeros(10);
        Cmd(0xF1, 0x00), Byte(0);
        Cmd(0xF1, 0x01), Byte(0);
        Cmd(0xF2, 0x00), Byte(0);
        Cmd(0xF2, 0x01), Byte(0);
        if (code != 17) {
            Cmd(0xF2, 0x02);
            U35(0x554E4E41);
            U35(0x4D454420);
        }
        Cmd(0xF2, 0x03), U35(Tens(b.x)), U35(Tens(b.y));
        // The far corner is the sum of the rounded position and the rounded size, so it agrees
        // exactly with the corner and size written separately.
        Cmd(0xF2, 0x04), U35(Tens(b.x) + Tens(b.w)), U35(Tens(b.y) + Tens(b.h));
        // The length is given because the bytes begin with a zero; without it the append would
        // stop there and add nothing.
        Cmd(0xF2, 0x05), out->append("\x00\x01\x00\x01", 4), U35(Tens(b.w)), U35(Tens(b.h));
        Cmd(0xF2, 0x06), Zeros(10);
        Cmd(0xF2, 0x07), Byte(0);
        if (options.feederEnabled && options.feedFirst) {
            Cmd(0xC9, 0x06), Byte(4), Zeros(5);
            // The distance goes from mm to µm and is cut off, not rounded: 12.3456 mm becomes
            // 12345.
            Cmd(0x80, 0x04), U35(static_cast<qint64>(std::trunc(options.feedDistance * 1000.0f)));
        }
        if (code == 7)
            WriteThumbnails();
        Cmd(0xEA), Byte(0);
        Cmd(0xE7, 0x60), Byte(0);
        Cmd(0xE7, 0x13), U35(Tens(b.x)), U35(Tens(b.y));
        Cmd(0xE7, 0x17), U35(Tens(b.x) + Tens(b.w)), U35(Tens(b.y) + Tens(b.h));
        Cmd(0xE7, 0x23), U35(Tens(b.x)), U35(Tens(b.y));
        Cmd(0xE7, 0x24), Byte(0);
        Cmd(0xE7, 0x37), U35(Tens(b.x) + Tens(b.w)), U35(Tens(b.y) + Tens(b.h));
        Cmd(0xE7, 0x08), out->append("\x00\x01\x00\x01", 4), U35(Tens(b.w)), U35(Tens(b.h));
    }

    float ox = originX;
    float oy = originY;
    // Adding the offset to the origin moves the output the other way: with an origin of 10 mm and
    // an offset of 2 mm, a point at 20 mm becomes 8000 instead of 10000.
    if (s.enableProcessOffset) {
        ox += s.processOffsetX;
        oy += s.processOffsetY;
    }
    originXu = DspWalk::ToMicrons(ox);
    originYu = DspWalk::ToMicrons(oy);
    curX = 0;
    curY = 0;

    // The tracker decides when a shape needs a new layer block. Whatever disturbs the controller's
    // layer state must call Forget, or the next shape would run under the wrong settings.
    DspWalk::LayerTracker tracker;
    int layerNumber = 0;
    // These outlive the single shape: a shape that needs no new block keeps the offset of the last
    // one.
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    bool firstShape = true;
    // The body drives two lasers at most, whatever the controller reports.
    const int laserLimit = std::min(s.laserCount, 2);

    DspWalk::VisitShapes(shapes, options, true, [&](const DspWalk::ShapeVisit& visit) {
        PathShape& path = *visit.path;
        const CutSetting& layer = *path.layer;
        const SubLayer& sub = layer.GetSubLayer();

        // Z and U before the shape.
        if (s.enableZ && code != 14 && !s.varnholtPolar) {
            // A start of 5 mm and an offset of 2 mm give a target of 3 mm. The comparison is in
            // whole µm, so float noise does not cause a move.
            const float target = startZ - sub.zOffset;
            if (DspWalk::ToMicrons(target) != curZ) {
                // The neutral block replaces the shape's layer settings while the axis moves, so
                // Forget makes the block below come out again.
                WriteNeutralLayer(options);
                EmitZMove(target);
                tracker.Forget();
            }
        }
        if (s.enableU && DspWalk::ToMicrons(sub.uOffset) != curU) {
            WriteNeutralLayer(options);
            EmitUMove(sub.uOffset);
            tracker.Forget();
        }
        // Every shape of a split sub-layer gets its own block.
        if (tracker.Due(path) || layer.subLayerIndex > 0) {
            // The previous layer lets the block see whether its number is already taken by the
            // same source. The call also sets both offsets.
            layerNumber = WriteLayerBlock(options, layer, tracker.Previous(), path, offsetX, offsetY);
            tracker.Remember(path);
        }

        RuidaBodySink sink(*this, sub);
        sink.layerNumber = layerNumber;
        sink.offsetX = offsetX;
        sink.offsetY = offsetY;
        // Dot mode counts only on layers with a line part; on others the flag is ignored and the
        // shape is walked normally.
        const bool dot = sub.dotMode && layer.HasLine();
        // The time is scaled by 1000 and kept at 1 or more, so a dot never has a zero duration:
        // 0.5 becomes 500 and 0 becomes 1.
        const qint64 dotTime = std::max<qint64>(1, std::llround(double(sub.dotTime) * 1000.0));
        sink.variable = !dot && DspWalk::HasVariablePower(path);
        if (sub.enableLaser1 && 0 < laserLimit)
            sink.laserBits |= 1;
        if (sub.enableLaser2 && s.laser2Enabled && 1 < laserLimit)
            sink.laserBits |= 2;

        qint32 startX = 0;
        qint32 startY = 0;
        sink.Units(path.verts[path.prims[0].p0].Pos(), startX, startY);
        if (firstShape) {
            firstShape = false;
            // A position off the job makes the first move come out even when the shape starts at
            // (0, 0), where MoveTo would otherwise see no step and write nothing.
            curX = -11111;
            curY = -11111;
            MoveTo(startX, startY, true);
            if (s.jobStartDelay > 0.0f)
                LongDwell(s.jobStartDelay);
        }
        // With cut-through at the start, the delay of a line layer goes into its layer block
        // instead, so it is not written twice.
        if (!sub.enableCutThroughStart) {
            const qint64 t = std::llround(double(sub.startDelay) * 1000.0);
            if (t > 0) {
                // The head has to stand at the shape's start before the wait; otherwise it would
                // dwell where the previous shape ended. The walk's own first move then has no
                // distance left and writes nothing.
                MoveTo(startX, startY, true);
                Dwell(t);
            }
        }

        // Kept across passes, so a pass that begins on the vertex of the last dot needs no move.
        int lastDotted = -1;
        for (int pass = visit.firstPass; pass < std::max(1, sub.numPasses); ++pass) {
            // Only the first visited pass may begin partway through the shape; later passes start
            // at primitive 0.
            const int firstPrim = pass == visit.firstPass ? visit.firstPrimitive : 0;
            if (!dot && firstPrim == 0 && s.enableZ) {
                // Each pass goes further by zPerPass: with a start of 10, an offset of 1 and 0.5
                // per pass, pass 2 aims at 10 - (1 + 1) = 8 mm.
                const float target = startZ - (float(pass) * sub.zPerPass + sub.zOffset);
                if (DspWalk::ToMicrons(target) != curZ) {
                    WriteNeutralLayer(options);
                    EmitZMove(target);
                    // The layer is passed as its own predecessor, so a split sub-layer or a shape
                    // with a differing scan angle gets number 0. The sink must then take over the
                    // new number and offsets.
                    layerNumber = WriteLayerBlock(options, layer, &layer, path, offsetX, offsetY);
                    tracker.Remember(path);
                    sink.layerNumber = layerNumber;
                    sink.offsetX = offsetX;
                    sink.offsetY = offsetY;
                }
            }
            if (dot) {
                // Each primitive gives one dot at its start vertex. Neighbours that share a start
                // vertex skip the move but still get their own dot.
                for (int i = std::max(0, firstPrim); i < path.prims.Size(); ++i) {
                    const int start = path.prims[i].p0;
                    if (start != lastDotted) {
                        qint32 x = 0;
                        qint32 y = 0;
                        sink.Units(path.verts[start].Pos(), x, y);
                        MoveTo(x, y, i == 0);
                    }
                    Cmd(0xC6, 0x10);
                    U35(dotTime);
                    lastDotted = start;
                }
            } else {
                DspWalk::WalkPrimitives(path, firstPrim, sink);
            }
        }
        if (!dot && sub.overcut > 0.0f && path.IsClosed())
            DspWalk::WalkOvercut(path, sub.overcut, sink);

        if (!sub.enableCutThroughEnd) {
            const qint64 t = std::llround(double(sub.endDelay) * 1000.0);
            if (t > 0)
                Dwell(t);
        }
        if (sub.type == CutType::Fill || sub.type == CutType::Image)
            Cmd(0xE7, 0x00);

        // Z and U after the shape.
        if (s.enableZ && (!s.optimizeZ || visit.last)) {
            if (s.varnholtPolar && !s.relativeZOnly) {
                if (visit.last) {
                    WriteNeutralLayer(options);
                    // In this mode EmitZMove writes 17000 minus the target, so 17 mm goes out as
                    // 0.
                    EmitZMove(17.0f);
                    tracker.Forget();
                }
            } else if (DspWalk::ToMicrons(startZ) != curZ && code != 14) {
                WriteNeutralLayer(options);
                EmitZMove(startZ);
                tracker.Forget();
            }
        }
        if (visit.last && s.enableU && curU != 0) {
            WriteNeutralLayer(options);
            if (code != 17) {
                Cmd(0x80, 0x04);
                // U goes back to zero with a relative step, so the full negative of the current
                // position is written.
                U35(-curU);
            }
            curU = 0;
            tracker.Forget();
        }
    });

    if (s.jobEndDelay > 0.0f)
        LongDwell(s.jobEndDelay);
    if (Full())
        Cmd(0xEB);
}

// Writes the settings that the following cuts run under and returns the number used, which later
// power changes must repeat. Any change of layer state after this call makes the block stale.
int RuidaJobWriter::WriteLayerBlock(const JobOutputOptions& options, const CutSetting& layer,
                                    const CutSetting* previous, const PathShape& shape, float& offsetX,
                                    float& offsetY)
{
    const SubLayer& sub = layer.GetSubLayer();
    int L = layer.priority & 0xFF;
    // Number 0 is used when the priority does not fit in 0 to 31, or when the previous block had
    // the same source and this shape is a split sub-layer or has its own scan angle. An unsplit
    // layer with priority 3 keeps number 3 as long as the angles match.
    if (L >= 32 || (previous && BodySourceOf(previous) == BodySourceOf(&layer) &&
                    (layer.subLayerIndex > 0 || shape.scanAngle != sub.angle))) {
        Cmd(0xCA, 0x01);
        Byte(0x05);
        L = 0;
    }
    if (ZBlockWanted(options)) {
        Cmd(0xC9, 0x03);
        U35(15000);
    }
    Cmd(0xCA, 0x01);
    Byte(static_cast<quint8>(DspWalk::ScanModeCode(layer, shape.scanAngle, false)));
    Cmd(0xCA, 0x02);
    Byte(static_cast<quint8>(L));
    // Cleared in each block, so the shift of a laser 2 layer does not leak into the next layer.
    offsetX = 0.0f;
    offsetY = 0.0f;
    if (Full()) {
        // The shift applies only when laser 2 cuts alone; with both lasers on, the path stays with
        // laser 1.
        const bool useOffset = !sub.enableLaser1 && sub.enableLaser2 &&
                               (s.laser2OffsetX != 0.0f || s.laser2OffsetY != 0.0f);
        Cmd(0xCA, 0x01);
        Byte(useOffset ? 0x31 : 0x30);
        if (useOffset) {
            offsetX = s.laser2OffsetX;
            offsetY = s.laser2OffsetY;
        }
    }
    Cmd(0xCA, 0x01);
    Byte(0x10);
    Cmd(0xCA, 0x01);
    Byte(sub.runBlower ? 0x13 : 0x12);
    Cmd(0xC9, 0x02);
    U35(sub.defaultSpeed ? 0 : DspWalk::ToMicrons(sub.speed));
    const bool lineLike = layer.HasLine() || sub.type == CutType::OffsetFill;
    if (lineLike) {
        Cmd(0xC6, 0x12);
        U35(sub.enableCutThroughStart ? std::llround(double(sub.startDelay) * 1000.0) : 0);
        Cmd(0xC6, 0x13);
        U35(sub.enableCutThroughEnd ? std::llround(double(sub.endDelay) * 1000.0) : 0);
        if (Full()) {
            // Scales percent to the 14-bit range: 100 gives 16383 and 20 gives 3277. The value is
            // never 0; it becomes 1 when the power is 0 or neither cut-through is on.
            quint16 t = static_cast<quint16>(std::lround(sub.throughPower * 163.83f));
            if (t == 0 || (!sub.enableCutThroughStart && !sub.enableCutThroughEnd))
                t = 1;
            Cmd(0xC6, 0x50);
            P14(t);
            Cmd(0xC6, 0x51);
            P14(t);
        }
    }
    WriteLayerPowers(sub, 1.0f);
    // Other layers write both delays as 0, and after the powers; line layers write theirs before.
    if (!lineLike) {
        Cmd(0xC6, 0x12);
        U35(0);
        Cmd(0xC6, 0x13);
        U35(0);
    }
    if (s.modelCode != 2) {
        quint8 mask = 0;
        // With a second laser present but switched off, laser 1 is selected whatever the sub-layer
        // enables.
        if (s.laserCount >= 2 && !s.laser2Enabled) {
            mask = 1;
        } else {
            const int limit = std::min(s.laserCount, 2);
            const bool enabled[2] = {sub.enableLaser1, sub.enableLaser2 && s.laser2Enabled};
            for (int n = 0; n < limit; ++n) {
                // A laser needs both its sub-layer switch and its bit in laserMask: with both
                // switched on, a mask of 1 gives 1 and a mask of 3 gives 3.
                if (enabled[n] && (s.laserMask >> n) & 1)
                    mask |= quint8(1 << n);
            }
        }
        Cmd(0xCA, 0x03);
        Byte(mask);
    }
    return L;
}

// Selects layer 0 with scan mode 0, for axis moves between cuts. Callers must follow it with a new
// layer block or make the tracker forget, since the previous layer's settings no longer hold.
void RuidaJobWriter::WriteNeutralLayer(const JobOutputOptions& options)
{
    Cmd(0xCA, 0x01);
    Byte(0x05);
    if (ZBlockWanted(options)) {
        Cmd(0xC9, 0x03);
        U35(15000);
    }
    Cmd(0xCA, 0x01);
    Byte(0x00);
    Cmd(0xCA, 0x02);
    Byte(0x00);
    if (Full()) {
        Cmd(0xCA, 0x01);
        Byte(0x30);
    }
    Cmd(0xCA, 0x01);
    Byte(0x10);
    if (s.modelCode != 2) {
        Cmd(0xCA, 0x03);
        Byte(0x03);
    }
}

void RuidaJobWriter::WriteLayerPowers(const SubLayer& sub, float factor)
{
    quint16 min1 = DspWalk::PowerValue(sub.minPower);
    // The factor moves only the maximum, between the two limits: 10 and 50 percent with 0.5 give
    // 30. The minimum stays as set.
    quint16 max1 = DspWalk::PowerValue(sub.minPower + (sub.maxPower - sub.minPower) * factor);
    // Zero for both values stands for the controller's default power.
    if (sub.defaultPower1)
        min1 = max1 = 0;
    quint16 min2 = DspWalk::PowerValue(sub.minPower2);
    quint16 max2 = DspWalk::PowerValue(sub.minPower2 + (sub.maxPower2 - sub.minPower2) * factor);
    if (sub.defaultPower2)
        min2 = max2 = 0;
    const int code = s.modelCode;
    // These models get both lasers' values, minimums first, whatever the laser count.
    if (code == 0 || code == 3) {
        Cmd(0xC6, 0x01), P14(min1);
        Cmd(0xC6, 0x21), P14(min2);
        Cmd(0xC6, 0x02), P14(max1);
        Cmd(0xC6, 0x22), P14(max2);
        return;
    }
    for (int n = 0; n < s.laserCount; ++n) {
        // Lasers past the second have no setting and get 16; only model 11 writes them.
        const quint16 lo = n == 0 ? min1 : n == 1 ? min2 : 16;
        const quint16 hi = n == 0 ? max1 : n == 1 ? max2 : 16;
        if (code == 11) {
            Cmd(0xC1, static_cast<quint8>(n)), P14(lo);
            Cmd(0xC1, static_cast<quint8>(0x10 + n)), P14(hi);
        } else if (n < 2) {
            Cmd(0xC6, n == 0 ? 0x01 : 0x21), P14(lo);
            Cmd(0xC6, n == 0 ? 0x02 : 0x22), P14(hi);
        }
    }
}

// Writes one value for both power limits of each active laser, so a raster segment has a single
// fixed power.
void RuidaJobWriter::WriteRasterPower(int laserBits, float factor)
{
    const quint16 v = DspWalk::RasterPower(factor);
    if (s.modelCode == 11) {
        // This model's raster power is not written below 16, even for a factor of 0.
        const quint16 raised = std::max<quint16>(v, 16);
        for (int n = 0; n < 2; ++n) {
            if (!((laserBits >> n) & 1))
                continue;
            Cmd(0xC0, static_cast<quint8>(n)), P14(raised);
            Cmd(0xC0, static_cast<quint8>(0x10 + n)), P14(raised);
        }
        return;
    }
    const int limit = std::min(s.laserCount, 2);
    if (limit > 0 && (laserBits & 1)) {
        Cmd(0xC7), P14(v);
        Cmd(0xC2), P14(v);
    }
    if (limit > 1 && (laserBits & 2)) {
        Cmd(0xC0), P14(v);
        Cmd(0xC3), P14(v);
    }
}

// Writes the step in the form the model and mode need and records it in curZ, against which the
// callers compare the next target.
void RuidaJobWriter::EmitZMove(float mm)
{
    const qint32 t = DspWalk::ToMicrons(mm);
    if (t == curZ)
        return;
    const bool kt = s.modelCode == 17;
    if (s.relativeZOnly) {
        Cmd(0x80, kt ? 0x04 : 0x03);
        // Going from 2000 to 500 writes -1500.
        U35(qint64(t) - curZ);
        curZ = t;
    } else if (s.modelCode == 14 || s.varnholtPolar) {
        Cmd(0x80, kt ? 0x0C : 0x0B);
        // The axis is written reversed, measured down from 17000 and never below 0: a target of
        // 5000 is written as 12000.
        U35(std::max<qint64>(0, 17000 - qint64(t)));
        curZ = t;
    } else {
        Cmd(0x80, kt ? 0x0C : 0x0B);
        U35(std::max<qint32>(0, t));
        // A negative target is sent as 0, and curZ holds what was sent, not what was asked for.
        curZ = std::max<qint32>(0, t);
    }
}

void RuidaJobWriter::EmitUMove(float mm)
{
    const qint32 t = DspWalk::ToMicrons(mm);
    // Model 17 writes no U move, as EmitZMove uses 80 04 for Z there; curU then stays unchanged.
    if (t == curU || s.modelCode == 17)
        return;
    Cmd(0x80, 0x04);
    U35(qint64(t) - curU);
    curU = t;
}
