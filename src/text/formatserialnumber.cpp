/*
 * Writes a number through a pattern in one pass from left to right, copying literals and replacing
 * one run of number letters. A zero is held back until the next character shows whether it asks
 * for padding or is plain text.
 */
#include "text/formatserialnumber.h"

int AppendQuotedLiteral(const QString& pattern, int at, QString& out)
{
    const int n = pattern.size();
    const int close = pattern.indexOf(QLatin1Char('\''), at + 1);
    const int end = close < 0 ? n : close;
    // Two quotes in a row give one quote, and so does an opening quote that ends the pattern.
    if (end == at + 1)
        out += QLatin1Char('\'');
    else
        out += pattern.midRef(at + 1, end - at - 1);
    return close < 0 ? n : close + 1;
}

QString FormatSerialNumber(const QString& pattern, int value)
{
    QString out;
    bool zeroPending = false;
    bool numberWritten = false;
    const int n = pattern.size();
    // Writes the held zero as plain text, once it is clear that no number run follows it.
    auto flushZero = [&]() {
        if (zeroPending) {
            out += QLatin1Char('0');
            zeroPending = false;
        }
    };
    for (int i = 0; i < n;) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            flushZero();
            i = AppendQuotedLiteral(pattern, i, out);
            continue;
        }
        if (c == QLatin1Char('0')) {
            // Only the last zero is held back: "00ddd" with 7 writes "0", then "007".
            if (zeroPending)
                out += QLatin1Char('0');
            zeroPending = true;
            ++i;
            continue;
        }
        if (c == QLatin1Char('d') || c == QLatin1Char('h') || c == QLatin1Char('H')) {
            // A second run drops what was written so far. A run is one repeated letter, so "dh"
            // already counts as two.
            if (numberWritten)
                return QStringLiteral("bad serial format");
            int w = 0;
            while (i + w < n && pattern.at(i + w) == c)
                ++w;
            // The magnitude as an unsigned number, so that the most negative
            // value has digits too.
            const qint64 wide = value;
            const quint64 magnitude = quint64(wide < 0 ? -wide : wide);
            QString digits = c == QLatin1Char('d') ? QString::number(magnitude) : QString::number(magnitude, 16);
            if (c == QLatin1Char('H'))
                digits = digits.toUpper();
            if (value < 0)
                digits.prepend(QLatin1Char('-'));
            // 1234 through "dd" keeps "34"; 7 through "0ddd" gives "007", but through "ddd" just
            // "7".
            if (digits.size() > w)
                digits = digits.right(w);
            else if (zeroPending && digits.size() < w)
                digits.prepend(QString(w - digits.size(), QLatin1Char('0')));
            out += digits;
            zeroPending = false;
            numberWritten = true;
            i += w;
            continue;
        }
        flushZero();
        out += c;
        ++i;
    }
    flushZero();
    return out;
}
