/*
 * Turns the text of the kernel's neighbour table into address pairs. ReadText fetches the text up
 * to a size limit, and Parse goes through it line by line, keeping a row only if ParseIPv4, the
 * flags and NormaliseHardwareAddress all accept their fields. The two field parsers return a null
 * or empty value for malformed text, which makes Parse skip the row.
 */
#include "platform/neighbourtable.h"

#include <QFile>

QByteArray NeighbourTable::NormaliseHardwareAddress(const QByteArray& text)
{
    // Six two-digit groups and five separators make 17 characters, so anything longer is refused
    // before it is copied.
    if (text.size() > 17)
        return {};
    QByteArray unified = text.toLower();
    unified.replace('-', ':');
    const QList<QByteArray> groups = unified.split(':');
    if (groups.size() != 6)
        return {};
    QByteArray out;
    for (const QByteArray& g : groups) {
        if (g.isEmpty() || g.size() > 2)
            return {};
        for (char c : g) {
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                return {};
        }
        if (!out.isEmpty())
            out += ':';
        // 0:A:C4:12:34:56 becomes 00:0a:c4:12:34:56, so one address written in two ways compares
        // equal.
        out += g.size() == 1 ? QByteArray("0") + g : g;
    }
    return out;
}

QHostAddress NeighbourTable::ParseIPv4(const QByteArray& text)
{
    const QList<QByteArray> parts = text.split('.');
    if (parts.size() != 4)
        return {};
    quint32 value = 0;
    for (const QByteArray& p : parts) {
        // With at most three digits n stays below 1000 and cannot overflow before the range check.
        if (p.isEmpty() || p.size() > 3)
            return {};
        int n = 0;
        for (char c : p) {
            if (c < '0' || c > '9')
                return {};
            n = n * 10 + (c - '0');
        }
        if (n > 255)
            return {};
        value = (value << 8) | quint32(n);
    }
    return QHostAddress(value);
}

QList<NeighbourEntry> NeighbourTable::Parse(const QByteArray& text)
{
    QList<NeighbourEntry> out;
    int rows = 0;
    int start = 0;
    // The row limit lets in one line more than kMaxRows, for the header, which counts as a row but
    // fails as an address.
    while (start < text.size() && rows <= kMaxRows && out.size() < kMaxRows) {
        int end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const int length = end - start;
        ++rows;
        if (length <= kMaxLineLength) {
            const QList<QByteArray> fields = text.mid(start, length).simplified().split(' ');
            if (fields.size() >= 4) {
                const QHostAddress address = ParseIPv4(fields[0]);
                bool flagsRead = false;
                const int flags = fields[2].toInt(&flagsRead, 16);
                const QByteArray hw = NormaliseHardwareAddress(fields[3]);
                if (!address.isNull() && flagsRead && flags != 0 && !hw.isEmpty() && hw != "00:00:00:00:00:00")
                    out.append({address, hw});
            }
        }
        start = end + 1;
    }
    return out;
}

QByteArray NeighbourTable::ReadText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The kernel's table has no size of its own to ask; read in pieces.
    QByteArray text;
    while (text.size() < kMaxBytes) {
        const QByteArray piece = file.read(qMin<qint64>(16384, kMaxBytes - text.size()));
        if (piece.isEmpty())
            break;
        text += piece;
    }
    return text;
}
