#include "foundation/widgets/lazyiconplugin.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QtPlugin>

QIconEngine* LazyIconPlugin::create(const QString& fileName)
{
    // An empty name comes from reading an icon back from a stream (the
    // engine's key names this plugin); the engine then reads its icon.
    if (loadingNow_.load() > 0 || (!fileName.isEmpty() && !fileName.startsWith(QLatin1Char(':'))))
        return nullptr; // Qt uses its own pixmap engine
    return new LazyIconEngine(*this);
}

QByteArray LazyIconPlugin::PictureFormat(QIODevice& device)
{
    const QByteArray head = device.peek(512);
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return QByteArrayLiteral("png");
    if (head.contains("<svg"))
        return QByteArrayLiteral("svg");
    return QByteArray();
}

// Adds the pictures of one file as Qt's pixmap engine does when given the
// file without a size (each image in the file at its own size), read by the
// handler of the file's format alone. False when that does not apply (a
// size asked for, pictures for dense screens that Qt would look for beside
// the file, a file that cannot be opened, is neither PNG nor SVG or yields
// no picture, a picture of a size the icon has already): Qt then adds the
// file itself.
static bool AddPicturesOfKnownFormat(QIcon& icon, const LazyIconEngine::PendingFile& f)
{
    if (f.size.isValid() || !qGuiApp || qGuiApp->devicePixelRatio() > 1.0)
        return false;
    QFile file(f.name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray format = LazyIconPlugin::PictureFormat(file);
    if (format.isEmpty())
        return false;
    QImageReader reader(&file, format);
    reader.setAutoDetectImageFormat(false);
    QVector<QImage> images;
    QImage image;
    while (reader.read(&image)) {
        images.append(image);
        if (!reader.jumpToNextImage())
            break;
    }
    if (images.isEmpty())
        return false;
    // Qt's engine keeps a second picture of a size it has for the same mode
    // and state beside the first, where an added pixmap would replace it.
    const QList<QSize> had = icon.availableSizes(f.mode, f.state);
    for (const QImage& picture : images) {
        if (had.contains(picture.size()))
            return false;
    }
    for (const QImage& picture : images)
        icon.addPixmap(QPixmap::fromImage(picture), f.mode, f.state);
    return true;
}

QIcon LazyIconPlugin::LoadNow(const QVector<LazyIconEngine::PendingFile>& files) const
{
    QString key;
    for (const LazyIconEngine::PendingFile& f : files) {
        key += f.name;
        key += QStringLiteral("|%1x%2|%3|%4\n").arg(f.size.width()).arg(f.size.height()).arg(int(f.mode)).arg(int(f.state));
    }
    {
        const QMutexLocker lock(&madeLock_);
        const auto found = made_.constFind(key);
        if (found != made_.constEnd())
            return found.value();
    }
    const QIcon icon = MakeNow(files);
    const QMutexLocker lock(&madeLock_);
    return *made_.insert(key, icon);
}

QIcon LazyIconPlugin::MakeNow(const QVector<LazyIconEngine::PendingFile>& files) const
{
    ++loadingNow_;
    QIcon icon;
    for (const LazyIconEngine::PendingFile& f : files) {
        if (!AddPicturesOfKnownFormat(icon, f))
            icon.addFile(f.name, f.size, f.mode, f.state);
    }
    --loadingNow_;
    return icon;
}

// Made by moc for a plugin compiled into the program (QT_STATICPLUGIN).
extern const QStaticPlugin qt_static_plugin_LazyIconPlugin();

void InstallLazyIcons()
{
    static const bool installed = [] {
        qRegisterStaticPluginFunction(qt_static_plugin_LazyIconPlugin());
        return true;
    }();
    (void)installed;
}
