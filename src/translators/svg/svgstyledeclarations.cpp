#include "translators/svg/svgstyledeclarations.h"

QString SvgStyleDeclarations::Value(const QString& text, QLatin1String name)
{
    if (text.isEmpty())
        return QString();
    auto found = split.constFind(text);
    if (found != split.constEnd())
        return Find(found.value(), name);
    if (split.size() >= kMaxTexts)
        return Find(Split(text), name);
    return Find(*split.insert(text, Split(text)), name);
}

QVector<SvgStyleDeclarations::Declaration> SvgStyleDeclarations::Split(const QString& text)
{
    QVector<Declaration> out;
    for (const QStringRef& raw : text.splitRef(QLatin1Char(';'))) {
        const QStringRef part = raw.trimmed();
        const int colon = part.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        out.append({part.left(colon).trimmed().toString(), part.mid(colon + 1).trimmed().toString()});
    }
    return out;
}

QString SvgStyleDeclarations::Find(const QVector<Declaration>& list, QLatin1String name)
{
    for (const Declaration& d : list)
        if (d.name == name)
            return d.value;
    return QString();
}
