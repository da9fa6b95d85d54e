/*
 * Turns a device-filter text into either a device name or packed id entries; a colon anywhere in
 * the text decides which.
 */
#include "connections/devicefilter.h"

#include <QStringList>

void ParseDeviceFilter(const QString& text, std::vector<quint32>& filter, QString& name)
{
    filter.clear();
    if (!text.contains(QLatin1Char(':'))) {
        name = text;
        return;
    }
    for (const QString& piece : text.split(QLatin1Char(','))) {
        const QStringList parts = piece.split(QLatin1Char(':'));
        if (parts.size() != 2)
            continue;
        bool okProduct = false;
        bool okVendor = false;
        const int productId = parts[0].toInt(&okProduct, 10);
        const int vendorId = parts[1].toInt(&okVendor, 10);
        if (!okProduct || !okVendor || productId < 0 || vendorId < 0 || productId >= 65536 || vendorId >= 65536)
            continue;
        // "2:1" gives (1 << 16) | 2 = 65538; the range check above keeps the product id out of the
        // vendor's half.
        filter.push_back((static_cast<quint32>(vendorId) << 16) | static_cast<quint32>(productId));
    }
}
