// The picture decoder's library road for a photo: a 12-megapixel picture
// (4000 x 3000 JPEG) decoded in grey, as an import keeps it (colour rows
// turned grey a strip at a time by the rule of Qt's conversion), beside its
// peers: the same photo decoded in colour, and Qt's reader followed by Qt's
// conversion to grey (the same grey, through a whole colour copy of the
// picture). The hostile pictures are in bench/hostilefiles and, through the
// real window, bench/app/hostilepictures_window.sh.

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bitmap/imagedecoder.h"

namespace {

// A colour photo with smooth shading and grain, as JPEG.
const QByteArray& PhotoJpeg()
{
    static const QByteArray bytes = [] {
        QImage photo(4000, 3000, QImage::Format_RGB32);
        quint32 seed = 7;
        for (int y = 0; y < photo.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int grain = int(seed >> 28) - 8;
                row[x] = qRgb(std::clamp(x * 255 / 4000 + grain, 0, 255), std::clamp(y * 255 / 3000 + grain, 0, 255),
                              std::clamp(128 + ((x / 40 + y / 30) % 2 ? 60 : -60) + grain, 0, 255));
            }
        }
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpg");
        writer.setQuality(90);
        writer.write(photo);
        return out;
    }();
    return bytes;
}

// Argument 1: grey, 0: colour.
void BM_PhotoThroughTheDecoder(benchmark::State& state)
{
    state.SetLabel(state.range(0) ? "grey" : "colour");
    for (auto _ : state) {
        QImage image;
        QString error;
        if (!ImageDecoder::Decode(PhotoJpeg(), image, error, state.range(0) != 0))
            state.SkipWithError(qPrintable(error));
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PhotoThroughTheDecoder)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_PhotoGreyThroughQtsReaderAndConversion(benchmark::State& state)
{
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(PhotoJpeg());
        buffer.open(QIODevice::ReadOnly);
        const QImage grey = QImageReader(&buffer).read().convertToFormat(QImage::Format_Grayscale8);
        benchmark::DoNotOptimize(grey.constBits());
    }
}
BENCHMARK(BM_PhotoGreyThroughQtsReaderAndConversion)->Unit(benchmark::kMillisecond);

} // namespace
