// libFuzzer target: arbitrary bytes through the DXF reader, with a lower
// shape cap so that every input stays quick; what was read goes through the
// DXF writer (into a bounded buffer). What the writer makes is not read
// again for every input: it is a drawing of circles, polylines and layers
// that the reader takes from the seeds already (two of them are the
// writer's own files), and reading it again cost a tenth of the run.

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "layers/layertablebuilder.h"
#include "services/preferences.h"
#include "text/fontregistry.h"
#include "translators/dxf/dxftranslator.h"

namespace {

// Made once and never destroyed: the process ends inside the fuzzer, and
// tearing Qt down from exit handlers would crash in Qt's own globals.
QApplication* g_app = nullptr;
AppState* g_state = nullptr;

constexpr size_t kMaxInput = 256 * 1024;

// The program's cap is a million shapes; an insert bomb meets this one
// after a few thousand placeholders, in a few milliseconds, through the
// same counting.
constexpr qint64 kMaxShapes = 2000;

// The writer flattens every curve but circular arcs within 0.005 mm: a few
// letters or one ellipse come out as tens of KB, which only repeat the
// vertex writer. Past the longest input of the search the writer meets a
// full device, which it must report.
constexpr qint64 kMaxWritten = 4096;

// A written vertex takes some 40 bytes or more: a drawing of more pieces
// than this fills the device whatever its curves, and is not written.
constexpr int kMaxWrittenPieces = int(kMaxWritten / 40);

int DxfFuzzPieces(Shape* shape)
{
    if (shape->GetType() == ShapeType::Group) {
        int pieces = 0;
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c && pieces <= kMaxWrittenPieces; c = c->Next())
            pieces += DxfFuzzPieces(c);
        return pieces;
    }
    PathShape* path = shape->GetPath();
    return path ? path->prims.Size() : 0;
}

class DxfFuzzBoundedBuffer : public QBuffer
{
public:
    using QBuffer::QBuffer;

protected:
    qint64 writeData(const char* bytes, qint64 count) override
    {
        if (size() + count > kMaxWritten)
            return -1;
        return QBuffer::writeData(bytes, count);
    }
};

// The reader logs what it leaves out, and the curve flattener every piece
// it stops at its depth bound: thousands of lines for one input.
void DxfFuzzDiscardMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_app = new QApplication(*argc, *argv);
    SetMessageBoxResponder([](const MessageBoxCall&) { return -1; });
    qInstallMessageHandler(DxfFuzzDiscardMessages);
    g_state = new AppState();
    g_state->preferences = MakeOwned<Preferences>();
    // Texts find their fonts in the registry the main window makes and its
    // font list fills at start, not in the system's font database each time.
    g_state->fontRegistry = MakeOwned<FontRegistry>();
    g_state->fontRegistry->FillSystemFonts();
    BuildLayerTable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    // Inputs of odd length are read with the join the window runs by
    // default (plain lines kept as records until it ends), the others with
    // the reader alone, so that both roads meet every input the search makes.
    g_state->preferences->DXFAutoClose = (size & 1) ? 0.01f : 0.0f;
    DXFTranslator translator;
    translator.quiet = true;
    translator.maxShapes = kMaxShapes;
    // As the window reads a file: the reader owns the bytes and lets them go
    // once the entities are read.
    std::unique_ptr<Shape> result(
        translator.ImportBytes(QByteArray(reinterpret_cast<const char*>(data), int(size))));
    if (!result)
        return 0;
    result->GetBounds();
    if (DxfFuzzPieces(result.get()) > kMaxWrittenPieces)
        return 0;
    QVector<Shape*> shapes;
    for (Shape* s = static_cast<GroupShape*>(result.get())->FirstChild(); s; s = s->Next())
        shapes.append(s);
    QByteArray written;
    DxfFuzzBoundedBuffer buffer(&written);
    buffer.open(QIODevice::WriteOnly);
    DXFTranslator writer;
    writer.Export(shapes, &buffer);
    return 0;
}
