// The bundle dialogs offscreen: every message box and file dialog answered by
// the test.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QComboBox>

#include <gtest/gtest.h>

#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "libraries/bundleexportdialog.h"
#include "libraries/bundleimportdialog.h"
#include "libraries/zipactionmodel.h"
#include "libraries/zipreader.h"
#include "services/preferences.h"

namespace {

// Redirects settings, HOME and both kinds of dialog into the test. The two responders record each
// call in boxes and requests, so a test acts on a dialog and then checks what was asked. File
// dialogs take their replies from answers, which a test must fill before the action that opens
// one.
class BundleDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.path() + "/settings");
        // The vendor test later reads vendor.json from this folder, so the path has to be in place
        // before a dialog is built.
        AppState::SettingsFolderCache = dir.path() + "/settings";
        oldHome = qgetenv("HOME");
        qputenv("HOME", dir.path().toLocal8Bit());
        state.preferences = MakeOwned<Preferences>();
        // Each box is recorded and answered with its escape button, so the code under test never
        // waits for a user and gets the cancelling reply.
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call;
            return call.escapeButton;
        });
        // One queued answer is used per dialog, in the order the dialogs open. With the queue
        // empty the reply is an empty list, which stands for a cancelled dialog. The request is
        // recorded either way.
        previousDialog = SetFileDialogResponder([this](const FileDialogRequest& request, int&) {
            requests << request;
            return answers.isEmpty() ? QStringList() : QStringList{answers.takeFirst()};
        });
    }
    void TearDown() override
    {
        // The installed lambdas capture this fixture, so they must be replaced before it is
        // destroyed.
        SetMessageBoxResponder(previousBox);
        SetFileDialogResponder(previousDialog);
        qputenv("HOME", oldHome);
        // The cache is static and outlives the fixture, while the folder it names is deleted with
        // dir.
        AppState::SettingsFolderCache.clear();
    }
    // Writes a single-colour PNG into the temporary folder and returns its path, ready to be
    // queued in answers. Only the size matters to the tests.
    QString Picture(const char* name, int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = dir.path() + "/" + name;
        image.save(path, "PNG");
        return path;
    }

    // Declared first and therefore destroyed last, so the folder still exists while the other
    // members, state among them, are torn down.
    QTemporaryDir dir;
    QByteArray oldHome;
    AppState state;
    QList<MessageBoxCall> boxes;
    QList<FileDialogRequest> requests;
    QStringList answers;
    MessageBoxResponder previousBox;
    FileDialogResponder previousDialog;
};

TEST_F(BundleDialogTest, PlainExportAsksForThePathAndWritesTheBundle)
{
    BundleExportDialog dialog(nullptr, false);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Export Bundle");
    EXPECT_FALSE(dialog.findChild<QScrollArea*>("saVendorInfo")->isVisible());
    ASSERT_EQ(dialog.Model()->rowCount(), 1);  // "Application" with the settings only
    // Cancelled save dialog: nothing happens, the dialog stays open.
    dialog.done(QDialog::Accepted);
    EXPECT_TRUE(dialog.isVisible());
    // The cancelled dialog was still recorded. ASSERT stops the test here if it was not, since
    // requests[0] would then be out of range.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].caption, "Export Kestrelux Bundle");
    EXPECT_EQ(requests[0].filters, QStringList{"Kestrelux Bundle (*.kxzip)"});
    answers << dir.path() + "/plain.kxzip";
    dialog.done(QDialog::Accepted);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ZipReader reader(dir.path() + "/plain.kxzip");
    EXPECT_EQ(reader.MemberCount(), 2);
    EXPECT_GT(reader.MemberSize("settings.kxprefs"), 0);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(BundleDialogTest, VendorInfoIsEditedSavedAndCarried)
{
    BundleExportDialog dialog(nullptr, true);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Export Vendor Bundle");
    QLabel* info = dialog.findChild<QLabel*>("lVendorInfo");
    ASSERT_TRUE(info);
    // The label holds rich text, so the angle brackets of the placeholder appear escaped.
    EXPECT_TRUE(info->text().contains("&lt;no vendor name&gt;"));
    EXPECT_FALSE(info->openExternalLinks());
    // Empty fields: refused with a warning.
    dialog.done(QDialog::Accepted);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, "Vendor Info");
    EXPECT_EQ(boxes[0].text, "Some vendor information fields are still empty");

    dialog.findChild<QPushButton*>("pbEditVendorInfo")->click();
    // The brackets check escaping: the name must reach the label as Acme &lt;Lasers&gt; and not as
    // a tag.
    dialog.findChild<QLineEdit*>("leVendorName")->setText("Acme <Lasers>");
    dialog.findChild<QPlainTextEdit*>("teVendorAbout")->setPlainText("Line one\nLine two");
    dialog.findChild<QLineEdit*>("leVendorUrl")->setText("acme.example");
    dialog.findChild<QLineEdit*>("leSupportUrl")->setText("https://acme.example/help");
    dialog.findChild<QLineEdit*>("leSupportEmail")->setText("help@acme.example");
    // A picture of 100 by 300 is refused: the label says so and the banner image stays null.
    answers << Picture("small.png", 100, 300);
    dialog.findChild<QPushButton*>("pbChooseBanner")->click();
    EXPECT_EQ(dialog.findChild<QLabel*>("lBannerImage")->text(), "Image Too Small");
    EXPECT_TRUE(dialog.BannerImage().isNull());
    // The order must match the clicks below: the first path goes to the banner, the second to the
    // device picture.
    answers << Picture("banner.png", 400, 300) << Picture("device.png", 600, 400);
    dialog.findChild<QPushButton*>("pbChooseBanner")->click();
    dialog.findChild<QPushButton*>("pbChooseDevice")->click();
    // The banner is scaled to a height of 512 with its proportions kept: 400 * 512 / 300 = 682.67,
    // cut to 682. The 600 by 400 device picture comes out as a square of 400.
    EXPECT_EQ(dialog.BannerImage().size(), QSize(682, 512));
    EXPECT_EQ(dialog.DeviceImage().size(), QSize(400, 400));
    dialog.findChild<QPushButton*>("pbSaveVendorInfo")->click();

    QFile saved(dir.path() + "/settings/vendor.json");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QJsonObject vendor = QJsonDocument::fromJson(saved.readAll()).object();
    EXPECT_EQ(vendor.value("vendor_about").toString(), "Line one\nLine two");
    EXPECT_FALSE(vendor.value("banner_png").toString().isEmpty());
    // Looked up afresh after saving, so the check does not rely on the earlier pointer still being
    // the label on show.
    info = dialog.findChild<QLabel*>("lVendorInfo");
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->text().contains("Acme &lt;Lasers&gt;"));
    EXPECT_TRUE(info->text().contains("<a href=\"https://acme.example\">acme.example</a>"));

    // Drops the warning from the refused attempt, so the check below covers this export alone.
    boxes.clear();
    answers << dir.path() + "/vendor.kxvendor";
    dialog.done(QDialog::Accepted);
    EXPECT_TRUE(boxes.isEmpty());
    // The picture choosers were recorded in requests too, so the save dialog is the last entry,
    // not the first.
    EXPECT_EQ(requests.last().filters, QStringList{"Kestrelux Vendor Bundle (*.kxvendor)"});
    ZipReader reader(dir.path() + "/vendor.kxvendor");
    EXPECT_GT(reader.MemberSize("vendor.json"), 0);

    // The import shows the vendor's panel and lists the (empty) bundle.
    BundleImportDialog import(dir.path() + "/vendor.kxvendor", nullptr);
    EXPECT_TRUE(import.Loaded());
    QLabel* shown = import.findChild<QLabel*>("lVendorInfo");
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->text().contains("mailto:help@acme.example"));
    ASSERT_TRUE(import.findChild<QLabel*>("lVendorBanner"));
    // The 682 by 512 banner is shown at a height of 128: 682 * 128 / 512 = 170.5, cut to 170.
    EXPECT_EQ(import.findChild<QLabel*>("lVendorBanner")->pixmap(Qt::ReturnByValue).size(), QSize(170, 128));
}

TEST_F(BundleDialogTest, ImportButtonAppliesAndUnreadableFilesAreReported)
{
    QFile bad(dir.path() + "/bad.kxzip");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Begins with the letters of a zip signature but has no archive behind them, so opening the
    // file succeeds and reading it as a bundle fails.
    bad.write("PK not really");
    bad.close();
    EXPECT_FALSE(ImportBundle(bad.fileName(), nullptr, {}, "Import Preferences"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, "Import Preferences");
    EXPECT_TRUE(boxes[0].text.contains(bad.fileName()));

    // A bundle with one library: "Import" applies it and closes the dialog.
    BundleExportDialog exporter(nullptr, false);
    exporter.show();
    answers << dir.path() + "/one.kxzip";
    exporter.done(QDialog::Accepted);
    BundleImportDialog import(dir.path() + "/one.kxzip", nullptr);
    ASSERT_TRUE(import.Loaded());
    import.show();
    import.findChild<QPushButton*>("pbImport")->click();
    EXPECT_EQ(import.result(), QDialog::Accepted);
    EXPECT_FALSE(import.isVisible());
}

TEST_F(BundleDialogTest, AnInstalledDeviceOffersReplaceOrACopyInItsRow)
{
    auto device = std::make_unique<DeviceProfile>(DeviceProfile::FromDescriptor(FindProtocolByName("GRBL")));
    device->DisplayName = "Bench GRBL";
    // The GUID names the device's member in the bundle, BenchGuid1.kxdev, by which its line is
    // found below.
    device->GUID = "BenchGuid1";
    device->Width = 600;
    state.preferences->DeviceList.push_back(std::move(device));
    BundleExportDialog exporter(nullptr, false);
    exporter.show();
    answers << dir.path() + "/bench.kxzip";
    exporter.done(QDialog::Accepted);
    // Changed after the export, so the bundle holds 600 and the installed device 400. The pointer
    // was moved into the list, hence the access through front().
    state.preferences->DeviceList.front()->Width = 400;

    // The passes build on each other and must run in this order: pass 0 replaces the device, and
    // pass 1 needs the equal device that this leaves behind.
    for (int choice : {0, 1}) {
        SCOPED_TRACE(choice);
        BundleImportDialog import(dir.path() + "/bench.kxzip", nullptr);
        ASSERT_TRUE(import.Loaded());
        import.show();
        // The choice sits in the device's row, a combo box the keys change.
        auto* box = import.findChild<QComboBox*>("cbBundleChoice");
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        BundleLine* line = import.Model()->FindLine("filename", "BenchGuid1.kxdev");
        ASSERT_TRUE(line);
        if (choice == 0) {
            EXPECT_EQ(box->currentText(), "Installed, changed: replace it");
            EXPECT_TRUE(line->Flag("checked"));
        } else {
            // Replaced by the first import, the device equals the bundle's:
            // unticked, and the row says why. The user adds a copy.
            EXPECT_EQ(box->currentText(), "Already installed: replace it");
            EXPECT_FALSE(line->Flag("checked"));
            // Down moves the combo box from entry 0, replace, to entry 1, copy, and the line's
            // choice follows.
            QTest::keyClick(box, Qt::Key_Down);
            auto* tree = import.findChild<QTreeView*>("tvBundle");
            // Space acts on the current index, so the device's row is made current before the key
            // ticks it.
            tree->setCurrentIndex(import.Model()->IndexOf(line, 0));
            QTest::keyClick(tree, Qt::Key_Space);
            EXPECT_TRUE(line->Flag("checked"));
        }
        EXPECT_EQ(line->data.value("choice").toInt(), choice);
        QTest::mouseClick(import.findChild<QPushButton*>("pbImport"), Qt::LeftButton);
        EXPECT_EQ(import.result(), QDialog::Accepted);
    }
    QStringList names;
    for (const auto& d : state.preferences->DeviceList)
        names << QStringLiteral("%1 %2").arg(d->DisplayName).arg(double(d->Width));
    // Pass 0 brings the width from 400 back to the bundle's 600 without adding a device. Pass 1
    // appends a second one, with (1) added to its name.
    EXPECT_EQ(names, (QStringList{"Bench GRBL 600", "Bench GRBL (1) 600"})) << "replaced, then copied";
}

} // namespace
