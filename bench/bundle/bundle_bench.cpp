// Importing a bundle that carries a large art library: the member is
// inflated to its file once (new), and compared byte for byte with the file
// already there (unchanged) when the bundle is opened again.
// Size in MiB as the argument: BM_ImportNewArtLibrary/1024 is a 1 GiB library.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "foundation/appstate.h"
#include "libraries/artlibrarylist.h"
#include "libraries/bundleimporter.h"
#include "libraries/zipactionmodel.h"
#include "libraries/zipwriter.h"
#include "services/preferences.h"

namespace {

// An art library without graphics whose index starts after `bytes` of
// random data, packed as the one library of a bundle.
QString MakeBundle(const QString& folder, qint64 mib)
{
    const qint64 bytes = mib << 20;
    const QString library = folder + QStringLiteral("/big.kxart");
    {
        QFile f(library);
        f.open(QIODevice::WriteOnly);
        QDataStream header(&f);
        header.setByteOrder(QDataStream::BigEndian);
        header << qint32(bytes) << qint32(0);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 written = 8; written < bytes;) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            const qint64 n = qMin<qint64>(block.size(), bytes - written);
            f.write(block.constData(), n);
            written += n;
        }
    }
    const QString bundle = folder + QStringLiteral("/big.kxzip");
    ZipWriter writer(bundle, 1);
    writer.AddFile(QStringLiteral("big.kxart"), library);
    QJsonObject entry{{"action", "import-artlib"}, {"group", "Art Libraries"}, {"name", "big"},
                      {"filename", "big.kxart"}, {"source", "big.kxart"}, {"size", 0}};
    QJsonObject doc{{"KestreluxSoftware", QJsonObject{{"version", QJsonObject{{"Bundle", "1.0"}, {"Kestrelux", "1.7.03"}}},
                                                      {"manifest", QJsonArray{entry}}}}};
    writer.AddData(QStringLiteral("KestreluxSoftware.json"), QJsonDocument(doc).toJson());
    writer.Close();
    QFile::remove(library);
    return bundle;
}

struct Setup
{
    QTemporaryDir dir;
    AppState state;
    QString bundle;
    explicit Setup(qint64 mib)
    {
        qputenv("HOME", dir.path().toLocal8Bit());
        AppState::SettingsFolderCache = dir.path() + QStringLiteral("/settings");
        state.preferences = MakeOwned<Preferences>();
        bundle = MakeBundle(dir.path(), mib);
    }
    void Import()
    {
        ZipActionModel model;
        BundleImporter importer(bundle, model);
        importer.LoadManifest();
        importer.ImportChecked();
    }
};

void BM_ImportNewArtLibrary(benchmark::State& state)
{
    Setup setup(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        FreeAllArtLibraries();
        QDir(setup.dir.path() + QStringLiteral("/Documents")).removeRecursively();
        state.ResumeTiming();
        setup.Import();
    }
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}
BENCHMARK(BM_ImportNewArtLibrary)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OpenUnchangedArtLibrary(benchmark::State& state)
{
    Setup setup(state.range(0));
    setup.Import();  // the library is now in the documents folder and loaded
    for (auto _ : state)
        setup.Import();  // evaluated "done" through the byte comparison
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}
BENCHMARK(BM_OpenUnchangedArtLibrary)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
