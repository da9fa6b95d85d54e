/*
 * Builds a complete Topwisdom job in a byte array: a prefix with file name, a header with the
 * job's size and placement, the body, and a trailer with a check byte. Write runs these steps in
 * order and fills in the length last, because the length covers the trailer too. In the body, each
 * shape gets a layer block when its settings differ from the previous ones, and then a sink turns
 * its primitives into moves, power changes and cuts. The writer's current position links these
 * steps: relative cuts build on it, so every move and cut must update it.
 */
#include "dsp/topwisdomjobwriter.h"

#include "document/cutsetting.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "dsp/dspkeys.h"
#include "dsp/dspplanwalk.h"
#include "dsp/dsptransform.h"
#include "gcode/joboutputoptions.h"

#include <cmath>
#include <cstdlib>

namespace {

// Length and name fields, then C5 00 00: the header begins here.
constexpr int kTopwisdomPrefixLength = 20;
// The check byte covers the file from the C5 00 00 on.
constexpr int kTopwisdomCheckFrom = 17;
// A position no job is expected to use. It makes the first move come out even when the job starts
// at (0, 0).
constexpr qint32 kTopwisdomNowhere = -100000;

} // namespace

// The steps of one primitive: moves are absolute, cuts relative where the
// deltas fit.
class TopwisdomBodySink : public DspWalk::PrimitiveSink
{
public:
    explicit TopwisdomBodySink(TopwisdomJobWriter& writer) : w(writer) {}

    void MoveToStart(const PathShape& path, int prim) override
    {
        const Point2 start = path.verts[path.prims[prim].p0].Pos();
        // Compares positions, not vertex indices, so two vertices at the same place still join
        // without a move.
        const Point2 scaled(start.x * 1000.0f, start.y * 1000.0f);
        if (scaled == lastEnd)
            return;
        const qint32 x = w.UnitsX(start.x);
        const qint32 y = w.UnitsY(start.y);
        // Points that differ only below a µm need no move, but the marker below may still be
        // written.
        if (x != w.curX || y != w.curY)
            w.Move(x, y);
        // The overcut continues a shape already begun, so it gets no marker.
        if (overcut)
            return;
        // On a raster shape only the scan's first move is marked.
        if (!raster || (prim == 0 && firstPass))
            w.Cmd(0x82), w.Zeros(2);
    }

    // Power changes are written only for raster shapes and only when the value differs from the
    // last one. lastPower starts at -1, which no masked value can equal, so the first segment of a
    // shape always writes its power.
    void BeforeCut(const PathShape& path, int prim) override
    {
        if (!variable || !raster || overcut)
            return;
        const PathPrim& p = path.prims[prim];
        if (path.verts[p.p0].Pos() == path.verts[p.p1].Pos())
            return;
        const quint32 v = DspWalk::RasterPower(DspWalk::VertexFactor(path, p.p1)) & 0xFFFF;
        if (static_cast<qint32>(v) == lastPower)
            return;
        w.Cmd(0xC1), w.V14(v);
        w.Cmd(0xC2), w.V14(v);
        lastPower = static_cast<qint32>(v);
    }

    void CutTo(const PathShape&, int, const Point2& end) override
    {
        w.EmitCut(w.UnitsX(end.x), w.UnitsY(end.y));
        lastEnd = Point2(end.x * 1000.0f, end.y * 1000.0f);
    }

    TopwisdomJobWriter& w;
    bool variable = false;
    bool raster = false;
    bool firstPass = true;
    bool overcut = false;
    qint32 lastPower = -1;
    Point2 lastEnd = Point2(-1e20f, -1e20f);
};

TopwisdomJobWriter::TopwisdomJobWriter(const TopwisdomJobSettings& settings) : s(settings) {}

void TopwisdomJobWriter::S35(qint64 value) { AppendRuidaInt35(*out, static_cast<qint32>(value)); }

void TopwisdomJobWriter::V14(quint32 value) { AppendRuida14(*out, value); }

qint32 TopwisdomJobWriter::UnitsX(float mm) const { return DspWalk::ToMicrons(mm) - originXu; }

qint32 TopwisdomJobWriter::UnitsY(float mm) const { return DspWalk::ToMicrons(mm) - originYu; }

// The output pointer is set only during this call, and the helpers write through it. Bytes already
// in the target are kept; positions count from `start`.
void TopwisdomJobWriter::Write(const QList<Shape*>& planShapes, const QVector<const CutSetting*>& planLayers,
                               const JobOutputOptions& options, QByteArray& target)
{
    out = &target;
    shapes = planShapes;
    layers = planLayers;
    cutCount = 0;
    originX = options.originX;
    originY = options.originY;
    if (s.enableProcessOffset) {
        // Subtracting the offset moves the output along with it: with an origin of 10 mm and an
        // offset of 2 mm, a point at 20 mm becomes 12000.
        originX -= s.processOffsetX;
        originY -= s.processOffsetY;
    }
    const int start = out->size();
    // The five zeros hold the place of the length, which is known only at the end.
    Cmd(0xE2), Zeros(5);
    Cmd(0xE2, 0x01);
    out->append(kFileName, 8);
    out->append('\0');
    Cmd(0xC5), Zeros(2);
    WriteFileHeader(options);
    WriteJobBody(options);

    quint8 check = kTopwisdomCheckStart;
    if (out->size() - start > kTopwisdomPrefixLength) {
        // The sum runs from the C5 after the name and is finished before the trailer is appended,
        // so the trailer does not count.
        for (int i = start + kTopwisdomCheckFrom; i < out->size(); ++i)
            check ^= static_cast<quint8>((*out)[i]);
    }
    Cmd(0xE3, 0x02);
    // Operand bytes stay below 0x80, so the check is split in two: 0xB5 is written as 01 35.
    out->append(static_cast<char>(check >> 7));
    out->append(static_cast<char>(check & 0x7F));

    // Counts everything after the 20-byte prefix, trailer included, in 7-bit groups with the
    // highest first. A length of 300 ends in 02 2C, as 2 * 128 + 44.
    const quint32 length = static_cast<quint32>(out->size() - start - kTopwisdomPrefixLength);
    for (int i = 0; i < 5; ++i)
        (*out)[start + 1 + i] = static_cast<char>((length >> (28 - 7 * i)) & 0x7F);
    out = nullptr;
}

void TopwisdomJobWriter::WriteFileHeader(const JobOutputOptions& options)
{
    Rect2 bounds;
    bool first = true;
    for (Shape* shape : shapes) {
        if (!shape)
            continue;
        const Rect2 b = shape->GetBounds();
        // The first shape replaces the default rectangle, which would otherwise be merged into the
        // bounds.
        if (first)
            bounds = b;
        else
            bounds.IncludeRect(b);
        first = false;
    }
    const qint64 X = DspWalk::ToMicrons(bounds.x - originX);
    const qint64 Y = DspWalk::ToMicrons(bounds.y - originY);
    const qint64 W = DspWalk::ToMicrons(bounds.w);
    const qint64 H = DspWalk::ToMicrons(bounds.h);

    // The size is written once with each sign per axis: an unmirrored width of 100000 gives
    // -100000 here and 100000 below. Mirroring swaps the two.
    Cmd(0xE3, 0x01), Cmd(0x00, 0x02), S35(s.mirrorX ? W : -W);
    Cmd(0xE3, 0x01), Cmd(0x01, 0x02), S35(s.mirrorY ? H : -H);
    Cmd(0xE3, 0x01), Cmd(0x00, 0x02), S35(s.mirrorX ? -W : W);
    Cmd(0xE3, 0x01), Cmd(0x01, 0x02), S35(s.mirrorY ? -H : H);
    Zeros(9);
    Cmd(0xE3, 0x03), Zeros(2);
    Cmd(0xE0, 0x12), Zeros(1), out->append('\x22');
    Cmd(0x0E), Zeros(19);
    Cmd(0x0E), Zeros(38), Cmd(0xDD), Zeros(2);
    switch (options.originMode) {
    case 0: Cmd(0xD1, 0x12); break;
    case 1: Cmd(0xD1, 0x11); break;
    case 2: Cmd(0xD1, 0x19); break;
    default: break;
    }
    Cmd(0xD1, 0x00);
    Cmd(0xE0, 0x05), Zeros(10);
    Cmd(0xE0, 0x0C), Zeros(5);
    Cmd(0xE0, 0x0E), Zeros(1);
    Cmd(0xE0, 0x04), out->append("\x00\x01\x00\x01", 4), S35(W), S35(H);
    Cmd(0xE0, 0x06), S35(X);
    Cmd(0xE0, 0x07), S35(X + W);
    Cmd(0xE0, 0x08), S35(Y);
    Cmd(0xE0, 0x09), S35(Y + H);
    // A set bit means not mirrored, so a job without mirroring writes 3.
    Cmd(0xE0, 0x0A), out->append(static_cast<char>((s.mirrorX ? 0 : 1) | (s.mirrorY ? 0 : 2)));
    Cmd(0xE0, 0x0B), out->append(static_cast<char>(options.alignH + 3 * options.alignV));
}

// The block separator comes before every block but the first; WriteJobBody writes the one after
// the last block.
void TopwisdomJobWriter::WriteLayerBlock(const CutSetting& layer, float angle, bool first)
{
    const SubLayer& sub = layer.GetSubLayer();
    if (!first)
        Cmd(0xE0, 0x00);
    Cmd(0xCD, 0x01), out->append(static_cast<char>(DspWalk::ScanModeCode(layer, angle, false)));
    // The search is by pointer, so a setting that is equal but not the same object counts as
    // absent and gets 7F 7F.
    const int index = layers.indexOf(&layer);
    Cmd(0xE0, 0x11);
    if (index < 0)
        out->append("\x7F\x7F", 2);
    else
        V14(static_cast<quint32>(static_cast<qint8>(index)) & 0x3FFF);
    QColor colour(Qt::black);
    if (const LayerEntry* entry = layer.GetLayerEntry())
        colour = entry->color;
    // Channels go out as blue, green, red, each reduced from 0-255 to 0-63.
    V14(static_cast<quint32>(colour.blue() / 4));
    V14(static_cast<quint32>(colour.green() / 4));
    V14(static_cast<quint32>(colour.red() / 4));
    Cmd(0xC5, 0x02), S35(DspWalk::ToMicrons(sub.speed));
    Cmd(0xC5, 0x04), out->append("\x00\x00\x18\x35\x00", 5);
    Cmd(0xC0, 0x01), V14(DspWalk::PowerValue(sub.minPower));
    Cmd(0xC0, 0x02), V14(DspWalk::PowerValue(sub.maxPower));
    Cmd(0xC0, 0x08), Zeros(2);
    Cmd(0xC0, 0x03), Zeros(2);
    // Bit 0 is runBlower and bit 1 is autoBlower; both together give 3.
    Cmd(0xC0, 0x04), out->append(static_cast<char>((sub.runBlower ? 1 : 0) | (sub.autoBlower ? 2 : 0))), Zeros(1);
    Cmd(0xC0, 0x05), Zeros(2);
    Cmd(0xC0, 0x06), Zeros(2);
    Cmd(0xC0, 0x09), Zeros(2);
}

void TopwisdomJobWriter::Move(qint32 x, qint32 y)
{
    Cmd(0x80), S35(x), S35(y);
    curX = x;
    curY = y;
}

void TopwisdomJobWriter::EmitCut(qint32 x, qint32 y)
{
    const qint32 dx = x - curX;
    const qint32 dy = y - curY;
    if (dx == 0 && dy == 0)
        return;
    // Negative deltas are kept in two's complement within 14 bits: -5 becomes 0x3FFB.
    if (DspWalk::FitsRelative(dx, dy)) {
        if (dx != 0 && dy != 0)
            Cmd(0xA1), V14(static_cast<quint32>(dx) & 0x3FFF), V14(static_cast<quint32>(dy) & 0x3FFF);
        else if (dy == 0)
            Cmd(0xA2), V14(static_cast<quint32>(dx) & 0x3FFF);
        else
            Cmd(0xA3), V14(static_cast<quint32>(dy) & 0x3FFF);
        // A relative cut counts as two and an absolute one as one.
        cutCount += 2;
    } else {
        Cmd(0xA0), S35(x), S35(y);
        cutCount += 1;
    }
    sumX += std::abs(dx);
    sumY += std::abs(dy);
    curX = x;
    curY = y;
}

// Needs the origin that Write has set. The sink is made anew for each shape, so its last power and
// end point do not carry over.
void TopwisdomJobWriter::WriteJobBody(const JobOutputOptions& options)
{
    sumX = 0;
    sumY = 0;
    originXu = DspWalk::ToMicrons(originX);
    originYu = DspWalk::ToMicrons(originY);
    curX = kTopwisdomNowhere;
    curY = kTopwisdomNowhere;
    DspWalk::LayerTracker tracker;
    bool firstBlock = true;
    DspWalk::VisitShapes(shapes, options, false, [&](const DspWalk::ShapeVisit& visit) {
        PathShape& path = *visit.path;
        const CutSetting& layer = *path.layer;
        const SubLayer& sub = layer.GetSubLayer();
        if (tracker.Due(path)) {
            WriteLayerBlock(layer, path.scanAngle, firstBlock);
            firstBlock = false;
            tracker.Remember(path);
        }
        TopwisdomBodySink sink(*this);
        sink.raster = path.HasOutputFlag(PathShape::IsRasterOutput);
        sink.variable = DspWalk::HasVariablePower(path);
        // Leaves only this shape; the walk goes on with the next.
        if (path.prims.IsEmpty() || path.verts.IsEmpty())
            return;
        // A pass count of 0 still gives one pass.
        for (int pass = visit.firstPass; pass < std::max(1, sub.numPasses); ++pass) {
            sink.firstPass = pass == 0;
            DspWalk::WalkPrimitives(path, pass == visit.firstPass ? visit.firstPrimitive : 0, sink);
        }
        if (sub.overcut > 0.0f && path.IsClosed()) {
            sink.overcut = true;
            DspWalk::WalkOvercut(path, sub.overcut, sink);
        }
    });
    // Closes the last layer block before the end command.
    Cmd(0xE0, 0x00);
    Cmd(0xD0);
}
