// A photograph's road from file to 1-bit engraving picture, against
// ImageMagick doing the same reduction and dither from the command line.
//
// Ours: LoadFromFile; Brightness 0.05, Contrast 0.1, Gamma 1.2, radius 3,
// amount 1; placed at 300 x 200 mm; mode 3 ("Dithered") at 0.1 mm through
// GenerateTargetImage; the 1-bit result saved as PNG. ImageMagick:
// convert in.jpg -colorspace Gray -resize 3000x2000! -dither FloydSteinberg
// -monochrome out.png. Five runs of each side, interleaved; the medians, our
// stages and the peak resident sizes are reported as counters. A second
// benchmark loads and draws 20 pooled copies of the photo.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <sys/resource.h>
#include <vector>

#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "planning/imagescanner.h"
#include "services/preferences.h"

namespace {

constexpr int PhotoWidth = 6000;
constexpr int PhotoHeight = 4000;

// A colour "photo" with smooth shading and fine grain, written as JPEG.
bool MakePhoto(const QString& path)
{
    QImage photo(PhotoWidth, PhotoHeight, QImage::Format_RGB32);
    if (photo.isNull())
        return false;
    quint32 seed = 12345;
    for (int y = 0; y < PhotoHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < PhotoWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28) - 8;
            const int r = (x * 255 / PhotoWidth + grain) & 255;
            const int g = (y * 255 / PhotoHeight + grain) & 255;
            const int b = ((x + y) / 40 % 2 ? 200 : 60) + grain;
            row[x] = qRgb(r, g, std::clamp(b, 0, 255));
        }
    }
    QImageWriter writer(path, "jpg");
    writer.setQuality(90);
    return writer.write(photo);
}

// Peak resident size of this process since the last reset, in MB.
double PeakMB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1.0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1.0;
}

// Makes the peak start again from the present size.
void ResetPeak()
{
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Context {
    AppState state;
    CutSetting layer;
    Context()
    {
        state.document = MakeOwned<Document>();
        state.preferences = MakeOwned<Preferences>();
        state.workArea.width = 0.0f;
        state.workArea.height = 0.0f;
        layer.ditherMode = 3;
    }
};

struct OurStages {
    double load = 0, process = 0, target = 0, save = 0;
    double Total() const { return load + process + target + save; }
};

bool RunOurs(Context& context, const QString& in, const QString& out, OurStages& stages)
{
    QElapsedTimer t;
    t.start();
    auto bitmap = std::make_unique<BitmapShape>();
    if (!bitmap->LoadFromFile(in))
        return false;
    stages.load = t.nsecsElapsed() / 1e9;
    bitmap->layer = &context.layer;
    bitmap->brightness = 0.05f;
    bitmap->contrast = 0.1f;
    bitmap->gamma = 1.2f;
    bitmap->enhanceRadius = 3;
    bitmap->enhanceAmount = 1.0f;
    // 300 x 200 mm on the design.
    const float scale = 300.0f / (2.0f * bitmap->halfWidth);
    bitmap->SetTransform(Matrix2x3(scale, 0, 0, scale, 150, 100));
    t.restart();
    bitmap->GetProcessedImage();
    stages.process = t.nsecsElapsed() / 1e9;
    t.restart();
    ImageScanner scanner;
    if (!scanner.GenerateTargetImage(bitmap.get(), 0.1f))
        return false;
    stages.target = t.nsecsElapsed() / 1e9;
    t.restart();
    const bool saved = scanner.targetImages[bitmap.get()].burn.save(out, "PNG");
    stages.save = t.nsecsElapsed() / 1e9;
    return saved;
}

void BM_PhotoPipeline(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("in.jpg");
    if (!MakePhoto(in)) {
        state.SkipWithError("could not write the photo");
        return;
    }
    const QString convert = QStandardPaths::findExecutable("convert");
    Context context;
    std::vector<double> ours, theirs, load, process, target, save;
    double ourPeak = 0.0;
    for (auto _ : state) {
        for (int run = 0; run < 5; ++run) {
            ResetPeak();
            OurStages stages;
            if (!RunOurs(context, in, dir.filePath("ours.png"), stages)) {
                state.SkipWithError("our pipeline failed");
                return;
            }
            ourPeak = std::max(ourPeak, PeakMB());
            ours.push_back(stages.Total());
            load.push_back(stages.load);
            process.push_back(stages.process);
            target.push_back(stages.target);
            save.push_back(stages.save);
            if (convert.isEmpty())
                continue;
            QElapsedTimer t;
            t.start();
            QProcess magick;
            magick.start(convert, {in, "-colorspace", "Gray", "-resize", "3000x2000!", "-dither", "FloydSteinberg",
                                   "-monochrome", dir.filePath("theirs.png")});
            if (!magick.waitForFinished(120000) || magick.exitCode() != 0) {
                state.SkipWithError("ImageMagick's convert failed");
                return;
            }
            theirs.push_back(t.nsecsElapsed() / 1e9);
        }
    }
    state.counters["ours_s"] = Median(ours);
    state.counters["load_s"] = Median(load);
    state.counters["process_s"] = Median(process);
    state.counters["target_s"] = Median(target);
    state.counters["save_s"] = Median(save);
    state.counters["ours_peak_MB"] = ourPeak;
    if (convert.isEmpty()) {
        state.SetLabel("ImageMagick's convert is missing: only our side ran");
    } else {
        rusage children{};
        getrusage(RUSAGE_CHILDREN, &children);
        state.counters["magick_s"] = Median(theirs);
        state.counters["magick_peak_MB"] = double(children.ru_maxrss) / 1024.0;
    }
}
BENCHMARK(BM_PhotoPipeline)->Iterations(1)->Unit(benchmark::kSecond);

// One copy of the photo loaded and drawn, then 20 pooled copies loaded and
// drawn: the peak of the twenty against the peak of the one.
void BM_PhotoPooledCopies(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("in.jpg");
    if (!MakePhoto(in)) {
        state.SkipWithError("could not write the photo");
        return;
    }
    Context context;
    double onePeak = 0.0;
    double twentyPeak = 0.0;
    for (auto _ : state) {
        for (int copies : {1, 20}) {
            context.state.document = MakeOwned<Document>();
            ResetPeak();
            std::vector<std::unique_ptr<BitmapShape>> shapes;
            for (int i = 0; i < copies; ++i) {
                auto b = std::make_unique<BitmapShape>();
                if (!b->LoadFromFile(in)) {
                    state.SkipWithError("load failed");
                    return;
                }
                b->brightness = 0.05f;
                b->enhanceRadius = 3;
                b->enhanceAmount = 1.0f;
                benchmark::DoNotOptimize(b->GetDisplayPixmap(1.0f));
                shapes.push_back(std::move(b));
            }
            (copies == 1 ? onePeak : twentyPeak) = PeakMB();
            shapes.clear();
        }
    }
    state.counters["one_copy_peak_MB"] = onePeak;
    state.counters["twenty_copies_peak_MB"] = twentyPeak;
    state.counters["ratio"] = onePeak > 0 ? twentyPeak / onePeak : 0.0;
}
BENCHMARK(BM_PhotoPooledCopies)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
