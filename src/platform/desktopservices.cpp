/*
 * Hands addresses to the desktop's browser, joins documentation addresses and forces a font
 * database refresh. OpenUrl asks the process-wide opener slot first, which SetUrlOpener swaps, so
 * a replacement also sees addresses that the validity check would refuse.
 */
#include "platform/desktopservices.h"

#include <QFile>
#include <QFontDatabase>
#include <QProcess>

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
    // A negative id means the font was not loaded, so there is nothing to remove.
    if (id < 0)
        return false;
    QFontDatabase::removeApplicationFont(id);
    return true;
}

namespace {
UrlOpener& InstalledOpener()
{
    static UrlOpener opener;
    return opener;
}
} // namespace

bool OpenUrl(const QUrl& url)
{
    if (const UrlOpener& opener = InstalledOpener())
        return opener(url);
    if (!url.isValid())
        return false;
    // An argument list, never a shell line: the address is passed as it is.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

UrlOpener SetUrlOpener(UrlOpener opener)
{
    UrlOpener previous = std::move(InstalledOpener());
    InstalledOpener() = std::move(opener);
    return previous;
}

QUrl DocumentationPage(const QString& site, const QString& page)
{
    QString base = site;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // Leading slashes go because the base already ends in one: "site" with "//a" gives "site/a",
    // and an empty page gives "site/".
    QString path = page;
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return QUrl(base + path);
}
