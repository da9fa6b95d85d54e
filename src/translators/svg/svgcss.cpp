/*
 * Copies selector text character by character, decoding escapes on the way. For "\41 b{" it
 * returns "Ab" and leaves the position on the brace.
 */
#include "translators/svg/svgcss.h"

QString ReadCssSelector(const QString& text, int& position)
{
    QString out;
    const int n = text.size();
    int p = position;
    while (p < n && text[p] != QLatin1Char('{')) {
        if (text[p] == QLatin1Char('\\')) {
            int q = p + 1;
            while (q < n && !text[q].isSpace() && text[q] != QLatin1Char('{'))
                ++q;
            bool ok = false;
            const uint code = text.midRef(p + 1, q - p - 1).toUInt(&ok, 16);
            out.append(QChar(ushort(ok ? code : 0)));
            // This white space only ends the escape, so it is dropped, however long the run.
            while (q < n && text[q].isSpace())
                ++q;
            p = q;
            continue;
        }
        out.append(text[p]);
        ++p;
    }
    position = p;
    return out;
}
