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
    if (lastParsed && text.isSharedWith(lastText))
        return *lastParsed;
    // A hash's values stay where they are when it grows (each is a node
    // of its own), so the last one found may be held by its address. Only
    // a text that owns its characters is held (one over characters kept
    // elsewhere has no room of its own): those could change under it.
    const Parsed* parsed;
    const auto found = split.constFind(text);
    if (found != split.constEnd()) {
        parsed = &found.value();
    } else if (split.size() >= kMaxTexts) {
        uncached = Split(text);
        parsed = &uncached;
    } else {
        parsed = &*split.insert(text, Split(text));
    }
    const bool owned = !text.isEmpty() && text.capacity() >= text.size();
    lastText = owned ? text : QString();
    lastParsed = owned ? parsed : nullptr;
    return *parsed;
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
