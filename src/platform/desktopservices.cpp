#include "platform/desktopservices.h"

#include <QDesktopServices>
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

namespace {
UrlOpener& InstalledUrlOpener()
{
    static UrlOpener opener;
    return opener;
}
} // namespace

UrlOpener SetUrlOpener(UrlOpener opener)
{
    UrlOpener previous = std::move(InstalledUrlOpener());
    InstalledUrlOpener() = std::move(opener);
    return previous;
}

bool OpenUrl(const QUrl& url)
{
    if (const UrlOpener& opener = InstalledUrlOpener())
        return opener(url);
    return QDesktopServices::openUrl(url);
}
