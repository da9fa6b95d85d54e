/*
 * Builds small tool bars, has SetToolButtonSizes fit them and checks that the action buttons have
 * the same minimum and maximum size, while Qt's own overflow button is left out. The expected size
 * depends on orientation and icon size.
 */
#include "app/toolbuttonsizes.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

struct BarCase
{
    Qt::Orientation orientation;
    int iconSize;
    QSize button;
};

class ToolButtonSizes : public ::testing::TestWithParam<BarCase>
{
};

TEST_P(ToolButtonSizes, EveryActionButtonGetsTheFixedSizeAndTheOverflowArrowIsLeftAlone)
{
    const BarCase c = GetParam();
    QToolBar bar;
    bar.setOrientation(c.orientation);
    bar.resize(40, 40);  // too small for its actions, so the overflow arrow exists
    for (int i = 0; i < 6; ++i)
        bar.addAction(QStringLiteral("a%1").arg(i));
    SetToolButtonSizes(&bar, c.iconSize);

    int fitted = 0;
    for (QToolButton* b : bar.findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (b->objectName() == QLatin1String("qt_toolbar_ext_button")) {
            EXPECT_NE(b->minimumSize(), c.button);
            continue;
        }
        EXPECT_EQ(b->minimumSize(), c.button);
        EXPECT_EQ(b->maximumSize(), c.button);
        ++fitted;
    }
    // Without this count the loop would also pass if it found no buttons.
    EXPECT_EQ(fitted, 6);
}

// The width is the icon plus 2; the height is the icon itself on a vertical bar and the icon plus
// 5 on a horizontal one, so 18 gives 20 by 23.
INSTANTIATE_TEST_SUITE_P(Bars, ToolButtonSizes,
                         ::testing::Values(BarCase{Qt::Vertical, 24, QSize(26, 24)},
                                           BarCase{Qt::Horizontal, 24, QSize(26, 29)},
                                           BarCase{Qt::Horizontal, 18, QSize(20, 23)}));

TEST(ToolButtonSizesNoBar, ANullBarIsIgnored)
{
    SetToolButtonSizes(nullptr, 24);
}

}  // namespace
