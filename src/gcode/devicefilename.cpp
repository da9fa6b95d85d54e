/*
 * Checks a name in a fixed order, for length, characters and then dots, and returns the first
 * failure as translated text.
 */
#include "gcode/devicefilename.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString NameText(const char* text)
{
    return QCoreApplication::translate("DeviceFileName", text);
}

bool AllowedInName(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' ' || u == '.'
        || u == '-' || u == '_';
}

} // namespace

QString DeviceFileName::Problem(const QString& name)
{
    if (name.isEmpty())
        return NameText("The name is empty.");
    if (name.size() > kMaxLength)
        return NameText("The name is longer than %1 characters.").arg(kMaxLength);
    for (const QChar c : name) {
        if (AllowedInName(c))
            continue;
        // A character that cannot be printed is shown by its code, so a line feed appears as
        // U+000A.
        const QString shown = c.isPrint() ? QStringLiteral("\"%1\"").arg(c)
                                          : QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        return NameText("The name may not contain %1; use letters, digits, blanks, \".\", \"-\" and \"_\".").arg(shown);
    }
    // Single dots inside a name pass: "a.b" is taken, "a..b" is not.
    if (name.contains(QLatin1String("..")) || name == QLatin1String("."))
        return NameText("The name may not be \".\" or contain \"..\".");
    return QString();
}

QString DeviceFileName::StemOf(const QString& path)
{
    // Only the last extension is cut off: "part.v2.gcode" gives "part.v2".
    return QFileInfo(path).completeBaseName();
}
