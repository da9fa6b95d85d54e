// Reading the compiled SHX formats: shape files, big fonts and Unicode
// fonts. Every length and offset is checked against the bytes left before
// anything is read or reserved.

#include "text/shxfont.h"

#include <QDebug>

#include <algorithm>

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
    MeasureMetrics();
    return true;
}
