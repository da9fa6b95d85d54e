#include <gtest/gtest.h>

#include <QElapsedTimer>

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
    EXPECT_TRUE(app.boxes.isEmpty());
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
