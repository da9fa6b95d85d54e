// libFuzzer target: project and shape-list bytes through the readers, and
// whatever was read through the writer and the reader once more; and the
// same bytes imported as a project file.

#include <QBuffer>
#include <QByteArray>
#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "document/document.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "layers/layertablebuilder.h"
#include "services/preferences.h"
#include "translators/kstxtranslator.h"

namespace {

// Made once and never destroyed: the process ends inside the fuzzer, and
// tearing Qt down from exit handlers would crash in Qt's own globals.
QApplication* g_app = nullptr;
AppState* g_state = nullptr;

// Inputs beyond this size only slow the search down.
constexpr size_t kMaxInput = 256 * 1024;

void ReadAndWriteBack(const QByteArray& bytes, bool asProject)
{
    QByteArray written[2];
    {
        // The layer lists are rebuilt only while no document refers to them.
        BuildLayerTable();
        Document doc;
        doc.SetPathDataSharing(true);
        QByteArray input = bytes;
        QBuffer in(&input);
        in.open(QIODevice::ReadOnly);
        const bool ok = asProject ? doc.ReadProject(&in) : doc.ReadShapes(&in, false);
        if (!ok)
            return;
        for (const int version : {0, 1}) {
            QBuffer buffer(&written[version]);
            buffer.open(QIODevice::WriteOnly);
            doc.WriteProject(&buffer, version, QStringLiteral("fuzz"));
        }
    }
    for (QByteArray& bytesWritten : written) {
        BuildLayerTable();
        Document again;
        again.SetPathDataSharing(true);
        QBuffer buffer(&bytesWritten);
        buffer.open(QIODevice::ReadOnly);
        again.ReadProject(&buffer);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A bitmap naming an image file that is not there asks in a box; boxes
    // are widgets and are answered here without being shown.
    g_app = new QApplication(*argc, *argv);
    SetMessageBoxResponder([](const MessageBoxCall&) { return -1; });
    g_state = new AppState();
    g_state->preferences = MakeOwned<Preferences>();
    BuildLayerTable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    ReadAndWriteBack(bytes, true);
    ReadAndWriteBack(bytes, false);
    // Imported as a project file: the reader's messages go to a box.
    {
        BuildLayerTable();
        KSTXTranslator translator;
        translator.SetSourcePath(QStringLiteral("/fuzz/p.kstx2"));
        std::unique_ptr<Shape> imported(translator.Import(bytes.constData(), bytes.size()));
    }
    return 0;
}
