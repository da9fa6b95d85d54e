/*
 * Drives the two camera choosers through the widgets on their forms and reads the outcome back
 * from them. CameraChooser acts as a calculator: a bed size, typed or taken from a device profile,
 * fills a table of camera models, and a double-click sends the row's page to the URL opener, which
 * the test swaps for a recorder. CameraTypeChooser is judged by the mounting choice and dialog
 * result it leaves behind.
 */
#include "camera/camerachooser.h"
#include "camera/cameratypechooser.h"
#include "devicecore/deviceprofile.h"
#include "platform/desktopservices.h"
#include "ui_camerachooser.h"
#include "ui_cameratypechooser.h"

#include <QPixmap>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// A row that is not there gives an empty list, so the comparison fails instead of reaching through
// a null item.
QStringList CchRow(QTreeWidget* table, int row)
{
    QStringList texts;
    QTreeWidgetItem* item = table->topLevelItem(row);
    for (int c = 0; item && c < 4; ++c)
        texts << item->text(c);
    return texts;
}

} // namespace

TEST(CameraChooser, TablesForTwoMachineSizes)
{
    DeviceProfile device;
    device.Width = 600.7f;
    device.Height = 400;
    CameraChooser chooser;
    chooser.SetDeviceProfile(&device);
    chooser.show();
    Ui::CameraChooser* ui = chooser.Form();
    // The fraction is cut off, not rounded: 600.7 gives 600.
    EXPECT_EQ(ui->sbWidth->value(), 600);
    EXPECT_EQ(ui->lblPageSize->text(), "(23.6\" x 15.7\") - Aspect ratio: 1.500");
    QTreeWidget* table = ui->twTable;
    ASSERT_EQ(table->topLevelItemCount(), 10);
    // The picture has to cover the whole bed. At 1.333 the width decides (600 / 1.333 = 450), at
    // 1.778 the height does (400 x 1.778 = 711).
    EXPECT_EQ(CchRow(table, 0), QStringList({"Model A", "1.333", "600 mm x 450 mm", "577 mm / 22.71\""}));
    EXPECT_EQ(CchRow(table, 5), QStringList({"Model F", "1.333", "600 mm x 450 mm", "727 mm / 28.63\""}));
    EXPECT_EQ(CchRow(table, 6), QStringList({"Model G", "1.778", "711 mm x 400 mm", "474 mm / 18.66\""}));
    EXPECT_EQ(CchRow(table, 7)[2], "711 mm x 400 mm");

    // On a 400 x 400 bed the height decides for both shapes: 400 x 1.333 = 533.
    ui->sbWidth->setValue(400);
    EXPECT_EQ(CchRow(table, 0)[2], "533 mm x 400 mm");
    EXPECT_EQ(CchRow(table, 6)[2], "711 mm x 400 mm");

    // A second show keeps what the user typed.
    chooser.hide();
    chooser.show();
    EXPECT_EQ(ui->sbWidth->value(), 400);
}

TEST(CameraChooser, WithoutDeviceTheTableWaitsAndDoubleClickOpensTheRowsPage)
{
    QList<QUrl> opened;
    // SetUrlOpener hands back the opener it replaces, which the test's last line reinstalls.
    const UrlOpener before = SetUrlOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    CameraChooser chooser;
    chooser.show();
    EXPECT_EQ(chooser.Form()->sbWidth->value(), 0);
    EXPECT_EQ(chooser.Form()->twTable->topLevelItemCount(), 0);
    // One size is enough to fill the table; the width is still 0 here.
    chooser.Form()->sbHeight->setValue(300);
    ASSERT_EQ(chooser.Form()->twTable->topLevelItemCount(), 10);
    QTreeWidgetItem* item = chooser.Form()->twTable->topLevelItem(3);
    emit chooser.Form()->twTable->itemDoubleClicked(item, 2);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(QString::fromLatin1(CameraChooser::ModelAt(3).page)));
    // Without a row there is no page, so the count stays at 1.
    chooser.on_twTable_itemDoubleClicked(nullptr, 0);
    EXPECT_EQ(opened.size(), 1);
    SetUrlOpener(before);
}

TEST(CameraTypeChooser, ChoicesAndClosing)
{
    {
        CameraTypeChooser chooser;
        chooser.Form()->pbOverhead->click();
        EXPECT_EQ(chooser.MountingChoice(), CameraTypeChooser::Overhead);
        EXPECT_EQ(chooser.result(), QDialog::Accepted);
        // A picture missing from the program's resources would load as a null pixmap.
        EXPECT_FALSE(QPixmap(QStringLiteral(":/res/graphics/Cam-OverheadMount.png")).isNull());
        EXPECT_FALSE(QPixmap(QStringLiteral(":/res/graphics/Cam-HeadMount.png")).isNull());
    }
    {
        CameraTypeChooser chooser;
        chooser.Form()->pbHeadMounted->click();
        EXPECT_EQ(chooser.MountingChoice(), CameraTypeChooser::HeadMounted);
    }
    {
        CameraTypeChooser chooser;
        chooser.show();
        chooser.close();
        EXPECT_EQ(chooser.MountingChoice(), CameraTypeChooser::None);
        EXPECT_EQ(chooser.result(), QDialog::Rejected);
    }
}
