#pragma once

// The drawings the SVG import benchmark reads, and the road an SVG takes
// through File > Import without a window: the application record a window
// has (preferences, the layer table, the font registry, the text welder,
// the barcode reader), the file read whole, the translator found by the
// extension and its Import. The benchmark times that road; a test holds its
// shapes to those of the translator alone.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

#include "document/shape.h"
#include "document/threadedbounds.h"
#include "foundation/appstate.h"
#include "geometry/offsettextwelder.h"
#include "layers/layertablebuilder.h"
#include "services/preferences.h"
#include "text/fontregistry.h"
#include "translators/importfilebytes.h"
#include "translators/svg/svgbarcodereader.h"
#include "translators/translator.h"
#include "translators/translatorregistry.h"

namespace svgroad {

// A fixed linear congruential sequence, so every run reads the same file.
struct Sequence {
    uint64_t state = 20261214;
    double Next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return double(state >> 11) / double(1ull << 53);
    }
    QByteArray Number(double lo, double hi) { return QByteArray::number(lo + (hi - lo) * Next(), 'f', 3); }
};

// About `targetBytes` of lines, cubics and arcs in rotated groups of twenty
// paths, coloured through two style-sheet classes; `paths` counts them.
inline QByteArray MixedDrawing(qint64 targetBytes, int& paths)
{
    Sequence r;
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600mm\" height=\"400mm\" "
                     "viewBox=\"0 0 600 400\">\n<style>.a{stroke:#ff0000;fill:none} .b{stroke:#0000ff;fill:none}</style>\n";
    paths = 0;
    while (svg.size() < targetBytes) {
        svg += "<g transform=\"rotate(" + r.Number(-180, 180) + " " + r.Number(0, 600) + " " + r.Number(0, 400)
            + ")\">\n";
        for (int i = 0; i < 20; ++i) {
            svg += QByteArray("<path class=\"") + (r.Next() < 0.5 ? "a" : "b") + "\" d=\"M" + r.Number(0, 600) + " "
                + r.Number(0, 400);
            for (int k = 0; k < 12; ++k) {
                const double pick = r.Next();
                if (pick < 0.4)
                    svg += " L" + r.Number(0, 600) + " " + r.Number(0, 400);
                else if (pick < 0.8)
                    svg += " C" + r.Number(0, 600) + " " + r.Number(0, 400) + " " + r.Number(0, 600) + " "
                        + r.Number(0, 400) + " " + r.Number(0, 600) + " " + r.Number(0, 400);
                else
                    svg += " A" + r.Number(5, 50) + " " + r.Number(5, 50) + " " + r.Number(0, 90) + " "
                        + (r.Next() < 0.5 ? "0" : "1") + " " + (r.Next() < 0.5 ? "0" : "1") + " "
                        + r.Number(0, 600) + " " + r.Number(0, 400);
            }
            svg += " Z\"/>\n";
            ++paths;
        }
        svg += "</g>\n";
    }
    svg += "</svg>\n";
    return svg;
}

// `count` closed paths of four cubics each (small rounded blobs, as a
// traced or nested design has), in groups of 100 under translate, rotate
// and scale transforms, filled and stroked in three colours.
inline QByteArray CubicGroupsDrawing(int count)
{
    Sequence r;
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600mm\" height=\"400mm\" "
                     "viewBox=\"0 0 600 400\">\n";
    static const char* const colours[] = {"#ff0000", "#00a000", "#0000ff"};
    for (int made = 0; made < count;) {
        svg += "<g transform=\"translate(" + r.Number(0, 500) + " " + r.Number(0, 300) + ") rotate("
            + r.Number(-180, 180) + ") scale(" + r.Number(0.5, 2) + ")\">\n";
        for (int i = 0; i < 100 && made < count; ++i, ++made) {
            const double cx = r.Next() * 100.0, cy = r.Next() * 100.0, rad = 1.0 + r.Next() * 4.0;
            auto n = [](double v) { return QByteArray::number(v, 'f', 3); };
            svg += QByteArray("<path stroke=\"") + colours[made % 3] + "\" fill=\"none\" d=\"M" + n(cx + rad) + " "
                + n(cy);
            // Four quarter arcs as cubics, each control pulled by a random
            // amount so that no two blobs are the same.
            const double k = 0.5523 * rad * (0.8 + 0.4 * r.Next());
            svg += " C" + n(cx + rad) + " " + n(cy + k) + " " + n(cx + k) + " " + n(cy + rad) + " " + n(cx) + " "
                + n(cy + rad);
            svg += " C" + n(cx - k) + " " + n(cy + rad) + " " + n(cx - rad) + " " + n(cy + k) + " " + n(cx - rad)
                + " " + n(cy);
            svg += " C" + n(cx - rad) + " " + n(cy - k) + " " + n(cx - k) + " " + n(cy - rad) + " " + n(cx) + " "
                + n(cy - rad);
            svg += " C" + n(cx + k) + " " + n(cy - rad) + " " + n(cx + rad) + " " + n(cy - k) + " " + n(cx + rad)
                + " " + n(cy) + " Z\"/>\n";
        }
        svg += "</g>\n";
    }
    svg += "</svg>\n";
    return svg;
}

// The application record a window has when File > Import runs.
struct ImportRoadRecord {
    AppState state;
    ImportRoadRecord()
    {
        state.preferences = MakeOwned<Preferences>();
        BuildLayerTable();
        state.fontRegistry = MakeOwned<FontRegistry>();
        state.textWelder = Owned<TextWelder>(new OffsetTextWelder, [](TextWelder* p) { delete p; });
        state.barcodeSvgReader = Owned<BarcodeSvgReader>(new SvgBarcodeReader, [](BarcodeSvgReader* p) { delete p; });
    }
};

// What the main window does with a vector file named for import: find the
// translator by the extension, read the file whole, import, and centre the
// result on the point asked for (the middle of the view for File > Import).
// Null with the reason when the file cannot be read or nothing is imported.
inline std::unique_ptr<Shape> ImportThroughRoad(const QString& path, QString& reason,
                                                const Point2& centre = Point2(300.0f, 200.0f))
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    std::unique_ptr<Translator> translator(FindTranslatorByExtension(dot < 0 ? QString() : path.mid(dot + 1), 1));
    if (!translator) {
        reason = QStringLiteral("no translator");
        return nullptr;
    }
    translator->SetSourcePath(path);
    QByteArray bytes;
    if (!ImportFileBytes::Read(path, bytes, reason))
        return nullptr;
    std::unique_ptr<Shape> result(translator->ImportBytes(std::move(bytes)));
    if (!result) {
        reason = QStringLiteral("nothing imported");
        return nullptr;
    }
    // The window's placing takes the paths' bounds on threads first.
    ThreadedBounds::Prepare(result.get());
    const Rect2 b = result->GetBounds();
    result->Translate(Point2(centre.x - (b.x + b.w / 2.0f), centre.y - (b.y + b.h / 2.0f)));
    return result;
}

}  // namespace svgroad
