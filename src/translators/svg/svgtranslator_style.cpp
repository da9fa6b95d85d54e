// Colours, styles, style sheets: which colour decides an element's layer.
#include <QDebug>

#include "translators/svg/svgcolorkeywords.h"
#include "translators/svg/svgcss.h"
#include "translators/svg/svgtranslator.h"

namespace {

// A selector that names just one class (".name"): the only rules read.
bool IsClassSelector(const QString& s)
{
    // The size test comes first, so s[0] is not read from an empty text, and a lone "." is refused
    // because it would store an empty class name.
    if (s.size() < 2 || s[0] != QLatin1Char('.'))
        return false;
    // Any mark that joins, nests or qualifies selectors refuses the whole text: ".a.b" fails at
    // its second point, ".a > .b" at the blank. Commas are not tested, since ReadStyleSheet splits
    // the list before asking.
    for (int i = 1; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isSpace() || c == QLatin1Char('.') || c == QLatin1Char('#') || c == QLatin1Char('>')
            || c == QLatin1Char(':') || c == QLatin1Char('[') || c == QLatin1Char('+') || c == QLatin1Char('~')
            || c == QLatin1Char('*'))
            return false;
    }
    return true;
}

// The index of the "}" that closes the block opened at `open`, blocks
// inside it skipped; the text's size when it is not closed.
int BlockEnd(const QString& text, int open)
{
    // text[open] must itself be "{", so that depth is 1 after the first step and returns to 0 only
    // at the matching brace.
    int depth = 0;
    for (int k = open; k < text.size(); ++k) {
        if (text[k] == QLatin1Char('{'))
            ++depth;
        else if (text[k] == QLatin1Char('}') && --depth == 0)
            return k;
    }
    return text.size();
}

// "#rgb" or "#rrggbb" with nothing around it, nearly every colour a drawing
// names: the value Qt's hexadecimal reader gives those digits, without the
// reader (several hundred instructions for each painted element). Anything
// else (blanks, a sign, "0x", other lengths, characters beyond ASCII) is
// left to the reader, which decides it as before.
template <class Char>
bool PlainHexColor(const Char* s, int n, uint& value)
{
    // The length is tested before s[0], so empty bytes or text are refused without reading a
    // character.
    if ((n != 4 && n != 7) || s[0] != '#')
        return false;
    uint v = 0;
    for (int i = 1; i < n; ++i) {
        // Unsigned arithmetic makes each range test a single comparison: a character below '0'
        // wraps to a huge number and fails, as does a negative char. Setting bit 0x20 folds
        // capitals, so 'F' (0x46) becomes 0x66 and gives 5 + 10 = 15.
        const uint c = uint(s[i]);
        uint d;
        if (c - '0' < 10u)
            d = c - '0';
        else if ((c | 0x20u) - 'a' < 6u)
            d = (c | 0x20u) - 'a' + 10;
        else
            return false;
        v = v << 4 | d;
    }
    // Written only once all digits have been read; on failure the caller's value stays as it was.
    value = v;
    return true;
}

// ParseColor's colour of a "#" text of n characters whose digits read as v.
void SetHexColor(QColor& color, int n, uint v)
{
    // A short digit is doubled by multiplying by 17: "#1af" reads as 0x1af, and its middle digit
    // 10 becomes 170, which is 0xaa. A valid colour passed in keeps its alpha; an invalid one
    // becomes opaque.
    if (n == 4)
        color.setRgb(int(((v >> 8) & 15) * 17), int(((v >> 4) & 15) * 17), int((v & 15) * 17),
                     color.isValid() ? color.alpha() : 255);
    else
        color.setRgb(int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255), color.isValid() ? color.alpha() : 255);
}

} // namespace

// Walks from the element to the root and stops at the first colour it can read, trying stroke,
// fill, style and then classes at each step. noPaint follows the last paint met, so a refusal on a
// child is cleared when an ancestor gives a colour. It is not reset at the start: the caller must
// set it to false.
bool SVGTranslator::ResolveColor(int element, QColor& color, bool& noPaint) const
{
    for (int e = element; e >= 0; e = El(e).parent) {
        const SvgElement& el = El(e);
        // A plain "#rrggbb" stroke, as most drawings give one, is read from
        // its bytes: the colour ParseStrokeAttribute gives it.
        const QByteArray strokeBytes = el.AttributeBytes(QLatin1String("stroke"));
        uint hex = 0;
        // The bytes are tested untrimmed; a value with blanks around it fails here and goes to
        // ParseStrokeAttribute, whose ParseColor trims it.
        if (PlainHexColor(strokeBytes.constData(), strokeBytes.size(), hex)) {
            noPaint = false;
            // A fresh colour is invalid and so becomes opaque; using the caller's colour directly
            // would carry its alpha over.
            QColor c;
            SetHexColor(c, strokeBytes.size(), hex);
            color = c;
            return true;
        }
        const QString stroke = strokeBytes.isEmpty() ? QString() : QString::fromUtf8(strokeBytes);
        if (!stroke.isEmpty()) {
            noPaint = false;
            QColor c;
            if (ParseStrokeAttribute(stroke, c, e)) {
                color = c;
                return true;
            }
            // Only provisional: the fill, the style, the classes or an ancestor may still supply a
            // colour and set this back to false.
            noPaint = true;
        }
        const QString fill = el.Attribute(QLatin1String("fill"));
        if (!fill.isEmpty()) {
            noPaint = false;
            QColor c;
            if (ParseFillAttribute(fill, c, e)) {
                color = c;
                return true;
            }
            noPaint = true;
        }
        if (el.HasAttribute(QLatin1String("style"))
            && ParseStyleColor(el.Attribute(QLatin1String("style")), color, noPaint, e))
            return true;
        if (!classStyles.isEmpty()) {
            const QString classes = GetClassStyle(e);
            if (!classes.isEmpty() && ParseStyleColor(classes, color, noPaint, e))
                return true;
        }
    }
    return false;
}

bool SVGTranslator::ParseStrokeAttribute(const QString& text, QColor& color, int element) const
{
    // Parsed into a local, so the caller's colour is changed only on success.
    QColor fresh;
    if (ParseColor(text, fresh, element)) {
        color = fresh;
        return true;
    }
    if (text == QLatin1String("undefined")) {
        color = QColor(0, 0, 0);
        return true;
    }
    return false;
}

bool SVGTranslator::ParseFillAttribute(const QString& text, QColor& color, int element) const
{
    return ParseStrokeAttribute(text, color, element);
}

// A stroke other than "none" ends the reading and its colour replaces that of a fill before it.
// "fill:none;stroke:red" gives red, "fill:red;stroke:none" gives red from the fill, and
// "fill:none" alone returns false with noPaint set.
bool SVGTranslator::ParseStyleColor(const QString& text, QColor& color, bool& noPaint, int element) const
{
    bool fillNone = false;
    bool gotFill = false;
    bool gotStroke = false;
    bool stopped = false;
    // Copied: a currentColor below may split another text.
    const QVector<SvgStyleDeclarations::Paint> paints = declarations.Paints(text);
    for (const SvgStyleDeclarations::Paint& paint : paints) {
        const bool isStroke = paint.stroke;
        const QString& value = paint.value;
        if (isStroke) {
            // A stroke of "none" does not end the loop, so a fill on either side of it can still
            // decide.
            if (value == QLatin1String("none"))
                continue;
            gotStroke = ParseColor(value, color, element);
            if (!gotStroke && fillNone)
                noPaint = true;
            stopped = true;
            break;
        }
        if (value == QLatin1String("none"))
            fillNone = true;
        else
            gotFill = ParseColor(value, color, element);
    }
    if (!stopped && fillNone)
        noPaint = true;
    // Runs last because a colour outweighs a "none" noted on the way: "fill:none;fill:red" must
    // end with noPaint false.
    if (gotFill || gotStroke)
        noPaint = false;
    return gotFill || gotStroke;
}

QString SVGTranslator::GetClassStyle(int element) const
{
    // The last element asked about is remembered, since colour, display and visibility lookups ask
    // for the same element's classes again and again.
    if (element == classStyleElement)
        return classStyleOfElement;
    // Looked up by the attribute's bytes: most elements name a class
    // already met, and its text need not be made to find it.
    const QByteArray bytes = El(element).AttributeBytes(QLatin1String("class"));
    // The memo is set to empty before the lookup, so an element without classes is remembered too.
    classStyleElement = element;
    classStyleOfElement.clear();
    if (bytes.isEmpty())
        return QString();
    const auto known = classStyleTexts.constFind(bytes);
    if (known != classStyleTexts.constEnd()) {
        classStyleOfElement = known.value();
        return classStyleOfElement;
    }
    const QString attribute = QString::fromUtf8(bytes);
    QString out;
    // Texts are joined in the order of the class attribute, not of the sheet. Repeated blanks give
    // empty names, which ReadStyleSheet never stores, so they match nothing.
    for (const QString& raw : attribute.split(QLatin1Char(' '))) {
        const auto found = classStyles.constFind(raw.trimmed());
        if (found == classStyles.constEnd())
            continue;
        // Without the separator, the last declaration of one class would run into the first of the
        // next.
        if (!out.isEmpty())
            out += QLatin1Char(';');
        out += found.value();
    }
    // Bounded like the declarations: past it a file is not repeating itself.
    if (classStyleTexts.size() < 4096)
        classStyleTexts.insert(bytes, out);
    classStyleOfElement = out;
    return out;
}

void SVGTranslator::ReadStyleSheet(int element)
{
    // Both memos hold texts built from classStyles, which this sheet is about to change; kept,
    // they would return styles without the new rules.
    classStyleTexts.clear();
    classStyleElement = -1;
    const QString& text = El(element).text;
    const int n = text.size();
    int p = 0;
    while (true) {
        while (p < n && text[p].isSpace())
            ++p;
        if (p >= n)
            return;
        if (text.midRef(p, 2) == QLatin1String("/*")) {
            const int end = text.indexOf(QLatin1String("*/"), p + 2);
            if (end < 0)
                return;
            p = end + 2;
            continue;
        }
        QStringList names;
        if (text[p] == QLatin1Char('@')) {
            if (text.midRef(p + 1, 9) == QLatin1String("font-face")) {
                names.append(QStringLiteral("@font-face"));
                // Gives -1 when no block follows, which the test below the branches turns into the
                // end of the reading.
                p = text.indexOf(QLatin1Char('{'), p);
            } else {
                // Other at-rules (@import, @media ...) are not read: skip to
                // the end of the statement or of its block. Nothing is fetched.
                if (text.midRef(p + 1, 6) == QLatin1String("import"))
                    qWarning().noquote() << "SVG import: a style sheet @import was left out (nothing is fetched)";
                int q = p;
                while (q < n && text[q] != QLatin1Char(';') && text[q] != QLatin1Char('{'))
                    ++q;
                // A whole block is skipped with the rules nested in it, so classes inside "@media
                // print { .a { ... } }" are not stored. Without a ";" or "{", p passes n and the
                // loop ends.
                p = q < n && text[q] == QLatin1Char('{') ? BlockEnd(text, q) + 1 : q + 1;
                continue;
            }
            if (p < 0)
                return;
        } else {
            const QString selector = ReadCssSelector(text, p);
            // Each item of a list is judged alone: ".a, rect, .b" stores the block under "a" and
            // "b". A rule without a class still has its block skipped below.
            for (const QString& raw : selector.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QString name = raw.trimmed();
                if (IsClassSelector(name))
                    names.append(name.mid(1));
            }
        }
        if (p >= n)
            return;
        // p must stand on the opening brace here, for BlockEnd's count and for the text cut out
        // after it.
        const int end = BlockEnd(text, p);
        // Takes what lies between the braces: with "{" at 3 and "}" at 12, the 8 characters from
        // 4. An unclosed block runs to the end of the sheet.
        const QString declarations = text.mid(p + 1, end - p - 1).trimmed();
        for (const QString& name : names) {
            auto found = classStyles.find(name);
            if (found == classStyles.end()) {
                classStyles.insert(name, declarations);
            } else {
                // A class met again gets its new declarations after the old ones, so "fill:red"
                // and then "stroke:blue" become "fill:red;stroke:blue".
                if (!found->endsWith(QLatin1Char(';')))
                    found->append(QLatin1Char(';'));
                found->append(declarations);
            }
        }
        p = end + 1;
    }
}

QString SVGTranslator::CurrentColorOf(int element) const
{
    for (int e = element; e >= 0; e = El(e).parent) {
        QString value = Attr(e, "color").trimmed();
        if (value.isEmpty())
            value = declarations.Value(Attr(e, "style"), QLatin1String("color"));
        if (value.isEmpty() && !classStyles.isEmpty())
            value = declarations.Value(GetClassStyle(e), QLatin1String("color"));
        // For the color property itself, both words mean the parent's value, so the walk goes on.
        // Returning currentColor would only send ParseColor back to the same question.
        if (!value.isEmpty() && value.compare(QLatin1String("currentColor"), Qt::CaseInsensitive) != 0
            && value != QLatin1String("inherit"))
            return value;
    }
    return QStringLiteral("black");
}

bool SVGTranslator::ParseColor(const QString& input, QColor& color, int element) const
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return false;
    if (text[0] == QLatin1Char('#')) {
        uint plain = 0;
        if (PlainHexColor(text.utf16(), text.size(), plain)) {
            SetHexColor(color, text.size(), plain);
            return true;
        }
        // Every text beginning with "#" returns true: digits the reader refuses leave v at 0, so
        // "#ggg" is black.
        bool ok = false;
        if (text.size() == 4) {
            uint v = text.midRef(1).toUInt(&ok, 16);
            if (!ok)
                v = 0;
            color.setRgb(int(((v >> 8) & 15) * 17), int(((v >> 4) & 15) * 17), int((v & 15) * 17), color.isValid() ? color.alpha() : 255);
        } else {
            uint v = text.midRef(1).toUInt(&ok, 16);
            if (!ok)
                v = 0;
            color.setRgb(int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255), color.isValid() ? color.alpha() : 255);
        }
        return true;
    }
    if (text.startsWith(QLatin1String("rgb("))) {
        // Drops the four characters of "rgb(" and the last one: "rgb(1,2,3)" leaves "1,2,3".
        const QStringList parts = text.mid(4, text.size() - 5).split(QLatin1Char(','));
        if (parts.size() != 3)
            return false;
        int c[3];
        for (int i = 0; i < 3; ++i) {
            const QString part = parts[i].trimmed();
            // A percentage is bounded as a float before the cast, so a huge one cannot overflow
            // the int; "50%" gives 127.5, cut to 127. Plain numbers are bounded afterwards: 300
            // becomes 255, and text that is no whole number counts as 0.
            if (part.endsWith(QLatin1Char('%')))
                c[i] = int(qBound(0.0f, part.leftRef(part.size() - 1).toFloat() * 255.0f / 100.0f, 255.0f));
            else
                c[i] = part.toInt();
            c[i] = qBound(0, c[i], 255);
        }
        color.setRgb(c[0], c[1], c[2], color.isValid() ? color.alpha() : 255);
        return true;
    }
    if (text.compare(QLatin1String("currentColor"), Qt::CaseInsensitive) == 0) {
        // The colour of the nearest "color" up the tree; black without one.
        if (element < 0 || !ParseColor(CurrentColorOf(element), color, -1))
            color = QColor(0, 0, 0);
        return true;
    }
    return LookupColorKeyword(text, color);
}

// CSS comes before the attribute here, the style attribute before the classes; ResolveColor asks
// the other way round. Ancestors are not consulted, so inheritance is left to the caller.
QString SVGTranslator::OwnProperty(int element, QLatin1String name) const
{
    const SvgElement& el = El(element);
    if (el.HasAttribute(QLatin1String("style"))) {
        const QString value = declarations.Value(el.Attribute(QLatin1String("style")), name);
        if (!value.isEmpty())
            return value;
    }
    if (!classStyles.isEmpty()) {
        const QString classes = GetClassStyle(element);
        if (!classes.isEmpty()) {
            const QString value = declarations.Value(classes, name);
            if (!value.isEmpty())
                return value;
        }
    }
    return el.Attribute(name).trimmed();
}

bool SVGTranslator::IsDisplayed(int element) const
{
    // "!important" and case play no part in what the value means.
    QString value = OwnProperty(element, QLatin1String("display"));
    if (value.isEmpty())  // nearly every element: displayed
        return true;
    // Lowered first so that "!IMPORTANT" is removed as well, and trimmed last because the removal
    // leaves a blank: "None !important" becomes "none " and then "none".
    value = value.toLower();
    value.remove(QLatin1String("!important"));
    return value.trimmed() != QLatin1String("none");
}

// The caller passes the parent's state as inherited. Unlike display, "visible" on a child brings
// it back inside a hidden parent.
bool SVGTranslator::IsHidden(int element, bool inherited) const
{
    QString value = OwnProperty(element, QLatin1String("visibility"));
    if (value.isEmpty())  // nearly every element: as inherited
        return inherited;
    value = value.toLower();
    value.remove(QLatin1String("!important"));
    value = value.trimmed();
    if (value == QLatin1String("hidden") || value == QLatin1String("collapse"))
        return true;
    if (value == QLatin1String("visible"))
        return false;
    // Any other word, "inherit" among them, keeps the parent's state.
    return inherited;
}
