/*
 * Reads and strips the inline formatting codes of DXF text and turns a font name into a font.
 * ReadFontCodes and StripMTextCode edit the text in place, while the colour, height and alignment
 * readers only look at it, so a code has to be read before it is stripped. The colour and height
 * readers leave their output alone on failure, so the caller sets the default first. A name from
 * ReadFontCodes can go on to FontFromDxfName, which consults the preferences and the font
 * registry.
 */
#include "translators/dxf/dxftextcodes.h"

#include <QDebug>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

#include "services/preferences.h"
#include "text/fontregistry.h"

void ReadFontCodes(QString& text, QString& fontName, bool& bold, bool& italic)
{
    if (text.size() >= 2 && text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}')))
        text = text.mid(1, text.size() - 2);
    // Reset before the scan, so a text without a font code reports neither style; fontName instead
    // keeps the caller's value.
    bold = false;
    italic = false;
    bool first = true;
    int from = 0;
    while (from < text.size()) {
        const int at = text.indexOf(QLatin1String("\\f"), from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        const int end = text.indexOf(QLatin1Char(';'), at + 2);
        if (end < 0) {
            // A code without its ";" stays in the text; stepping past its backslash keeps the loop
            // from finding it again forever.
            from = at + 1;
            continue;
        }
        const QString code = text.mid(at + 2, end - at - 2);
        qDebug().noquote() << code;
        if (first) {
            // For "\fArial|b1|i0|c0|p34;Text" the parts give fontName "Arial" and bold true, i0,
            // c0 and p34 are passed over, and "Text" remains. If several parts qualify as a name,
            // the last one wins.
            for (const QString& part : code.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
                if (part == QLatin1String("b1")) {
                    bold = true;
                } else if (part == QLatin1String("i1")) {
                    italic = true;
                } else if (part == QLatin1String("b0") || part == QLatin1String("i0")
                           || part.startsWith(QLatin1Char('c')) || part.startsWith(QLatin1Char('p'))) {
                } else {
                    fontName = part;
                    qDebug().noquote() << "Font:" << part;
                }
            }
            first = false;
        }
        text.remove(at, end - at + 1);
        from = at + 1;
    }
}

namespace {

// The text between the first "\<letter>" and the next ";", or a null string.
QString DxfCodeArgument(const QString& text, QLatin1String code)
{
    const int at = text.indexOf(code);
    if (at < 0)
        return QString();
    const int end = text.indexOf(QLatin1Char(';'), at + code.size());
    if (end < 0)
        return QString();
    return text.mid(at + code.size(), end - at - code.size());
}

} // namespace

void ApplyColorCode(const QString& text, QColor& color)
{
    const QString number = DxfCodeArgument(text, QLatin1String("\\c"));
    bool ok = false;
    const int n = number.toInt(&ok);
    // Red is the lowest byte, the reverse of 0xRRGGBB: 255 gives pure red, 65280 green and
    // 16711680 blue.
    if (ok)
        color = QColor(n & 255, (n >> 8) & 255, (n >> 16) & 255);
}

void ApplyHeightCode(const QString& text, double& height)
{
    const QString number = DxfCodeArgument(text, QLatin1String("\\H"));
    bool ok = false;
    const double h = number.toDouble(&ok);
    if (ok && std::isfinite(h))
        height = h;
}

void StripMTextCode(QChar letter, QString& text)
{
    // Underline, overline and strike-through are switched on and off by the
    // two characters alone; the other codes run to their ";".
    const bool toggle = QStringLiteral("LlOoKk").contains(letter);
    // The bound keeps text[at + 1] readable; a lone backslash at the very end stays.
    for (int at = 0; at + 1 < text.size();) {
        if (text[at] != QLatin1Char('\\')) {
            ++at;
            continue;
        }
        if (text[at + 1] != letter) {
            // An escaped backslash is text, never the start of a code.
            at += text[at + 1] == QLatin1Char('\\') ? 2 : 1;
            continue;
        }
        if (toggle) {
            text.remove(at, 2);
            continue;
        }
        // With the letter H, "a\H2.5;b" becomes "ab". The index stays put after a removal, so a
        // code that follows directly is examined next.
        const int end = text.indexOf(QLatin1Char(';'), at + 2);
        text.remove(at, end < 0 ? text.size() - at : end - at + 1);
    }
}

int DetectParagraphAlignment(const QString& text)
{
    // Built once, on the first call. Table order decides, not position in the text: a "\pxq" code
    // wins over a "\W" or "\pi" code that stands before it. The "\W" pattern needs a decimal point
    // and a space after the ";", so "\W1.0; " matches and "\W1;" does not.
    static const struct {
        QRegularExpression expression;
        int result;
        const char* line;
    } kinds[] = {
        {QRegularExpression(QStringLiteral("\\\\pxql;")), 0, "xrec left found:"},
        {QRegularExpression(QStringLiteral("\\\\pxqc;")), 1, "xrec centered found:"},
        {QRegularExpression(QStringLiteral("\\\\pxqr;")), 2, "xrec right found:"},
        {QRegularExpression(QStringLiteral("\\\\W[0-9]+\\.[0-9]+; ")), 1, "AC1015 positioning found:"},
        {QRegularExpression(QStringLiteral("\\\\pi[0-9]+\\.[0-9]+;")), 1, "AC1018 positioning found:"},
    };
    for (const auto& kind : kinds) {
        if (kind.expression.match(text).hasMatch()) {
            qDebug().noquote() << kind.line << text;
            return kind.result;
        }
    }
    qDebug().noquote() << "No position found";
    return 255;
}

KXFont FontFromDxfName(const QString& dxfName)
{
    const Preferences* prefs = CurrentPreferences();
    const QString defaultName = prefs ? prefs->DefaultFontName : QStringLiteral("Arial");
    const QString name = dxfName.isEmpty() ? defaultName : dxfName;
    const QString lower = name.toLower();
    KXFont result;
    // The suffix is compared in lower case, but the registry is asked with the name's own
    // spelling, less its four-character suffix. A name not registered leaves result untouched for
    // the fallback below.
    if (lower.endsWith(QLatin1String(".shx"))) {
        const QString base = name.left(name.size() - 4);
        if (FontRegistry::HasSHXFont(base))
            result = FontRegistry::GetSHXFont(base);
    } else if (lower.endsWith(QLatin1String(".ttf")) || lower.endsWith(QLatin1String(".otf"))) {
        const QString base = name.left(name.size() - 4);
        if (FontRegistry::HasTTFFont(base))
            result = FontRegistry::GetTTFFont(base);
    } else if (FontRegistry::HasFont(name)) {
        result = FontRegistry::FindFont(name);
    }
    // An empty family name is the sign that no branch found a font. The default is looked up whole
    // here, without taking off a suffix.
    if (result.FamilyName.isEmpty()) {
        result = FontRegistry::HasFont(defaultName) ? FontRegistry::FindFont(defaultName)
                                                    : FontRegistry::FindFont(QGuiApplication::font().family());
    }
    return result;
}

QString ReplaceTextControlCodes(const QString& text)
{
    if (!text.contains(QLatin1String("%%")))
        return text;
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        // Two more characters must follow the first "%", so a "%%" that ends the text is copied as
        // it is.
        if (text[i] == QLatin1Char('%') && i + 2 < text.size() && text[i + 1] == QLatin1Char('%')) {
            const QChar c = text[i + 2].toLower();
            QChar replacement;
            if (c == QLatin1Char('d'))
                replacement = QChar(0x00B0);
            else if (c == QLatin1Char('c'))
                replacement = QChar(0x2300);
            else if (c == QLatin1Char('p'))
                replacement = QChar(0x00B1);
            else if (c == QLatin1Char('%'))
                replacement = QLatin1Char('%');
            // A null QChar means no symbol was chosen. Adding 2 here and 1 in the loop header
            // passes the whole code: "45%%d" gives "45°", and "5%%%d" gives "5%d" because the
            // third "%" is already used up.
            if (!replacement.isNull()) {
                out += replacement;
                i += 2;
                continue;
            }
            if (c == QLatin1Char('u') || c == QLatin1Char('o') || c == QLatin1Char('k')) {
                i += 2;
                continue;
            }
        }
        // An unknown code such as "%%x" also lands here: one "%" is copied and the scan resumes at
        // the second, so the code survives unchanged.
        out += text[i];
    }
    return out;
}
