// Pictures through the window's own roads, File > Import (its dialog
// answered), Replace Image and Paste: every format the import's filter
// lists opens; pictures cut short and hostile ones (written by
// tests/bitmap/data/pictures/make_pictures.py) are refused with one box
// naming the file, each within a hang guard and 256 MB, and change nothing;
// a PNG and a JPEG of one picture come in with one grey, held to an
// independent reading of the rule (tests/bitmap/data/greyrule.py).
#include "app/mainwindow.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/runapplication.h"
#include "bitmap/greyrulepictures.h"
#include "document/bitmapshape.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "support/boundedwork.h"
#include "support/testtime.h"
#include "translators/translatorregistry.h"
#include "ui_mainwindow.h"
#include "undo/undolist.h"

namespace {

QString PictureImportFixture(const QString& name)
{
    return QStringLiteral(KX_SOURCE_DIR "/tests/bitmap/data/pictures/") + name;
}

class PictureImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        ASSERT_TRUE(dir.isValid());
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call;
            return call.escapeButton;
        });
        previousDialog = SetFileDialogResponder([this](const FileDialogRequest& request, int&) {
            requests << request;
            return dialogAnswers.isEmpty() ? QStringList() : dialogAnswers.takeFirst();
        });
        w = std::make_unique<MainWindow>();
        boxes.clear();
    }
    void TearDown() override
    {
        w.reset();
        SetMessageBoxResponder(previousBox);
        SetFileDialogResponder(previousDialog);
    }

    // File > Import with the dialog answered by `path`.
    void Import(const QString& path)
    {
        dialogAnswers << QStringList{path};
        w->Form()->actionImport->trigger();
    }
    // A copy of a fixture in the test's folder, under `name`.
    QString Copy(const QString& fixture, const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(PictureImportFixture(fixture), path)) << qPrintable(fixture);
        return path;
    }
    QVector<Shape*> TopShapes()
    {
        QVector<Shape*> out;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            out << s;
        return out;
    }
    BitmapShape* LastBitmap()
    {
        const QVector<Shape*> shapes = TopShapes();
        return shapes.isEmpty() ? nullptr : dynamic_cast<BitmapShape*>(shapes.last());
    }

    AppState state;
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> w;
    QList<MessageBoxCall> boxes;
    QList<FileDialogRequest> requests;
    QList<QStringList> dialogAnswers;
    MessageBoxResponder previousBox;
    FileDialogResponder previousDialog;
};

} // namespace

// Every extension the import's filter offers opens a picture of it; before,
// an ordinary TGA (no version-2 footer) was offered and refused.
TEST_F(PictureImport, EveryListedExtensionOpensThroughFileImport)
{
    const QString convert = QStandardPaths::findExecutable("convert");
    ASSERT_FALSE(convert.isEmpty());
    const QString photo = PictureImportFixture("photo.ppm");
    QMap<QString, QString> pictures = {
        {"bmp", Copy("good24.bmp", "p.bmp")},         {"jpg", Copy("good_baseline.jpg", "p.jpg")},
        {"jpeg", Copy("good_progressive.jpg", "p.jpeg")}, {"png", Copy("good.png", "p.png")},
        {"gif", Copy("good.gif", "p.gif")},           {"tga", Copy("good_rle.tga", "p.tga")},
    };
    for (const char* ext : {"tif", "tiff", "webp"}) {
        pictures[ext] = dir.filePath(QStringLiteral("p.%1").arg(QLatin1String(ext)));
        RunPictureTestTool(convert, {photo, "-define", "webp:lossless=true", pictures[ext]});
    }
    const QString filters = BuildImportFileFilters().join(QLatin1Char(' '));
    for (const QString& ext : GetImageExtensions()) {
        SCOPED_TRACE(qPrintable(ext));
        EXPECT_TRUE(filters.contains(QStringLiteral("*.%1").arg(ext))) << qPrintable(filters);
        ASSERT_TRUE(pictures.contains(ext)) << "no picture for a listed extension";
        const int before = TopShapes().size();
        boxes.clear();
        Import(pictures[ext]);
        EXPECT_TRUE(boxes.isEmpty()) << (boxes.isEmpty() ? "" : qPrintable(boxes[0].text));
        ASSERT_EQ(TopShapes().size(), before + 1);
        ASSERT_NE(LastBitmap(), nullptr);
        EXPECT_EQ(LastBitmap()->sourceImage.size(), QSize(40, 30));
    }
}

// Pictures cut short and hostile ones are refused through File > Import
// with one box naming the file and saying why, each within a hang guard and
// 256 MB, and the design keeps what it had. Before, the BMP and GIF cut in
// half and the arithmetic-coded JPEG came in with made-up rows, the PNG's
// text chunk took 1.9 GB, the 16384 x 16384 JPEGs seconds and a gigabyte,
// and the 98-byte BMP never ended (it is read now, in bounded work).
TEST_F(PictureImport, DamagedAndHostilePicturesAreRefusedNamingTheFile)
{
    struct Case {
        const char* file;
        const char* says; // empty: the picture comes in
    };
    const Case cases[] = {
        {"cut24.bmp", "it ends before the 40 x 30 pixels it declares"},
        {"cut_rle8.bmp", "it ends before the 40 x 30 pixels it declares"},
        {"cut.gif", "it ends before the 40 x 30 pixels it declares"},
        {"short_rows.gif", "it ends before the 40 x 30 pixels it declares"},
        {"cut.png", "it ends before the 40 x 30 pixels it declares"},
        {"cut24.tga", "it ends before the 40 x 30 pixels it declares"},
        {"huffman_cut.jpg", "it ends before the 64 x 480 pixels it declares"},
        {"arithmetic_cut.jpg", "it ends before the 64 x 480 pixels it declares"},
        {"png_huge_text.png", "chunk of 1946157056 bytes runs past the end"},
        {"png_16384.png", "declares 16384 x 16384 pixels"},
        {"arithmetic_progressive_16384.jpg", "declares 16384 x 16384 pixels"},
        {"cmyk_16384.jpg", "declares 16384 x 16384 pixels"},
        {"arithmetic_500_scans.jpg", "declares 8192 x 8192 pixels"},
        {"arithmetic_500_scans_2048.jpg", "would pass over 508 times"},
        {"bmp_rle_16384.bmp", "declares 16384 x 16384 pixels"},
        // An icon named as a PNG: its PNG went to libpng through Qt's icon
        // reader.
        {"icon_huge_text.ico", "are not read"},
        {"bmp_full_mask.bmp", ""},
        {"good_arithmetic_flat_tail.jpg", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QString name = QLatin1String(c.file);
        name.replace(QLatin1String(".ico"), QLatin1String(".png"));
        const QString path = Copy(c.file, name);
        const QVector<Shape*> before = TopShapes();
        const int steps = state.undoList->GetUndoCount();
        boxes.clear();
        const BoundedWorkCost cost = RunBoundedWork(c.file, 10000, [&] { Import(path); });
        if (cost.measured) {
            EXPECT_LT(cost.addedKb, 256 * 1024);
        }
        if (!*c.says) {
            EXPECT_TRUE(boxes.isEmpty());
            EXPECT_EQ(TopShapes().size(), before.size() + 1);
            continue;
        }
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].title, "Image not loaded");
        EXPECT_TRUE(boxes[0].text.contains(QDir::toNativeSeparators(path))) << qPrintable(boxes[0].text);
        EXPECT_TRUE(boxes[0].text.contains(QLatin1String(c.says))) << qPrintable(boxes[0].text);
        EXPECT_EQ(TopShapes(), before);
        EXPECT_EQ(state.undoList->GetUndoCount(), steps);
    }
}

// Replace Image and Paste meet the same decoder: a BMP cut short is refused
// with the reason, and the bitmap and the design stay as they were.
TEST_F(PictureImport, ReplaceImageAndPasteRefuseAPictureCutShort)
{
    Import(Copy("good.png", "good.png"));
    BitmapShape* bitmap = LastBitmap();
    ASSERT_NE(bitmap, nullptr);
    const QImage picture = bitmap->sourceImage;
    const QString cut = Copy("cut24.bmp", "cut24.bmp");
    w->SetSelection({bitmap});
    const int steps = state.undoList->GetUndoCount();
    boxes.clear();
    dialogAnswers << QStringList{cut};
    w->Form()->actionReplace_Image->trigger();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, "Image not loaded");
    EXPECT_TRUE(boxes[0].text.contains(QDir::toNativeSeparators(cut))) << qPrintable(boxes[0].text);
    EXPECT_TRUE(boxes[0].text.contains("it ends before the 40 x 30 pixels it declares")) << qPrintable(boxes[0].text);
    EXPECT_EQ(bitmap->sourceImage, picture);
    EXPECT_EQ(state.undoList->GetUndoCount(), steps);

    // Another program's picture on the clipboard, as its file bytes.
    QFile file(cut);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto mime = new QMimeData;
    mime->setData("image/bmp", file.readAll());
    mime->setImageData(QImage(40, 30, QImage::Format_RGB32));
    QGuiApplication::clipboard()->setMimeData(mime);
    boxes.clear();
    w->Form()->actionPaste->trigger();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, "Paste failed");
    EXPECT_TRUE(boxes[0].text.contains("it ends before the 40 x 30 pixels it declares")) << qPrintable(boxes[0].text);
    EXPECT_EQ(TopShapes().size(), 1);
    EXPECT_EQ(state.undoList->GetUndoCount(), steps);
}

// A PNG and a JPEG of one colour picture come in through File > Import with
// one grey: the rule of Qt's conversion (greyrule.py) applied to what
// ImageMagick and djpeg read from the files. Before, the JPEG gave red 76,
// green 150 and blue 29 where the PNG gave 87, 127 and 39.
TEST_F(PictureImport, APngAndAJpegOfOnePictureImportWithOneGrey)
{
    // Red, green, blue, then two mixed colours.
    const QVector<QRgb> colours = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(200, 120, 40),
                                   qRgb(30, 90, 210)};
    const GreyRulePictures pictures = MakeGreyRulePictures(dir.path(), colours);
    ASSERT_TRUE(pictures.made);
    QImage greys[2];
    const QString files[] = {pictures.png, pictures.jpeg};
    const QImage expected[] = {pictures.pngGreys, pictures.jpegGreys};
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(qPrintable(files[f]));
        Import(files[f]);
        ASSERT_NE(LastBitmap(), nullptr);
        // Imported pictures stand in the machine's orientation: with no
        // device set, upside down.
        greys[f] = LastBitmap()->sourceImage.mirrored(false, true);
        EXPECT_TRUE(SameGreys(greys[f], expected[f]));
    }
    EXPECT_TRUE(boxes.isEmpty());
    for (int block = 0; block < colours.size(); ++block)
        EXPECT_NEAR(qGray(greys[1].pixel(block * 16 + 8, 8)), qGray(greys[0].pixel(block * 16 + 8, 8)), 1) << block;
    EXPECT_EQ(qGray(greys[0].pixel(8, 8)), 87);
    EXPECT_EQ(qGray(greys[0].pixel(24, 8)), 127);
    EXPECT_EQ(qGray(greys[0].pixel(40, 8)), 39);
}
