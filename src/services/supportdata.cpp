#include "services/supportdata.h"

#include <QStringList>
#include <QSysInfo>

#include "devicecore/deviceprofile.h"
#include "platform/folders.h"
#include "services/preferences.h"

QString BuildSupportData(const QString& version, const Preferences* prefs)
{
    QStringList lines;
    lines << QStringLiteral("Version: %1").arg(version);
    lines << QStringLiteral("System: %1 (%2)").arg(QSysInfo::prettyProductName(), QSysInfo::currentCpuArchitecture());
    lines << QStringLiteral("Qt: %1").arg(QString::fromLatin1(qVersion()));
    lines << QStringLiteral("Settings folder: %1").arg(GetSettingsFolder());
    if (prefs) {
        lines << QStringLiteral("Devices: %1").arg(prefs->DeviceList.size());
        for (const auto& d : prefs->DeviceList)
            lines << QStringLiteral("  %1 (%2) %3 x %4 mm")
                         .arg(d->DisplayName, d->Name, QString::number(d->Width), QString::number(d->Height));
    }
    return lines.join(QLatin1Char('\n'));
}
