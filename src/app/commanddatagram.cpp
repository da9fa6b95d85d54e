/*
 * Sorts a datagram into a command kind by elimination: empty input, then size and NUL bytes, then
 * path prefixes, then whole words. Parse keeps no state between calls, and a path is set only
 * together with one of the three path commands.
 */
#include "app/commanddatagram.h"

#include <QDir>
#include <QTextCodec>

namespace {

// The path after a prefix; empty when it is not valid UTF-8 or not absolute.
QString AbsolutePath(const QByteArray& bytes)
{
    QTextCodec* codec = QTextCodec::codecForName("UTF-8");
    if (!codec || bytes.isEmpty())
        return QString();
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    const QString path = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    // Invalid bytes are counted in invalidChars, while a multi-byte character cut off at the end
    // shows up only in remainingChars, so both are tested.
    if (state.invalidChars > 0 || state.remainingChars > 0 || !QDir::isAbsolutePath(path))
        return QString();
    return path;
}

} // namespace

CommandDatagram CommandDatagram::Parse(const QByteArray& bytes)
{
    CommandDatagram d;
    if (bytes.isEmpty())
        return d;
    // From here on, a return without a match reports Unknown.
    d.kind = Unknown;
    if (bytes.size() > MaxSize || bytes.contains('\0'))
        return d;
    // Prefix commands take the rest as their path; the others are compared
    // whole.
    struct Prefix {
        const char* text;
        Kind kind;
    };
    static const Prefix prefixes[] = {{"LOADFILE:", LoadFile}, {"FORCELOAD:", ForceLoad}, {"IMPORT:", Import}};
    for (const Prefix& p : prefixes) {
        if (bytes.startsWith(p.text)) {
            // "IMPORT:/a.svg" gives Import with "/a.svg"; "IMPORT:a.svg" is relative and gives
            // BadPath.
            d.path = AbsolutePath(bytes.mid(int(qstrlen(p.text))));
            d.kind = d.path.isEmpty() ? BadPath : p.kind;
            return d;
        }
    }
    static const Prefix words[] = {{"CLOSE", Close}, {"FORCECLOSE", ForceClose}, {"START", Start},
                                   {"STATUS", Status}, {"PING", Ping}};
    // Equality is exact, so "CLOSE" followed by a line end stays Unknown.
    for (const Prefix& w : words)
        if (bytes == w.text)
            d.kind = w.kind;
    return d;
}
