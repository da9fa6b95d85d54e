/*
 * Builds and parses the MECARD and WIFI texts of a QR code. Building escapes the field values and
 * joins them as tagged items, each ended by a semicolon, after the prefix. Parsing cuts the body
 * at unescaped semicolons and gives each piece to the field its tag names. Splitting must come
 * before unescaping, because afterwards a separator could no longer be told from the same
 * character inside a value.
 */
#include "editing/qrpayload.h"

#include <QStringList>

#include <algorithm>

namespace {

bool IsSpecial(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char(';') || c == QLatin1Char(',') || c == QLatin1Char(':')
           || c == QLatin1Char('"');
}

// The value after a piece's tag, with escapes removed.
QString Unescape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        // The backslash is skipped and the next character taken as it is, so two backslashes give
        // one. A backslash at the very end has nothing to escape and stays.
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size())
            ++i;
        out.append(text[i]);
    }
    return out;
}

// Splits at unescaped separators, keeping the escapes (a piece's own
// separators are unescaped by the caller).
QStringList SplitRaw(const QString& text, QChar separator)
{
    QStringList pieces;
    QString piece;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Copying both characters at once keeps an escaped separator, or the second of two
        // backslashes, from being examined on its own.
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            piece.append(c);
            piece.append(text[++i]);
        } else if (c == separator) {
            pieces << piece;
            piece.clear();
        } else {
            piece.append(c);
        }
    }
    // The last piece is added even when empty: "a;" gives two pieces and an empty text gives one.
    pieces << piece;
    return pieces;
}

} // namespace

bool QrPayload::Contact::IsEmpty() const
{
    return firstName.isEmpty() && lastName.isEmpty() && address.isEmpty() && phone.isEmpty() && note.isEmpty()
           && email.isEmpty() && url.isEmpty();
}

QString QrPayload::Escape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (IsSpecial(c))
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    return out;
}

QStringList QrPayload::SplitUnescaped(const QString& text, QChar separator)
{
    QStringList pieces = SplitRaw(text, separator);
    for (QString& p : pieces)
        p = Unescape(p);
    return pieces;
}

QByteArray QrPayload::BuildContact(const Contact& c)
{
    if (c.IsEmpty())
        return {};
    QString p = QStringLiteral("MECARD:");
    // The comma between the names is left bare, while commas inside them are escaped. The last
    // name comes first, so a lone first name Ann gives "N:,Ann;".
    if (!c.firstName.isEmpty() || !c.lastName.isEmpty())
        p += QStringLiteral("N:") + Escape(c.lastName) + QLatin1Char(',') + Escape(c.firstName) + QLatin1Char(';');
    auto item = [&](const char* tag, const QString& value) {
        if (!value.isEmpty())
            p += QLatin1String(tag) + Escape(value) + QLatin1Char(';');
    };
    item("ADR:", c.address);
    item("TEL:", c.phone);
    item("EMAIL:", c.email);
    item("NOTE:", c.note);
    item("URL:", c.url);
    // The last item already ends in a semicolon; this second one closes the record.
    p += QLatin1Char(';');
    return p.toUtf8();
}

QByteArray QrPayload::BuildWifi(const Wifi& w)
{
    if (w.ssid.isEmpty() && w.password.isEmpty())
        return {};
    static const char* const tokens[] = {"WPA", "WEP", "nopass"};
    // Out-of-range values are clamped: -1 gives WPA and 7 gives nopass, for which no password is
    // written.
    const int index = std::max(0, std::min(2, w.authIndex));
    QString p = QStringLiteral("WIFI:S:") + Escape(w.ssid) + QLatin1Char(';');
    if (!w.password.isEmpty() && index != 2)
        p += QStringLiteral("P:") + Escape(w.password) + QLatin1Char(';');
    p += QStringLiteral("T:") + QLatin1String(tokens[index]) + QLatin1Char(';');
    if (w.hidden)
        p += QStringLiteral("H:true;");
    p += QLatin1Char(';');
    return p.toUtf8();
}

bool QrPayload::ParseContact(const QByteArray& data, Contact& c)
{
    if (!data.startsWith("MECARD:")) {
        // Data without the prefix wipes the caller's struct, whereas an item that is merely absent
        // leaves its field alone.
        c = Contact();
        return false;
    }
    const QString body = QString::fromUtf8(data.mid(7));
    for (const QString& piece : SplitRaw(body, QLatin1Char(';'))) {
        if (piece.startsWith(QLatin1String("N:"))) {
            // The piece still holds its escapes, so "N:Smith\, Jr,Ann" splits into "Smith, Jr" and
            // "Ann". Without a comma only the last name is set.
            const QStringList parts = SplitUnescaped(piece.mid(2), QLatin1Char(','));
            if (parts.size() > 0)
                c.lastName = parts[0];
            if (parts.size() > 1)
                c.firstName = parts[1];
        } else if (piece.startsWith(QLatin1String("ADR:"))) {
            c.address = Unescape(piece.mid(4));
        } else if (piece.startsWith(QLatin1String("TEL:"))) {
            c.phone = Unescape(piece.mid(4));
        } else if (piece.startsWith(QLatin1String("NOTE:"))) {
            c.note = Unescape(piece.mid(5));
        } else if (piece.startsWith(QLatin1String("EMAIL:"))) {
            c.email = Unescape(piece.mid(6));
        } else if (piece.startsWith(QLatin1String("URL:"))) {
            c.url = Unescape(piece.mid(4));
        }
    }
    return true;
}

bool QrPayload::ParseWifi(const QByteArray& data, Wifi& w)
{
    if (!data.startsWith("WIFI:")) {
        w = Wifi();
        return false;
    }
    const QString body = QString::fromUtf8(data.mid(5));
    for (const QString& piece : SplitRaw(body, QLatin1Char(';'))) {
        // The tags handled here are two characters long. A shorter piece, such as the empty ones
        // around the closing semicolon, matches none of them.
        const QString value = Unescape(piece.mid(2));
        // A token other than WEP and nopass, WPA2 for example, becomes index 0.
        if (piece.startsWith(QLatin1String("T:")))
            w.authIndex = value == QLatin1String("WEP") ? 1 : value == QLatin1String("nopass") ? 2 : 0;
        else if (piece.startsWith(QLatin1String("S:")))
            w.ssid = value;
        else if (piece.startsWith(QLatin1String("H:")))
            w.hidden = value == QLatin1String("true");
        else if (piece.startsWith(QLatin1String("P:")))
            w.password = value;
    }
    return true;
}
