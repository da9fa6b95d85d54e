// Crafted files against the bounds of their readers: each must be refused,
// or read, in under a second and within 256 MB above what the process held
// before the read. Every input is made here in a few kilobytes to a few
// megabytes of compressed data standing for a gigabyte or more, or in a few
// kilobytes of nested DXF blocks standing for 10^8 lines. Besides the time,
// each benchmark reports "peak_MB": the most resident memory the read added
// (the kernel's high-water mark, reset before each read).

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <zlib.h>
#include <zstd.h>

#include "bitmap/imagedecoder.h"
#include "document/groupshape.h"
#include "document/layerlists.h"
#include "foundation/appstate.h"
#include "foundation/boundedimage.h"
#include "foundation/widgets/messagebox.h"
#include "layers/layertablebuilder.h"
#include "libraries/artlibrary.h"
#include "services/preferences.h"
#include "services/supportdata.h"
#include "translators/ai/aitranslator.h"
#include "translators/dxf/dxftranslator.h"

namespace {

qint64 StatusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Runs one read per iteration and reports the most memory one read added.
template <class Read>
void Measure(benchmark::State& state, Read read)
{
    double worst = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (reset.open(QIODevice::WriteOnly))
            reset.write("5"); // the high-water mark starts again from now
        reset.close();
        const qint64 before = StatusKb("VmRSS:");
        state.ResumeTiming();
        read();
        state.PauseTiming();
        worst = std::max(worst, double(StatusKb("VmHWM:") - before) / 1024.0);
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = worst;
}

// `count` bytes of `fill` through zlib at level 1, streamed (no copy of
// the whole input is ever held).
QByteArray DeflateFill(qint64 count, char fill)
{
    z_stream zs{};
    deflateInit(&zs, 1);
    const QByteArray piece(1 << 20, fill);
    QByteArray out;
    char buffer[1 << 16];
    for (qint64 left = count; left >= 0;) {
        const qint64 n = std::min<qint64>(left, piece.size());
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
        zs.avail_in = uInt(n);
        left -= n;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc = Z_OK;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buffer);
            zs.avail_out = sizeof buffer;
            rc = deflate(&zs, flush);
            out.append(buffer, int(sizeof buffer - zs.avail_out));
        } while (zs.avail_out == 0);
        if (flush == Z_FINISH) {
            while (rc != Z_STREAM_END) {
                zs.next_out = reinterpret_cast<Bytef*>(buffer);
                zs.avail_out = sizeof buffer;
                rc = deflate(&zs, Z_FINISH);
                out.append(buffer, int(sizeof buffer - zs.avail_out));
            }
            break;
        }
    }
    deflateEnd(&zs);
    return out;
}

QByteArray ZstdFill(qint64 count, char fill)
{
    ZSTD_CStream* cs = ZSTD_createCStream();
    ZSTD_initCStream(cs, 19);
    const QByteArray piece(1 << 20, fill);
    QByteArray out;
    std::vector<char> buffer(ZSTD_CStreamOutSize());
    for (qint64 left = count; left > 0; left -= piece.size()) {
        ZSTD_inBuffer in{piece.constData(), size_t(std::min<qint64>(left, piece.size())), 0};
        while (in.pos < in.size) {
            ZSTD_outBuffer o{buffer.data(), buffer.size(), 0};
            ZSTD_compressStream(cs, &o, &in);
            out.append(buffer.data(), int(o.pos));
        }
    }
    size_t left = 1;
    while (left) {
        ZSTD_outBuffer o{buffer.data(), buffer.size(), 0};
        left = ZSTD_endStream(cs, &o);
        out.append(buffer.data(), int(o.pos));
    }
    ZSTD_freeCStream(cs);
    return out;
}

QByteArray QtLayout(quint32 declares, const QByteArray& zlib)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(declares, out.data());
    return out + zlib;
}

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// --- art libraries ---------------------------------------------------------

QString MakeLibrary(const QString& name, const QByteArray& thumbnail, const QByteArray& shapeList)
{
    const QString path = Folder().filePath(name);
    ArtLibrary lib;
    lib.CreateFile(path);
    lib.entries.append({QStringLiteral("Graphic"), 0, int(thumbnail.size()), 0, int(shapeList.size()), 1.0f, 1.0f});
    lib.pending.append({QStringLiteral("Graphic"), thumbnail, shapeList});
    lib.Save();
    return path;
}

QByteArray PngChunk(const char* kind, const QByteArray& data)
{
    QByteArray body = QByteArray(kind) + data;
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))),
                          crc.data());
    return out + body + crc;
}

void BM_ArtThumbnailOf20000Square(benchmark::State& state)
{
    // The header declares 20000 x 20000 grey pixels (1.6 GB as the panel
    // holds pictures); the data hold a few rows.
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(20000, ihdr.data());
    qToBigEndian<quint32>(20000, ihdr.data() + 4);
    ihdr[8] = 8;
    const QByteArray png = "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", ihdr)
                         + PngChunk("IDAT", qCompress(QByteArray(4 * 20001, '\x80')).mid(4)) + PngChunk("IEND", {});
    static const QString path = MakeLibrary(QStringLiteral("thumb.kxart"), png, qCompress("<x/>"));
    ArtLibrary lib;
    lib.Load(path);
    bool refused = false;
    Measure(state, [&] {
        QByteArray bytes;
        lib.ReadThumbnail(0, bytes);
        QString why;
        refused = ReadBoundedImage(bytes, QByteArray(), path, &why).isNull();
    });
    state.counters["refused"] = refused;
}
BENCHMARK(BM_ArtThumbnailOf20000Square)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ArtShapeListDeclaringTheBoundMaking1GiB(benchmark::State& state)
{
    static const QString path = MakeLibrary(
        QStringLiteral("shapes.kxart"), {},
        QtLayout(quint32(ArtLibrary::MaxShapeListBytes), DeflateFill(1ll << 30, '<')));
    ArtLibrary lib;
    lib.Load(path);
    bool refused = false;
    Measure(state, [&] {
        QByteArray xml;
        QString why;
        refused = !lib.ReadGraphicData(0, xml, &why);
    });
    state.counters["refused"] = refused;
}
BENCHMARK(BM_ArtShapeListDeclaringTheBoundMaking1GiB)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- support data ----------------------------------------------------------

void BM_SupportTextDeclaringTheBoundMaking1GiB(benchmark::State& state)
{
    static const QString text =
        QString::fromLatin1(QtLayout(quint32(kMaxSupportDataBytes), DeflateFill(1ll << 30, '{')).toBase64());
    bool refused = false;
    Measure(state, [&] {
        QString why;
        refused = DecodeSupportData(text, &why).isEmpty();
    });
    state.counters["refused"] = refused;
    state.counters["text_MB"] = double(text.size()) / 1e6;
}
BENCHMARK(BM_SupportTextDeclaringTheBoundMaking1GiB)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- PDF and Illustrator ---------------------------------------------------

QByteArray PdfWithContent(const QByteArray& stream)
{
    return "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
           "2 0 obj\n<< /Type /Pages /Count 1 /Kids [3 0 R] >>\nendobj\n"
           "3 0 obj\n<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>\nendobj\n"
           "4 0 obj\n<< /Length "
         + QByteArray::number(stream.size()) + " /Filter /FlateDecode >>\nstream\n" + stream
         + "\nendstream\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

template <class Make>
void ImportAi(benchmark::State& state, Make make)
{
    static QByteArray file;
    file = make();
    bool refused = false;
    Measure(state, [&] {
        AITranslator t;
        t.SetSourcePath(QStringLiteral("/tmp/bomb"));
        std::unique_ptr<Shape> result(t.Import(file.constData(), file.size()));
        refused = !result;
    });
    state.counters["refused"] = refused;
    state.counters["file_KB"] = double(file.size()) / 1024.0;
}

void BM_PdfContentStreamMaking1GiB(benchmark::State& state)
{
    // About a megabyte of deflate: its ratio lets it reach the whole
    // per-file limit before it is stopped.
    ImportAi(state, [] { return PdfWithContent(DeflateFill(1ll << 30, ' ')); });
}
BENCHMARK(BM_PdfContentStreamMaking1GiB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IllustratorZstdBodyMaking4GiB(benchmark::State& state)
{
    ImportAi(state, [] {
        return "%!PS-Adobe-3.0\n%AI5_FileFormat 24.0\n%%EndComments\n%AI24_ZStandard_Data" + ZstdFill(4ll << 30, ' ');
    });
}
BENCHMARK(BM_IllustratorZstdBodyMaking4GiB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IllustratorZlibBodyMaking1GiB(benchmark::State& state)
{
    ImportAi(state, [] {
        return "%!PS-Adobe-3.0\n%AI5_FileFormat 12.0\n%%EndComments\n%AI12_CompressedData" + DeflateFill(1ll << 30, ' ');
    });
}
BENCHMARK(BM_IllustratorZlibBodyMaking1GiB)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- DXF -------------------------------------------------------------------

QByteArray Pair(int code, const QByteArray& value)
{
    return QByteArray::number(code) + '\n' + value + '\n';
}

// L0 holds ten lines; each further level inserts the one below ten times;
// the drawing inserts the last level `top` times.
QByteArray NestedBlocks(int levels, int top)
{
    QByteArray dxf = Pair(0, "SECTION") + Pair(2, "BLOCKS");
    dxf += Pair(0, "BLOCK") + Pair(2, "L0") + Pair(10, "0") + Pair(20, "0");
    for (int i = 0; i < 10; ++i)
        dxf += Pair(0, "LINE") + Pair(10, QByteArray::number(i)) + Pair(20, "0") + Pair(11, QByteArray::number(i))
             + Pair(21, "1");
    dxf += Pair(0, "ENDBLK");
    double step = 10.0;
    for (int level = 1; level < levels; ++level, step *= 10.0) {
        dxf += Pair(0, "BLOCK") + Pair(2, "L" + QByteArray::number(level)) + Pair(10, "0") + Pair(20, "0");
        for (int i = 0; i < 10; ++i)
            dxf += Pair(0, "INSERT") + Pair(2, "L" + QByteArray::number(level - 1))
                 + Pair(10, QByteArray::number(i * step)) + Pair(20, "0");
        dxf += Pair(0, "ENDBLK");
    }
    dxf += Pair(0, "ENDSEC") + Pair(0, "SECTION") + Pair(2, "ENTITIES");
    for (int i = 0; i < top; ++i)
        dxf += Pair(0, "INSERT") + Pair(2, "L" + QByteArray::number(levels - 1)) + Pair(10, QByteArray::number(i * step))
             + Pair(20, "0");
    return dxf + Pair(0, "ENDSEC") + Pair(0, "EOF");
}

void ImportDxf(benchmark::State& state, const QByteArray& file)
{
    qint64 shapes = 0;
    Measure(state, [&] {
        DXFTranslator t;
        t.quiet = true;
        std::unique_ptr<Shape> result(t.Import(file.constData(), file.size()));
        shapes = result ? static_cast<GroupShape*>(result.get())->CountDescendants() : -1;
    });
    state.counters["shapes"] = double(shapes);
    state.counters["file_KB"] = double(file.size()) / 1024.0;
}

void BM_DxfInsertBombOf10e8Lines(benchmark::State& state)
{
    ImportDxf(state, NestedBlocks(8, 1));
}
BENCHMARK(BM_DxfInsertBombOf10e8Lines)->Unit(benchmark::kMillisecond)->Iterations(3);

// Eleven inserts in the drawing of a block of 10^5 lines: 1.1 million.
void BM_DxfDrawingInsertsPastTheCap(benchmark::State& state)
{
    ImportDxf(state, NestedBlocks(6, 11));
}
BENCHMARK(BM_DxfDrawingInsertsPastTheCap)->Unit(benchmark::kMillisecond)->Iterations(3);

// 10,000 lines a top-level insert: 100k, 200k and 400k lines, read and
// their blocks forgotten. Joining open paths ("DXFAutoClose") is off: its
// own cost is dxfimport_bench's to show.
void BM_DxfNestedBlockDrawing(benchmark::State& state)
{
    Preferences* prefs = CurrentPreferences();
    const float join = prefs->DXFAutoClose;
    prefs->DXFAutoClose = 0.0f;
    ImportDxf(state, NestedBlocks(4, int(state.range(0))));
    prefs->DXFAutoClose = join;
}
BENCHMARK(BM_DxfNestedBlockDrawing)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(2);

// The hostile pictures of the decoder's tests (tests/bitmap/data/pictures,
// written by make_pictures.py there) through the decoder every picture road
// takes. Before the checks of a picture's structure these took 3 to 10 s
// and 1 to 1.9 GB each, and the 98-byte BMP never ended; the window's
// figures are bench/app/hostilepictures_window.sh.
const char* const kHostilePictures[] = {
    "bmp_full_mask.bmp",        "png_huge_text.png",        "png_16384.png",
    "arithmetic_progressive_16384.jpg", "cmyk_16384.jpg",  "arithmetic_500_scans.jpg",
    "arithmetic_500_scans_2048.jpg",    "arithmetic_cut.jpg", "bmp_rle_16384.bmp",
    "icon_huge_text.ico",
};

void BM_HostilePicture(benchmark::State& state)
{
    const char* name = kHostilePictures[state.range(0)];
    state.SetLabel(name);
    const QString path = QStringLiteral(KX_SOURCE_DIR "/tests/bitmap/data/pictures/") + QLatin1String(name);
    Measure(state, [&] {
        QImage image;
        QString error;
        ImageDecoder::DecodeFile(path, image, error, nullptr, true);
    });
}
BENCHMARK(BM_HostilePicture)->DenseRange(0, 9)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetMessageBoxResponder([](const MessageBoxCall&) { return -1; });
    AppState appState;
    appState.preferences = MakeOwned<Preferences>();
    BuildLayerTable();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
