// libFuzzer target: project and shape-list bytes through the readers, and
// what was read, when it holds shapes, through the writer in both geometry
// grammars and the reader once more; and the same bytes imported as a
// project file.

#include <QBuffer>
#include <QByteArray>
#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "document/document.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "services/preferences.h"
#include "text/fontregistry.h"
#include "translators/kstxtranslator.h"

#include "layertablereset.h"

namespace {

// Made once and never destroyed: the process ends inside the fuzzer, and
// tearing Qt down from exit handlers would crash in Qt's own globals.
QApplication* g_app = nullptr;
AppState* g_state = nullptr;
LayerTableReset* g_layers = nullptr;
unsigned g_inputs = 0;

// Inputs beyond this size only slow the search down.
constexpr size_t kMaxInput = 256 * 1024;

// Lower read limits, reached by inputs of a few hundred bytes through the
// same checks: shapes nested 17 deep are refused, and pictures are bounded
// to 256 x 256 pixels each and in all (the program's 8192 x 8192 takes
// seconds to decode).
void LowerReadLimits(Document& doc)
{
    doc.readLimits.maxDepth = 16;
    doc.readLimits.maxImagePixels = qint64(1) << 16;
    doc.readLimits.maxFilePixels = qint64(1) << 16;
}

// Whether this input's reset is compared with a fresh build: every input in
// the suite's replay; in the search one in 64 (a fresh build and the
// comparison cost about a millisecond, as much as reading, writing and
// reading again a project of a few shapes: one in 16 took 4 % of a run). A
// reader path that changes a field the reset misses is taken by many inputs
// of a run, so the search still finds it, and the input that fails is the
// one that changed it.
bool CheckResetNow()
{
#ifdef KX_FUZZ_SEARCH
    return g_inputs % 64 == 0;
#else
    return true;
#endif
}

// The readers log what they leave out and the fonts they put in place of
// missing ones; the log would drown a run.
void ProjectFuzzDiscardMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// Whether the bytes were read.
bool ReadAndWriteBack(const QByteArray& bytes, bool asProject)
{
    QByteArray written[2];
    {
        Document doc;
        LowerReadLimits(doc);
        doc.SetPathDataSharing(true);
        QByteArray input = bytes;
        QBuffer in(&input);
        in.open(QIODevice::ReadOnly);
        const bool ok = asProject ? doc.ReadProject(&in) : doc.ReadShapes(&in, false);
        if (!ok)
            return false;
        // Without shapes a project holds every layer's settings: the writer
        // and reader of the settings a project with shapes holds, for 64
        // layers, and no geometry. Written back for every such input they
        // held the search to a few hundred inputs a second.
        if (!doc.GetFirstShape())
            return true;
        for (const int version : {0, 1}) {
            QBuffer buffer(&written[version]);
            buffer.open(QIODevice::WriteOnly);
            doc.WriteProject(&buffer, version, QStringLiteral("fuzz"));
        }
    }
    for (const int version : {0, 1}) {
        Document again;
        LowerReadLimits(again);
        again.SetPathDataSharing(true);
        QBuffer buffer(&written[version]);
        buffer.open(QIODevice::ReadOnly);
        again.ReadProject(&buffer);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A bitmap naming an image file that is not there asks in a box; boxes
    // are widgets and are answered here without being shown.
    g_app = new QApplication(*argc, *argv);
    SetMessageBoxResponder([](const MessageBoxCall&) { return -1; });
    qInstallMessageHandler(ProjectFuzzDiscardMessages);
    g_state = new AppState();
    g_state->preferences = MakeOwned<Preferences>();
    // Texts find their fonts in the registry the main window makes and its
    // font list fills at start, not in the system's font database each time.
    g_state->fontRegistry = MakeOwned<FontRegistry>();
    g_state->fontRegistry->FillSystemFonts();
    g_layers = new LayerTableReset();
    g_layers->Take();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    // Every input starts from the same layer settings; its roads then read
    // one after another into them, as the program opens and imports files
    // one after another. They are put back after the input, once no
    // document refers to them, so that a reset that missed a field fails
    // on the input that changed it.
    // The shape-list reader takes a project's shapes too, as the import
    // below does: a project is read as a shape list there, once, and
    // written back only by the project road. Bytes the project reader
    // refused go to the shape-list reader alone: the import would read them
    // with the same reader into a new document again, and the import's own
    // steps (mirroring, grouping) are reached by the projects.
    if (ReadAndWriteBack(bytes, true)) {
        // Imported as a project file. Its messages go to the log: a box
        // built for every input cost more than the reading (the box itself
        // is no reader of outside bytes).
        KSTXTranslator translator;
        translator.quiet = true;
        translator.SetSourcePath(QStringLiteral("/fuzz/p.kstx2"));
        std::unique_ptr<Shape> imported(translator.Import(bytes.constData(), bytes.size()));
    } else {
        ReadAndWriteBack(bytes, false);
    }
    g_layers->Restore();
    if (CheckResetNow()) {
        const QString difference = g_layers->DifferenceFromFreshBuild();
        if (!difference.isEmpty()) {
            std::fprintf(stderr, "projectreader: the layer table reset differs from a fresh build: %s\n",
                         qPrintable(difference));
            std::abort();
        }
    }
    ++g_inputs;
    return 0;
}
