#include "platform/desktopservices.h"

#include <QFile>
#include <QFontDatabase>

#include "foundation/resourcebundles.h"

void AddToRecentDocuments(const QString& /*path*/)
{
}

bool RefreshFontDatabase()
{
    // Adding and removing a font makes the font database rebuild itself.
    RegisterResourceBundles();
    QFile file(QStringLiteral(":/res/fonts/GarbageFont.ttf"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    if (data.isEmpty())
        return false;
    const int id = QFontDatabase::addApplicationFontFromData(data);
    if (id < 0)
        return false;
    QFontDatabase::removeApplicationFont(id);
    return true;
}
