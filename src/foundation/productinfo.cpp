/*
 * Supplies the product name, version and build identity from values fixed at compile time; the
 * display name and the parsed version both build on the one version text.
 */
#include "foundation/productinfo.h"

#include "foundation/buildidentity.h"

namespace ProductInfo {

QString Name()
{
    return QStringLiteral("Kestrelux");
}

QString Version()
{
    return QStringLiteral("1.0.00");
}

QString DisplayName()
{
    return Name() + QLatin1Char(' ') + Version();
}

} // namespace ProductInfo

QString GetVersionText()
{
    return ProductInfo::Version();
}

QString GetVersionSuffix()
{
    return QString();
}

QString GetReleaseChannelName()
{
    return QStringLiteral("Release");
}

QString GetBuildHash()
{
    // QStringLiteral accepts only a literal, so KX_BUILD_HASH must expand to one.
    return QStringLiteral(KX_BUILD_HASH);
}

qint64 BuildReleaseTime()
{
    return qint64(KX_BUILD_RELEASE_TIME);
}

AppVersion GetCurrentVersion()
{
    return AppVersion(GetVersionText() + GetVersionSuffix());
}
