#include "foundation/widgets/lazyiconengine.h"

#include <QDataStream>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>

#include "foundation/widgets/lazyiconplugin.h"

LazyIconEngine::LazyIconEngine(const LazyIconPlugin& loader) : loader_(loader) {}

const QIcon& LazyIconEngine::Loaded() const
{
    if (!loaded_) {
        loaded_ = true;
        icon_ = loader_.LoadNow(pending_);
        pending_.clear();
    }
    return icon_;
}

void LazyIconEngine::addFile(const QString& fileName, const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    // A compiled-in file cannot change, so reading it later reads the same
    // picture; a file on disk is read now, as Qt does.
    if (!loaded_ && fileName.startsWith(QLatin1Char(':'))) {
        pending_.append({fileName, size, mode, state});
        return;
    }
    Loaded();
    icon_.addFile(fileName, size, mode, state);
}

void LazyIconEngine::addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state)
{
    Loaded();
    icon_.addPixmap(pixmap, mode, state);
}

QPixmap LazyIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    // QIcon::pixmap passes the size on unchanged while high-dpi pixmaps
    // (Qt::AA_UseHighDpiPixmaps) are off, as they are in this program.
    return Loaded().pixmap(size, mode, state);
}

QSize LazyIconEngine::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return Loaded().actualSize(size, mode, state);
}

void LazyIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    // As Qt's pixmap engine paints: the pixmap for the rectangle's device
    // pixels, drawn into the rectangle. QIcon::paint has already placed the
    // rectangle, so it is not aligned a second time.
    const QPaintDevice* device = painter->device();
    const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
    painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
}

QString LazyIconEngine::key() const { return QStringLiteral("KxLazyIconEngine"); }

QIconEngine* LazyIconEngine::clone() const
{
    auto* copy = new LazyIconEngine(loader_);
    copy->pending_ = pending_;
    copy->icon_ = icon_;
    copy->loaded_ = loaded_;
    return copy;
}

bool LazyIconEngine::write(QDataStream& out) const
{
    out << Loaded();
    return out.status() == QDataStream::Ok;
}

bool LazyIconEngine::read(QDataStream& in)
{
    pending_.clear();
    loaded_ = true;
    in >> icon_;
    return in.status() == QDataStream::Ok;
}

void LazyIconEngine::virtual_hook(int id, void* data)
{
    switch (id) {
    case QIconEngine::AvailableSizesHook: {
        auto& arg = *reinterpret_cast<QIconEngine::AvailableSizesArgument*>(data);
        arg.sizes = Loaded().availableSizes(arg.mode, arg.state);
        break;
    }
    case QIconEngine::IsNullHook:
        // Qt asks this of every icon it detaches (each file added after the
        // first) and of every button it sizes, so it is answered without
        // reading: as with Qt's own engine, an icon that was given a file is
        // not null, even when the file cannot be read.
        *reinterpret_cast<bool*>(data) = loaded_ ? icon_.isNull() : pending_.isEmpty();
        break;
    default:
        QIconEngine::virtual_hook(id, data);
        break;
    }
}
