/*
 * Checks the font refresh with a font from the program's resources, and the building and opening
 * of documentation links. No browser starts, because the link test swaps in an opener that only
 * records the address.
 */
#include "platform/desktopservices.h"

#include <QFile>
#include <QFontDatabase>

#include <gtest/gtest.h>

TEST(PlatformServices, FontRefreshUsesTheCompiledInFont)
{
    // The font is compiled in, so the refresh really adds and removes it.
    EXPECT_TRUE(RefreshFontDatabase());
    QFile font(QStringLiteral(":/res/fonts/GarbageFont.ttf"));
    ASSERT_TRUE(font.open(QIODevice::ReadOnly));
    const int id = QFontDatabase::addApplicationFontFromData(font.readAll());
    ASSERT_GE(id, 0);
    EXPECT_FALSE(QFontDatabase::applicationFontFamilies(id).isEmpty());
    QFontDatabase::removeApplicationFont(id);
    // The same font was added and removed by hand just before, so this refresh has to load it
    // anew.
    EXPECT_TRUE(RefreshFontDatabase()) << "again: the font left the database";
}

TEST(DesktopServices, DocumentationPagesJoinTheSiteAndThePathAndGoThroughTheOneOpener)
{
    // One slash joins site and page whether or not the site ends in one, and the part after # is
    // kept.
    EXPECT_EQ(DocumentationPage("https://example.test/docs", "CoordinatesOrigin.html").toString(),
              "https://example.test/docs/CoordinatesOrigin.html");
    EXPECT_EQ(DocumentationPage("https://example.test/docs/",
                                "Troubleshooting/ConnectionTroubleshooting.html#losing-connection")
                  .toString(),
              "https://example.test/docs/Troubleshooting/ConnectionTroubleshooting.html#losing-connection");
    QList<QUrl> opened;
    const UrlOpener before = SetUrlOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    EXPECT_TRUE(OpenUrl(QUrl("https://example.test/a")));
    SetUrlOpener(before);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), "https://example.test/a");
}
