/*
 * Turns a plan's shapes and layers into one Trocen job, appended to the caller's byte array. Write
 * sends the blocks in file order through the shared out pointer; the body walks the shapes and
 * hands each path's primitives to a TrocenBodySink, which writes moves, cuts and raster power
 * through the writer. The current position and the cut sums live in the writer, so they carry over
 * from one sink to the next. The cut count stands near the front but is known only after the body,
 * so it is patched in before the byte sum is taken.
 */
#include "dsp/trocenjobwriter.h"

#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "document/thumbnailrenderer.h"
#include "dsp/dspplanwalk.h"
#include "dsp/dsptrace.h"
#include "dsp/dsptransform.h"
#include "gcode/joboutputoptions.h"

#include <cmath>
#include <cstdlib>

namespace {

// -100 mm from the origin on both axes. The body starts from this position, so that a first path
// starting at 0, 0 still differs from it and gets its Move.
constexpr qint32 kTrocenNowhere = -100000;
// Where the cut count's five bytes stand, and where the byte sum begins.
constexpr int kTrocenCountOffset = 8;
// The start block is D8 12 D8 00 D4 01 E8 05, eight bytes, then the five bytes of the count. The
// sum leaves out the first four and so begins at D4. Changing that block means changing both
// offsets.
constexpr int kTrocenSumFrom = 4;
constexpr int kTrocenGrayscaleMode = 9;

bool IsGrayscaleImage(const CutSetting& layer)
{
    return layer.GetSubLayer().type == CutType::Image && layer.ditherMode == kTrocenGrayscaleMode;
}

} // namespace

// The steps of one primitive, with the D6 marks of split sub-layers.
class TrocenBodySink : public DspWalk::PrimitiveSink
{
public:
    explicit TrocenBodySink(TrocenJobWriter& writer) : w(writer) {}

    void MoveToStart(const PathShape& path, int prim) override
    {
        const PathPrim& p = path.prims[prim];
        const Point2 start = path.verts[p.p0].Pos();
        // Compares unrounded microns with the last cut's end, so a primitive that goes on exactly
        // there needs no move, mark or power here. lastEnd begins at -1e20 in a new sink, so the
        // first primitive of a path does not match.
        if (Point2(start.x * 1000.0f, start.y * 1000.0f) == lastEnd)
            return;
        if (variable && raster && !overcut)
            w.WriteRasterPower(DspWalk::VertexFactor(path, p.p1));
        // The marks bracket each connected run: two separate lines give Move, D6, cut, D6, Move,
        // D6, cut, and WriteJobBody adds the last D6. Before anything is cut there is no run to
        // close, hence the test of moved.
        if (moved && split)
            w.Cmd(0xD6);
        const qint32 x = w.UnitsX(start.x);
        const qint32 y = w.UnitsY(start.y);
        if (x != w.curX || y != w.curY)
            w.Move(x, y);
        if (split)
            w.Cmd(0xD6);
    }

    void BeforeCut(const PathShape& path, int prim) override
    {
        if (!variable || !raster || overcut)
            return;
        const PathPrim& p = path.prims[prim];
        if (path.verts[p.p0].Pos() == path.verts[p.p1].Pos())
            return;
        w.WriteRasterPower(DspWalk::VertexFactor(path, p.p1));
    }

    void CutTo(const PathShape&, int, const Point2& end) override
    {
        w.EmitCut(w.UnitsX(end.x), w.UnitsY(end.y));
        lastEnd = Point2(end.x * 1000.0f, end.y * 1000.0f);
        moved = true;
    }

    TrocenJobWriter& w;
    bool variable = false;
    bool raster = false;
    bool split = false;
    bool overcut = false;
    bool moved = false;
    Point2 lastEnd = Point2(-1e20f, -1e20f);
};

TrocenJobWriter::TrocenJobWriter(const TrocenJobSettings& settings) : s(settings) {}

// The value is cut to 32 bits before it is spread over five bytes, so a negative coordinate goes
// out in two's complement: -1 becomes 4294967295.
void TrocenJobWriter::U35(qint64 value) { AppendRuidaUInt35(*out, static_cast<quint32>(value)); }

void TrocenJobWriter::V14(quint32 value) { AppendRuida14(*out, value); }

// Point and origin are each turned into whole microns before the subtraction. originXu is set in
// WriteJobBody, so this holds only from there on.
qint32 TrocenJobWriter::UnitsX(float mm) const { return DspWalk::ToMicrons(mm) - originXu; }

qint32 TrocenJobWriter::UnitsY(float mm) const { return DspWalk::ToMicrons(mm) - originYu; }

void TrocenJobWriter::Write(const QList<Shape*>& planShapes, const QVector<const CutSetting*>& planLayers,
                            const JobOutputOptions& options, QByteArray& target)
{
    out = &target;
    // The target may already hold bytes; the count patch and the byte sum are measured from here.
    start = out->size();
    shapes = planShapes;
    layers = planLayers;
    cutCount = 0;
    originX = options.originX;
    originY = options.originY;
    if (s.enableProcessOffset) {
        originX -= s.processOffsetX;
        originY -= s.processOffsetY;
    }
    Cmd(0xD8, 0x12), Cmd(0xD8, 0x00), Cmd(0xD4, 0x01);
    Cmd(0xE8, 0x05), Zeros(5);
    qint64 repeat = 0, distance = 0, delay = 0;
    if (options.feederEnabled) {
        repeat = options.repeatCount;
        distance = static_cast<qint64>(std::trunc(options.feedDistance * 1000.0f + 0.5f));
        delay = static_cast<qint64>(std::trunc(options.feedDelay * 1000.0f + 0.5f));
    }
    Cmd(0xE8, 0x06), U35(repeat), U35(distance);
    Cmd(0xE8, 0x10), U35(delay);
    Cmd(0xE8, 0x16), Zeros(5);
    WriteFileHeader(options);
    WriteJobBody(options);
    WriteThumbnails();
    WriteLayerTable();
    Cmd(0xD0);
    out = nullptr;
}

void TrocenJobWriter::WriteFileHeader(const JobOutputOptions& options)
{
    Rect2 bounds;
    bool first = true;
    for (Shape* shape : shapes) {
        if (!shape)
            continue;
        const Rect2 b = shape->GetBounds();
        if (first)
            bounds = b;
        else
            bounds.IncludeRect(b);
        first = false;
    }
    const qint64 x = DspWalk::ToMicrons(bounds.x - originX);
    const qint64 y = DspWalk::ToMicrons(bounds.y - originY);
    const qint64 w = DspWalk::ToMicrons(bounds.w);
    const qint64 h = DspWalk::ToMicrons(bounds.h);
    Cmd(0xE8, 0x09), U35(DspWalk::ToMicrons(originX)), U35(DspWalk::ToMicrons(originY));
    // The two corners swap sides with the mirroring. For x 10, y 5, w 30, h 20 the plain case
    // writes 10, 25 and then 40, 5; with mirrorX it is 40, 25 and then 10, 5.
    Cmd(0xE8, 0x03), U35(s.mirrorX ? x + w : x), U35(s.mirrorY ? y : y + h);
    Cmd(0xE8, 0x07), U35(s.mirrorX ? x : x + w), U35(s.mirrorY ? y + h : y);
    Cmd(0xE8, 0x11), U35(x), U35(y);
    Cmd(0xE8, 0x12), U35(x + w), U35(y + h);
    Cmd(0xE8, 0x04), out->append("\x00\x01\x00\x01", 4), U35(w), U35(h);
    Cmd(0xE8, 0x18), U35(w), U35(h);
    Cmd(0xE8, 0x13), Zeros(10);
    Cmd(0xE8, 0x14), Zeros(1);
    Cmd(0xE8, 0x19), Zeros(1);
    Cmd(0xE8, 0x15), U35(x), U35(x + w);
    // The parts are added, not set as bits. Mirroring gives 9 to 12: 11 for none, 12 for X, 9 for
    // Y, 10 for both; the alignment adds steps of 8. With alignH 1, alignV 1 and no mirroring that
    // is 4 * 8 + 11 = 43.
    const int flags = (options.alignH + 3 * options.alignV) * 8 + 9 + (s.mirrorX ? 1 : 0) + (s.mirrorY ? 0 : 2);
    Cmd(0xE8, 0x17), out->append(static_cast<char>(flags & 0x7F)), Zeros(5);
}

void TrocenJobWriter::WriteLayerBlock(const CutSetting& layer, float angle, bool first)
{
    const SubLayer& sub = layer.GetSubLayer();
    // E8 00 closes a block, so it is written ahead of each block but the first; WriteJobBody
    // writes the one that closes the last.
    if (!first)
        Cmd(0xE8, 0x00);
    Cmd(0xCB, 0x01), out->append(static_cast<char>(DspWalk::ScanModeCode(layer, angle, false)));
    // The number is the layer's place in the list plus one, as in WriteLayerTable. The search
    // compares pointers, so the paths must point at the very objects in the list; one not found
    // would give 0.
    Cmd(0xCB, 0x02), V14(static_cast<quint32>(layers.indexOf(&layer) + 1));
    Cmd(0xCB, 0x01), out->append('\x10');
    Cmd(0xCB, 0x01), out->append(sub.runBlower ? '\x13' : '\x12');
    Cmd(0xC8, 0x02), U35(DspWalk::ToMicrons(sub.speed));
    Cmd(0xC8, 0x03);
    if (sub.enablePPI)
        U35(sub.PPI);
    else
        Zeros(5);
    if (sub.enableLaser1)
        Cmd(0xC9, 0x01), V14(DspWalk::PowerValue(sub.minPower)), Cmd(0xC9, 0x02), V14(DspWalk::PowerValue(sub.maxPower));
    else
        Cmd(0xC9, 0x00), Zeros(2);
    if (sub.enableLaser2 && s.laser2Enabled)
        Cmd(0xCD, 0x01), V14(DspWalk::PowerValue(sub.minPower2)), Cmd(0xCD, 0x02),
            V14(DspWalk::PowerValue(sub.maxPower2));
    else
        Cmd(0xCD, 0x00), Zeros(2);
    Cmd(0xCC, 0x12), U35(sub.enableCutThroughStart ? std::lround(sub.startDelay * 1000.0f) : 0);
    Cmd(0xCC, 0x13), U35(sub.enableCutThroughEnd ? std::lround(sub.endDelay * 1000.0f) : 0);
}

void TrocenJobWriter::WriteRasterPower(float factor)
{
    // Masked to 0..65535, so it can never equal the -1 that WriteJobBody sets for each path: the
    // first power of a path writes C6 and C7, a repeated one C7 alone.
    const qint32 v = DspWalk::RasterPower(factor) & 0xFFFF;
    if (v != lastPower)
        Cmd(0xC6), V14(static_cast<quint32>(v));
    Cmd(0xC7), V14(static_cast<quint32>(v));
    lastPower = v;
}

void TrocenJobWriter::Move(qint32 x, qint32 y)
{
    Cmd(0x80), U35(x), U35(y);
    curX = x;
    curY = y;
}

void TrocenJobWriter::EmitCut(qint32 x, qint32 y)
{
    const qint32 dx = x - curX;
    const qint32 dy = y - curY;
    if (dx == 0 && dy == 0)
        return;
    // A short step goes out as 14-bit two's complement differences, -5 as 16379, with a shorter
    // command when one axis stands still. A step that does not fit is written as an absolute
    // position.
    if (DspWalk::FitsRelative(dx, dy)) {
        if (dx != 0 && dy != 0)
            Cmd(0xA1), V14(static_cast<quint32>(dx) & 0x3FFF), V14(static_cast<quint32>(dy) & 0x3FFF);
        else if (dy == 0)
            Cmd(0xA2), V14(static_cast<quint32>(dx) & 0x3FFF);
        else
            Cmd(0xA3), V14(static_cast<quint32>(dy) & 0x3FFF);
        cutCount += 2;
    } else {
        Cmd(0xA0), U35(x), U35(y);
        cutCount += 1;
    }
    sumX += std::abs(dx);
    sumY += std::abs(dy);
    curX = x;
    curY = y;
}

void TrocenJobWriter::WriteJobBody(const JobOutputOptions& options)
{
    sumX = 0;
    sumY = 0;
    originXu = DspWalk::ToMicrons(originX);
    originYu = DspWalk::ToMicrons(originY);
    curX = kTrocenNowhere;
    curY = kTrocenNowhere;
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
        lastPower = -1;
        TrocenBodySink sink(*this);
        sink.raster = path.HasOutputFlag(PathShape::IsRasterOutput);
        sink.variable = DspWalk::HasVariablePower(path);
        sink.split = layer.subLayerIndex > 0;
        if (!path.prims.IsEmpty() && !path.verts.IsEmpty()) {
            // Only the first pass visited starts at firstPrimitive; later ones start at 0. With
            // firstPass 1 and three passes, passes 1 and 2 are written.
            for (int pass = visit.firstPass; pass < std::max(1, sub.numPasses); ++pass)
                DspWalk::WalkPrimitives(path, pass == visit.firstPass ? visit.firstPrimitive : 0, sink);
            // Overcut comes once, after the last pass, and with overcut set the sink writes no
            // more power.
            if (sub.overcut > 0.0f && path.IsClosed()) {
                sink.overcut = true;
                DspWalk::WalkOvercut(path, sub.overcut, sink);
            }
        }
        if (sink.split && sink.moved)
            Cmd(0xD6);
    });
    Cmd(0xE8, 0x00);
    QByteArray count;
    AppendRuidaUInt35(count, static_cast<quint32>(cutCount));
    // Five bytes replace five, so nothing after them moves. The sum covers the count, so the patch
    // must come first; the previews and the layer table follow later and are not in the sum.
    out->replace(start + kTrocenCountOffset, 5, count);
    quint32 sum = 0;
    for (int i = start + kTrocenSumFrom; i < out->size(); ++i)
        sum += static_cast<quint8>((*out)[i]);
    Cmd(0xD8, 0x10), U35(sum);
}

void TrocenJobWriter::WriteThumbnails()
{
    QVector<Shape*> list;
    for (Shape* shape : shapes) {
        if (shape)
            list.append(shape);
    }
    ThumbnailRenderer renderer;
    renderer.SetImageSize(kLargePreview, kLargePreview);
    renderer.SetShapes(list);
    renderer.Render(false, false);
    const int colours = renderer.IndexColors(kBackgroundIndex);
    DSP_TRACE << "NumColors:" << colours;
    // The palette is taken from the large preview and the small one is indexed against it, since
    // the file carries one palette for both.
    palette = renderer.Image().colorTable().mid(0, colours);
    const QImage large = renderer.Image();

    renderer.SetImageSize(kSmallPreview, kSmallPreview);
    renderer.SetShapes(list);
    renderer.Render(false, false);
    renderer.IndexWithPalette(palette, kBackgroundIndex);
    const QImage small = renderer.Image();

    Cmd(0xD9, 0xD1);
    for (QRgb c : palette) {
        out->append(static_cast<char>((c >> 19) & 0x1F));
        out->append(static_cast<char>((c >> 10) & 0x3F));
        out->append(static_cast<char>((c >> 3) & 0x1F));
    }
    auto pixels = [this](const QImage& image, int side) {
        for (int y = 0; y < side; ++y) {
            // Rows the image lacks are filled with zeros, so the block stays side * side bytes:
            // 43264 for the large preview, 18496 for the small.
            if (image.isNull() || y >= image.height())
                Zeros(side);
            else
                out->append(reinterpret_cast<const char*>(image.constScanLine(y)), side);
        }
    };
    Cmd(0xD2);
    pixels(large, kLargePreview);
    Cmd(0xD3);
    pixels(small, kSmallPreview);
    Cmd(0xDE);
}

void TrocenJobWriter::WriteLayerTable()
{
    for (int i = 0; i < layers.size(); ++i) {
        const CutSetting* layer = layers[i];
        // A null layer gets no entry but still uses up its number, which keeps the table in step
        // with the layer blocks.
        if (!layer)
            continue;
        const SubLayer& sub = layer->GetSubLayer();
        const bool grayscale = IsGrayscaleImage(*layer);
        // ScanPlusCut gives two entries with the same number, the first marked 0, the second, at e
        // == 1, marked as scanned.
        const int entries = sub.type == CutType::ScanPlusCut ? 2 : 1;
        for (int e = 0; e < entries; ++e) {
            Cmd(0xDD, 0x00), V14(static_cast<quint32>(i + 1));
            bool scanned = sub.type == CutType::Fill || sub.type == CutType::Image;
            if (grayscale)
                scanned = false;
            if (e == 1)
                scanned = true;
            Cmd(0xDD, 0x07), out->append(scanned ? '\x01' : '\x00');
            QColor colour(Qt::black);
            if (const LayerEntry* entry = layer->GetLayerEntry())
                colour = entry->color;
            Cmd(0xDD, 0x01);
            out->append(static_cast<char>(colour.red() >> 3));
            out->append(static_cast<char>(colour.green() >> 2));
            out->append(static_cast<char>(colour.blue() >> 3));
            Cmd(0xDD, 0x02), V14(static_cast<quint32>(std::lround(sub.speed * 10.0f)));
            if (grayscale)
                Cmd(0xDD, 0x18), Zeros(1);
            // Powers here are truncated tenths of a percent, 45.67 as 456, not the
            // DspWalk::PowerValue the layer blocks use.
            auto tenths = [](float percent) { return static_cast<quint32>(std::trunc(percent * 10.0f)); };
            const bool l1 = sub.enableLaser1;
            const bool l2 = sub.enableLaser2 && s.laser2Enabled;
            Cmd(0xDD, 0x03), V14(l1 ? tenths(sub.maxPower) : 0);
            Cmd(0xDD, 0x04), V14(l1 ? tenths(sub.minPower) : 0);
            Cmd(0xDD, 0x05), V14(l2 ? tenths(sub.maxPower2) : 0);
            Cmd(0xDD, 0x06), V14(l2 ? tenths(sub.minPower2) : 0);
            Cmd(0xDD, 0x13), Zeros(2);
            Cmd(0xDD, 0x14), Zeros(2);
            Cmd(0xDD, 0x15), Zeros(2);
            Cmd(0xDD, 0x16), Zeros(2);
            if (grayscale)
                Cmd(0xDD, 0x17), Zeros(2);
            Cmd(0xDD, 0x7F);
        }
    }
}
