#include "foundation/productinfo.h"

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
