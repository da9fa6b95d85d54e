/*
 * Works out one output level for each of the 256 inputs when constructed, so that mapping a
 * picture is only a lookup per pixel. Non-finite settings become neutral both here and in the
 * neutrality test, so the two agree.
 */
#include "bitmap/tonetable.h"

#include <algorithm>
#include <cmath>

namespace {

float Finite(float v, float neutral)
{
    return std::isfinite(v) ? v : neutral;
}

} // namespace

bool ToneTable::IsNeutral(float brightness, float contrast, float gamma)
{
    return Finite(brightness, 0.0f) == 0.0f && Finite(contrast, 0.0f) == 0.0f && Finite(gamma, 1.0f) == 1.0f;
}

ToneTable::ToneTable(float brightness, float contrast, float gamma)
{
    brightness = Finite(brightness, 0.0f);
    contrast = Finite(contrast, 0.0f);
    gamma = Finite(gamma, 1.0f);
    // Held before the conversion to integers, which would wrap otherwise.
    const int b = int(std::clamp(brightness * 4095.0f, -4095.0f, 4095.0f));
    const int c = int(std::clamp(contrast * 255.0f, -255.0f, 255.0f));
    // Contrast 0 gives 1.0 and so 256; c = 255 gives 129.5 and so 33152; c = -255 gives 0, which
    // flattens every level to the middle.
    factor = int(float(259 * (c + 255)) / float(255 * (259 - c)) * 256.0f);
    for (int i = 0; i < 256; ++i) {
        const int e = qint16(int(std::pow(float(i) * 0.003921569f, 0.45454544f) * 4095.0f));
        // Levels move away from 2048: with factor 512, an encoded 3048 gives t = 2000 and lands on
        // 4048 before brightness.
        const int t = ((e - 2048) * factor) / 256;
        const int v = std::clamp(b + 2048 + t, 0, 4095);
        float o = std::pow(std::pow(float(v) / 4095.0f, 2.2f), gamma) * 255.0f;
        // Written as a negated test so that NaN is caught too; o < 0 would let it through to the
        // byte conversion.
        if (!(o >= 0.0f))
            o = 0.0f;
        table[size_t(i)] = uchar(std::min(o, 255.0f));
    }
}

QImage ToneTable::Apply(const QImage& source) const
{
    const bool grey = source.format() == QImage::Format_Grayscale8;
    if (!grey && source.depth() != 32)
        return QImage();
    QImage out(source.size(), source.format());
    if (out.isNull())
        return out;
    out.setDotsPerMeterX(source.dotsPerMeterX());
    out.setDotsPerMeterY(source.dotsPerMeterY());
    const int w = source.width();
    for (int y = 0; y < source.height(); ++y) {
        const uchar* in = source.constScanLine(y);
        uchar* o = out.scanLine(y);
        if (grey) {
            for (int x = 0; x < w; ++x)
                o[x] = table[in[x]];
        } else {
            const auto* p = reinterpret_cast<const quint32*>(in);
            auto* q = reinterpret_cast<quint32*>(o);
            for (int x = 0; x < w; ++x) {
                // The mapped level fills all three colour bytes, so 0x40 becomes 0x404040 under
                // the kept alpha.
                const quint32 v = table[p[x] & 0xFFu];
                q[x] = (p[x] & 0xFF000000u) | v << 16 | v << 8 | v;
            }
        }
    }
    return out;
}
