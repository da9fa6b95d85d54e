#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>

#include "translatortestsupport.h"
#include "support/testtime.h"

namespace {

struct Outcome {
    bool imported = false;
    QString title;
    QString text;
};

Outcome Import(ImportState& app, const QByteArray& bytes, SVGTranslator* given = nullptr)
{
    app.boxes.clear();
    SVGTranslator own;
    SVGTranslator& t = given ? *given : own;
    t.SetSourcePath("/home/user/hostile.svg");
    auto result = ImportSvgText(bytes, &t);
    Outcome o;
    o.imported = result != nullptr;
    if (!app.boxes.isEmpty()) {
        o.title = app.boxes.first().title;
        o.text = app.boxes.first().text;
    }
    return o;
}

} // namespace

TEST(SvgHostile, RefusedQuicklyWithTheFileAndTheReason)
{
    ImportState app;
    QByteArray deep = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
    for (int i = 0; i < 50000; ++i)
        deep += "<g>";
    deep += "<rect width=\"1\" height=\"1\" stroke=\"red\"/>";
    for (int i = 0; i < 50000; ++i)
        deep += "</g>";
    deep += "</svg>";

    const QByteArray laughs = R"~(<?xml version="1.0"?>
<!DOCTYPE svg [
 <!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">
 <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
 <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
 <!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">
 <!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">
 <!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">
]>
<svg xmlns="http://www.w3.org/2000/svg"><style>&f;</style><rect width="1" height="1" stroke="red"/></svg>)~";

    struct Case {
        const char* what;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"deep nesting", deep, "nested more than 256 deep"},
        {"billion laughs", laughs, "An error occurred while reading:"},
        {"truncated file", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"1\" height=\"1\" stroke=\"red\"",
         "An error occurred while reading:"},
        {"empty file", "", "An error occurred while reading:"},
        {"not XML", "\x89PNG\r\n\x1a\n", "An error occurred while reading:"},
    };
    for (const Case& c : cases) {
        QElapsedTimer timer;
        timer.start();
        const Outcome o = Import(app, c.bytes);
        EXPECT_FALSE(o.imported) << c.what;
        EXPECT_EQ(o.title, "Error parsing SVG") << c.what;
        EXPECT_TRUE(o.text.startsWith("/home/user/hostile.svg\n")) << c.what << ": " << o.text.toStdString();
        EXPECT_TRUE(o.text.contains(QLatin1String(c.reason))) << c.what << ": " << o.text.toStdString();
        EXPECT_LT(timer.elapsed(), TestBound(20000)) << c.what;
    }
    EXPECT_TRUE(Import(app, cases[2].bytes).text.contains(QRegularExpression("on line 1, column \\d+")));
}

TEST(SvgHostile, CapsOnSizeAndElementCount)
{
    ImportState app;
    const QByteArray ok = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"1\" height=\"1\" stroke=\"red\"/>"
                          "<rect x=\"5\" width=\"1\" height=\"1\" stroke=\"red\"/></svg>";
    SVGTranslator small;
    small.limits.maxBytes = 64;
    Outcome o = Import(app, ok, &small);
    EXPECT_FALSE(o.imported);
    EXPECT_TRUE(o.text.contains("larger than")) << o.text.toStdString();

    SVGTranslator few;
    few.limits.maxElements = 2;
    o = Import(app, ok, &few);
    EXPECT_FALSE(o.imported);
    EXPECT_TRUE(o.text.contains("more than 2 elements")) << o.text.toStdString();

    EXPECT_TRUE(Import(app, ok).imported);
    EXPECT_TRUE(app.boxes.isEmpty());
}

TEST(SvgHostile, NothingIsFetched)
{
    ImportState app;
    // An external entity stays unresolved; the rest of the file is read.
    const QByteArray external = R"~(<?xml version="1.0"?>
<!DOCTYPE svg [ <!ENTITY secret SYSTEM "file:///etc/passwd"> ]>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xi="http://www.w3.org/2001/XInclude"
     xmlns:xlink="http://www.w3.org/1999/xlink">
<style>@import url(http://127.0.0.1:9/x.css); .a{stroke:red}</style>
<xi:include href="file:///etc/passwd"/>
<image width="5" height="5" xlink:href="file:///etc/hostname"/>
<use xlink:href="file:///tmp/other.svg#r"/>
<text>&secret;</text>
<rect class="a" width="1" height="1"/>
</svg>)~";
    SVGTranslator t;
    const Outcome o = Import(app, external, &t);
    EXPECT_TRUE(o.imported);
    // The entity is never read, and the user is told that something of the
    // file is missing; what else is not fetched goes to the log.
    ASSERT_EQ(app.boxes.size(), 1);
    EXPECT_TRUE(app.boxes[0].text.contains("1 entity was left out")) << app.boxes[0].text.toStdString();
    ASSERT_EQ(t.colorMap.Groups().size(), 1);
    EXPECT_EQ(t.colorMap.Groups()[0].red, 255) << "the style sheet went on after the @import";
}

TEST(SvgHostile, QuietReadersLogInsteadOfAsking)
{
    ImportState app;
    SVGTranslator t;
    t.quiet = true;
    const Outcome o = Import(app, "<svg", &t);
    EXPECT_FALSE(o.imported);
    EXPECT_TRUE(app.boxes.isEmpty());
}

namespace {

// A PNG of the given size whose header is then made to declare another:
// decoding it would fail, so only a check of the header can tell its size.
QByteArray PngDeclaring(int width, int height, int declaredWidth, int declaredHeight)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Signature (8), IHDR length and type (8), width and height (8).
    auto put = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((v >> (24 - 8 * i)) & 0xff);
    };
    put(16, quint32(declaredWidth));
    put(20, quint32(declaredHeight));
    // The chunk's CRC-32 over type and data (13 bytes).
    quint32 crc = 0xffffffffu;
    for (int i = 12; i < 12 + 4 + 13; ++i) {
        crc ^= quint8(png[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    put(29, ~crc);
    return png;
}

QByteArray PictureSvg(const QByteArray& png)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
           "<rect width=\"1\" height=\"1\" stroke=\"red\"/><image width=\"10\" height=\"10\" "
           "xlink:href=\"data:image/png;base64," + png.toBase64() + "\"/></svg>";
}

// Levels of ten uses each, every level using the one below: 10^levels
// copies from a few hundred bytes.
QByteArray UseBomb(int levels)
{
    QByteArray bomb = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
                      "<defs><rect id=\"l0\" width=\"1\" height=\"1\" stroke=\"red\"/>";
    for (int level = 1; level <= levels; ++level) {
        bomb += "<g id=\"l" + QByteArray::number(level) + "\">";
        for (int i = 0; i < 10; ++i)
            bomb += "<use xlink:href=\"#l" + QByteArray::number(level - 1) + "\"/>";
        bomb += "</g>";
    }
    return bomb + "</defs><use xlink:href=\"#l" + QByteArray::number(levels) + "\"/></svg>";
}

} // namespace

TEST(SvgHostile, OversizedContentIsRefusedBeforeItIsMade)
{
    ImportState app;
    SVGTranslator bombed;
    Outcome o = Import(app, UseBomb(10), &bombed);
    EXPECT_FALSE(o.imported);
    EXPECT_EQ(o.title, "Error parsing SVG");
    EXPECT_TRUE(o.text.contains("more than 1000000 shapes")) << o.text.toStdString();
    EXPECT_TRUE(bombed.definitions.isEmpty()) << "refused before a definition was built";

    // Three levels: the definitions (1 + 10 + 100 + 1000 shapes) and the
    // copy of the last (1000) make 2111 shapes.
    EXPECT_TRUE(Import(app, UseBomb(3)).imported);
    SVGTranslator capped;
    capped.maxShapes = 2110;
    o = Import(app, UseBomb(3), &capped);
    EXPECT_FALSE(o.imported);
    EXPECT_TRUE(o.text.contains("more than 2110 shapes")) << o.text.toStdString();
    EXPECT_TRUE(capped.definitions.isEmpty());

    // A picture whose header declares 16000 x 16000 pixels: refused from
    // the header, naming the size, though its data would not decode.
    o = Import(app, PictureSvg(PngDeclaring(30, 40, 16000, 16000)));
    EXPECT_FALSE(o.imported);
    EXPECT_EQ(o.title, "Error parsing SVG");
    EXPECT_TRUE(o.text.contains("16000 x 16000 pixels")) << o.text.toStdString();

    // The budget's edge, on a real 30 x 40 picture.
    const QByteArray picture = PictureSvg(PngDeclaring(30, 40, 30, 40));
    SVGTranslator tight;
    tight.maxPicturePixels = 1199;
    EXPECT_FALSE(Import(app, picture, &tight).imported);
    SVGTranslator enough;
    enough.maxPicturePixels = 1200;
    EXPECT_TRUE(Import(app, picture, &enough).imported);
    EXPECT_TRUE(app.boxes.isEmpty());
}
