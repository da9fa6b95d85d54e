// libFuzzer target: arbitrary bytes through the SHX font reader; every glyph
// of what was read is then interpreted on its own and in one string, and
// measured, so that damaged byte codes meet the interpreter too. It aborts
// when a glyph the reader kept runs out of strokes in the interpreter.

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "text/kxfontmetrics.h"
#include "text/shxfont.h"

namespace {

// Made once and never destroyed (see svgimport_fuzz.cpp).
QGuiApplication* g_app = nullptr;

constexpr size_t kMaxInput = 64 * 1024;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_app = new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    SHXFont font;
    // A lower stroke bound keeps inputs of many costly glyphs quick.
    font.maxGlyphStrokes = 4096;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    if (!font.Parse(bytes))
        return 0;
    // The reader's promise: every code points at a glyph.
    for (auto it = font.codeToGlyph.constBegin(); it != font.codeToGlyph.constEnd(); ++it) {
        if (it.value() < 0 || it.value() >= font.glyphs.size())
            std::abort();
    }
    font.SetHeight(100);
    QString all;
    for (const SHXGlyph& g : font.glyphs) {
        if (g.bytes.size() != g.length && g.code != 0)
            std::abort();
        const QString one(QChar(char16_t(g.code)));
        font.LayOutString(one);
        // The reader's count of a glyph's strokes is never below what the
        // interpreter makes: a glyph it kept never runs out of strokes.
        const int drawn = font.codeToGlyph.value(quint16(g.code), -1);
        if (drawn >= 0 && !font.glyphs.at(drawn).refused && font.strokesLeft < 0)
            std::abort();
        if (!std::isfinite(font.CharWidth(QChar(char16_t(g.code)))))
            std::abort();
        if (all.size() < 4096)
            all += one;
    }
    font.SetItalic(true);
    font.SetLetterSpacing(7.0f);
    font.LayOutString(all);
    KXFont value(KXFont::FlagSHX, QStringLiteral("fuzz"));
    value.SHX = font;
    const KXFontMetrics metrics(value);
    (void)metrics.GetWidth(all);
    (void)metrics.GetHeight();
    return 0;
}
