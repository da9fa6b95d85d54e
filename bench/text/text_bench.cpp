// Laying out and welding a long system-font text is the costliest step of a
// text edit's final layout, and scanning the SHX folder runs at every start.
// The weld of 2,000 characters should stay under 100 ms. A job of serial
// numbers regenerates every barcode whose number moved: BM_RegenerateSerialQrCodes
// reports the time of one such regeneration (encoder, SVG text, SVG read,
// flattening) as "per_barcode", in seconds.
//
// BM_PasteLongText/N: a plain text of N characters (lines of 80) pasted as
// one text shape: laid out and welded, drawn into a 1000 x 1000 picture the
// way the canvas draws an outline (a polyline a contour), and saved as a
// project; 20,000 is the
// length a text may have, and the whole should stay under a second.
// "peak_MB" is the process's resident high-water mark after the run,
// "growth_MB" how far the run raised it.
// BM_QtTextAlone/N is the floor beside it: Qt shaping the same text into
// one path and filling it, with nothing of ours.

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "document/barcodeshape.h"
#include "document/document.h"
#include "document/io/projectsaver.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "geometry/offsettextwelder.h"
#include "services/preferences.h"
#include "layers/layertablebuilder.h"
#include "text/shxfontregistry.h"
#include "text/variabletextsettings.h"
#include "translators/svg/svgbarcodereader.h"

namespace {

// 2,000 characters in 25 lines of 80, with overlapping letter pairs.
QString LongText()
{
    QString text;
    const QString words = QStringLiteral("VAWAY quick brown fox jumps over the lazy dog ");
    for (int line = 0; line < 25; ++line) {
        QString l;
        while (l.size() < 80)
            l += words;
        text += l.left(80);
        if (line < 24)
            text += QLatin1Char('\n');
    }
    return text.left(2000 + 24);
}

void BM_LayOutAndWeld(benchmark::State& state)
{
    AppState app;
    app.preferences = MakeOwned<Preferences>();
    if (state.range(0))
        app.textWelder = Owned<TextWelder>(new OffsetTextWelder, [](TextWelder* p) { delete p; });
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    KXFont font(0, QStringLiteral("DejaVu Sans"));
    font.Font = QFont(font.FamilyName);
    const QString text = LongText();
    for (auto _ : state) {
        TextShape t;
        t.font = font;
        t.height = 10.0f;
        t.letterSpacing = -5.0f;
        t.SetText(text);
        benchmark::DoNotOptimize(t.GetPath());
    }
}
BENCHMARK(BM_LayOutAndWeld)->ArgNames({"weld"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ScanSHXFolder(benchmark::State& state)
{
    QTemporaryDir dir;
    const char* sources[] = {"shapes.shx", "bigfont.shx", "unifont.shx"};
    for (int i = 0; i < 300; ++i) {
        const QString sub = dir.filePath(QStringLiteral("set%1").arg(i % 10));
        QDir().mkpath(sub);
        QFile::copy(QStringLiteral(KX_SHX_FIXTURES "/") + QLatin1String(sources[i % 3]),
                    sub + QStringLiteral("/font%1.shx").arg(i));
    }
    for (auto _ : state) {
        SHXFontRegistry registry;
        registry.ScanFolders({dir.path()});
        if (registry.Entries().size() != 300)
            state.SkipWithError("not every font was registered");
    }
}
BENCHMARK(BM_ScanSHXFolder)->Unit(benchmark::kMillisecond);

// 500 serial-number QR codes, each regenerated after the number moves on.
void BM_RegenerateSerialQrCodes(benchmark::State& state)
{
    constexpr int kBarcodes = 500;
    AppState app;
    app.preferences = MakeOwned<Preferences>();
    BuildLayerTable();
    app.variableText = MakeOwned<VariableTextSettings>();
    app.barcodeSvgReader = Owned<BarcodeSvgReader>(new SvgBarcodeReader, [](BarcodeSvgReader* p) { delete p; });
    std::vector<std::unique_ptr<BarCodeShape>> codes;
    for (int i = 0; i < kBarcodes; ++i) {
        auto b = std::make_unique<BarCodeShape>(10.0f, 10.0f);
        b->data = "KX-SN-dddddd";
        b->variableOffset = i;
        b->SetVariableTextMode(3);
        codes.push_back(std::move(b));
    }
    for (auto _ : state) {
        ++app.variableText->Current;
        for (auto& b : codes) {
            b->SetCacheBits(Shape::OutlineStale);
            benchmark::DoNotOptimize(b->GetPath());
        }
    }
    if (!codes.front()->lastError.isEmpty())
        state.SkipWithError(codes.front()->lastError.toUtf8().constData());
    state.counters["per_barcode"] =
        benchmark::Counter(kBarcodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RegenerateSerialQrCodes)->Unit(benchmark::kMillisecond);

// N characters of plain text in lines of 80.
QString PlainText(int n)
{
    const QString words = QStringLiteral("Kestrelux cuts AVAWAY To quick brown fox jumps over the lazy dog. ");
    QString text;
    text.reserve(n);
    int column = 0;
    while (text.size() < n) {
        if (column == 79) {
            text += QLatin1Char('\n');
            column = 0;
            continue;
        }
        text += words.at(text.size() % words.size());
        ++column;
    }
    return text;
}

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

KXFont BenchFont()
{
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    KXFont font(0, QStringLiteral("DejaVu Sans"));
    font.Font = QFont(font.FamilyName);
    return font;
}

// Draws the outline as the canvas does: each contour one polyline, curves
// in short chords, scaled into the picture.
void DrawOutline(PathShape& outline, QImage& image)
{
    const Rect2 box = outline.GetBounds();
    QPainter painter(&image);
    painter.scale(image.width() / box.w, image.height() / box.h);
    painter.translate(-box.x, -box.y);
    painter.setPen(QPen(Qt::black, 0)); // one pixel wide at any scale
    QPolygonF polyline;
    int last = -1;
    auto flush = [&] {
        if (polyline.size() > 1)
            painter.drawPolyline(polyline);
        polyline.clear();
    };
    for (const PathPrim& p : outline.prims) {
        const PathVertex& a = outline.verts[p.p0];
        const PathVertex& b = outline.verts[p.p1];
        if (p.p0 != last) {
            flush();
            polyline << QPointF(a.Pos().x, a.Pos().y);
        }
        if (p.IsBezier()) {
            for (int step = 1; step <= 8; ++step) {
                const float t = float(step) / 8.0f, u = 1.0f - t;
                const Point2 q = a.Pos() * (u * u * u) + a.C0() * (3 * u * u * t) + b.C1() * (3 * u * t * t)
                    + b.Pos() * (t * t * t);
                polyline << QPointF(q.x, q.y);
            }
        } else {
            polyline << QPointF(b.Pos().x, b.Pos().y);
        }
        last = p.p1;
    }
    flush();
}

void BM_PasteLongText(benchmark::State& state)
{
    AppState app;
    app.preferences = MakeOwned<Preferences>();
    app.textWelder = Owned<TextWelder>(new OffsetTextWelder, [](TextWelder* p) { delete p; });
    BuildLayerTable();
    const KXFont font = BenchFont();
    const QString text = PlainText(int(state.range(0)));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("long.kstx2"));
    QImage image(1000, 1000, QImage::Format_ARGB32_Premultiplied);
    const double before = PeakMegabytes();
    for (auto _ : state) {
        Document doc;
        auto t = std::make_unique<TextShape>();
        t->font = font;
        t->height = 5.0f;
        t->SetText(text);
        PathShape* outline = t->GetPath();
        image.fill(Qt::white);
        DrawOutline(*outline, image);
        doc.AddShape(std::move(t), true);
        QString error;
        if (!ProjectSaver().Save(doc, file, 1, QStringLiteral("Bench laser"), &error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
    }
    state.counters["peak_MB"] = PeakMegabytes();
    state.counters["growth_MB"] = PeakMegabytes() - before;
}
BENCHMARK(BM_PasteLongText)->ArgName("chars")->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_QtTextAlone(benchmark::State& state)
{
    KXFont font = BenchFont();
    font.SetPixelSize(100);
    const QStringList lines = PlainText(int(state.range(0))).split(QLatin1Char('\n'));
    QImage image(1000, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainterPath path;
        for (int i = 0; i < lines.size(); ++i)
            path.addText(0.0, 120.0 * i, font.Font, lines.at(i));
        image.fill(Qt::white);
        QPainter painter(&image);
        const QRectF box = path.boundingRect();
        painter.scale(image.width() / box.width(), image.height() / box.height());
        painter.translate(-box.topLeft());
        painter.strokePath(path, QPen(Qt::black, 0));
    }
}
BENCHMARK(BM_QtTextAlone)->ArgName("chars")->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
