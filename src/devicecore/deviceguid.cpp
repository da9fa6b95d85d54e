#include "devicecore/deviceguid.h"

#include <QRandomGenerator>
#include <QUuid>

namespace {

bool IsAsciiAlnum(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

} // namespace

bool IsValidDeviceGuid(const QString& guid)
{
    if (guid.size() != 10)
        return false;
    for (QChar c : guid)
        if (!IsAsciiAlnum(c))
            return false;
    return true;
}

QString MakeDeviceGuid()
{
    for (;;) {
        // The text of a random UUID in Base64, letters and digits only, and a
        // window of 10 at a random place in it.
        const QByteArray encoded = QUuid::createUuid().toString().toUtf8().toBase64();
        QString alnum;
        for (char c : encoded)
            if (IsAsciiAlnum(QLatin1Char(c)))
                alnum.append(QLatin1Char(c));
        if (alnum.size() < 10)
            continue;
        const int start = QRandomGenerator::global()->bounded(alnum.size() - 10 + 1);
        return alnum.mid(start, 10);
    }
}
