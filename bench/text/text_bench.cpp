// Laying out and welding a long system-font text is the costliest step of a
// text edit's final layout, and scanning the SHX folder runs at every start.
// The weld of 2,000 characters should stay under 100 ms. A job of serial
// numbers regenerates every barcode whose number moved: BM_RegenerateSerialQrCodes
// reports the time of one such regeneration (encoder, SVG text, SVG read,
// flattening) as "per_barcode", in seconds.

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "document/barcodeshape.h"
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
