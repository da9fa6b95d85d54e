// libFuzzer target: arbitrary bytes through the plotter, G-code, Ruida job
// and SignCut Pro readers. The first byte picks the reader (its value modulo
// 4: HPGL, G-code, Ruida job, SignCut Pro), the rest is the file. What was
// read goes through the SVG writer, as an import's shapes would.

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "document/groupshape.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "layers/layertablebuilder.h"
#include "services/preferences.h"
#include "translators/gcode/gcodetranslator.h"
#include "translators/hpgl/hpgltranslator.h"
#include "translators/rd/rdtranslator.h"
#include "translators/scpro/scprotranslator.h"
#include "translators/svg/svgtranslator.h"

namespace {

// Made once and never destroyed: the process ends inside the fuzzer, and
// tearing Qt down from exit handlers would crash in Qt's own globals.
QApplication* g_app = nullptr;
AppState* g_state = nullptr;

// Larger inputs only repeat the work of the seeds (the readers' larger
// fixtures are read by their own tests) and slow the search.
constexpr size_t kMaxInput = 4096;
// Low enough that a hostile input stays quick, high enough for the seeds.
constexpr qint64 kMaxVertices = 200000;

template <class T>
std::unique_ptr<Translator> Make()
{
    auto t = std::make_unique<T>();
    t->quiet = true;
    t->maxVertices = kMaxVertices;
    return t;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_app = new QApplication(*argc, *argv);
    SetMessageBoxResponder([](const MessageBoxCall&) { return -1; });
    g_state = new AppState();
    g_state->preferences = MakeOwned<Preferences>();
    BuildLayerTable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kMaxInput)
        return 0;
    std::unique_ptr<Translator> reader;
    switch (data[0] % 4) {
    case 0:
        reader = Make<HPGLTranslator>();
        break;
    case 1:
        reader = Make<GCodeTranslator>();
        break;
    case 2:
        reader = Make<RDTranslator>();
        break;
    default:
        reader = Make<SCProTranslator>();
        break;
    }
    // The mirror preferences ride on the selector's upper bits.
    g_state->preferences->MirrorX = (data[0] & 0x10) != 0;
    g_state->preferences->MirrorY = (data[0] & 0x20) != 0;
    g_state->preferences->Hpgl_1000 = (data[0] & 0x40) != 0;
    std::unique_ptr<Shape> result(reader->Import(reinterpret_cast<const char*>(data + 1), qint64(size - 1)));
    if (!result)
        return 0;
    result->GetBounds();
    QVector<Shape*> shapes;
    if (result->GetType() == ShapeType::Group) {
        for (Shape* s = static_cast<GroupShape*>(result.get())->FirstChild(); s; s = s->Next())
            shapes.append(s);
    } else {
        shapes.append(result.get());
    }
    QByteArray written;
    QBuffer buffer(&written);
    buffer.open(QIODevice::WriteOnly);
    SVGTranslator writer;
    writer.Export(shapes, &buffer);
    return 0;
}
