// libFuzzer target: arbitrary bytes through the Illustrator, PDF and EPS
// reader, with its caps lowered so that every input stays quick; what was
// read goes through the Illustrator writer and the reader again.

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
#include "foundation/widgets/numericentrydialog.h"
#include "layers/layertablebuilder.h"
#include "services/preferences.h"
#include "translators/ai/aitranslator.h"

namespace {

QApplication* g_app = nullptr;
AppState* g_state = nullptr;

constexpr size_t kMaxInput = 512 * 1024;

void LowerCaps(AITranslator& t)
{
    // What the reader says goes to the log (discarded below): a message box
    // built for every refusal and report cost a twentieth of the run.
    t.quiet = true;
    // Low enough that a bomb reaches its cap in a millisecond or two, so
    // that its mutations do not hold the search under 1,000 inputs a second.
    t.streamLimits.maxOutput = 256 * 1024;
    t.maxDecodedTotal = 1024 * 1024;
    t.maxRasterPixels = 1 << 16;
    t.maxObjects = 20000;
    t.maxPathSegments = 50000;
}

// The reader logs what it takes every file for and every refusal: a line
// to the terminal for every input, which a search of thousands of inputs a
// second only pays for.
void DiscardReaderLog(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_app = new QApplication(*argc, *argv);
    qInstallMessageHandler(DiscardReaderLog);
    SetMessageBoxResponder([](const MessageBoxCall&) { return -1; });
    // Multi-page files ask for a page: the last one, which a huge page count
    // makes the hardest to find.
    SetNumericEntryResponder([](const NumericEntryCall& call, int& value) {
        value = call.maximum;
        return true;
    });
    g_state = new AppState();
    g_state->preferences = MakeOwned<Preferences>();
    BuildLayerTable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    AITranslator translator;
    LowerCaps(translator);
    std::unique_ptr<Shape> result(translator.Import(reinterpret_cast<const char*>(data), qint64(size)));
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
    AITranslator writer;
    if (!writer.Export(shapes, &buffer))
        return 0;
    AITranslator again;
    LowerCaps(again);
    std::unique_ptr<Shape> reread(again.Import(written.constData(), written.size()));
    if (reread)
        reread->GetBounds();
    return 0;
}
