// Writes the drawings of the window import benchmark (bench/app/
// import_window.sh) into the folder named, the same bytes the translator
// benchmarks read:
//   svg_mixed.svg   10 MB of lines, cubics and arcs in rotated groups
//   svg_cubics.svg  22,000 closed cubic paths in transformed groups
//   dxf_mixed.dxf   50,000 mixed entities on ten layers
//   dxf_lines.dxf   200,000 LINEs and 20,000 LWPOLYLINEs (about 28 MB)
// Prints one line a file: its name, its size in bytes and what it holds.
// Usage: bench_importfiles <folder>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstdio>

#include "support/dxfimportdrawings.h"
#include "support/svgimportroad.h"

namespace {

bool WriteDrawing(const QDir& folder, const char* name, const QByteArray& bytes, const QByteArray& what)
{
    QFile out(folder.filePath(QLatin1String(name)));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "bench_importfiles: %s could not be written\n", qPrintable(out.fileName()));
        return false;
    }
    std::printf("%s %lld %s\n", name, static_cast<long long>(bytes.size()), what.constData());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_importfiles <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    int paths = 0;
    const QByteArray mixed = svgroad::MixedDrawing(10 * 1000 * 1000, paths);
    bool ok = WriteDrawing(folder, "svg_mixed.svg", mixed, QByteArray::number(paths) + " paths");
    ok = WriteDrawing(folder, "svg_cubics.svg", svgroad::CubicGroupsDrawing(22000), "22000 paths") && ok;
    ok = WriteDrawing(folder, "dxf_mixed.dxf", dxfbench::MakeMixedDrawing(), "50000 entities") && ok;
    ok = WriteDrawing(folder, "dxf_lines.dxf", dxfbench::MakeDxfDrawing(), "220000 entities") && ok;
    return ok ? 0 : 1;
}
