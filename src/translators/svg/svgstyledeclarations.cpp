#include "translators/svg/svgstyledeclarations.h"

QString SvgStyleDeclarations::Value(const QString& text, QLatin1String name)
{
    if (text.isEmpty())
        return QString();
    for (const Declaration& d : Of(text).declarations)
        if (d.name == name)
            return d.value;
    return QString();
}

const QVector<SvgStyleDeclarations::Paint>& SvgStyleDeclarations::Paints(const QString& text)
{
    return Of(text).paints;
}

const SvgStyleDeclarations::Parsed& SvgStyleDeclarations::Of(const QString& text)
{
    const auto found = split.constFind(text);
    if (found != split.constEnd())
        return found.value();
    if (split.size() >= kMaxTexts) {
        uncached = Split(text);
        return uncached;
    }
    return *split.insert(text, Split(text));
}

SvgStyleDeclarations::Parsed SvgStyleDeclarations::Split(const QString& text)
{
    Parsed out;
    for (const QStringRef& raw : text.splitRef(QLatin1Char(';'))) {
        const QStringRef part = raw.trimmed();
        const int colon = part.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString value = part.mid(colon + 1).trimmed().toString();
        out.declarations.append({part.left(colon).trimmed().toString(), value});
        const bool stroke = part.startsWith(QLatin1String("stroke:"));
        if (stroke || part.startsWith(QLatin1String("fill:")))
            out.paints.append({stroke, value});
    }
    return out;
}
