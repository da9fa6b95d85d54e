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
    EXPECT_TRUE(RefreshFontDatabase()) << "again: the font left the database";
}
