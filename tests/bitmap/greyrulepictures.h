#pragma once

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QVector>

#include <gtest/gtest.h>

#include "bitmap/pnmpicture.h"
#include "support/testtime.h"

// One colour picture of 16 x 16 blocks (whole JPEG blocks), one block a
// colour, written in `folder` as a PNG (ImageMagick) and a JPEG (cjpeg,
// quality 100, no chroma subsampling), with the greys the program must give
// each: the rule of Qt's conversion (tests/bitmap/data/greyrule.py, written
// without Qt) applied to what ImageMagick and djpeg read from the files.
struct GreyRulePictures {
    QString png;
    QString jpeg;
    QImage pngGreys;
    QImage jpegGreys;
    bool made = false;
};

// Runs a Debian tool (or Python) with `input` on its standard input, to its
// end; its standard output.
inline QByteArray RunPictureTestTool(const QString& program, const QStringList& args,
                                  const QByteArray& input = QByteArray())
{
    QProcess p;
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    const QString failure = FinishChild(p, 60000);
    EXPECT_TRUE(failure.isEmpty()) << qPrintable(failure);
    return p.readAllStandardOutput();
}

inline GreyRulePictures MakeGreyRulePictures(const QString& folder, const QVector<QRgb>& colours)
{
    GreyRulePictures out;
    const QString convert = QStandardPaths::findExecutable("convert");
    const QString cjpeg = QStandardPaths::findExecutable("cjpeg");
    const QString djpeg = QStandardPaths::findExecutable("djpeg");
    const QString python = QStandardPaths::findExecutable("python3");
    if (convert.isEmpty() || cjpeg.isEmpty() || djpeg.isEmpty() || python.isEmpty()) {
        ADD_FAILURE() << "ImageMagick, libjpeg-turbo-progs and python3 are installed by scripts/setup";
        return out;
    }
    const int width = 16 * colours.size();
    QByteArray ppm = "P6\n" + QByteArray::number(width) + " 16\n255\n";
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < width; ++x) {
            ppm += char(qRed(colours[x / 16]));
            ppm += char(qGreen(colours[x / 16]));
            ppm += char(qBlue(colours[x / 16]));
        }
    const QString ppmPath = QDir(folder).filePath("colours.ppm");
    QFile ppmFile(ppmPath);
    if (!ppmFile.open(QIODevice::WriteOnly) || ppmFile.write(ppm) != ppm.size())
        return out;
    ppmFile.close();
    out.png = QDir(folder).filePath("colours.png");
    RunPictureTestTool(convert, {ppmPath, out.png});
    out.jpeg = QDir(folder).filePath("colours.jpg");
    QFile jpegFile(out.jpeg);
    if (!jpegFile.open(QIODevice::WriteOnly))
        return out;
    jpegFile.write(RunPictureTestTool(cjpeg, {"-quality", "100", "-sample", "1x1", ppmPath}));
    jpegFile.close();
    const QString rule = QStringLiteral(KX_SOURCE_DIR "/tests/bitmap/data/greyrule.py");
    out.pngGreys = ParsePnmPicture(RunPictureTestTool(python, {rule}, RunPictureTestTool(convert, {out.png, "ppm:-"})));
    out.jpegGreys = ParsePnmPicture(RunPictureTestTool(python, {rule}, RunPictureTestTool(djpeg, {"-dct", "int", out.jpeg})));
    out.made = out.pngGreys.format() == QImage::Format_Grayscale8 && out.jpegGreys.format() == QImage::Format_Grayscale8;
    return out;
}

// Whether two grey pictures hold the same bytes, row by row.
inline bool SameGreys(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != QImage::Format_Grayscale8 || b.format() != QImage::Format_Grayscale8)
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width())) != 0)
            return false;
    return true;
}
