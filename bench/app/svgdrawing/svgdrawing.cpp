// Writes the drawings of the SVG import benchmark (tests/support/
// svgimportroad.h) to a file, for the scripts that import them into the
// real window: "mixed" the 10 MB drawing of lines, cubics and arcs in
// rotated groups, "cubics" 22,000 closed cubic paths in transformed groups.
// Usage: bench_svgdrawing mixed|cubics <file>
#include "support/svgimportroad.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s mixed|cubics <file>\n", argv[0]);
        return 2;
    }
    const QByteArray which(argv[1]);
    QByteArray svg;
    int paths = 0;
    if (which == "mixed") {
        svg = svgroad::MixedDrawing(10 * 1000 * 1000, paths);
    } else if (which == "cubics") {
        paths = 22000;
        svg = svgroad::CubicGroupsDrawing(paths);
    } else {
        std::fprintf(stderr, "unknown drawing '%s'\n", argv[1]);
        return 2;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(svg) != svg.size() || !out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%d paths, %lld bytes\n", paths, static_cast<long long>(svg.size()));
    return 0;
}
