/*
 * Writes and reads a path's vertices and prims in two forms: compact text lists, and one XML
 * element per vertex or prim. One helper builds the compact vertex text, whether it goes into a
 * single array or to a sink in pieces, so both give the same bytes. The readers append to the
 * path. Vertices have to be read before prims, because prims are checked against the vertex count
 * or, for the two line keywords, generated from it.
 */
#include "document/io/pathlisttext.h"

#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/io/xmlnumbers.h"
#include "document/pathshape.h"

namespace PathListText {

namespace {

bool IsLine(const PathPrim& p, int p0, int p1)
{
    // Direction counts: a line from 1 to 0 does not match (0, 1), since the keywords bring back
    // forward lines.
    return p.type == PathPrim::LineType && p.p0 == p0 && p.p1 == p1;
}

// Every prim is the line (i, i+1) for i below `count`.
bool LinesInSequence(const PathShape& path, int count)
{
    // Reads the prims without a bounds check, so `count` must not exceed their number.
    for (int i = 0; i < count; ++i)
        if (!IsLine(path.prims[i], i, i + 1))
            return false;
    return true;
}

bool InRange(const PathShape& path, qint32 a, qint32 b)
{
    // With no vertices, any pair is refused.
    const int n = path.verts.Size();
    return a >= 0 && a < n && b >= 0 && b < n;
}

} // namespace

namespace {

// The most one vertex's text takes while it is written: every number is
// given a whole number buffer, though it uses at most 14 characters.
constexpr int kVertexTextRoom = 4 + 6 * (3 + kFloatTextMax);

// Writes the vertex's text at `out`, which has kVertexTextRoom bytes of
// room, and returns its end.
char* AppendVertexText(const PathVertex& v, char* out)
{
    *out++ = 'V';
    // Nothing separates y from what follows: the next letter ends the number, as in "V1.5 2c0x3S".
    out += FormatFloatG(v.x, 8, out);
    *out++ = ' ';
    out += FormatFloatG(v.y, 8, out);
    const struct {
        char name[4];
        float value;
    } controls[] = {{"c0x", v.c0x}, {"c0y", v.c0y}, {"c1x", v.c1x}, {"c1y", v.c1y}};
    // Control values of zero are left out. Three bytes are copied, which leaves out the name's
    // terminating zero.
    for (const auto& c : controls) {
        if (c.value != 0.0f) {
            std::memcpy(out, c.name, 3);
            out += 3;
            out += FormatFloatG(c.value, 8, out);
        }
    }
    // The letter carries no value, so any nonzero sm reads back as 1.
    if (v.sm != 0)
        *out++ = 'S';
    return out;
}

} // namespace

QByteArray VertListBytes(const PathShape& path)
{
    // Sized for the longest text the list can take (eight significant
    // digits: at most 14 characters a number) and written in place, so a
    // long outline is never copied into a larger array while it grows;
    // pages sized and not written are never touched.
    constexpr qint64 NumberMax = 14;
    // The 3 stands for "V", the space and "S"; each control value adds a three-letter name and a
    // number. A vertex without control values counts 31 bytes, one with all four 99.
    qint64 bound = 0;
    for (const PathVertex& v : path.verts)
        bound += 3 + 2 * NumberMax + (3 + NumberMax) * ((v.c0x != 0.0f) + (v.c0y != 0.0f) + (v.c1x != 0.0f) + (v.c1y != 0.0f));
    QByteArray out;
    if (bound + kVertexTextRoom > (qint64(1) << 30)) {
        // Beyond what one array holds: the text as it grows.
        char text[kVertexTextRoom];
        for (const PathVertex& v : path.verts)
            out.append(text, int(AppendVertexText(v, text) - text));
        return out;
    }
    // AppendVertexText wants kVertexTextRoom free bytes even for the last vertex, hence the room
    // beyond the bound. The test above keeps the sum within an int.
    out.resize(int(bound + kVertexTextRoom));
    char* const begin = out.data();
    char* end = begin;
    for (const PathVertex& v : path.verts)
        end = AppendVertexText(v, end);
    out.resize(int(end - begin));
    return out;
}

void VertListPieces(const PathShape& path, int pieceBytes, const std::function<void(const char*, int)>& sink)
{
    // A piece ends at the first vertex that brings it to this size, so vertices are never split.
    // At most piece - 1 bytes are pending when a vertex is added, which leaves kVertexTextRoom
    // free. A size of zero or less sends each vertex by itself.
    const int piece = std::max(pieceBytes, 1);
    QByteArray buffer(piece + kVertexTextRoom, Qt::Uninitialized);
    char* const begin = buffer.data();
    char* end = begin;
    for (const PathVertex& v : path.verts) {
        end = AppendVertexText(v, end);
        if (end - begin >= piece) {
            // The bytes are valid during the call alone, because the next vertex overwrites the
            // buffer.
            sink(begin, int(end - begin));
            end = begin;
        }
    }
    // The last piece may be shorter. A path without vertices never reaches the sink.
    if (end != begin)
        sink(begin, int(end - begin));
}

QString VertList(const PathShape& path)
{
    return QString::fromLatin1(VertListBytes(path));
}

QByteArray PrimListBytes(const PathShape& path)
{
    const int n = path.verts.Size();
    const int m = path.prims.Size();
    if (m == 0)
        return QByteArrayLiteral("LineOpen");
    // With four vertices, the lines (0,1) (1,2) (2,3) (3,0) give "LineClosed", and the first three
    // alone give "LineOpen". A curve, a reversed line or another order needs the full list.
    if (m == n && LinesInSequence(path, m - 1) && IsLine(path.prims[m - 1], n - 1, 0))
        return QByteArrayLiteral("LineClosed");
    if (m == n - 1 && LinesInSequence(path, m))
        return QByteArrayLiteral("LineOpen");
    // A long text's outline has hundreds of thousands of prims: the digits
    // are written straight into the bytes, without a string per number.
    QByteArray out;
    // Room for a letter, a space and two six-digit indices per prim; the array grows if that is
    // not enough.
    out.reserve(m * 14);
    char digits[12];
    auto append = [&](qint32 value) {
        // Taking the magnitude as unsigned also works for the smallest qint32, whose negation
        // would overflow. Digits fill the buffer from its end, at most ten and a sign, and the do
        // loop still writes "0" for zero.
        quint32 u = value < 0 ? 0u - quint32(value) : quint32(value);
        int k = int(sizeof digits);
        do {
            digits[--k] = char('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (value < 0)
            digits[--k] = '-';
        out.append(digits + k, int(sizeof digits) - k);
    };
    for (const PathPrim& p : path.prims) {
        // Gives text such as "B0 1L1 2": the letter of the next prim ends the second index.
        out += p.IsBezier() ? 'B' : 'L';
        append(p.p0);
        out += ' ';
        append(p.p1);
    }
    return out;
}

QString PrimList(const PathShape& path)
{
    return QString::fromLatin1(PrimListBytes(path));
}

void WriteVertElement(QXmlStreamWriter& w, const PathVertex& v)
{
    w.writeStartElement(QStringLiteral("V"));
    w.writeAttribute(QStringLiteral("vx"), FormatReal8(v.x));
    w.writeAttribute(QStringLiteral("vy"), FormatReal8(v.y));
    // Here an omitted c0x or c1x means 1 and an omitted c0y or c1y means 0, while the compact list
    // omits zeros for all four. ReadVertElement has to start from matching values.
    if (v.c0x != 1.0f)
        w.writeAttribute(QStringLiteral("c0x"), FormatReal8(v.c0x));
    if (v.c0y != 0.0f)
        w.writeAttribute(QStringLiteral("c0y"), FormatReal8(v.c0y));
    if (v.c1x != 1.0f)
        w.writeAttribute(QStringLiteral("c1x"), FormatReal8(v.c1x));
    if (v.c1y != 0.0f)
        w.writeAttribute(QStringLiteral("c1y"), FormatReal8(v.c1y));
    if (v.sm != 0)
        w.writeAttribute(QStringLiteral("sm"), QString::number(int(v.sm)));
    w.writeEndElement();
}

void WritePrimElements(QXmlStreamWriter& w, const PathShape& path)
{
    for (const PathPrim& p : path.prims) {
        w.writeStartElement(QStringLiteral("P"));
        w.writeAttribute(QStringLiteral("T"), p.IsBezier() ? QStringLiteral("B") : QStringLiteral("L"));
        w.writeAttribute(QStringLiteral("p0"), QString::number(p.p0));
        w.writeAttribute(QStringLiteral("p1"), QString::number(p.p1));
        w.writeEndElement();
    }
}

void ParseVertList(const QString& text, PathShape& path)
{
    const QByteArray bytes = text.toLatin1();
    ParseVertList(bytes.constData(), bytes.size(), path);
}

void ParseVertList(const char* text, int n, PathShape& path)
{
    QVector<PathVertex>& verts = path.verts.Edit();
    // Every vertex starts with a 'V': room for all of them at once.
    verts.reserve(verts.size() + int(std::count(text, text + n, 'V')));
    // A vertex is complete only when the next "V" or the end of the text arrives, since control
    // values and "S" may follow. Such parts before the first "V" are lost, because "V" starts a
    // fresh vertex.
    bool pending = false;
    PathVertex v;
    int pos = 0;
    while (pos < n) {
        const char c = text[pos];
        if (c == 'V') {
            if (pending)
                verts.append(v);
            v = PathVertex();
            pending = true;
            ++pos;
            v.x = ParseListFloat(text, n, pos);
            v.y = ParseListFloat(text, n, pos);
        } else if (c == 'c' && pos + 2 < n && (text[pos + 1] == '0' || text[pos + 1] == '1')
                   && (text[pos + 2] == 'x' || text[pos + 2] == 'y')) {
            // The digit picks the control point and the letter its axis: "c1y-2" sets c1y to -2.
            const bool first = text[pos + 1] == '0';
            const bool isX = text[pos + 2] == 'x';
            pos += 3;
            const float value = ParseListFloat(text, n, pos);
            (first ? (isX ? v.c0x : v.c0y) : (isX ? v.c1x : v.c1y)) = value;
        } else if (c == 'S') {
            v.sm = 1;
            ++pos;
        } else {
            // Unknown characters, including a "c" that starts no control name, are passed over one
            // at a time.
            ++pos;
        }
    }
    if (pending)
        verts.append(v);
}

void ParsePrimList(const QString& text, PathShape& path)
{
    const int n = path.verts.Size();
    if (text == QLatin1String("LineOpen") || text == QLatin1String("LineClosed")) {
        QVector<PathPrim>& prims = path.prims.Edit();
        // Four vertices give (0,1) (1,2) (2,3), and "LineClosed" adds (3,0). Fewer than two
        // vertices give no line here.
        for (int i = 0; i + 1 < n; ++i)
            prims.append(PathPrim{PathPrim::LineType, i, i + 1});
        if (text == QLatin1String("LineClosed") && n > 0)
            prims.append(PathPrim{PathPrim::LineType, n - 1, 0});
        return;
    }
    QVector<PathPrim>& prims = path.prims.Edit();
    const int size = text.size();
    int pos = 0;
    while (pos < size) {
        const QChar c = text.at(pos);
        if (c == QLatin1Char('L') || c == QLatin1Char('B')) {
            ++pos;
            // Both indices are read before the range test, so a refused prim is passed over in
            // full. It is dropped without a message, unlike in ReadPrimElement.
            const qint32 p0 = ParseListInt(text, pos);
            const qint32 p1 = ParseListInt(text, pos);
            if (InRange(path, p0, p1))
                prims.append(PathPrim{c == QLatin1Char('B') ? PathPrim::BezierType : PathPrim::LineType,
                                      p0, p1});
        } else {
            ++pos;
        }
    }
}

void ReadVertElement(QXmlStreamReader& reader, PathShape& path)
{
    // Attributes the element lacks keep the values of a line vertex at the origin.
    PathVertex v = PathVertex::Line(0.0f, 0.0f);
    for (const QXmlStreamAttribute& a : reader.attributes()) {
        const QStringRef name = a.name();
        if (name.startsWith(QLatin1Char('v'))) {
            if (name == QLatin1String("vx"))
                v.x = ParseRealText(a.value());
            else if (name == QLatin1String("vy"))
                v.y = ParseRealText(a.value());
        } else if (name.startsWith(QLatin1Char('c'))) {
            if (name == QLatin1String("c0x"))
                v.c0x = ParseRealText(a.value());
            else if (name == QLatin1String("c0y"))
                v.c0y = ParseRealText(a.value());
            else if (name == QLatin1String("c1x"))
                v.c1x = ParseRealText(a.value());
            else if (name == QLatin1String("c1y"))
                v.c1y = ParseRealText(a.value());
        } else if (name == QLatin1String("sm")) {
            // Any nonzero number is stored as 1.
            v.sm = ParseIntText(a.value()) != 0 ? 1 : 0;
        }
    }
    // A value that is no finite number stays as read: the reader refuses
    // the path with a message, as it does for the compact list.
    path.verts.Edit().append(v);
    reader.skipCurrentElement();
}

bool ReadPrimElement(QXmlStreamReader& reader, PathShape& path, QStringList& messages)
{
    PathPrim p;
    const QXmlStreamAttributes attributes = reader.attributes();
    const QStringRef type = attributes.value(QLatin1String("T"));
    if (type == QLatin1String("L"))
        p.type = PathPrim::LineType;
    else if (type == QLatin1String("B"))
        p.type = PathPrim::BezierType;
    p.p0 = ParseIntText(attributes.value(QLatin1String("p0")));
    p.p1 = ParseIntText(attributes.value(QLatin1String("p1")));
    // Taken before the skip, which moves the reader on and could change the line reported.
    const qint64 line = reader.lineNumber();
    // Skipped before the range test, so the reader has left the element even when the prim is
    // refused and the caller can go on with the next one.
    reader.skipCurrentElement();
    if (!InRange(path, p.p0, p.p1)) {
        messages.append(QStringLiteral("Error: prim uses bad vert index (line %1)").arg(line));
        return false;
    }
    path.prims.Edit().append(p);
    return true;
}

} // namespace PathListText
