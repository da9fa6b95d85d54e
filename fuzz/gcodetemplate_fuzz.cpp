// libFuzzer target: any text through the G-code template language and
// engine, and any flavour-defaults file through the profile reader, with the
// bounds checked on every step: compiling and expanding end, an expansion
// never writes more than its block's bound, number texts stay within their
// buffer, and the tokens always give back the text.

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/appstate.h"
#include "gcode/gcodeprofiles.h"
#include "gcode/gcodetemplateengine.h"
#include "jsonduplicatekeys.h"

namespace {

// Made once and never destroyed: the process ends inside the fuzzer.
QCoreApplication* g_app = nullptr;
AppState* g_state = nullptr;

// A little over the engine's own limit, so the limit itself is reached.
constexpr size_t kMaxInput = 96 * 1024;

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "gcodetemplate fuzz: %s\n", what);
        std::abort();
    }
}

void DiscardMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

GCodeTemplateValues ValuesFrom(const uint8_t* data, size_t size)
{
    GCodeTemplateValues values;
    // Every other entry set from the input, so values, overrides and their
    // absence all occur.
    for (int i = 0; i < values.size(); ++i) {
        float v = float(i) * 1.5f;
        if (size >= size_t(4 * (i + 1)))
            std::memcpy(&v, data + 4 * i, sizeof v);
        if (i % 2 == 0) {
            values[i].value = v;
            values[i].isSet = true;
        } else if (i % 3 == 0) {
            values[i].overrideValue = v;
            values[i].overrideSet = true;
        }
    }
    return values;
}

void ExpandChecked(GCodeTemplateEngine& engine, const CompiledBlock& block, GCodeTemplateValues& values, bool forceAll)
{
    QByteArray out("prefix");
    const int before = out.size();
    const bool ok = engine.Expand(block, out, values, forceAll);
    Check(ok == block.isValid, "expansion result differs from validity");
    Check(qint64(out.size() - before) <= block.maxExpandedSize, "expansion wrote more than its bound");
    Check(out.size() == before || out.endsWith('\n'), "expansion did not end its line");
}

// A fresh engine configured for a comment style (bit 0: parentheses, else
// semicolons) and comment suppression (bit 1). Configuring builds the
// engine's tables, which is most of an input's work when done each time, so
// each of the four is configured once and every input works on a copy: the
// copy starts from the same state as a newly configured engine.
GCodeTemplateEngine ConfiguredEngine(uint8_t flags)
{
    static const GCodeTemplateEngine* const configured = [] {
        static GCodeTemplateEngine engines[4];
        for (int style = 0; style < 4; ++style) {
            const QChar open = (style & 1) ? QLatin1Char('(') : QLatin1Char(';');
            const QChar close = (style & 1) ? QLatin1Char(')') : QChar();
            engines[style].Configure(open, close, (style & 2) != 0);
        }
        return engines;
    }();
    return configured[flags & 3];
}

void FuzzTemplate(const uint8_t* data, size_t size)
{
    const uint8_t flags = size > 0 ? data[0] : 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0),
                                           int(size > 0 ? size - 1 : 0));
    GCodeTemplateEngine engine = ConfiguredEngine(flags);
    engine.relativeAxes = (flags & 4) != 0;
    const bool forceAll = (flags & 8) != 0;
    g_state->units.Set((flags >> 4) % 6);

    const QStringList tokens = engine.Tokenize(text);
    Check(tokens.join(QString()) == text, "tokens do not give back the text");

    const CompiledBlock block = engine.CompileBlock(text);
    Check(block.isValid == block.error.isEmpty(), "validity and error disagree");
    GCodeTemplateValues values = ValuesFrom(data, size);
    if (flags & 0x40) {
        QByteArray ignored;
        engine.RestoreMode(1, ignored, values);
        engine.RestoreMode(4, ignored, values);
    }
    ExpandChecked(engine, block, values, forceAll);
    ExpandChecked(engine, block, values, !forceAll);
    ExpandChecked(engine, block, values, forceAll);

    // As a device's own block: the raster falls back to it once.
    QMap<QString, QString> defaults;
    defaults.insert(QStringLiteral("move_cut"), QStringLiteral("G1 [X]{x}[Y]{y}"));
    defaults.insert(QStringLiteral("raster"), QString());
    defaults.insert(QStringLiteral("home"), QStringLiteral("G28"));
    QMap<QString, QString> overrides;
    overrides.insert(QStringLiteral("move_cut"), text);
    engine.CompileBlocks(defaults, overrides);
    Check(engine.allBlocksValid == block.isValid, "device block compiled differently");
    QByteArray out;
    engine.ExpandBlock(QStringLiteral("raster"), out, values, forceAll);
    engine.ExpandBlock(QStringLiteral("home"), out, values, forceAll);

    // Number texts from the raw bytes.
    for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
        float x;
        std::memcpy(&x, data + i, sizeof x);
        char buffer[GCodeTemplateEngine::kNumberBufferSize];
        const int n = GCodeTemplateEngine::FormatNumberToBuffer(buffer, x, int(data[i]) - 100);
        Check(n > 0 && n <= GCodeTemplateEngine::kNumberBufferSize, "number text outside its buffer");
        engine.RoundValue(x, (data[i] & 1) != 0);
    }
}

void FuzzDefaults(const QByteArray& json)
{
    GCodeTemplateEngine engine = ConfiguredEngine(0);
    GCodeProfiles profiles(&engine);
    profiles.ReadProfilesJsonFrom(json);
    profiles.ReadDefaultsJsonFrom(json);
    for (int flavor = 0; flavor < GCodeProfiles::kFlavorCount; ++flavor) {
        profiles.flavor = flavor;
        profiles.LoadDefaultBlocks(false);
        GCodeTemplateValues values = ValuesFrom(reinterpret_cast<const uint8_t*>(json.constData()), size_t(json.size()));
        for (auto it = engine.compiledBlocks.constBegin(); it != engine.compiledBlocks.constEnd(); ++it)
            ExpandChecked(engine, it.value(), values, false);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_app = new QCoreApplication(*argc, *argv);
    g_state = new AppState();
    qInstallMessageHandler(DiscardMessages);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    if (size > 0 && data[0] == '{') {
        const QByteArray json(reinterpret_cast<const char*>(data), int(size));
        if (!FuzzJsonHasDuplicateKey(json))
            FuzzDefaults(json);
    } else
        FuzzTemplate(data, size);
    return 0;
}
