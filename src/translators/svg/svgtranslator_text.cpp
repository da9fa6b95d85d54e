// Reading of SVG text: each run of character data in a text element and its
// tspans becomes one editable text shape, the runs placed one after another
// along the baseline.

#include <QMap>
#include <cmath>

#include "document/groupshape.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "services/preferences.h"
#include "text/fontregistry.h"
#include "text/kxfontmetrics.h"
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

// The first item of a family list (when not empty), without the quotes of
// a quoted single name.
QString FamilyOf(QString family)
{
    const int comma = family.indexOf(QLatin1Char(','));
    if (comma > 0)
        family = family.left(comma);
    if (family.size() >= 2 && family.startsWith(QLatin1Char('\'')) && family.endsWith(QLatin1Char('\'')))
        family = family.mid(1, family.size() - 2);
    return family;
}

bool Finite(const Matrix2x3& m)
{
    return std::isfinite(m.m11) && std::isfinite(m.m12) && std::isfinite(m.m21) && std::isfinite(m.m22)
        && std::isfinite(m.dx) && std::isfinite(m.dy);
}

} // namespace

QMap<QString, QString> SVGTranslator::CollectInheritedStyles(int element) const
{
    QMap<QString, QString> styles;
    for (int r = element; r >= 0; r = El(r).parent) {
        const QStringList parts = Attr(r, "style").split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString& part : parts) {
            const QStringList pieces = part.split(QLatin1Char(':'));
            if (pieces.size() != 2)
                continue;
            const QString name = pieces[0].trimmed();
            if (!styles.contains(name))
                styles.insert(name, pieces[1].trimmed());
        }
    }
    return styles;
}

bool SVGTranslator::GetStyleProperty(const QString& text, const QString& name, QString& value)
{
    const int i = text.indexOf(name);
    if (i < 0)
        return false;
    const int start = i + name.size() + 1;
    int end = text.indexOf(QLatin1Char(';'), start);
    if (end < 0)
        end = text.size();
    value = start < end ? text.mid(start, end - start) : QString();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))
        value = value.mid(1, value.size() - 2);
    return true;
}

float SVGTranslator::TextLengthToUser(float value, int unit) const
{
    switch (unit) {
    case 2: return value * 10.0f;
    case 3: return value * 25.4f;
    case 5: return value * mmPerPoint;
    case 6: return value * 12.0f * mmPerPoint;
    default: return value;
    }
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

    const QMap<QString, QString> styles = CollectInheritedStyles(element);
    QString family = Attr(element, "font-family");
    QString fontSize = Attr(element, "font-size");
    QString fontWeight = Attr(element, "font-weight");
    const QString alignmentBaseline = Attr(element, "alignment-baseline");
    const QString dominantBaseline = Attr(element, "dominant-baseline");
    QString anchor = Attr(element, "text-anchor");
    const QString classStyle = GetClassStyle(element);
    if (!classStyle.isEmpty()) {
        GetStyleProperty(classStyle, QStringLiteral("font-weight"), fontWeight);
        GetStyleProperty(classStyle, QStringLiteral("font-family"), family);
        GetStyleProperty(classStyle, QStringLiteral("font-size"), fontSize);
    }
    float ls = 0.0f;
    for (auto it = styles.constBegin(); it != styles.constEnd(); ++it) {
        if (it.key() == QLatin1String("font-family")) {
            family = it.value();
        } else if (it.key() == QLatin1String("font-size")) {
            fontSize = it.value();
        } else if (it.key() == QLatin1String("letter-spacing")) {
            float v = 0.0f;
            int unit = 0;
            if (ParseLength(it.value(), v, unit))
                ls = PositionToMm(v, unit);
        } else if (it.key() == QLatin1String("text-anchor")) {
            anchor = it.value();
        }
    }
    family = FamilyOf(family);

    float size = 10.0f;
    {
        float v = 0.0f;
        int unit = 0;
        if (!fontSize.isEmpty() && ParseLength(fontSize, v, unit))
            size = TextLengthToUser(v, unit);
    }
    float pen[2] = {0.0f, 0.0f};
    for (int axis = 0; axis < 2; ++axis) {
        float v = 0.0f;
        int unit = 0;
        if (ParseLength(Attr(element, axis == 0 ? "x" : "y"), v, unit))
            pen[axis] = TextLengthToUser(v, unit);
    }

    style.size = size;
    // A size of 0 or below has no letter spacing and no glyphs: the runs
    // that keep it are left out.
    style.letterSpacing = size > 0.0f ? 100.0f / size * ls * 4.0f : 0.0f;
    style.family = family;
    style.bold = fontWeight == QLatin1String("bold");
    style.verticalAlign = VerticalAlignOf(alignmentBaseline.isEmpty() ? dominantBaseline : alignmentBaseline);
    style.horizontalAlign = HorizontalAlignOf(anchor);
    Point2 position(pen[0], pen[1]);
    ReadTextNode(element, position, style, parent);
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
        const QMap<QString, QString> styles = CollectInheritedStyles(node);
        QString x = Attr(node, "x");
        QString y = Attr(node, "y");
        QString family = styles.value(QStringLiteral("font-family"), Attr(node, "font-family"));
        const QString fontSize = styles.value(QStringLiteral("font-size"), Attr(node, "font-size"));
        const QString fontWeight = Attr(node, "font-weight");
        const QString anchor = styles.value(QStringLiteral("text-anchor"), Attr(node, "text-anchor"));
        family = FamilyOf(family);
        if (!family.isEmpty())
            style.family = family;
        float v = 0.0f;
        int unit = 0;
        if (!x.isEmpty() && ParseLength(x, v, unit))
            pen.x = TextLengthToUser(v, unit);
        if (!y.isEmpty() && ParseLength(y, v, unit))
            pen.y = TextLengthToUser(v, unit);
        if (fontWeight == QLatin1String("bold"))
            style.bold = true;
        if (!anchor.isEmpty())
            style.horizontalAlign = HorizontalAlignOf(anchor);
        if (!fontSize.isEmpty() && ParseLength(fontSize, v, unit))
            style.size = TextLengthToUser(v, unit);
        for (int c = n.firstChild; c >= 0 && !refused; c = El(c).nextSibling)
            ReadTextNode(c, pen, style, parent);
        return;
    }

    QString s = n.text;
    bool trimmed = false;
    if (s.contains(QLatin1Char('\n'))) {
        s = s.trimmed();
        trimmed = true;
    }
    // The white space between the lines of a pretty-printed file is no text.
    if (s.isEmpty())
        return;
    const SvgElement& owner = El(n.parent);
    const bool nextIsTspan = owner.nextSibling >= 0 && El(owner.nextSibling).localName == QLatin1String("tspan");
    const bool trailingBlank = trimmed || owner.localName != QLatin1String("tspan") || !nextIsTspan;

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
    text->alignH = style.horizontalAlign;
    text->alignV = style.verticalAlign;
    if (!text->SetText(s))
        ++cutTextElements;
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
    text->letterSpacing = style.letterSpacing;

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
    const Matrix2x3 placed = f.Multiply(style.world);

    text->GetBounds();
    // Measured at the layout's pixel size, 100 to the text height.
    KXFont measuring = text->font;
    measuring.SetPixelSize(100);
    const KXFontMetrics metrics(measuring);
    const QString measured = trailingBlank ? s + QLatin1Char(' ') : s;
    pen.x += float(metrics.GetTightWidth(measured)) * text->height / 100.0f;

    text->SetTransform(placed);
    text->MarkGeometryDirty();
    parent->AddChild(std::move(text), false);
}
