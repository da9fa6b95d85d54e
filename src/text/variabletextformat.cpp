/*
 * Turns templates and token texts into the final text of variable text. FormatMergeText and
 * ReplaceControlTokens each walk their input once, carrying a small state from character to
 * character, and share no state with each other. Table cells come from the program's settings, and
 * without these each cell counts as empty.
 */
#include "text/variabletextformat.h"

#include "text/variabletextsettings.h"

namespace {

const char* const kControlNames[32] = {
    "<NUL>", "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BEL>",
    "<BS>",  "<HT>",  "<LF>",  "<VT>",  "<FF>",  "<CR>",  "<SO>",  "<SI>",
    "<DLE>", "<DC1>", "<DC2>", "<DC3>", "<DC4>", "<NAK>", "<SYN>", "<ETB>",
    "<CAN>", "<EM>",  "<SUB>", "<ESC>", "<FS>",  "<GS>",  "<RS>",  "<US>"};

// The position in the table is the character code, so the order of kControlNames matters: "<LF>"
// stands at 10 and gives 10.
int ControlCode(const QString& token)
{
    for (int i = 0; i < 32; ++i)
        if (token == QLatin1String(kControlNames[i]))
            return i;
    return -1;
}

// QChar::isDigit would also accept the digits of other scripts.
bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

qint32 WrapToInt32(qint64 value)
{
    // Unsigned arithmetic wraps by definition; the conversion back is
    // two's complement (defined since C++20, and what every compiler does).
    return qint32(quint32(quint64(value)));
}

QString FormatDateTime(const QString& format, const QDateTime& moment)
{
    return moment.toString(format);
}

// `percent` means that an unpaired "%" has just been read. In "%%5" the second "%" writes one and
// clears the flag, so the 5 is plain text and the result is "%5".
QString FormatMergeText(const QString& text, int row, bool ignoreEmpty)
{
    const VariableTextSettings* vars = VariableTextSettings::Program();
    QString out;
    bool percent = false;
    const int n = text.size();
    for (int i = 0; i < n;) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%')) {
            if (percent)
                out += QLatin1Char('%');
            percent = !percent;
            ++i;
            continue;
        }
        if (IsAsciiDigit(c) && percent) {
            // Takes the whole run of digits: "%12" is column 12, not column 1 followed by a 2.
            int end = i;
            while (end < n && IsAsciiDigit(text.at(end)))
                ++end;
            bool ok = false;
            const int column = text.midRef(i, end - i).toInt(&ok);
            if (!ok) {
                out += QStringLiteral("---");
            } else {
                const QString cell = vars ? vars->GetCell(row, column) : QString();
                // The break before the token goes first, the one after it only if there is none
                // before. With an empty cell "A\n%1\nB" becomes "A\nB", and "%1\nB" becomes "B".
                if (!cell.isEmpty()) {
                    out += cell;
                } else if (ignoreEmpty) {
                    // No blank line where the value is missing.
                    if (out.endsWith(QLatin1Char('\n')))
                        out.chop(1);
                    else if (end < n && text.at(end) == QLatin1Char('\n'))
                        ++end;
                }
            }
            percent = false;
            i = end;
            continue;
        }
        out += c;
        if (!IsAsciiDigit(c))
            percent = false;
        ++i;
    }
    return out;
}

// Text from a "<" on is held back in `token` until it matches a name or grows too long for one.
QString ReplaceControlTokens(const QString& text)
{
    QString out;
    QString token;
    bool open = false;
    for (const QChar c : text) {
        if (!open) {
            if (c == QLatin1Char('<')) {
                token = QStringLiteral("<");
                open = true;
            } else {
                out += c;
            }
            continue;
        }
        token += c;
        const int code = c == QLatin1Char('>') ? ControlCode(token) : -1;
        if (code >= 0) {
            out += QChar(code);
            open = false;
        } else if (token.size() > 5) {
            // The longest names have five characters, so a sixth rules out a match.
            out += token;
            open = false;
        }
    }
    // The text ended inside a token: "a<LF" keeps its "<LF".
    if (open)
        out += token;
    return out;
}
