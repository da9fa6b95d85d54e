// Reading the compiled SHX formats: shape files, big fonts and Unicode
// fonts. Every length and offset is checked against the bytes left before
// anything is read or reserved.

#include "text/shxfont.h"

#include <QDebug>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// A bounded little-endian reader over the file's bytes.
struct Cursor {
    const QByteArray& data;
    qint64 pos = 0;

    qint64 Left() const { return qint64(data.size()) - pos; }
    bool U16(quint32& out)
    {
        if (Left() < 2)
            return false;
        out = quint32(quint8(data.at(int(pos)))) | (quint32(quint8(data.at(int(pos + 1)))) << 8);
        pos += 2;
        return true;
    }
    bool U32(quint32& out)
    {
        quint32 lo = 0, hi = 0;
        if (Left() < 4 || !U16(lo) || !U16(hi))
            return false;
        out = lo | (hi << 16);
        return true;
    }
    // The text up to the next zero byte, as UTF-8; the cursor moves past
    // the zero (or to the end when there is none).
    QString Text()
    {
        const int from = int(pos);
        const int zero = data.indexOf('\0', from);
        const int end = zero < 0 ? data.size() : zero;
        pos = zero < 0 ? data.size() : zero + 1;
        return QString::fromUtf8(data.constData() + from, end - from);
    }
    QByteArray Take(qint64 count)
    {
        const QByteArray out = data.mid(int(pos), int(count));
        pos += count;
        return out;
    }
};

// Reads one glyph's byte codes as the interpreter does (the same operand
// bytes for every command, the skip flag of code 14) without drawing: the
// strokes it makes itself, and the subshape numbers it calls.
struct GlyphCalls {
    qint64 strokes = 0;
    QVector<quint16> calls;
};

GlyphCalls ReadGlyphCalls(const QByteArray& bytes, bool unicode)
{
    GlyphCalls out;
    const int size = bytes.size();
    auto u8 = [&](int at) { return int(quint8(bytes.at(at))); };
    int pos = 0;
    bool skip = false;
    while (pos < size) {
        ++out.strokes;
        const int code = u8(pos++);
        const bool skipping = skip;
        skip = false;
        const int left = size - pos;
        switch (code) {
        case 3:
        case 4:
            pos += left >= 1 ? 1 : 0;
            break;
        case 7: {
            const int width = unicode ? 2 : 1;
            if (left < width) {
                pos = size;
                break;
            }
            const int sub = unicode ? (u8(pos) << 8) | u8(pos + 1) : u8(pos);
            pos += width;
            if (!skipping)
                out.calls.append(quint16(sub));
            break;
        }
        case 8:
            pos = left >= 2 ? pos + 2 : size;
            break;
        case 9:
        case 13:
            while (size - pos >= 2) {
                ++out.strokes;
                const bool end = bytes.at(pos) == 0 && bytes.at(pos + 1) == 0;
                pos += 2;
                if (end)
                    break;
                if (code == 13) {
                    if (size - pos < 1) {
                        pos = size;
                        break;
                    }
                    ++pos;
                }
            }
            break;
        case 10:
            pos += left >= 2 ? 2 : 0;
            break;
        case 11:
            pos += left >= 5 ? 5 : 0;
            break;
        case 12:
            pos += left >= 3 ? 3 : 0;
            break;
        case 14:
            skip = true;
            break;
        default:
            break;
        }
    }
    return out;
}

void LogIncomplete(int index)
{
    qWarning().noquote() << QStringLiteral("--Error: Font file corrupt (incomplete data at character %1)").arg(index);
}

} // namespace

bool SHXFont::Parse(const QByteArray& contents)
{
    if (contents.size() <= 20)
        return false;
    if (contents.startsWith("AutoCAD-86 shapes 1.0") || contents.startsWith("AutoCAD-86 shapes 1.1"))
        return ParseShapes(contents);
    if (contents.size() <= 21)
        return false;
    if (contents.startsWith("AutoCAD-86 bigfont 1.0"))
        return ParseBigFont(contents);
    if (contents.startsWith("AutoCAD-86 unifont 1.0"))
        return ParseUnicode(contents);
    return false;
}

int SHXFont::RefuseCostlyGlyphs()
{
    const int count = glyphs.size();
    std::vector<GlyphCalls> read(static_cast<size_t>(count));
    bool anyCalls = false;
    for (int i = 0; i < count; ++i) {
        read[size_t(i)] = ReadGlyphCalls(glyphs.at(i).bytes, unicode);
        anyCalls = anyCalls || !read[size_t(i)].calls.isEmpty();
    }
    // The strokes of glyph g drawn at subshape depth d: its own, and for
    // each call the callee's at d + 1 (calls past the depth limit and to
    // codes without a glyph draw nothing). Counted once per glyph and
    // depth, and no further than one past the bound, so the count costs
    // the font's bytes times the depth limit however much the calls nest.
    const qint64 cap = qint64(std::max(maxGlyphStrokes, 0)) + 1;
    constexpr int depths = MaxSubshapeDepth + 1;
    std::vector<qint32> memo(anyCalls ? size_t(count) * depths : 0, -1);
    std::function<qint64(int, int)> strokes = [&](int g, int depth) -> qint64 {
        const GlyphCalls& own = read[size_t(g)];
        if (own.calls.isEmpty())
            return std::min(own.strokes, cap);
        qint32& known = memo[size_t(g) * depths + size_t(depth)];
        if (known >= 0)
            return known;
        qint64 total = own.strokes;
        for (quint16 sub : own.calls) {
            if (total >= cap)
                break;
            const auto it = codeToGlyph.constFind(sub);
            if (depth + 1 <= MaxSubshapeDepth && it != codeToGlyph.constEnd())
                total += strokes(it.value(), depth + 1);
        }
        known = qint32(std::min(total, cap));
        return known;
    };
    int refused = 0;
    for (int i = 0; i < count; ++i) {
        glyphs[i].refused = strokes(i, 0) > maxGlyphStrokes;
        refused += glyphs[i].refused ? 1 : 0;
    }
    return refused;
}

bool SHXFont::SplitGlyphName(SHXGlyph& glyph)
{
    const int zero = glyph.bytes.indexOf('\0');
    if (zero < 0)
        return false;
    glyph.name = QString::fromUtf8(glyph.bytes.constData(), zero);
    glyph.bytes.remove(0, zero + 1);
    glyph.length -= zero + 1;
    return true;
}

bool SHXFont::ParseShapes(const QByteArray& data)
{
    if (data.size() < 30)
        return false;
    Cursor c{data, 28};
    quint32 count = 0;
    c.U16(count);
    unicode = false;
    glyphs.clear();
    codeToGlyph.clear();
    if (qint64(count) * 4 > c.Left())
        return false; // the index alone runs beyond the file
    glyphs.reserve(int(count));
    for (quint32 i = 0; i < count; ++i) {
        quint32 code = 0, length = 0;
        if (!c.U16(code) || !c.U16(length))
            return false;
        codeToGlyph.insert(quint16(code), glyphs.size());
        SHXGlyph g;
        g.code = qint32(code);
        g.length = qint32(length);
        glyphs.append(g);
    }
    const bool described = !glyphs.isEmpty() && glyphs.first().code == 0;
    if (described) {
        glyphs.first().length = 4;
        name = c.Text();
    }
    for (int i = 0; i < glyphs.size(); ++i) {
        SHXGlyph& g = glyphs[i];
        if (c.Left() < g.length) {
            LogIncomplete(i);
            return false;
        }
        g.bytes = c.Take(g.length);
    }
    for (int i = described ? 1 : 0; i < glyphs.size(); ++i)
        SplitGlyphName(glyphs[i]);
    RefuseCostlyGlyphs();
    MeasureMetrics();
    return true;
}

bool SHXFont::ParseBigFont(const QByteArray& data)
{
    if (data.size() <= 30)
        return false;
    Cursor c{data, 29};
    quint32 ranges = 0;
    c.U16(ranges);
    if (qint64(ranges) * 4 > c.Left())
        return false;
    c.pos += qint64(ranges) * 4;
    unicode = false;
    bool first = true;
    qint64 firstOffset = 0;
    for (;;) {
        quint32 code = 0, length = 0, offset = 0;
        if (!c.U16(code) || !c.U16(length) || !c.U32(offset))
            return false;
        if (first)
            firstOffset = offset;
        // The definitions begin where the first entry points: an entry that
        // reaches past that is no entry (for a first offset inside the
        // index, there are none).
        if (c.pos > firstOffset)
            break;
        const bool wasFirst = first;
        first = false;
        if (code == 0 && !wasFirst)
            continue;
        if (qint64(offset) >= data.size() || qint64(offset) + qint64(length) > data.size())
            return false;
        SHXGlyph g;
        g.code = qint32(code);
        g.length = qint32(length);
        g.bytes = data.mid(int(offset), int(length));
        codeToGlyph.insert(quint16(code), glyphs.size());
        glyphs.append(g);
    }
    for (auto it = codeToGlyph.constBegin(); it != codeToGlyph.constEnd(); ++it)
        SplitGlyphName(glyphs[it.value()]);
    RefuseCostlyGlyphs();
    MeasureMetrics();
    return true;
}

bool SHXFont::ParseUnicode(const QByteArray& data)
{
    if (data.size() < 29)
        return false;
    Cursor c{data, 25};
    quint32 count = 0;
    c.U32(count);
    if (count > 65535)
        return false;
    unicode = true;
    glyphs.clear();
    codeToGlyph.clear();
    // Every entry takes at least four bytes: no more can be in the file.
    glyphs.reserve(int(std::min<qint64>(count, c.Left() / 4 + 1)));
    for (quint32 i = 0; i < count; ++i) {
        quint32 code = 0, length = 0;
        if (i > 0 && !c.U16(code))
            return false;
        if (!c.U16(length))
            return false;
        if (i == 0) {
            name = c.Text();
            length = 6;
        }
        if (c.Left() < qint64(length)) {
            LogIncomplete(int(i));
            return false;
        }
        SHXGlyph g;
        g.code = qint32(code);
        g.length = qint32(length);
        g.bytes = c.Take(length);
        codeToGlyph.insert(quint16(code), glyphs.size());
        glyphs.append(g);
    }
    for (int i = 1; i < glyphs.size(); ++i)
        SplitGlyphName(glyphs[i]);
    RefuseCostlyGlyphs();
    MeasureMetrics();
    return true;
}
