#include "platform/desktopservices.h"

#include <QFile>
#include <QFontDatabase>

void AddToRecentDocuments(const QString& /*path*/)
{
}

void RefreshFontDatabase()
{
    // Adding and removing a font makes the font database rebuild itself.
    QFile file(QStringLiteral(":/res/fonts/GarbageFont.ttf"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.readAll();
    if (data.isEmpty())
        return;
    const int id = QFontDatabase::addApplicationFontFromData(data);
    if (id >= 0)
        QFontDatabase::removeApplicationFont(id);
}
