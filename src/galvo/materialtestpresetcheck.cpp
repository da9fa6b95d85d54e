/*
 * Checks presets one at a time and returns the first fault found as text. The list function runs
 * that check over the entries of a root map and sorts them into usable presets and fault lines.
 * Absent fields pass, so code that takes a usable preset must still cope with missing keys.
 */
#include "galvo/materialtestpresetcheck.h"

#include <QStringList>

namespace {

// The preset fields, each with an "X" or "Y" before it.
const char* const kFieldNames[5] = {"Count", "Param", "Min", "Max", "Size"};

} // namespace

QString MaterialTestPresetFault(const QJsonValue& value)
{
    if (!value.isObject())
        return QStringLiteral("not an object");
    const QJsonObject preset = value.toObject();
    for (const char* axis : {"X", "Y"}) {
        for (const char* field : kFieldNames) {
            const QString key = QLatin1String(axis) + QLatin1String(field);
            if (preset.contains(key) && !preset.value(key).isDouble())
                return QStringLiteral("\"%1\" is not a number").arg(key);
        }
        const QString id = QLatin1String(axis) + QStringLiteral("ParamId");
        if (preset.contains(id) && !preset.value(id).isDouble())
            return QStringLiteral("\"%1\" is not a number").arg(id);
        const QJsonValue count = preset.value(QLatin1String(axis) + QStringLiteral("Count"));
        // The negated range also refuses NaN. 0 and 41 fail, 1 and 40 pass, and so does 2.5, since
        // a whole number is not demanded.
        if (count.isDouble() && !(count.toDouble() >= 1 && count.toDouble() <= 40))
            return QStringLiteral("\"%1Count\" is outside 1 to 40").arg(QLatin1String(axis));
        const QJsonValue size = preset.value(QLatin1String(axis) + QStringLiteral("Size"));
        if (size.isDouble() && !(size.toDouble() > 0))
            return QStringLiteral("\"%1Size\" is not a positive size").arg(QLatin1String(axis));
    }
    for (const char* material : {"MaterialCut", "TextCut", "BorderCut"})
        if (preset.contains(QLatin1String(material)) && !preset.value(QLatin1String(material)).isObject())
            return QStringLiteral("\"%1\" is not a layer object").arg(QLatin1String(material));
    return QString();
}

QJsonObject UsableMaterialTestPresets(const QVariant& root, QStringList* skipped)
{
    QJsonObject usable;
    // A root that is not a map converts to an empty one, so the result is empty and skipped gets
    // no line.
    const QJsonObject all = QJsonObject::fromVariantMap(root.toMap());
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QString fault = MaterialTestPresetFault(it.value());
        if (fault.isEmpty())
            usable.insert(it.key(), it.value());
        else if (skipped)
            *skipped << QStringLiteral("\"%1\": %2").arg(it.key(), fault);
    }
    return usable;
}
