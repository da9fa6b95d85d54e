/*
 * Compares icons served by the lazy engine with icons that Qt's own engine makes of the same
 * pictures on disk. The fixture installs the lazy engine, after which a plain QIcon built from a
 * resource path gets it, while a disk path still gets Qt's. A test usually builds both icons with
 * the same calls, then asks both for pixmaps, sizes and painted images and expects equal results.
 * Other tests hold an engine directly to see when it reads its files, or call the plugin's format
 * check on raw bytes.
 */
#include "foundation/widgets/lazyiconengine.h"
#include "foundation/widgets/lazyiconplugin.h"

#include <QBuffer>
#include <QDataStream>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The pictures are compiled in (lazyicons.qrc) and also read from disk: Qt
// reads a file on disk with its own engine, as it did every picture before,
// so the disk icon is what the compiled-in one must look like.
namespace {

QString Resource(const QString& name) { return QStringLiteral(":/lazyicons/") + name; }
QString OnDisk(const QString& name) { return QStringLiteral(KX_TEST_DATA_DIR "/lazyicons/") + name; }

// The key of the engine Qt chose, as an icon written to a stream names it.
QString EngineKey(const QIcon& icon)
{
    // A QIcon streams the key of its engine first and the engine's own data after it, so reading a
    // single string from the front yields the key. The rest of the bytes is left unread.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << icon;
    QDataStream in(bytes);
    QString key;
    in >> key;
    return key;
}

// Draws through QIcon::paint rather than pixmap(), which is a separate route into the engine. The
// 33 x 21 target sits at (3, 2) inside a 40 x 30 image, so transparent margins remain on all sides
// and a picture that is misplaced or spills over shows up in the comparison.
QImage Painted(const QIcon& icon, QIcon::Mode mode = QIcon::Normal, QIcon::State state = QIcon::Off)
{
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, QRect(3, 2, 33, 21), Qt::AlignCenter, mode, state);
    return image;
}

// What Painted returns when the icon draws nothing. Size, format and fill must stay the same as
// there, since images of different size or format do not compare equal.
QImage Blank()
{
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

class LazyIcons : public ::testing::Test
{
protected:
    // Runs before each test of the fixture, so the install is repeated when several of them run in
    // one process.
    void SetUp() override { InstallLazyIcons(); }
};

TEST_F(LazyIcons, CompiledInPngFilesGetTheLazyEngineAndOthersQts)
{
    const struct {
        QString file;
        const char* key;
    } cases[] = {
        {Resource("wide.png"), "KxLazyIconEngine"},
        {Resource("drawn.png"), "KxLazyIconEngine"},
        {OnDisk("wide.png"), "QPixmapIconEngine"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EngineKey(QIcon(c.file)), c.key) << c.file.toStdString();

    LazyIconPlugin plugin;
    // The plugin hands back a raw pointer that the caller owns. It declines a file outside the
    // compiled-in resources by returning null, as the disk path and the relative name below show.
    std::unique_ptr<QIconEngine> lazy(plugin.create(Resource("wide.png")));
    EXPECT_TRUE(lazy);
    EXPECT_EQ(plugin.create(OnDisk("wide.png")), nullptr);
    EXPECT_EQ(plugin.create(QStringLiteral("relative.png")), nullptr);
}

TEST_F(LazyIcons, NothingIsReadUntilTheIconIsDrawn)
{
    LazyIconPlugin plugin;
    // The cast relies on the plugin making a LazyIconEngine for a resource path. The icon below
    // takes ownership of the engine, and the raw pointer is kept only to ask IsLoaded.
    auto* engine = static_cast<LazyIconEngine*>(plugin.create(Resource("wide.png")));
    ASSERT_TRUE(engine);
    engine->addFile(Resource("wide.png"), QSize(), QIcon::Normal, QIcon::Off);
    QIcon icon(engine);
    // A second file detaches the icon, and a button asks whether its icon
    // is null when sized: Qt asks the engine both times.
    icon.addFile(Resource("drawn.png"), QSize(), QIcon::Normal, QIcon::On);
    QPushButton button;
    // The button's copy shares the engine with this icon, so a read caused by the button would
    // show in IsLoaded too.
    button.setIcon(icon);
    button.sizeHint();
    EXPECT_FALSE(icon.isNull());
    EXPECT_FALSE(engine->IsLoaded());

    // The first request for a pixmap is what triggers the read.
    EXPECT_FALSE(icon.pixmap(16, 16).isNull());
    EXPECT_TRUE(engine->IsLoaded());
    // No size was given with the file, so the 22 x 14 comes from drawn.png itself. The size of
    // wide.png is not listed because that file was added for Off.
    EXPECT_EQ(icon.availableSizes(QIcon::Normal, QIcon::On), QList<QSize>{QSize(22, 14)});
}

TEST_F(LazyIcons, PixmapsAreThoseQtMakesOfTheFile)
{
    // For wide.png, 20 x 12 is the picture's own size, 24 x 24 and 48 x 48 are larger, and 16 x 16
    // and 8 x 30 are too narrow for it, so it has to shrink by its width.
    const QSize sizes[] = {{16, 16}, {24, 24}, {48, 48}, {20, 12}, {8, 30}};
    const QIcon::Mode modes[] = {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected};
    for (const QString& name : QStringList{"wide.png", "drawn.png", "wide-drawn.png"}) {
        const QIcon lazy(Resource(name));
        const QIcon qts(OnDisk(name));
        ASSERT_FALSE(qts.isNull()) << name.toStdString();
        EXPECT_EQ(lazy.availableSizes(), qts.availableSizes()) << name.toStdString();
        for (const QSize& size : sizes) {
            for (QIcon::Mode mode : modes) {
                const std::string where = name.toStdString() + " " + std::to_string(size.width()) + "x" +
                                          std::to_string(size.height()) + " mode " + std::to_string(mode);
                const QImage expected = qts.pixmap(size, mode).toImage();
                // Two null images compare equal, so without this check an unreadable disk file
                // would let the comparison below pass with nothing compared.
                ASSERT_FALSE(expected.isNull()) << where;
                EXPECT_EQ(lazy.pixmap(size, mode).toImage(), expected) << where;
                EXPECT_EQ(lazy.actualSize(size, mode), qts.actualSize(size, mode)) << where;
            }
        }
        for (QIcon::Mode mode : modes)
            EXPECT_EQ(Painted(lazy, mode), Painted(qts, mode)) << name.toStdString() << " painted, mode " << mode;
    }

    // A checkable tool's icon: one file for off, one for on.
    QIcon lazy, qts;
    lazy.addFile(Resource("wide.png"), QSize(), QIcon::Normal, QIcon::Off);
    lazy.addFile(Resource("drawn.png"), QSize(), QIcon::Normal, QIcon::On);
    qts.addFile(OnDisk("wide.png"), QSize(), QIcon::Normal, QIcon::Off);
    qts.addFile(OnDisk("drawn.png"), QSize(), QIcon::Normal, QIcon::On);
    // Both states are drawn from one icon, so a file filed under the wrong state gives the other
    // picture and fails here.
    for (QIcon::State state : {QIcon::Off, QIcon::On}) {
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
            EXPECT_EQ(lazy.pixmap(QSize(24, 24), mode, state).toImage(), qts.pixmap(QSize(24, 24), mode, state).toImage())
                << "state " << state << " mode " << mode;
            EXPECT_EQ(Painted(lazy, mode, state), Painted(qts, mode, state)) << "state " << state << " mode " << mode;
        }
    }
}

TEST_F(LazyIcons, TwoPicturesOfOneSizeForOneStateShowAsInQtsIcon)
{
    // wide.png and wide-drawn.png are both 20 x 12 and differ, the first a
    // PNG, the second an SVG under a .png name; either may come first. Qt's
    // engine keeps both where an added pixmap would replace the one there.
    ASSERT_NE(QIcon(OnDisk("wide.png")).pixmap(QSize(20, 12)).toImage(),
              QIcon(OnDisk("wide-drawn.png")).pixmap(QSize(20, 12)).toImage());
    // Fresh icons are built for each order, since the order in which files are added is what
    // decides between two pictures of one size.
    for (const QStringList& order : {QStringList{"wide.png", "wide-drawn.png"}, QStringList{"wide-drawn.png", "wide.png"}}) {
        QIcon lazy, qts;
        for (const QString& name : order) {
            lazy.addFile(Resource(name), QSize(), QIcon::Normal, QIcon::Off);
            qts.addFile(OnDisk(name), QSize(), QIcon::Normal, QIcon::Off);
        }
        const std::string where = order.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(lazy.availableSizes(), qts.availableSizes()) << where;
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
            // 20 x 12 fits both pictures exactly and 24 x 24 is larger than both, so size alone
            // cannot settle the choice in either case.
            for (const QSize& size : {QSize(20, 12), QSize(24, 24)})
                EXPECT_EQ(lazy.pixmap(size, mode).toImage(), qts.pixmap(size, mode).toImage())
                    << where << " " << size.width() << "x" << size.height() << " mode " << mode;
            EXPECT_EQ(Painted(lazy, mode), Painted(qts, mode)) << where << " painted, mode " << mode;
        }
    }
}

TEST_F(LazyIcons, PictureFormatIsReadFromTheFirstBytesAndLeavesThePosition)
{
    // The PNG entries pass their length because a bare literal would end at its first zero byte.
    // The full one has 16 bytes: 8 of signature, 4 of chunk length and the 4 letters IHDR. The
    // short one stops after 6, two short of a signature.
    const struct {
        const char* name;
        QByteArray bytes;
        QByteArray format;
    } cases[] = {
        {"PNG signature", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "png"},
        {"SVG element first", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>", "svg"},
        {"SVG after a declaration and a comment",
         "<?xml version=\"1.0\"?>\n<!-- drawn by hand -->\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "svg"},
        {"a PNG signature cut short", QByteArray("\x89PNG\r\n", 6), ""},
        {"a GIF", "GIF89a\x01\0\x01\0", ""},
        {"other XML", "<?xml version=\"1.0\"?><html/>", ""},
        {"nothing", "", ""},
    };
    for (const auto& c : cases) {
        QBuffer buffer;
        buffer.setData(c.bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(LazyIconPlugin::PictureFormat(buffer), c.format) << c.name;
        // The check must look at the bytes without consuming them, so that whoever reads the
        // picture next still starts at its beginning.
        EXPECT_EQ(buffer.pos(), 0) << c.name;
    }
}

TEST_F(LazyIcons, AMissingOrDamagedPictureGivesANullPixmap)
{
    for (const QString& name : QStringList{"no-such.png", "damaged.png"}) {
        const std::string where = name.toStdString();
        QIcon lazy(Resource(name));
        QIcon qts(OnDisk(name));
        // Qt counts an icon that was given a file as not null, read or not.
        EXPECT_FALSE(lazy.isNull()) << where;
        EXPECT_TRUE(lazy.pixmap(24, 24).isNull()) << where;
        // Qt derives the disabled look from the normal picture, and here there is none to derive
        // it from.
        EXPECT_TRUE(lazy.pixmap(24, 24, QIcon::Disabled).isNull()) << where;
        EXPECT_EQ(Painted(lazy), Blank()) << where;
        EXPECT_TRUE(lazy.availableSizes().isEmpty()) << where;
        EXPECT_EQ(lazy.isNull(), qts.isNull()) << where;
        EXPECT_TRUE(qts.pixmap(24, 24).isNull()) << where;
        // A good file added afterwards shows, as it does in Qt's icon.
        lazy.addFile(Resource("wide.png"));
        // By now both icons have been asked for pixmaps and found none, so the new file has to be
        // taken up by an icon that has already tried to read.
        qts.addFile(OnDisk("wide.png"));
        EXPECT_FALSE(qts.pixmap(24, 24).isNull()) << where;
        EXPECT_EQ(lazy.pixmap(24, 24).toImage(), qts.pixmap(24, 24).toImage()) << where;
        EXPECT_EQ(Painted(lazy), Painted(qts)) << where;
    }
}

TEST_F(LazyIcons, AnIconWrittenToAStreamReadsBackWithItsPictures)
{
    QIcon lazy;
    lazy.addFile(Resource("wide.png"), QSize(), QIcon::Normal, QIcon::Off);
    lazy.addFile(Resource("drawn.png"), QSize(), QIcon::Normal, QIcon::On);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << lazy;
    // Reading back finds the engine by the key in the stream and lets it read its own data, so the
    // plugin must be installed at this point as well.
    QDataStream in(bytes);
    QIcon back;
    in >> back;
    ASSERT_EQ(in.status(), QDataStream::Ok);
    ASSERT_FALSE(back.isNull());
    for (QIcon::State state : {QIcon::Off, QIcon::On})
        EXPECT_EQ(back.pixmap(QSize(24, 24), QIcon::Normal, state).toImage(),
                  lazy.pixmap(QSize(24, 24), QIcon::Normal, state).toImage())
            << "state " << state;
}

}  // namespace

TEST_F(LazyIcons, IconsOfTheSameFilesShareThePicturesReadOnce)
{
    // Made as the style makes a dialog button's icon, anew for each dialog:
    // each file with the size of its picture.
    auto buttonIcon = [](const QString& wide, const QString& drawn, QIcon::State state) {
        QIcon icon;
        icon.addFile(wide, QSize(20, 12), QIcon::Normal, state);
        icon.addFile(drawn, QSize(22, 14), QIcon::Normal, state);
        return icon;
    };
    const QIcon first = buttonIcon(Resource("wide.png"), Resource("drawn.png"), QIcon::Off);
    const QIcon second = buttonIcon(Resource("wide.png"), Resource("drawn.png"), QIcon::Off);
    // 20 x 12 is the exact size of wide.png, so no scaled copy is needed. Pixmaps have equal cache
    // keys only when they share their data, which makes the key comparison below a test of sharing
    // and not just of looks.
    const QPixmap a = first.pixmap(QSize(20, 12));
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(second.pixmap(QSize(20, 12)).cacheKey(), a.cacheKey());

    // Another state is read on its own.
    const QIcon otherState = buttonIcon(Resource("wide.png"), Resource("drawn.png"), QIcon::On);
    // The same file under On must give a pixmap of its own, so the state counts when pictures are
    // shared.
    const QPixmap c = otherState.pixmap(QSize(20, 12), QIcon::Normal, QIcon::On);
    ASSERT_FALSE(c.isNull());
    EXPECT_NE(c.cacheKey(), a.cacheKey());

    // The pictures are those Qt makes of the files.
    const QIcon qts = buttonIcon(OnDisk("wide.png"), OnDisk("drawn.png"), QIcon::Off);
    EXPECT_EQ(second.availableSizes(), qts.availableSizes());
    // The icon checked here is the one that took its pictures from the shared set. The first two
    // sizes match one picture each, and the smaller two force scaling.
    for (const QSize& size : {QSize(20, 12), QSize(22, 14), QSize(16, 16), QSize(8, 8)}) {
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
            EXPECT_EQ(second.pixmap(size, mode).toImage(), qts.pixmap(size, mode).toImage())
                << size.width() << "x" << size.height() << " mode " << mode;
        }
    }
}
