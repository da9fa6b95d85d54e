// The switch pictures every check box's style draws its indicator with:
// compiled in as real PNG files under their ".png" names (an image reader
// trusts the name and finds the PNG reader first), showing the pixels of the
// drawings they are made from.
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/runapplication.h"
#include "foundation/startupconstants.h"

namespace {

struct SwitchPicture
{
    const char* resource;
    const char* drawing;
    bool checked;
};

const SwitchPicture kSwitches[] = {
    {":/res/icons/switch-on-128-g.png", "switch-on.svg", true},
    {":/res/icons/switch-off-128-r.png", "switch-off.svg", false},
};

QString DrawingPath(const char* drawing)
{
    return QStringLiteral(KX_SOURCE_DIR "/src/app/res/own/") + QLatin1String(drawing);
}

QImage Premultiplied(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

TEST(SwitchPictures, AreRealPngFilesWithTheDrawingsPixels)
{
    RegisterAppResources();
    for (const SwitchPicture& s : kSwitches) {
        SCOPED_TRACE(s.resource);
        QImageReader compiled(QString::fromLatin1(s.resource));
        EXPECT_EQ(compiled.format(), QByteArray("png"));
        const QImage picture = compiled.read();
        QImageReader drawingReader(DrawingPath(s.drawing), "svg");
        const QImage drawing = drawingReader.read();
        ASSERT_FALSE(drawing.isNull()) << drawingReader.errorString().toStdString();
        ASSERT_FALSE(picture.isNull()) << compiled.errorString().toStdString();
        EXPECT_EQ(picture.size(), drawing.size());
        EXPECT_TRUE(Premultiplied(picture) == Premultiplied(drawing));
    }
}

// A check box styled by the program's base style sheet looks exactly as one
// whose sheet names the drawing itself under a ".png" name (what the
// program compiled in before: the reader then fell back to the SVG reader).
TEST(SwitchPictures, CheckBoxesLookAsWithTheDrawings)
{
    RegisterAppResources();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString sheetOfDrawings = StartupConstants::BaseStyleSheet();
    for (const SwitchPicture& s : kSwitches) {
        const QString copy = dir.filePath(QLatin1String(s.drawing) + QStringLiteral(".png"));
        ASSERT_TRUE(QFile::copy(DrawingPath(s.drawing), copy));
        sheetOfDrawings.replace(QLatin1String(s.resource), copy);
    }
    ASSERT_NE(sheetOfDrawings, StartupConstants::BaseStyleSheet());
    for (const SwitchPicture& s : kSwitches) {
        SCOPED_TRACE(s.resource);
        QCheckBox compiled(QStringLiteral("Output"));
        compiled.setStyleSheet(StartupConstants::BaseStyleSheet());
        QCheckBox drawn(QStringLiteral("Output"));
        drawn.setStyleSheet(sheetOfDrawings);
        for (QCheckBox* box : {&compiled, &drawn}) {
            box->setChecked(s.checked);
            box->resize(box->sizeHint());
        }
        ASSERT_EQ(compiled.size(), drawn.size());
        const QImage shown = compiled.grab().toImage();
        EXPECT_TRUE(shown == drawn.grab().toImage());
        // The indicator is drawn: the picture differs from an unstyled box's.
        QCheckBox plain(QStringLiteral("Output"));
        plain.setChecked(s.checked);
        plain.resize(compiled.size());
        EXPECT_FALSE(shown == plain.grab().toImage());
    }
}
