/*
 * Checks how thicknesses turn into text, first in the fraction formatter alone, then in the
 * panel's tree. The panel test fills the tree by hand, with millimetres in the user-role data, and
 * runs the display modes over the same items. UpdateUnits must therefore work from the stored
 * number, not from the text the previous mode left.
 */
#include "libraries/cutlibrarywidget.h"

#include <QLabel>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/widgets/qnumentry.h"
#include "libraries/formatinchfraction.h"

namespace {

// Whole numbers and proper fractions are turned into text; 1.5 is refused. A refusal leaves the
// text as it was, hence the preset "kept". 3.0000004 passes as 3, so a tiny rounding error is
// tolerated.
TEST(FormatInchFraction, WholeNumbersAndLowestTermFractionsOnly)
{
    struct Case {
        double value;
        bool ok;
        const char* text;
    };
    const Case cases[] = {
        {1.0, true, "1 in"},     {0.0, true, "0 in"},       {3.0000004, true, "3 in"}, {0.5, true, "1/2 in"},
        {0.125, true, "1/8 in"}, {0.75, true, "3/4 in"},    {1.0 / 64, true, "1/64 in"},
        {63.0 / 64, true, "63/64 in"}, {1.5, false, "kept"}, {0.3, false, "kept"},   {1.1811, false, "kept"},
    };
    for (const Case& c : cases) {
        QString text = "kept";
        EXPECT_EQ(FormatInchFraction(c.value, text), c.ok) << c.value;
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.value;
    }
}

TEST(CutLibraryUnits, ThicknessTextsFollowTheDisplayUnits)
{
    AppState state;
    CutLibraryWidget panel;
    QTreeWidget* tree = panel.CutsTree();
    auto* material = new QTreeWidgetItem(tree, {"Plywood"});
    struct Entry {
        QVariant mm;
        const char* metric;
        const char* inch;
    };
    // 30 / 25.4 = 1.1811 is no plain fraction, so decimals are shown.
    const Entry entries[] = {
        {3.175, "3.17mm", "1/8 in"},
        {25.4, "25.40mm", "1 in"},
        {30.0, "30.00mm", "1.1811 in"},
        {QVariant(), "untouched", "untouched"}, // no thickness
        {-1.0, "untouched", "untouched"},       // not a thickness
    };
    for (const Entry& e : entries) {
        auto* item = new QTreeWidgetItem(material, {"untouched"});
        item->setData(0, Qt::UserRole, e.mm);
    }
    // Modes 0 and 1 are metric, 2 to 5 inches.
    for (int mode : {0, 1, 2, 3, 4, 5}) {
        SetDisplayUnits(mode);
        panel.UpdateUnits();
        const bool inches = mode > 1;
        EXPECT_EQ(panel.ThicknessEntry()->Units(), inches ? 1 : 0) << mode;
        EXPECT_EQ(panel.findChild<QLabel*>("lblUnits")->text(), inches ? "in" : "mm") << mode;
        for (int i = 0; i < material->childCount(); ++i)
            EXPECT_EQ(material->child(i)->text(0), inches ? entries[i].inch : entries[i].metric) << mode << " " << i;
    }
}

} // namespace
