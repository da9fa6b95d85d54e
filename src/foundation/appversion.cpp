#include "foundation/appversion.h"

#include "foundation/startupconstants.h"

#include <QRegularExpression>
#include <QStringList>

#include <tuple>

AppVersion::AppVersion(const QString& versionText) : text(versionText)
{
    // The separators are deliberately any single character: version texts
    // in the wild use ".", "-" and "_" alike. Compiled once: versions are
    // made for every update reply and every backup described.
    static const QRegularExpression re(QStringLiteral("(\\d+).(\\d+).(\\d+)[-]?\\b(") +
                                       ReleaseChannels().keys().join(QLatin1Char('|')) +
                                       QStringLiteral(")?[-]?(\\d*)"));
    const QRegularExpressionMatch m = re.match(versionText);
    if (!m.hasMatch())
        return;
    major = m.captured(1).toInt();
    minor = m.captured(2).toInt();
    patch = m.captured(3).toInt();
    channel = ReleaseChannels().value(m.captured(4), 5);
    build = m.captured(5).toDouble();
}

bool AppVersion::operator==(const AppVersion& o) const
{
    return major == o.major && minor == o.minor && patch == o.patch && channel == o.channel &&
           build == o.build;
}

bool AppVersion::operator<(const AppVersion& o) const
{
    return std::tie(major, minor, patch, channel, build) <
           std::tie(o.major, o.minor, o.patch, o.channel, o.build);
}
