// Barcode outlines checked by programs that know the symbologies: each
// outline is drawn offscreen at 10 pixels a millimetre, filled even-odd with
// a quiet zone of four modules, and read back by Debian's zbarimg
// (zbar-tools) or ZXingReader (zxing-cpp-tools). Symbologies neither reads
// are compared module by module with the zint program's own SVG of the same
// data (the same library: that checks only our road from the encoder to the
// outline).
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

#include "document/barcodeshape.h"
#include "document/pathshape.h"
#include "translatortestsupport.h"

namespace {

constexpr double kPixelsPerMm = 10.0;

// The outline in the barcode's own millimetres as one path.
QPainterPath OutlinePath(BarCodeShape& b)
{
    PathShape* outline = b.GetPath();
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    int last = -1;
    for (const PathPrim& p : outline->prims) {
        if (p.p0 != last)
            path.moveTo(outline->verts[p.p0].Pos().x, outline->verts[p.p0].Pos().y);
        path.lineTo(outline->verts[p.p1].Pos().x, outline->verts[p.p1].Pos().y);
        last = p.p1;
    }
    return path;
}

// The narrowest rectangle of the symbol's SVG text: one module, in the
// encoder's units.
double ModuleUnits(const QByteArray& svg)
{
    double module = 1e9;
    static const QRegularExpression width(QStringLiteral("h([0-9.e+-]+)v"));
    auto it = width.globalMatch(QString::fromUtf8(svg));
    while (it.hasNext())
        module = std::min(module, it.next().captured(1).toDouble());
    return module;
}

// Draws the outline black on white, y down, with four modules around it.
QImage Draw(BarCodeShape& b, double moduleMm)
{
    const QPainterPath path = OutlinePath(b);
    const QRectF box = path.boundingRect();
    const double margin = 4.0 * moduleMm;
    const QSize size(int(std::ceil((box.width() + 2 * margin) * kPixelsPerMm)),
                     int(std::ceil((box.height() + 2 * margin) * kPixelsPerMm)));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.scale(kPixelsPerMm, -kPixelsPerMm);
    painter.translate(-box.left() + margin, -box.bottom() - margin);
    painter.fillPath(path, Qt::black);
    return image;
}

bool HasProgram(const char* name)
{
    return !QStandardPaths::findExecutable(QLatin1String(name)).isEmpty();
}

bool HasDecoders() { return HasProgram("zbarimg") && HasProgram("ZXingReader"); }

// The decoder's bytes of the one symbol in the picture; empty when it read
// none. The bound only catches a hang.
QByteArray Decode(const QString& program, QStringList arguments, const QString& picture)
{
    arguments << picture;
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(120000))
        return "(hung)";
    QByteArray out = p.readAllStandardOutput();
    if (out.endsWith('\n'))
        out.chop(1);
    return out;
}

struct Symbol {
    int symbology;
    QByteArray data;
    int option1 = -1;
    int option2 = 0;
    int option3 = 0;
    bool showText = true;
    bool controlTokens = false;
};

void Configure(BarCodeShape& b, const Symbol& s)
{
    b.barcodeType = s.symbology;
    b.data = s.data;
    b.option1 = s.option1;
    b.option2 = s.option2;
    b.option3 = s.option3;
    b.showText = s.showText;
    b.processControlChars = s.controlTokens;
}

// The module rectangles of an SVG text, as x y w h in the encoder's units,
// sorted. Rectangles with a fill attribute (the zint program's white
// background) are not matched.
QVector<QRectF> Rectangles(const QByteArray& svg)
{
    QVector<QRectF> out;
    const QString text = QString::fromUtf8(svg);
    static const QRegularExpression rect(QStringLiteral(
        R"~(<rect x="([0-9.]+)" y="([0-9.]+)" width="([0-9.]+)" height="([0-9.]+)" ?/>)~"));
    static const QRegularExpression path(QStringLiteral(R"~(M([0-9.e+-]+) ([0-9.e+-]+)h([0-9.e+-]+)v([0-9.e+-]+)h-)~"));
    for (const QRegularExpression* re : {&rect, &path}) {
        auto it = re->globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            out.append(QRectF(m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                              m.captured(4).toDouble()));
        }
    }
    // Rows first; the two writers round differently, so rows compare by
    // their y to a tenth of a unit.
    std::sort(out.begin(), out.end(), [](const QRectF& a, const QRectF& b) {
        return std::make_pair(std::round(a.y() * 10), std::round(a.x() * 10))
            < std::make_pair(std::round(b.y() * 10), std::round(b.x() * 10));
    });
    return out;
}

// The barcode's outline, made as the canvas makes it (content through
// `GetEncodedData`), drawn into a picture file; false when the encoder
// refused it.
::testing::AssertionResult DrawSymbol(const Symbol& setup, float halfWidth, const QString& picture)
{
    BarCodeShape b(halfWidth, halfWidth);
    Configure(b, setup);
    QByteArray content = b.GetEncodedData();
    if (content.isEmpty())
        content = " ";
    const QByteArray svg = b.WriteSymbolSvg(content);
    if (svg.isEmpty())
        return ::testing::AssertionFailure() << b.lastError.toStdString();
    b.lastError.clear();
    b.GetPath();
    if (!b.lastError.isEmpty())
        return ::testing::AssertionFailure() << b.lastError.toStdString();
    // The encoder's units per millimetre of the box.
    const double unitsPerMm = (svg.mid(svg.indexOf("width=\"") + 7).split('"').first().toDouble())
        / (2.0 * b.halfWidth);
    if (!Draw(b, ModuleUnits(svg) / unitsPerMm).save(picture))
        return ::testing::AssertionFailure() << "cannot write " << picture.toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(BarcodeDecode, DebianDecodersReadOurOutlines)
{
    if (!HasDecoders())
        GTEST_SKIP() << "zbarimg (zbar-tools) or ZXingReader (zxing-cpp-tools) is missing: run scripts/setup";
    BarcodeState app;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        Symbol setup;
        const char* decoder;  // "zbar", or the ZXing format name
        const char* decoded;  // the check digits of EAN and UPC included
    };
    const Case cases[] = {
        {{58, "https://example.org/kx?n=42"}, "zbar", "https://example.org/kx?n=42"},
        {{58, "Kestrelux", 4}, "zbar", "Kestrelux"},
        {{58, ""}, "zbar", " "},
        // The barcode dialog's Wi-Fi and contact payloads with escaped
        // specials (the dialog's own test checks it builds these bytes).
        {{58, "WIFI:S:a\\;b;P:p\\:w\\\"d;T:WPA;;"}, "zbar", "WIFI:S:a\\;b;P:p\\:w\\\"d;T:WPA;;"},
        {{58, "MECARD:N:Lee,Ann\\, Jr;TEL:123;;"}, "zbar", "MECARD:N:Lee,Ann\\, Jr;TEL:123;;"},
        {{20, "KX-2024 abc"}, "zbar", "KX-2024 abc"},
        {{20, "0123456789", -1, 0, 0, false}, "zbar", "0123456789"},
        {{9, "KX2024"}, "zbar", "KX2024"},
        {{73, "1M8GDM9AXKP042788"}, "zbar", "1M8GDM9AXKP042788"},
        {{25, "KX-93"}, "zbar", "KX-93"},
        {{13, "501234567890"}, "zbar", "5012345678900"},
        {{13, "1234567"}, "zbar", "12345670"},
        {{13, "501234567890", -1, 12}, "zbar", "5012345678900"},
        {{69, "9781234567897"}, "zbar", "9781234567897"},
        {{34, "01234567890"}, "zbar", "0012345678905"},
        {{37, "0123456"}, "zbar", "0012345000065"},
        {{18, "A12345B"}, "zbar", "A12345B"},
        {{71, "Hello World", -1, 0, 100}, "DataMatrix", "Hello World"},
        {{71, "Hello World, rectangular", -1, 0, 0}, "DataMatrix", "Hello World, rectangular"},
        {{55, "Kestrelux PDF417", 0}, "PDF417", "Kestrelux PDF417"},
        {{55, "Kestrelux PDF417", 5}, "PDF417", "Kestrelux PDF417"},
        {{92, "Aztec KX", 1}, "Aztec", "Aztec KX"},
        {{97, "12345", 1}, "MicroQRCode", "12345"},
        {{97, "KX12", 2}, "MicroQRCode", "KX12"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("symbology %1 data \"%2\"").arg(c.setup.symbology).arg(QString::fromUtf8(c.setup.data))
                         .toStdString());
        const QString picture = dir.filePath(QStringLiteral("symbol%1.png").arg(n++));
        ASSERT_TRUE(DrawSymbol(c.setup, 20.0f, picture));
        const QByteArray got = QByteArray(c.decoder) == "zbar"
            ? Decode("zbarimg", {"--nodbus", "-q", "--raw"}, picture)
            : Decode("ZXingReader", {"-bytes", "-format", c.decoder}, picture);
        EXPECT_EQ(got.toStdString(), std::string(c.decoded)) << picture.toStdString();
    }
}

TEST(BarcodeDecode, UnreadSymbologiesMatchTheZintProgram)
{
    if (!HasProgram("zint"))
        GTEST_SKIP() << "the zint program is missing: run scripts/setup";
    BarcodeState app;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        Symbol setup;
        QStringList zintOptions;  // the same symbol asked of the zint program
    };
    const Case cases[] = {
        {{2, "1234567890", -1, 0, 0, false}, {}},
        {{4, "1234567890", -1, 0, 0, false}, {}},
        {{7, "1234567890", -1, 0, 0, false}, {}},
        {{86, "12345ABC", -1, 0, 0, false}, {}},
        {{56, "Kestrelux compact", 0}, {}},
        {{84, "Kestrelux micro", 0}, {}},
        // An older file's level 1 is read as M, its 3 as H.
        {{145, "KX rMQR 2024", 1}, {"--secure=2"}},
        {{145, "KX rMQR 2024", 3}, {"--secure=4"}},
        {{145, "KX rMQR 2024", 4}, {"--secure=4"}},
        {{116, "Han Xin KX", 2}, {"--secure=2"}},
        {{142, "Grid Matrix KX", 3}, {"--secure=3"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("symbology %1 data \"%2\"").arg(c.setup.symbology).arg(QString::fromUtf8(c.setup.data))
                         .toStdString());
        const QString file = dir.filePath(QStringLiteral("zint%1.svg").arg(n++));
        QProcess zint;
        zint.start("zint", QStringList{"-b", QString::number(c.setup.symbology), "--notext", "-d",
                                       QString::fromUtf8(c.setup.data), "-o", file}
                               + c.zintOptions);
        ASSERT_TRUE(zint.waitForFinished(120000));
        ASSERT_EQ(zint.exitCode(), 0) << zint.readAllStandardError().toStdString();
        QFile theirs(file);
        ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
        // The zint program's white background has a fill of its own and is
        // not read as a module.
        const QVector<QRectF> want = Rectangles(theirs.readAll());
        ASSERT_FALSE(want.isEmpty());

        BarCodeShape b(20.0f, 20.0f);
        Configure(b, c.setup);
        const QByteArray ours = b.WriteSymbolSvg(c.setup.data);
        ASSERT_FALSE(ours.isEmpty()) << b.lastError.toStdString();
        const QVector<QRectF> got = Rectangles(ours);
        ASSERT_EQ(got.size(), want.size());
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x(), want[i].x(), 0.01) << i;
            EXPECT_NEAR(got[i].y(), want[i].y(), 0.01) << i;
            EXPECT_NEAR(got[i].width(), want[i].width(), 0.01) << i;
            EXPECT_NEAR(got[i].height(), want[i].height(), 0.01) << i;
        }

        // The outline holds one closed square-cornered loop for each
        // module rectangle, placed as the rectangle scaled into the box.
        PathShape* outline = b.GetPath();
        ASSERT_TRUE(b.lastError.isEmpty()) << b.lastError.toStdString();
        QRectF all;
        for (const QRectF& r : want)
            all |= r;
        const double scale = 2.0 * b.halfWidth / all.width();
        QVector<QRectF> loops;
        QRectF loop;
        int last = -1;
        for (const PathPrim& p : outline->prims) {
            const QPointF a(outline->verts[p.p0].Pos().x, outline->verts[p.p0].Pos().y);
            const QPointF e(outline->verts[p.p1].Pos().x, outline->verts[p.p1].Pos().y);
            if (p.p0 != last) {
                if (last >= 0)
                    loops.append(loop);
                loop = QRectF(a, a);
            }
            loop = loop.united(QRectF(a, e).normalized());
            last = p.p1;
        }
        loops.append(loop);
        ASSERT_EQ(loops.size(), want.size());
        QVector<QRectF> mapped;
        for (const QRectF& l : loops) {
            // Back to the encoder's units, y down from the symbol's top.
            mapped.append(QRectF((l.left() + b.halfWidth) / scale + all.left(),
                                 (b.halfHeight - l.bottom()) / scale + all.top(), l.width() / scale,
                                 l.height() / scale));
        }
        std::sort(mapped.begin(), mapped.end(), [](const QRectF& a, const QRectF& b) {
            return std::make_pair(std::round(a.y() * 10), std::round(a.x() * 10))
                < std::make_pair(std::round(b.y() * 10), std::round(b.x() * 10));
        });
        for (int i = 0; i < mapped.size(); ++i) {
            EXPECT_NEAR(mapped[i].x(), want[i].x(), 0.02) << i;
            EXPECT_NEAR(mapped[i].y(), want[i].y(), 0.02) << i;
            EXPECT_NEAR(mapped[i].width(), want[i].width(), 0.02) << i;
            EXPECT_NEAR(mapped[i].height(), want[i].height(), 0.02) << i;
        }
    }
}

// Latin-1 and binary content, and content at each limit, reach the symbol
// byte for byte: no UTF-8 round trip on the way, no cut inside the limit.
TEST(BarcodeDecode, ContentBytesReadBackUnchanged)
{
    if (!HasDecoders())
        GTEST_SKIP() << "zbarimg (zbar-tools) or ZXingReader (zxing-cpp-tools) is missing: run scripts/setup";
    BarcodeState app;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray binary;
    for (int i = 0; i < 256; i += 7)
        binary += char(i);
    const QByteArray tokens("A<GS>\xe9<RS>");
    struct Case {
        Symbol setup;
        const char* decoder; // "zbar" or the ZXing format name
        QByteArray decoded;
        float halfWidth;
    };
    const Case cases[] = {
        {{58, "caf\xe9"}, "zbar", "caf\xe9", 20.0f},
        {{58, "caf\xe9"}, "QRCode", "caf\xe9", 20.0f},
        {{58, binary}, "zbar", binary, 30.0f},
        {{58, binary}, "QRCode", binary, 30.0f},
        {{71, "na\xefve \xff"}, "DataMatrix", "na\xefve \xff", 20.0f},
        // Control tokens beside a Latin-1 byte: the tokens become their
        // characters, the byte stays.
        {{58, tokens, -1, 0, 0, true, true}, "QRCode", QByteArray("A\x1d\xe9\x1e"), 20.0f},
        // At the limit: the whole content, none of it cut.
        {{58, QByteArray(2953, 'k')}, "zbar", QByteArray(2953, 'k'), 120.0f},
        {{20, QByteArray(60, 'k'), -1, 0, 0, false}, "zbar", QByteArray(60, 'k'), 150.0f},
        {{71, QByteArray(2335, 'k'), -1, 0, 100}, "DataMatrix", QByteArray(2335, 'k'), 120.0f},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("symbology %1 data %2").arg(c.setup.symbology)
                         .arg(QString::fromLatin1(c.setup.data.left(40).toHex())).toStdString());
        const QString picture = dir.filePath(QStringLiteral("bytes%1.png").arg(n++));
        ASSERT_TRUE(DrawSymbol(c.setup, c.halfWidth, picture));
        const QByteArray got = QByteArray(c.decoder) == "zbar"
            ? Decode("zbarimg", {"--nodbus", "-q", "--raw", "-Sbinary"}, picture)
            : Decode("ZXingReader", {"-bytes", "-format", c.decoder}, picture);
        EXPECT_EQ(got.toHex().toStdString(), c.decoded.toHex().toStdString()) << picture.toStdString();
    }
}
