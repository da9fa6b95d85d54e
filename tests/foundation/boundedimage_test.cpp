// The bounded picture reader of bundles, vendor files and art library
// thumbnails: a picture whose structure the check refuses reaches no
// decoder (the pictures of tests/bitmap/data/pictures).
#include <QFile>
#include <gtest/gtest.h>

#include "foundation/boundedimage.h"
#include "support/boundedwork.h"

namespace {

QByteArray BoundedPicture(const char* name)
{
    QFile file(QStringLiteral(KX_SOURCE_DIR "/tests/bitmap/data/pictures/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(BoundedImage, PicturesTheStructureCheckRefusesReachNoDecoder)
{
    struct Case {
        const char* file;
        const char* says; // empty: read
    };
    const Case cases[] = {
        {"good.png", ""},
        // libpng allocated what the chunk header declared: 1.95 GB.
        {"png_huge_text.png", "The thumbnail cannot be decoded: the image data is damaged"},
        // Qt's reader made up the missing rows.
        {"cut.gif", "The thumbnail cannot be decoded: the image data is damaged: it ends before the 40 x 30 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray bytes = BoundedPicture(c.file);
        ASSERT_FALSE(bytes.isEmpty());
        QString error;
        QImage image;
        const BoundedWorkCost cost = RunBoundedWork(c.file, 10000, [&] {
            image = ReadBoundedImage(bytes, QByteArray(), QStringLiteral("The thumbnail"), &error);
        });
        if (cost.measured) {
            EXPECT_LT(cost.addedKb, 256 * 1024);
        }
        EXPECT_EQ(image.isNull(), *c.says != 0);
        if (*c.says)
            EXPECT_TRUE(error.startsWith(QLatin1String(c.says))) << qPrintable(error);
        else
            EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    }
}
