// A photograph's road from file to 1-bit engraving picture, against
// ImageMagick doing the same reduction and dither from the command line.
//
// BM_PhotoToThousand is the plain road: the 6000 x 4000 JPEG decoded, made
// grey, reduced to 1000 x 667 and Floyd-Steinberg dithered (mode 3 at
// 0.1 mm over 100 x 66.7 mm) and saved as PBM; ImageMagick:
// convert in.jpg -colorspace Gray -resize 1000x667! -dither FloydSteinberg
// -monochrome out.pbm.
// BM_PhotoPipeline adds the picture settings: Brightness 0.05, Contrast 0.1,
// Gamma 1.2, radius 3, amount 1; placed at 300 x 200 mm, so 3000 x 2000
// dots, saved as PNG; ImageMagick resizes to 3000x2000! and writes PNG.
// Each runs both sides interleaved; the medians, the worst ratio of a pair,
// our stages and both peak resident sizes are reported as counters. A third
// benchmark loads and draws 20 pooled copies of the photo.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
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

// Runs a program to its end: its wall time, processor time and peak
// resident size (MB) from its own resource usage.
struct ChildRun {
    bool ok = false;
    double seconds = 0, cpuSeconds = 0, peakMB = 0;
};

ChildRun RunChild(const QString& program, const QStringList& args)
{
    ChildRun run;
    std::vector<QByteArray> storage{QFile::encodeName(program)};
    for (const QString& a : args)
        storage.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = t.nsecsElapsed() / 1e9;
    run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakMB = double(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// ImageMagick's own program: Debian's binary before the "convert" name, so
// that a wrapper script earlier in PATH is not timed with it.
QString ImageMagickConvert()
{
    for (const char* name : {"convert-im6.q16", "convert-im6", "convert"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return QString();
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

// The road's settings: the picture's width on the design (mm), whether the
// picture settings are applied, and the saved format.
struct OurRoad {
    float widthMM = 300.0f;
    bool pictureSettings = true;
    const char* format = "PNG";
};

bool RunOurs(Context& context, const OurRoad& road, const QString& in, const QString& out, OurStages& stages)
{
    QElapsedTimer t;
    t.start();
    auto bitmap = std::make_unique<BitmapShape>();
    if (!bitmap->LoadFromFile(in))
        return false;
    stages.load = t.nsecsElapsed() / 1e9;
    bitmap->layer = &context.layer;
    if (road.pictureSettings) {
        bitmap->brightness = 0.05f;
        bitmap->contrast = 0.1f;
        bitmap->gamma = 1.2f;
        bitmap->enhanceRadius = 3;
        bitmap->enhanceAmount = 1.0f;
    }
    const float scale = road.widthMM / (2.0f * bitmap->halfWidth);
    bitmap->SetTransform(Matrix2x3(scale, 0, 0, scale, road.widthMM / 2.0f, road.widthMM / 3.0f));
    t.restart();
    bitmap->GetProcessedImage();
    stages.process = t.nsecsElapsed() / 1e9;
    t.restart();
    ImageScanner scanner;
    if (!scanner.GenerateTargetImage(bitmap.get(), 0.1f))
        return false;
    stages.target = t.nsecsElapsed() / 1e9;
    t.restart();
    const bool saved = scanner.targetImages[bitmap.get()].burn.save(out, road.format);
    stages.save = t.nsecsElapsed() / 1e9;
    return saved;
}

// Our road and ImageMagick's, five runs each, interleaved.
void ComparePhotoRoads(benchmark::State& state, const OurRoad& road, const QStringList& magickSteps,
                       const QString& suffix)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("in.jpg");
    if (!MakePhoto(in)) {
        state.SkipWithError("could not write the photo");
        return;
    }
    const QString convert = ImageMagickConvert();
    Context context;
    std::vector<double> ours, theirs, theirsCpu, ratios, load, process, target, save;
    double ourPeak = 0.0;
    double theirPeak = 0.0;
    QSize ourSize;
    for (auto _ : state) {
        for (int run = 0; run < 5; ++run) {
            ResetPeak();
            OurStages stages;
            if (!RunOurs(context, road, in, dir.filePath("ours." + suffix), stages)) {
                state.SkipWithError("our road failed");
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
            const ChildRun magick = RunChild(convert, QStringList{in} + magickSteps + QStringList{dir.filePath("theirs." + suffix)});
            if (!magick.ok) {
                state.SkipWithError("ImageMagick's convert failed");
                return;
            }
            theirs.push_back(magick.seconds);
            theirsCpu.push_back(magick.cpuSeconds);
            theirPeak = std::max(theirPeak, magick.peakMB);
            ratios.push_back(magick.seconds / stages.Total());
        }
    }
    ourSize = QImage(dir.filePath("ours." + suffix)).size();
    state.counters["ours_s"] = Median(ours);
    state.counters["ours_worst_s"] = *std::max_element(ours.begin(), ours.end());
    state.counters["load_s"] = Median(load);
    state.counters["process_s"] = Median(process);
    state.counters["target_s"] = Median(target);
    state.counters["save_s"] = Median(save);
    state.counters["ours_peak_MB"] = ourPeak;
    state.counters["ours_width"] = ourSize.width();
    state.counters["ours_height"] = ourSize.height();
    if (convert.isEmpty()) {
        state.SetLabel("ImageMagick's convert is missing: only our side ran");
        return;
    }
    state.counters["magick_s"] = Median(theirs);
    state.counters["magick_worst_s"] = *std::max_element(theirs.begin(), theirs.end());
    state.counters["magick_cpu_s"] = Median(theirsCpu);
    state.counters["magick_peak_MB"] = theirPeak;
    state.counters["times_faster"] = Median(ratios);
    state.counters["times_faster_worst"] = *std::min_element(ratios.begin(), ratios.end());
}

void BM_PhotoToThousand(benchmark::State& state)
{
    OurRoad road;
    road.widthMM = 100.0f;
    road.pictureSettings = false;
    road.format = "PBM";
    ComparePhotoRoads(state, road, {"-colorspace", "Gray", "-resize", "1000x667!", "-dither", "FloydSteinberg",
                                    "-monochrome"},
                      "pbm");
}
BENCHMARK(BM_PhotoToThousand)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PhotoPipeline(benchmark::State& state)
{
    ComparePhotoRoads(state, OurRoad(), {"-colorspace", "Gray", "-resize", "3000x2000!", "-dither",
                                         "FloydSteinberg", "-monochrome"},
                      "png");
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
