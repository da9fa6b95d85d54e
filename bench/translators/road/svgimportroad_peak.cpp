// One SVG import through the road of File > Import, in a process of its own,
// so that the whole process's peak resident size can be read from outside
// (/usr/bin/time -v) the same way as for the reference script:
//   bench_svgimport_road_peak $TMPDIR/kx_bench_svgcubics.svg
// It prints the shapes made, the time the road took and the process's peak
// resident size (getrusage, the figure /usr/bin/time -v gives). With
// --translator it reads the file whole and runs the translator alone
// instead.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <memory>
#include <sys/resource.h>

#include "document/groupshape.h"
#include "foundation/widgets/messagebox.h"
#include "support/svgimportroad.h"
#include "translators/svg/svgtranslator.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetMessageBoxResponder([](const MessageBoxCall&) { return -1; });
    QStringList args = app.arguments();
    args.removeFirst();
    const bool alone = args.removeAll(QStringLiteral("--translator")) > 0;
    QTextStream out(stdout);
    if (args.size() != 1) {
        out << "usage: bench_svgimport_road_peak [--translator] file.svg\n";
        return 2;
    }
    svgroad::ImportRoadRecord record;
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<Shape> result;
    QString reason;
    if (alone) {
        QByteArray bytes;
        if (!ImportFileBytes::Read(args[0], bytes, reason)) {
            out << reason << "\n";
            return 1;
        }
        SVGTranslator translator;
        result.reset(translator.Import(bytes.constData(), bytes.size()));
    } else {
        result = svgroad::ImportThroughRoad(args[0], reason);
    }
    const qint64 ns = timer.nsecsElapsed();
    if (!result) {
        out << "nothing imported: " << reason << "\n";
        return 1;
    }
    const int shapes = result->GetType() == ShapeType::Group
        ? static_cast<const GroupShape*>(result.get())->CountDescendants()
        : 1;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    out << (alone ? "translator" : "road") << ": " << shapes << " shapes, " << QString::number(double(ns) / 1e6, 'f', 1)
        << " ms, peak " << QString::number(double(usage.ru_maxrss) / 1024.0, 'f', 1) << " MB\n";
    return 0;
}
