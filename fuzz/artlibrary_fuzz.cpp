// libFuzzer target: any bytes as an art library file (".kxart"), through the
// index reader, then every graphic's preview (decoded as the panel decodes
// it) and shape list. It aborts when a library that loaded lists a graphic
// whose bytes lie outside the data area, or when a preview or a shape list
// comes back larger than the readers allow.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "foundation/boundedimage.h"
#include "libraries/artlibrary.h"

namespace {

constexpr size_t kMaxInput = 1 << 20;

QTemporaryDir* Folder()
{
    static std::unique_ptr<QTemporaryDir> folder(new QTemporaryDir());
    return folder.get();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return Folder()->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const QString path = Folder()->filePath(QStringLiteral("input.kxart"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    ArtLibrary library;
    QString error;
    if (!library.Load(path, &error)) {
        if (error.isEmpty() || !library.entries.isEmpty())
            abort();
        return 0;
    }
    qint32 indexOffset = 0;
    if (size >= 4)
        indexOffset = qint32(uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3]);
    for (int i = 0; i < library.entries.size(); ++i) {
        const ArtLibraryEntry& e = library.entries.at(i);
        if (e.thumbnailOffset < 8 || e.thumbnailSize < 0 || qint64(e.thumbnailOffset) + e.thumbnailSize > indexOffset
            || e.dataOffset < 8 || e.dataSize < 0 || qint64(e.dataOffset) + e.dataSize > indexOffset)
            abort();
        QByteArray bytes;
        if (library.ReadThumbnail(i, bytes)) {
            // As the panel decodes it: measured from its header first.
            const QImage picture = ReadBoundedImage(bytes, QByteArray(), path);
            if (picture.width() > kMaxPictureSide || picture.height() > kMaxPictureSide)
                abort();
        }
        if (library.ReadGraphicData(i, bytes) && bytes.size() > ArtLibrary::MaxShapeListBytes)
            abort();
    }
    return 0;
}
