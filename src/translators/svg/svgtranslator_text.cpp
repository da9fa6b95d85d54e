// Reading of SVG text: each run of character data in a text element and its
// tspans becomes one editable text shape, the runs placed one after another
// along the baseline.

#include <QMap>
#include <QRegularExpression>
#include <cmath>

#include "document/groupshape.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "services/preferences.h"
#include "text/fontregistry.h"
#include "text/kxfontmetricsf.h"
#include "translators/svg/svgtranslator.h"
#include "translators/svgtransform.h"

namespace {

// Beyond these a text is no drawing but a hostile or broken file: such a
// run makes no shape (millimetres, or user units before the viewport).
constexpr float kMaxTextSize = 100000.0f;
constexpr float kMaxPenPosition = 10000000.0f;
constexpr float kMaxLetterSpacing = 100000.0f;

// "top" and "hanging" 0, "middle" and "central" 1, anything else 2.
int VerticalAlignOf(const QString& baseline)
{
    if (baseline == QLatin1String("top") || baseline == QLatin1String("hanging"))
        return 0;
    if (baseline == QLatin1String("middle") || baseline == QLatin1String("central"))
        return 1;
    return 2;
}

int HorizontalAlignOf(const QString& anchor)
{
    if (anchor == QLatin1String("middle"))
        return 1;
    if (anchor == QLatin1String("end"))
        return 2;
    return 0;
}

// The items of a family list, without their quotes.
QStringList FamiliesOf(const QString& list)
{
    QStringList out;
    for (QString family : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        family = family.trimmed();
        if (family.size() >= 2
            && ((family.startsWith(QLatin1Char('\'')) && family.endsWith(QLatin1Char('\'')))
                || (family.startsWith(QLatin1Char('"')) && family.endsWith(QLatin1Char('"')))))
            family = family.mid(1, family.size() - 2);
        if (!family.isEmpty())
            out << family;
    }
    return out;
}

// One longhand of a CSS font shorthand ("italic bold 12px/1.2 'DejaVu
// Sans', sans-serif"): the size is the first item that begins with a digit
// or a point and is not a bare number; style, variant and weight words stand
// before it, the family list after it. Empty when the shorthand does not set it.
QString FontShorthandPart(const QString& font, QLatin1String name)
{
    const QString text = font.trimmed();
    int i = 0;
    const int n = text.size();
    QStringList before;
    QString size;
    while (i < n) {
        while (i < n && text[i].isSpace())
            ++i;
        int j = i;
        while (j < n && !text[j].isSpace())
            ++j;
        const QString word = text.mid(i, j - i);
        i = j;
        if (word.isEmpty())
            break;
        // A bare number is a weight (400, 700); the size carries a unit.
        bool bare = false;
        word.toInt(&bare);
        if (!bare && (word[0].isDigit() || word[0] == QLatin1Char('.'))) {
            size = word.section(QLatin1Char('/'), 0, 0);
            break;
        }
        before << word;
    }
    if (size.isEmpty())
        return QString();
    if (name == QLatin1String("font-size"))
        return size;
    if (name == QLatin1String("font-family"))
        return text.mid(i).trimmed();
    for (const QString& word : before) {
        const bool style = word == QLatin1String("italic") || word == QLatin1String("oblique");
        const bool weight = word == QLatin1String("bold") || word == QLatin1String("bolder")
            || word == QLatin1String("lighter") || (word.size() == 3 && word[0].isDigit());
        if (name == QLatin1String("font-style") && style)
            return word;
        if (name == QLatin1String("font-weight") && weight)
            return word;
    }
    return QString();
}

// Declarations of a style text by name, the last one winning as in CSS;
// the font shorthand sets its longhands where it comes later.
QString StyleDeclaration(const QString& style, QLatin1String name)
{
    const bool fontPart = QLatin1String(name.data(), std::min(5, name.size())) == QLatin1String("font-");
    QString value;
    for (const QStringRef& raw : style.splitRef(QLatin1Char(';'))) {
        const int colon = raw.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QStringRef key = raw.left(colon).trimmed();
        const QString v = raw.mid(colon + 1).trimmed().toString();
        if (key == name)
            value = v;
        else if (fontPart && key == QLatin1String("font"))
            value = FontShorthandPart(v, name);
    }
    return value;
}

// The first number of a list of lengths ("10 20 30", "5,6").
QString FirstOfList(const QString& list)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    const QStringList items = list.split(separators, Qt::SkipEmptyParts);
    return items.isEmpty() ? QString() : items.first();
}

// CSS absolute size keywords in px.
float KeywordFontSizePx(const QString& word)
{
    static const struct {
        const char* name;
        float px;
    } sizes[] = {{"xx-small", 9}, {"x-small", 10}, {"small", 13}, {"medium", 16},
                 {"large", 18},   {"x-large", 24}, {"xx-large", 32}};
    for (const auto& k : sizes)
        if (word == QLatin1String(k.name))
            return k.px;
    return 0.0f;
}

bool Finite(const Matrix2x3& m)
{
    return std::isfinite(m.m11) && std::isfinite(m.m12) && std::isfinite(m.m21) && std::isfinite(m.m22)
        && std::isfinite(m.dx) && std::isfinite(m.dy);
}

} // namespace

QString SVGTranslator::OwnTextProperty(int element, QLatin1String name) const
{
    QString value = StyleDeclaration(Attr(element, "style"), name);
    if (value.isEmpty() && !classStyles.isEmpty())
        value = StyleDeclaration(GetClassStyle(element), name);
    if (value.isEmpty())
        value = El(element).Attribute(name).trimmed();
    return value == QLatin1String("inherit") ? QString() : value;
}

QString SVGTranslator::TextProperty(int element, QLatin1String name) const
{
    for (int r = element; r >= 0; r = El(r).parent) {
        const QString value = OwnTextProperty(r, name);
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

float SVGTranslator::FontSizeUser(int element) const
{
    // CSS's medium, 16 px, where nothing sets a size.
    if (element < 0)
        return 16.0f;
    // The parent's size is looked up only where it is needed.
    auto parent = [&] { return El(element).parent >= 0 ? FontSizeUser(El(element).parent) : 16.0f; };
    const QString own = OwnTextProperty(element, QLatin1String("font-size"));
    if (own.isEmpty())
        return parent();
    if (const float px = KeywordFontSizePx(own); px > 0.0f)
        return px;
    if (own == QLatin1String("larger"))
        return parent() * 1.2f;
    if (own == QLatin1String("smaller"))
        return parent() / 1.2f;
    float v = 0.0f;
    int unit = 0;
    if (!ParseLength(own, v, unit))
        return parent();
    // Relative sizes are of the parent's size, never of the viewport.
    if (unit == 7)
        return v / 100.0f * parent();
    if (unit == 8)
        return v * parent();
    if (unit == 9)
        return v * parent() / 2.0f;
    float user = 16.0f;
    LengthToUser(own, 2, user, -1);
    return user;
}

void SVGTranslator::ResolveTextStyle(int element, SvgTextStyle& style) const
{
    style.size = FontSizeUser(element);
    const QStringList families = FamiliesOf(TextProperty(element, QLatin1String("font-family")));
    for (const QString& family : families) {
        if (FontRegistry::HasTTFFont(family)) {
            style.family = family;
            break;
        }
    }
    if (style.family.isEmpty() && !families.isEmpty())
        style.family = families.first();
    const QString weight = TextProperty(element, QLatin1String("font-weight"));
    bool numeric = false;
    const int w = weight.toInt(&numeric);
    style.bold = weight == QLatin1String("bold") || weight == QLatin1String("bolder") || (numeric && w >= 600);
    const QString slant = TextProperty(element, QLatin1String("font-style"));
    style.italic = slant == QLatin1String("italic") || slant == QLatin1String("oblique");
    // letter-spacing in user units, then in the text's font units (the
    // layout's pixel size 100 to the text height).
    float spacing = 0.0f;
    const QString ls = TextProperty(element, QLatin1String("letter-spacing"));
    if (ls != QLatin1String("normal"))
        LengthToUser(ls, 0, spacing, element);
    style.letterSpacing = style.size > 0.0f ? spacing * 100.0f / style.size : 0.0f;
    style.horizontalAlign = HorizontalAlignOf(TextProperty(element, QLatin1String("text-anchor")));
}

void SVGTranslator::MoveTextPen(int element, Point2& pen, const SvgTextStyle& style)
{
    float v = 0.0f;
    const QString x = FirstOfList(Attr(element, "x"));
    const QString y = FirstOfList(Attr(element, "y"));
    if (!x.isEmpty() && LengthToUser(x, 0, v, element)) {
        // An absolute x begins a new chunk, which its own anchor places.
        FinishTextChunk();
        pen.x = v;
        textChunkStart = textChunkEnd = v;
        textChunkAnchor = style.horizontalAlign;
    }
    if (!y.isEmpty() && LengthToUser(y, 1, v, element))
        pen.y = v;
    if (LengthToUser(FirstOfList(Attr(element, "dx")), 0, v, element))
        pen.x += v;
    if (LengthToUser(FirstOfList(Attr(element, "dy")), 1, v, element))
        pen.y += v;
}

void SVGTranslator::PlaceTextRun(TextShape* shape, const Point2& pen, const Matrix2x3& world) const
{
    // Undo the viewport's axis flip so that the glyphs stand upright.
    Matrix2x3 f;
    const AppState* app = AppState::Current();
    const bool mirrorX = app && app->preferences && app->preferences->MirrorX;
    const bool mirrorY = app && app->preferences && app->preferences->MirrorY;
    if (mirrorX)
        f.m11 = -1.0f;
    if (!mirrorY)
        f.m22 = -1.0f;
    f.Translate(pen);
    shape->SetTransform(f.Multiply(world));
    shape->MarkGeometryDirty();
}

void SVGTranslator::FinishTextChunk()
{
    // The anchor places the chunk by its advance, as SVG lays text out:
    // "end" puts the advance's end on the chunk's x, "middle" its middle.
    const float advance = textChunkEnd - textChunkStart;
    const float shift = textChunkAnchor == 2 ? -advance : textChunkAnchor == 1 ? -advance / 2.0f : 0.0f;
    if (shift != 0.0f)
        for (const TextRun& run : qAsConst(textChunk))
            PlaceTextRun(run.shape, run.pen + Point2(shift, 0.0f), run.world);
    textChunk.clear();
}

void SVGTranslator::ReadText(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& inherited)
{
    // A text standing in the definitions has no group to receive it; no use
    // element can place a text, so it is dropped.
    if (!parent)
        return;
    SvgTextStyle style;
    style.world = OwnTransform(element).Multiply(matrix);
    style.colour = inherited;
    bool noPaint = false;
    ResolveColor(element, style.colour, noPaint);
    if (noPaint)
        return;
    ResolveTextStyle(element, style);
    const QString dominantBaseline = TextProperty(element, QLatin1String("dominant-baseline"));
    const QString alignmentBaseline = Attr(element, "alignment-baseline");
    style.verticalAlign = VerticalAlignOf(alignmentBaseline.isEmpty() ? dominantBaseline : alignmentBaseline);

    textChunk.clear();
    textChunkStart = textChunkEnd = 0.0f;
    textChunkAnchor = style.horizontalAlign;
    Point2 position(0.0f, 0.0f);
    MoveTextPen(element, position, style);
    for (int c = El(element).firstChild; c >= 0 && !refused; c = El(c).nextSibling)
        ReadTextNode(c, position, style, parent);
    FinishTextChunk();
}

void SVGTranslator::ReadTextNode(int node, Point2& pen, SvgTextStyle style, GroupShape* parent)
{
    if (refused)
        return;
    const SvgElement& n = El(node);
    if (n.localName != QLatin1String("#text")) {
        QColor colour;
        bool noPaint = false;
        if (ResolveColor(node, colour, noPaint) && !noPaint && colour.isValid())
            style.colour = colour;
        ResolveTextStyle(node, style);
        MoveTextPen(node, pen, style);
        for (int c = n.firstChild; c >= 0 && !refused; c = El(c).nextSibling)
            ReadTextNode(c, pen, style, parent);
        return;
    }

    QString s = n.text;
    // White space at the end collapses to one blank before what follows;
    // where the file has none, the next run follows at once.
    const bool endsBlank = !s.isEmpty() && s.back().isSpace();
    if (s.contains(QLatin1Char('\n')))
        s = s.trimmed();
    // The white space between the lines of a pretty-printed file is no text.
    if (s.isEmpty())
        return;
    const bool trailingBlank = endsBlank && !s.back().isSpace();

    // Sizes, spacings and places no drawing has (and the NaN and infinity
    // of a broken file) make no shape.
    if (!(style.size > 0.0f && style.size <= kMaxTextSize) || !std::isfinite(style.letterSpacing)
        || std::fabs(style.letterSpacing) > kMaxLetterSpacing || !(std::fabs(pen.x) <= kMaxPenPosition)
        || !(std::fabs(pen.y) <= kMaxPenPosition) || !Finite(style.world)) {
        ++skippedTextElements;
        return;
    }
    if (!Budget(1))
        return;

    auto text = std::make_unique<TextShape>();
    Register(text.get(), style.colour, true);
    // The chunk's anchor is placed here by the run's advance, as SVG does;
    // the shape itself starts at its pen.
    text->alignH = 0;
    text->alignV = style.verticalAlign;
    text->SetText(s);
    if (FontRegistry::HasTTFFont(style.family)) {
        text->font = FontRegistry::GetTTFFont(style.family);
    } else {
        const AppState* app = AppState::Current();
        const QString fallback = app && app->preferences ? app->preferences->DefaultFontName
                                                         : QStringLiteral("Arial");
        text->font = FontRegistry::GetTTFFont(fallback);
    }
    text->height = style.size;
    text->weld = false;
    text->bold = style.bold;
    text->italic = style.italic;
    text->letterSpacing = style.letterSpacing;

    // The run advances the pen by its laid-out advance (shaped, kerned,
    // spaced), at the layout's pixel size 100 to the text height.
    KXFont measuring = text->font;
    measuring.SetPixelSize(100);
    measuring.SetLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
    measuring.SetBold(style.bold);
    measuring.SetItalic(style.italic);
    const KXFontMetricsF metrics(measuring);
    const float scale = text->height / 100.0f;
    PlaceTextRun(text.get(), pen, style.world);
    textChunk.append(TextRun{text.get(), pen, style.world});
    pen.x += metrics.GetAdvance(s, -1) * scale;
    textChunkEnd = pen.x;
    if (trailingBlank)
        pen.x += metrics.GetAdvance(QStringLiteral(" "), -1) * scale;
    parent->AddChild(std::move(text), false);
}
