// libFuzzer target: arbitrary bytes through the SVG reader, with the caps it
// uses on users' files scaled down so that every input stays quick; what was
// read goes through the SVG writer and the reader again.

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <memory>

#include "document/groupshape.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "layers/layertablebuilder.h"
#include "services/preferences.h"
#include "translators/svg/svgelementtree.h"
#include "translators/svg/svgpathdata.h"
#include "translators/svg/svgtranslator.h"

namespace {

// Made once and never destroyed: the process ends inside the fuzzer, and
// tearing Qt down from exit handlers would crash in Qt's own globals.
QApplication* g_app = nullptr;
AppState* g_state = nullptr;

constexpr size_t kMaxInput = 256 * 1024;

bool SameTrees(const SvgElementTree& a, const SvgElementTree& b)
{
    if (a.Size() != b.Size() || a.unresolvedEntities != b.unresolvedEntities)
        return false;
    for (int i = 0; i < a.Size(); ++i) {
        const SvgElement& x = a.At(i);
        const SvgElement& y = b.At(i);
        if (x.qualifiedName != y.qualifiedName || x.localName != y.localName || x.text != y.text
            || x.attributes != y.attributes || x.parent != y.parent || x.firstChild != y.firstChild
            || x.lastChild != y.lastChild || x.nextSibling != y.nextSibling || x.anonymous != y.anonymous)
            return false;
    }
    return true;
}

// What the plain reader reads, the stream reader reads too, to the same
// tree; a difference aborts on the input that made it.
void CheckPlainReader(const char* data, qint64 size)
{
    SvgElementTree::Limits limits;
    limits.maxElements = 20000;
    limits.reader = SvgElementTree::Limits::Reader::PlainOnly;
    SvgElementTree plain;
    if (!plain.Parse(data, size, limits))
        return;
    limits.reader = SvgElementTree::Limits::Reader::StreamOnly;
    SvgElementTree stream;
    if (!stream.Parse(data, size, limits) || !SameTrees(plain, stream))
        std::abort();
}

// Path data is split from the tree's UTF-8 bytes: the input taken as path
// data must give the tokens of its UTF-16 text, to the bit.
void CheckPathTokens(const char* data, size_t size)
{
    const QByteArray bytes(data, int(size));
    QVector<SvgToken> expected;
    TokenizeSvgPathData(QString::fromUtf8(bytes), expected);
    std::vector<SvgToken> room;
    const int count = TokenizeSvgPathData(bytes, room);
    if (count != expected.size())
        std::abort();
    for (int i = 0; i < count; ++i) {
        if (room[size_t(i)].letter != expected[i].letter
            || std::memcmp(&room[size_t(i)].value, &expected[i].value, sizeof(float)) != 0)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_app = new QApplication(*argc, *argv);
    // Refusals and parse errors are boxes; they are answered unseen.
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
    CheckPlainReader(reinterpret_cast<const char*>(data), qint64(size));
    CheckPathTokens(reinterpret_cast<const char*>(data), size);
    SVGTranslator translator;
    // Refusals go to the log instead of a box: building a message box for
    // every refused input took a quarter of the search's time.
    translator.quiet = true;
    translator.maxShapes = 20000;
    translator.maxPicturePixels = 4000000;
    translator.limits.maxElements = 20000;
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
    SVGTranslator writer;
    if (!writer.Export(shapes, &buffer))
        return 0;
    SVGTranslator again;
    again.quiet = true;
    again.maxShapes = 20000;
    again.limits.maxElements = 20000;
    std::unique_ptr<Shape> reread(again.Import(written.constData(), written.size()));
    if (reread)
        reread->GetBounds();
    return 0;
}
