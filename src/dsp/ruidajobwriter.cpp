/*
 * Turns plan shapes and layers into the bytes of a Ruida job, appended to the caller's array
 * through the shared pointer out. Write sets the state of the job and then runs the blocks in
 * order: start, header, layer table, body, footer. That order matters: the header computes
 * jobBounds, which the layer table falls back on, and the footer sums the bytes before it. The
 * model code and Full() decide which commands are written. Bounds are taken relative to the job
 * origin and rounded to 10 micron steps.
 */
#include "dsp/ruidajobwriter.h"

#include "document/cutsetting.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "document/thumbnailrenderer.h"
#include "dsp/dspplanwalk.h"
#include "dsp/dsptransform.h"
#include "gcode/joboutputoptions.h"

#include <cmath>

RuidaJobWriter::RuidaJobWriter(const RuidaJobSettings& settings) : s(settings) {}

bool RuidaJobWriter::HasByteSum(int code) { return code == 3 || (code >= 5 && code <= 10) || (code >= 12 && code <= 18); }

// Keeps the low 32 bits, so a negative coordinate travels in two's complement: -10 is sent as
// 0xFFFFFFF6.
void RuidaJobWriter::U35(qint64 value) { AppendRuidaUInt35(*out, static_cast<quint32>(value)); }

void RuidaJobWriter::P14(quint32 value) { AppendRuida14(*out, value); }

// Rounds to hundredths of a millimetre and returns microns: 12.346 mm gives 1235 and then 12350.
qint32 RuidaJobWriter::Tens(float mm) { return static_cast<qint32>(std::lround(mm * 100.0f)) * 10; }

void RuidaJobWriter::Write(const QList<Shape*>& planShapes, const QVector<const CutSetting*>& planLayers,
                           const JobOutputOptions& options, QByteArray& target)
{
    // The target is not cleared: bytes already in it stay in front and count in the footer's sum.
    out = &target;
    shapes = planShapes;
    layers = planLayers;
    curZ = 0;
    curU = 0;
    originX = options.originX;
    originY = options.originY;
    startZ = options.zReference;
    WriteStartBlock(options);
    WriteFileHeader(options);
    WriteLayerTable();
    WriteJobBody(options);
    WriteFileFooter();
    // The writing helpers go through out, so they may run only between its setting above and this
    // line.
    out = nullptr;
}

void RuidaJobWriter::WriteStartBlock(const JobOutputOptions& options)
{
    switch (options.originMode) {
    case 0:
        Cmd(0xD8, 0x12);
        break;
    case 1:
        Cmd(0xD8, 0x11);
        break;
    case 2:
        Cmd(0xD8, 0x10);
        break;
    default:
        break;
    }
    if (Full()) {
        if (options.originMode == 2)
            Cmd(0xE6, 0x01);
        Cmd(0xF0);
        Cmd(0xF1, 0x02);
        Byte(0);
        if (options.feederEnabled) {
            Cmd(0xF1, 0x04);
            Byte(0);
        }
    }
    if (s.modelCode == 11) {
        Cmd(0xCA, 0x30);
        Byte(0x67);
        Byte(0x10);
    }
    Cmd(0xD8, 0x00);
}

void RuidaJobWriter::WriteFileHeader(const JobOutputOptions& options)
{
    // A plan without output shapes has zero bounds.
    jobBounds = Rect2();
    bool first = true;
    for (Shape* shape : shapes) {
        if (!shape)
            continue;
        const Rect2 b = shape->GetBounds();
        // The first shape replaces the zero rectangle; merging with it would stretch the bounds to
        // the coordinate origin.
        if (first)
            jobBounds = b;
        else
            jobBounds.IncludeRect(b);
        first = false;
    }
    jobBounds.x -= originX;
    jobBounds.y -= originY;
    const Rect2& b = jobBounds;

    float px = 0.0f;
    float py = 0.0f;
    if (s.enableProcessOffset) {
        px = s.processOffsetX;
        py = s.processOffsetY;
    }
    // Whole microns, cut rather than rounded: 12.3456 becomes 12345.
    const qint64 feed = static_cast<qint64>(std::trunc(options.feedDistance * 1000.0f));
    if (Full()) {
        Cmd(0xE7, 0x06);
        // Each branch fills the same ten bytes, two 5-byte numbers, so what follows keeps its
        // place. With feedFirst the second number is zero.
        if (options.feederEnabled) {
            U35(options.repeatCount);
            if (options.feedFirst)
                Zeros(5);
            else
                U35(feed);
        } else {
            Zeros(10);
        }
        if (options.feederEnabled && !options.feedFirst) {
            Cmd(0xE7, 0x09);
            U35(feed);
        }
        Cmd(0xE7, 0x38);
        Byte(options.feederEnabled && options.feedPause ? 1 : 0);
    }
    Cmd(0xE7, 0x03);
    U35(Tens(b.x - s.laser2OffsetX));
    U35(Tens(b.y - s.laser2OffsetY));
    Cmd(0xE7, 0x07);
    // Position and size are rounded apart, so the far corner lies exactly the rounded width from
    // the near one. This can differ from rounding the sum: 0.004 and 0.004 give 0, while 0.008
    // would give 10.
    U35(Tens(b.x) + Tens(b.w));
    U35(Tens(b.y) + Tens(b.h));
    if (Full()) {
        Cmd(0xE7, 0x50);
        U35(Tens(b.x - px));
        U35(Tens(b.y - py));
        Cmd(0xE7, 0x51);
        U35(Tens(b.x) + Tens(b.w));
        U35(Tens(b.y) + Tens(b.h));
    }
    Cmd(0xE7, 0x04);
    out->append("\x00\x01\x00\x01", 4);
    Zeros(10);
    if (s.modelCode != 2) {
        Cmd(0xE7, 0x05);
        Byte(0);
    }
}

void RuidaJobWriter::WriteLayerTable()
{
    const int code = s.modelCode;
    if (code == 1 || code == 2)
        return;
    auto power = [this](float percent, bool useDefault) {
        // A default power is sent as two zero bytes, the size of the 14-bit number it replaces.
        if (useDefault)
            Zeros(2);
        else
            P14(DspWalk::PowerValue(percent));
    };
    for (const CutSetting* layer : layers) {
        // Sublayers after the first get no entry of their own.
        if (!layer || layer->subLayerIndex > 0)
            continue;
        const quint8 L = static_cast<quint8>(layer->priority & 0xFF);
        // The controller keeps 32 layers.
        if (L >= 32)
            break;
        const SubLayer& sub = layer->GetSubLayer();
        Cmd(0xC9, 0x04);
        Byte(L);
        U35(sub.defaultSpeed ? 0 : DspWalk::ToMicrons(sub.speed));
        const int frequency = sub.overrideFrequency ? sub.frequency : s.controllerFrequency;
        // These two models get both lasers' powers whatever laserCount says, minimums before
        // maximums; the others get the second laser only when there is one.
        if (code == 0 || code == 3) {
            Cmd(0xC6, 0x31), Byte(L), power(sub.minPower, sub.defaultPower1);
            Cmd(0xC6, 0x41), Byte(L), power(sub.minPower2, sub.defaultPower2);
            Cmd(0xC6, 0x32), Byte(L), power(sub.maxPower, sub.defaultPower1);
            Cmd(0xC6, 0x42), Byte(L), power(sub.maxPower2, sub.defaultPower2);
        } else {
            if (s.frequencyOverrideUsed) {
                Cmd(0xC6, 0x60);
                Byte(0);
                Byte(L);
                U35(frequency);
            }
            const quint8 group = code == 11 ? 0xC1 : 0xC6;
            const quint8 min1 = code == 11 ? 0x00 : 0x31;
            const quint8 max1 = code == 11 ? 0x10 : 0x32;
            const quint8 min2 = code == 11 ? 0x01 : 0x41;
            const quint8 max2 = code == 11 ? 0x11 : 0x42;
            Cmd(group, min1), Byte(L), power(sub.minPower, sub.defaultPower1);
            Cmd(group, max1), Byte(L), power(sub.maxPower, sub.defaultPower1);
            if (s.laserCount > 1) {
                Cmd(group, min2), Byte(L), power(sub.minPower2, sub.defaultPower2);
                Cmd(group, max2), Byte(L), power(sub.maxPower2, sub.defaultPower2);
            }
        }
        quint32 colour = 0;
        if (const LayerEntry* entry = layer->GetLayerEntry()) {
            const QColor c = entry->color;
            // Red sits in the lowest byte: red 255, green 128, blue 0 gives 0x0080FF.
            colour = quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16;
        }
        Cmd(0xCA, 0x06);
        Byte(L);
        U35(colour);
        if (!Full())
            continue;
        Cmd(0xCA, 0x41);
        Byte(L);
        Byte(static_cast<quint8>(DspWalk::ScanModeCode(*layer, sub.angle, true)));
        Rect2 lb;
        bool found = false;
        for (Shape* shape : shapes) {
            if (!shape || shape->layer != layer)
                continue;
            const Rect2 b = shape->GetBounds();
            if (!found)
                lb = b;
            else
                lb.IncludeRect(b);
            found = true;
        }
        // Only bounds gathered from shapes still need the origin taken off; jobBounds had it
        // removed in the header, and a second shift would misplace the box.
        if (found) {
            lb.x -= originX;
            lb.y -= originY;
        } else {
            lb = jobBounds;
        }
        // A layer cut by the second laser alone has its box shifted by that laser's offset.
        if (!sub.enableLaser1 && sub.enableLaser2) {
            lb.x -= s.laser2OffsetX;
            lb.y -= s.laser2OffsetY;
        }
        // The same box is written twice, with commands 52 and 53 and then 61 and 62: near corner
        // first, far corner second.
        for (quint8 first : {quint8(0x52), quint8(0x61)}) {
            Cmd(0xE7, first);
            Byte(L);
            U35(Tens(lb.x));
            U35(Tens(lb.y));
            Cmd(0xE7, static_cast<quint8>(first + 1));
            Byte(L);
            U35(Tens(lb.x) + Tens(lb.w));
            U35(Tens(lb.y) + Tens(lb.h));
        }
    }
}

void RuidaJobWriter::WriteFileFooter()
{
    Cmd(0xE7, 0x00);
    if (Full()) {
        const qint64 length = sumX / 1000 + sumY / 1000;
        out->append("\xDA\x01\x06\x20", 4);
        U35(length);
        U35(length);
    }
    if (HasByteSum(s.modelCode)) {
        // Starts with the closing D7, which is appended after the sum is taken. The E5 05 command
        // and the sum itself stay out of it.
        quint32 sum = 0xD7;
        for (char c : *out)
            sum += static_cast<quint8>(c);
        Cmd(0xE5, 0x05);
        U35(sum);
    }
    Cmd(0xD7);
}

namespace {

// One preview picture: rows from the bottom up, a dark pixel as a 1 bit,
// `pad` zero bits after each row, bits in 7-bit groups (first in bit 6),
// `rowsPerBlock` rows to each block after its command.
void WriterAppendPreview(QByteArray& out, const QVector<Shape*>& shapes, int renderSize, int size, int pad,
                   int rowsPerBlock, quint8 command)
{
    ThumbnailRenderer renderer;
    renderer.SetImageSize(renderSize, renderSize);
    renderer.SetShapes(shapes);
    renderer.Render(false, false);
    renderer.ScaleImage(size, size);
    renderer.DitherToMono();
    const QImage& image = renderer.Image();
    int group = 0;
    int bits = 0;
    auto put = [&](int bit) {
        group = group << 1 | bit;
        // Nothing flushes a group left unfinished at the end, so size plus pad must be a multiple
        // of 7 or the last bits are lost.
        if (++bits == 7) {
            out.append(static_cast<char>(group));
            group = 0;
            bits = 0;
        }
    };
    for (int row = 0; row < size; ++row) {
        if (row % rowsPerBlock == 0) {
            out.append(static_cast<char>(0xE7));
            out.append(static_cast<char>(command));
        }
        const int y = size - 1 - row;
        const uchar* line = y < image.height() ? image.constScanLine(y) : nullptr;
        for (int x = 0; x < size; ++x) {
            // Eight pixels share a byte, lowest bit first: pixel 10 is bit 2 of byte 1.
            const bool bright = line && x < image.width() && (line[x >> 3] >> (x & 7)) & 1;
            put(bright ? 0 : 1);
        }
        for (int i = 0; i < pad; ++i)
            put(0);
    }
}

} // namespace

void RuidaJobWriter::WriteThumbnails()
{
    QVector<Shape*> list;
    for (Shape* shape : shapes) {
        if (shape)
            list.append(shape);
    }
    // 144 + 3 bits make 21 bytes a row and 48 rows a block, so three blocks of 1008 bytes. The
    // larger picture has 300 + 1 bits, 43 bytes a row, in fifteen blocks of 20 rows.
    WriterAppendPreview(*out, list, 576, 144, 3, 48, 0x11);
    WriterAppendPreview(*out, list, 1200, 300, 1, 20, 0x12);
}
