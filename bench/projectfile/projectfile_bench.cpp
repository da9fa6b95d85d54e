// Saving and loading a large project, and what it costs to turn away a
// hostile one.
//
// BM_SaveLargeProject / BM_LoadLargeProject: 2,000 paths of 500 vertices
// each (about 28 MB in the current format). The save benchmark saves the
// way the program does, through the project-save function into a file, and
// checks that the bytes are those the writer has always produced for this
// document (their MD5 below), so that speed work cannot change the file.
// BM_WriteLargeProjectToMemory writes the same document into a growing
// in-memory buffer instead: on a virtual machine the first touch of each
// page of a fresh 28 MB buffer costs as much as the writing itself, so this
// one shows that cost apart.
//
// BM_PlainReadLargeProject / BM_PlainWriteLargeProject: the baseline, the
// same vertices through a plain XML reader and writer.
//
// BM_SaveLongText: a text of the length a text may have, saved.
//
// BM_OpenLargeImages/N: a project of N distinct 8192 x 8192 colour
// pictures (photograph-like: smooth shades under fine noise), opened in a
// child process; the counter "peak_MB" is the child's peak resident size
// above that of a child reading an empty project; "loaded" counts the
// pictures that were loaded (one: a second of that size is past the
// file's pixel budget), "best_cpu_s" the least processor time of the
// child over the iterations.
//
// BM_ReadNestedGroups/N: N groups inside each other; reading must grow
// linearly with N.
//
// BM_RejectCraftedInput/i: each crafted file of the reader's test table,
// read in a child process; the counter "peak_MB" is the child's peak
// resident size above that of a child reading an empty project.

#include <QBuffer>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <charconv>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../largedesign.h"
#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/io/projectsaver.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "layers/layertablebuilder.h"
#include "services/preferences.h"

#ifndef KX_MALFORMED_DIR
#error "KX_MALFORMED_DIR must name the folder of crafted project files"
#endif

namespace {

// MD5 of the bytes the writer produced for LargeProject() before the speed
// work; any change of the file format shows here.
const char* const kLargeProjectMd5 = "fe3fb92c3ec52a72459eb3a578993814";

struct AppSetup {
    AppState state;
    AppSetup()
    {
        state.preferences = MakeOwned<Preferences>();
        BuildLayerTable();
    }
};

AppSetup& App()
{
    static AppSetup app;
    return app;
}


std::unique_ptr<Document> LargeProject()
{
    App();
    auto doc = std::make_unique<Document>();
    doc->SetPathDataSharing(true);
    largedesign::Lcg rng;
    for (int p = 0; p < largedesign::kPaths; ++p) {
        std::unique_ptr<PathShape> path = largedesign::NextPath(rng);
        doc->AddShape(std::move(path), true);
    }
    return doc;
}

QByteArray Save(Document& doc)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    doc.WriteProject(&buffer, 1, QStringLiteral("Bench laser"));
    return bytes;
}

bool Load(const QByteArray& bytes)
{
    Document doc;
    doc.SetPathDataSharing(true);
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return doc.ReadProject(&buffer) && doc.GetFirstShape();
}

void CheckBytes(benchmark::State& state, const QByteArray& bytes)
{
    const QByteArray md5 = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
    state.counters["MB"] = bytes.size() / 1e6;
    if (md5 != kLargeProjectMd5)
        state.SkipWithError(("file bytes changed: MD5 " + md5.toStdString()).c_str());
}

void BM_SaveLargeProject(benchmark::State& state)
{
    auto doc = LargeProject();
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/large.kstx2");
    for (auto _ : state) {
        QString error;
        if (!ProjectSaver().Save(*doc, path, 1, QStringLiteral("Bench laser"), &error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    CheckBytes(state, file.readAll());
}
BENCHMARK(BM_SaveLargeProject)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WriteLargeProjectToMemory(benchmark::State& state)
{
    auto doc = LargeProject();
    QByteArray bytes;
    for (auto _ : state)
        bytes = Save(*doc);
    CheckBytes(state, bytes);
}
BENCHMARK(BM_WriteLargeProjectToMemory)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadLargeProject(benchmark::State& state)
{
    QByteArray bytes;
    {
        auto doc = LargeProject();
        bytes = Save(*doc);
    }
    for (auto _ : state)
        if (!Load(bytes))
            state.SkipWithError("the project did not load");
}
BENCHMARK(BM_LoadLargeProject)->Unit(benchmark::kMillisecond)->Iterations(5);

// The baseline of the two above: the same file read by a plain
// QXmlStreamReader that turns every vertex token into floats with
// std::from_chars (no shapes are made), and written by a plain
// QXmlStreamWriter from the floats with std::to_chars. Saving and loading
// the project together should cost no more than these two together.
void BM_PlainReadLargeProject(benchmark::State& state)
{
    QByteArray bytes;
    {
        auto doc = LargeProject();
        bytes = Save(*doc);
    }
    for (auto _ : state) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QXmlStreamReader reader(&buffer);
        double sum = 0;
        qint64 count = 0;
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("VertList"))
                continue;
            const QByteArray text = reader.readElementText().toLatin1();
            const char* p = text.constData();
            const char* end = p + text.size();
            while (p < end) {
                if (*p == 'c' && end - p > 3) { // a control value's tag, "c0x" to "c1y"
                    p += 3;
                    continue;
                }
                if (*p == 'V' || *p == ' ' || *p == 'S') {
                    ++p;
                    continue;
                }
                float v = 0;
                const auto r = std::from_chars(p, end, v);
                if (r.ec != std::errc()) {
                    state.SkipWithError("a number did not parse");
                    return;
                }
                p = r.ptr;
                sum += v;
                ++count;
            }
        }
        benchmark::DoNotOptimize(sum);
        // x, y and the two control values of a line vertex that are not 0.
        if (count != 2000 * 500 * 4)
            state.SkipWithError(("not every number was read: " + std::to_string(count)).c_str());
    }
}
BENCHMARK(BM_PlainReadLargeProject)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlainWriteLargeProject(benchmark::State& state)
{
    auto doc = LargeProject();
    QVector<QVector<PathVertex>> paths;
    for (Shape* s : doc->CollectShapes(false))
        paths.append(static_cast<PathShape*>(s)->verts.Items());
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/plain.xml");
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QXmlStreamWriter w(&file);
        w.writeStartDocument();
        w.writeStartElement(QStringLiteral("KestreluxProject"));
        QString text;
        char number[64];
        for (const QVector<PathVertex>& verts : paths) {
            w.writeStartElement(QStringLiteral("Shape"));
            w.writeAttribute(QStringLiteral("Type"), QStringLiteral("Path"));
            w.writeTextElement(QStringLiteral("XForm"), QStringLiteral("1 0 0 1 0 0"));
            text.clear();
            for (const PathVertex& v : verts) {
                text += QLatin1Char('V');
                text += QLatin1String(number, int(std::to_chars(number, number + 64, v.x).ptr - number));
                text += QLatin1Char(' ');
                text += QLatin1String(number, int(std::to_chars(number, number + 64, v.y).ptr - number));
                if (v.c0x != 0.0f) {
                    text += QLatin1String("c0x");
                    text += QLatin1String(number, int(std::to_chars(number, number + 64, v.c0x).ptr - number));
                }
                if (v.c1x != 0.0f) {
                    text += QLatin1String("c1x");
                    text += QLatin1String(number, int(std::to_chars(number, number + 64, v.c1x).ptr - number));
                }
            }
            w.writeTextElement(QStringLiteral("VertList"), text);
            w.writeTextElement(QStringLiteral("PrimList"), QStringLiteral("LineClosed"));
            w.writeEndElement();
        }
        w.writeEndDocument();
        file.close();
    }
}
BENCHMARK(BM_PlainWriteLargeProject)->Unit(benchmark::kMillisecond)->Iterations(5);

// The long text of the crafted files (five million characters, cut to the
// length a text may have when read): what saving it costs, with the bytes
// written ("MB") and the peak resident size of a child process that reads
// and saves it, above one that only reads it ("save_peak_MB").
void BM_SaveLongText(benchmark::State& state)
{
    App();
    const QString source = QStringLiteral(KX_MALFORMED_DIR "/long_text.kstx2");
    QFile in(source);
    in.open(QIODevice::ReadOnly);
    const QByteArray bytes = in.readAll();
    Document doc;
    doc.SetPathDataSharing(true);
    {
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        if (!doc.ReadProject(&buffer)) {
            state.SkipWithError("the file did not load");
            return;
        }
    }
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/long.kstx2");
    for (auto _ : state) {
        QString error;
        if (!ProjectSaver().Save(doc, path, 1, QStringLiteral("Bench laser"), &error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
    }
    state.counters["MB"] = QFileInfo(path).size() / 1e6;
    auto childPeak = [&](bool save) {
        const pid_t pid = fork();
        if (pid == 0) {
            Document d;
            QByteArray copy = bytes;
            QBuffer buffer(&copy);
            buffer.open(QIODevice::ReadOnly);
            d.ReadProject(&buffer);
            if (save)
                ProjectSaver().Save(d, path, 1, QStringLiteral("Bench laser"));
            _exit(0);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        return usage.ru_maxrss;
    };
    const long readOnly = childPeak(false);
    state.counters["save_peak_MB"] = double(childPeak(true) - readOnly) / 1024.0;
}
BENCHMARK(BM_SaveLongText)->Unit(benchmark::kMillisecond)->Iterations(3);

// An 8192 x 8192 colour picture as PNG bytes; `seed` makes each distinct.
QByteArray LargePicturePng(quint32 seed)
{
    const int side = 8192;
    QImage image(side, side, QImage::Format_RGB32);
    quint32 s = seed * 2654435761u + 1u;
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            s = s * 1664525u + 1013904223u;
            const int noise = int(s >> 29); // 0..7
            line[x] = qRgb((x >> 5) + noise, (y >> 5) + noise, ((x + y) >> 6) + noise);
        }
    }
    image.setDotsPerMeterX(11811); // 300 dpi
    image.setDotsPerMeterY(11811);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A project file of `count` distinct large pictures, made once per count.
const QByteArray& LargePictureProject(int count)
{
    static QMap<int, QByteArray> made;
    QByteArray& bytes = made[count];
    if (!bytes.isEmpty())
        return bytes;
    bytes = "<?xml version=\"1.0\"?>\n<KestreluxProject FormatVersion=\"1\">\n";
    for (int i = 0; i < count; ++i)
        bytes += "<Shape Type=\"Bitmap\" W=\"693.5\" H=\"693.5\" File=\"photo" + QByteArray::number(i)
            + ".png\" Data=\"" + LargePicturePng(quint32(i + 1)).toBase64()
            + "\"><XForm>1 0 0 1 400 400</XForm></Shape>\n";
    bytes += "</KestreluxProject>\n";
    return bytes;
}

// Reads `bytes` in a child process: its peak resident size in kB, the
// wall time in `seconds` and in `images` the pictures that were loaded.
long ChildReadPeakKb(const QByteArray& bytes, double& seconds, int* images = nullptr, double* cpuSeconds = nullptr)
{
    int pipeFds[2] = {-1, -1};
    if (pipe(pipeFds) != 0)
        return -1;
    timespec t0{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        Document doc;
        doc.SetPathDataSharing(true);
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        doc.ReadProject(&buffer);
        char loaded = 0;
        for (Shape* s : doc.CollectShapes(false))
            if (s->GetType() == ShapeType::Bitmap && !static_cast<BitmapShape*>(s)->sourceImage.isNull())
                ++loaded;
        if (write(pipeFds[1], &loaded, 1) != 1)
            _exit(1);
        _exit(0);
    }
    close(pipeFds[1]);
    char loaded = 0;
    if (read(pipeFds[0], &loaded, 1) != 1)
        loaded = -1;
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    timespec t1{};
    clock_gettime(CLOCK_MONOTONIC, &t1);
    seconds = double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) / 1e9;
    if (images)
        *images = loaded;
    if (cpuSeconds)
        *cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return usage.ru_maxrss;
}

void BM_OpenLargeImages(benchmark::State& state)
{
    App();
    const int count = int(state.range(0));
    const QByteArray& bytes = LargePictureProject(count);
    double seconds = 0;
    double baseSeconds = 0;
    long peak = 0;
    long base = 0;
    int images = 0;
    double cpuBest = -1;
    for (auto _ : state) {
        base = ChildReadPeakKb(QByteArray("<KestreluxProject/>"), baseSeconds);
        double cpu = 0;
        peak = ChildReadPeakKb(bytes, seconds, &images, &cpu);
        state.SetIterationTime(seconds);
        // On a busy machine the wall time waits for other work; the child's
        // own processor time does not.
        cpuBest = cpuBest < 0 ? cpu : std::min(cpuBest, cpu);
    }
    // The file's pixel budget takes one picture of this size: the second
    // is refused from its header.
    if (images != 1)
        state.SkipWithError("not one picture was loaded");
    state.counters["loaded"] = images;
    state.counters["best_cpu_s"] = cpuBest;
    state.counters["file_MB"] = bytes.size() / 1e6;
    state.counters["peak_MB"] = double(peak - base) / 1024.0;
}
BENCHMARK(BM_OpenLargeImages)->Arg(1)->Arg(2)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// `depth` groups inside each other around one rectangle; with
// `transformLast` each group's transform follows its members.
QByteArray NestedGroups(int depth, bool transformLast = false)
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<KestreluxProject FormatVersion=\"1\">\n";
    for (int i = 0; i < depth; ++i)
        text += "<Shape Type=\"Group\"><Children>\n";
    text += "<Shape Type=\"Rect\" W=\"10\" H=\"10\"><XForm>1 0 0 1 5 5</XForm></Shape>\n";
    for (int i = 0; i < depth; ++i)
        text += transformLast ? "</Children><XForm>1 0 0 1 1 1</XForm></Shape>\n" : "</Children></Shape>\n";
    text += "</KestreluxProject>\n";
    return text;
}

// Past the nesting cap (255 groups around the rectangle) the file is
// refused as soon as the reader gets there.
void BM_ReadNestedGroups(benchmark::State& state)
{
    App();
    const QByteArray bytes = NestedGroups(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Load(bytes));
}
BENCHMARK(BM_ReadNestedGroups)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

// Every level moves everything below it; reading must still grow
// linearly with the depth.
void BM_ReadNestedGroupsTransformLast(benchmark::State& state)
{
    App();
    const QByteArray bytes = NestedGroups(int(state.range(0)), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(Load(bytes));
}
BENCHMARK(BM_ReadNestedGroupsTransformLast)->Arg(64)->Arg(128)->Arg(255)->Unit(benchmark::kMillisecond);

QStringList CraftedFiles()
{
    QDir dir(QStringLiteral(KX_MALFORMED_DIR));
    return dir.entryList(QStringList{QStringLiteral("*.kstx"), QStringLiteral("*.kstx2")}, QDir::Files,
                         QDir::Name);
}

// Reads the file in a child process; its peak resident size in kB.
long ChildPeakKb(const QString& path, double& seconds)
{
    const QByteArray bytes = path.isEmpty() ? QByteArray("<KestreluxProject/>") : [&path] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    timespec t0{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    const pid_t pid = fork();
    if (pid == 0) {
        Load(bytes);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    timespec t1{};
    clock_gettime(CLOCK_MONOTONIC, &t1);
    seconds = double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) / 1e9;
    return usage.ru_maxrss;
}

void BM_RejectCraftedInput(benchmark::State& state)
{
    App();
    const QStringList files = CraftedFiles();
    const int index = int(state.range(0));
    if (index >= files.size()) {
        state.SkipWithError("no such file");
        return;
    }
    const QString path = QStringLiteral(KX_MALFORMED_DIR "/") + files[index];
    state.SetLabel(files[index].toStdString());
    double seconds = 0;
    double baseSeconds = 0;
    long peak = 0;
    long base = 0;
    for (auto _ : state) {
        base = ChildPeakKb(QString(), baseSeconds);
        peak = ChildPeakKb(path, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["peak_MB"] = double(peak - base) / 1024.0;
}
BENCHMARK(BM_RejectCraftedInput)->DenseRange(0, 40)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A bitmap naming a missing image file asks in a box: answered unseen.
    SetMessageBoxResponder([](const MessageBoxCall&) { return -1; });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
