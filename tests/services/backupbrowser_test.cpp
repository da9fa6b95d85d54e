/*
 * Drives the backup browser without user input: backups are written to a temporary folder, a
 * handler is bound to that folder, and the dialog is built on the handler. The handler decides
 * which files count, how their times read and how a file is described; the dialog lists, selects
 * and copies. Rows are there after construction, but the selection, and with it the chosen path,
 * comes when the dialog is shown. The dialog holds a pointer to the handler, which is therefore
 * declared first and outlives it.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>

#include "document/cutsetting.h"
#include "document/layerlists.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "layers/layertablebuilder.h"
#include "services/backupbrowser.h"
#include "services/backuphandler.h"
#include "services/preferences.h"
#include "ui_backupbrowser.h"

namespace {

// No folders are created here, so the parent must exist. Writing to the same path again replaces
// the content.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write(bytes);
}

// Builds the smallest preferences file that a description can work on: a device list and nothing
// else. An empty argument gives an empty list, not a missing key.
QByteArray PrefsWithDevices(const QList<QPair<QString, QString>>& devices)
{
    QJsonArray list;
    for (const auto& d : devices)
        list.append(QJsonObject{{"Name", d.first}, {"Type", "Serial"}, {"DisplayName", d.second}});
    return QJsonDocument(QJsonObject{{"DeviceList", list}}).toJson();
}

QStringList Rows(const BackupBrowser& b)
{
    QStringList rows;
    for (int i = 0; i < b.Form()->lstBackups->count(); ++i)
        rows << b.Form()->lstBackups->item(i)->text();
    return rows;
}

TEST(BackupBrowser, ListsValidBackupsOldestFirstAndChoosesTheNewest)
{
    QTemporaryDir dir;
    // The newer backup is written first, so an order taken from the time of writing would differ
    // from the one expected, which follows the dates in the names.
    WriteFile(dir.filePath("20240101_090000.kxprefs"), PrefsWithDevices({{"GRBL", "Shop <b>laser</b>"}}));
    WriteFile(dir.filePath("20231231_235959.kxprefs"), PrefsWithDevices({}));
    // Its name holds no date and time, so it must not become a row even though the extension fits.
    WriteFile(dir.filePath("notes.kxprefs"), "{}");
    WriteFile(dir.filePath("20240102_090000.kxset"), "{}");  // another kind
    PrefsBackupHandler handler(dir.path());
    BackupBrowser browser(&handler);
    EXPECT_EQ(browser.windowTitle(), "Load Preferences Backup");
    EXPECT_TRUE(browser.ChosenPath().isEmpty());

    browser.show();
    const QStringList rows = Rows(browser);
    ASSERT_EQ(rows.size(), 2);
    // The expected time comes from the handler itself, so the test doesn't depend on how dates are
    // formatted.
    EXPECT_TRUE(rows[0].startsWith(handler.GetBackupTime(QFileInfo(dir.filePath("20231231_235959.kxprefs")))));
    EXPECT_TRUE(rows[1].startsWith(handler.GetBackupTime(QFileInfo(dir.filePath("20240101_090000.kxprefs")))));
    EXPECT_TRUE(rows[1].endsWith(" bytes)")) << qPrintable(rows[1]);
    EXPECT_EQ(browser.Form()->lstBackups->currentRow(), 1);
    EXPECT_EQ(browser.ChosenPath(), QFileInfo(dir.filePath("20240101_090000.kxprefs")).absoluteFilePath());
    // The device's label is shown as text, not as markup.
    const QString details = browser.Form()->txtBackupDetails->toPlainText();
    EXPECT_TRUE(details.contains("GRBL (Shop <b>laser</b>)")) << qPrintable(details);

    // Changing the row must update the description and the chosen path together.
    browser.Form()->lstBackups->setCurrentRow(0);
    EXPECT_TRUE(browser.Form()->txtBackupDetails->toPlainText().contains("No configured devices found."));
    EXPECT_TRUE(browser.ChosenPath().endsWith("20231231_235959.kxprefs"));
}

TEST(BackupBrowser, EmptyFolderOffersNothingToLoad)
{
    QTemporaryDir dir;
    MachineBackupHandler handler = MachineBackupHandler::ForFolder(dir.path());
    BackupBrowser browser(&handler);
    browser.show();
    EXPECT_EQ(browser.windowTitle(), "Load Machine Settings Backup");
    EXPECT_TRUE(browser.Form()->txtBackupDetails->toPlainText().contains("No valid backups found."));
    // "Load" accepts with no path chosen.
    QPushButton* load = nullptr;
    // The button is found by its label, and the ASSERT below stops the test before a null pointer
    // would be clicked.
    for (QAbstractButton* b : browser.Form()->buttonBox->buttons())
        if (b->text() == "Load")
            load = qobject_cast<QPushButton*>(b);
    ASSERT_TRUE(load);
    load->click();
    // Accepted doesn't mean that a backup was chosen, so a caller has to check the path as well as
    // the result.
    EXPECT_EQ(browser.result(), QDialog::Accepted);
    EXPECT_TRUE(browser.ChosenPath().isEmpty());
}

TEST(BackupBrowser, DescribesMachineSettings)
{
    QTemporaryDir dir;
    MachineBackupHandler handler = MachineBackupHandler::ForFolder(dir.path());
    // Whole numbers are shown without decimals, others with five: 3 stays "3" and 0.125 becomes
    // "0.12500". A setting without a value is left out, one without a description gets an empty
    // label, and array elements that are no objects are skipped. An empty file still gets its
    // creation time, without a parse error being expected.
    struct Case {
        const char* content;
        const char* expected;  // in the plain text of the description
        const char* absent;
    } cases[] = {
        {R"({"Settings":[{"ID":5,"Value":3,"Desc":"Max speed"}]})", "Max speed: 3", "3.0"},
        {R"({"Settings":[{"ID":5,"Value":0.125,"Desc":"Step"}]})", "Step: 0.12500", ""},
        {R"({"Settings":[{"ID":5,"Value":2.5,"Desc":"A"},{"ID":6,"Desc":"NoValue"}]})", "A: 2.50000", "NoValue"},
        {R"({"Settings":[{"ID":1,"Value":true,"Desc":"Flag <i>x</i>"}]})", "Flag <i>x</i>: true", ""},
        {R"({"Settings":[{"ID":1,"Value":"1"}, 7, "x"]})", ": 1", ""},
        {"not json", "Machine settings parse error:", "Settings:"},
        {"", "Backup Created:", "Settings:"},
    };
    for (const Case& c : cases) {
        // The extra ".old" before the extension must not stop the time from being read.
        const QString path = dir.filePath("20240131_172405.old.kxset");
        WriteFile(path, c.content);
        const QFileInfo info(path);
        EXPECT_FALSE(handler.GetBackupTime(info).isEmpty());
        QTextBrowser view;
        // The description is HTML. Loading it into a view and taking the plain text back shows
        // what a user would see, so escaped markup such as <i> reappears as written.
        view.setHtml(handler.Describe(info));
        const QString text = view.toPlainText();
        EXPECT_TRUE(text.contains(c.expected)) << c.content << "\n" << qPrintable(text);
        // An empty entry means there is nothing to rule out. It has to be skipped, since every
        // string contains the empty one.
        if (*c.absent) {
            EXPECT_FALSE(text.contains(c.absent)) << c.content << "\n" << qPrintable(text);
        }
    }
    WriteFile(dir.filePath("2024-01-31.kxset"), "{}");
    EXPECT_TRUE(handler.GetBackupTime(QFileInfo(dir.filePath("2024-01-31.kxset"))).isEmpty());
    BackupBrowser browser(&handler);
    // The dialog is not shown here; its rows are already filled in by the constructor.
    EXPECT_EQ(Rows(browser).size(), 1) << "the .old copy is listed, the badly named one not";
}

TEST(BackupBrowser, PrefsBackupListsDevicesInOrderAndSurvivesBadFiles)
{
    QTemporaryDir dir;
    PrefsBackupHandler handler(dir.path());
    const QString path = dir.filePath("20240101_090000.kxprefs");
    WriteFile(path, PrefsWithDevices({{"Ruida", "Big one"}, {"GRBL", "Small one"}}));
    QTextBrowser view;
    view.setHtml(handler.Describe(QFileInfo(path)));
    const QString text = view.toPlainText();
    EXPECT_LT(text.indexOf("Ruida (Big one)"), text.indexOf("GRBL (Small one)"));
    // indexOf gives -1 for a missing text, which would satisfy the comparison above, so the first
    // device must also be shown to be present.
    EXPECT_GE(text.indexOf("Ruida (Big one)"), 0);

    // Broken JSON, an array in place of the object and an empty file all end in the same message
    // as a backup without devices.
    for (const QByteArray& bad : {QByteArray("{ not json"), QByteArray("[1,2]"), QByteArray()}) {
        WriteFile(path, bad);
        view.setHtml(handler.Describe(QFileInfo(path)));
        EXPECT_TRUE(view.toPlainText().contains("No configured devices found.")) << bad.constData();
    }
}

TEST(BackupBrowser, CopiesPathAndContentExactly)
{
    QTemporaryDir dir;
    // The line breaks, the indentation and the é would reveal a copy that was reformatted or
    // decoded with the wrong character set.
    const QByteArray content = "{\n  \"Settings\": [],\n  \"Note\": \"é\"\n}\n";
    WriteFile(dir.filePath("20240101_090000.kxset"), content);
    MachineBackupHandler handler = MachineBackupHandler::ForFolder(dir.path());
    BackupBrowser browser(&handler);
    QClipboard* clip = QGuiApplication::clipboard();
    // A known text on the clipboard makes it visible that the first copy changes nothing.
    clip->setText("before");
    browser.on_CopyPath();  // no current row yet: nothing
    EXPECT_EQ(clip->text(), "before");
    browser.show();
    browser.on_CopyPath();
    EXPECT_EQ(clip->text(), QFileInfo(dir.filePath("20240101_090000.kxset")).absoluteFilePath());
    browser.on_CopyContent();
    EXPECT_EQ(clip->text(), QString::fromUtf8(content));
}

// Describing a preferences backup means reading a whole settings record, and that must not reach
// the live units or layer settings.
TEST(BackupBrowser, BrowsingThenCancelLeavesUnitsAndLayersAlone)
{
    AppState app;
    BuildLayerTable();
    Preferences live;
    live.Apply();
    // The starting values are taken after Apply, so its own effect isn't mistaken for one of the
    // browser's.
    const int unitsBefore = CurrentDisplayUnits().mode;
    const float powerBefore = GetCutSetting(4, false)->GetSubLayer().maxPower;
    const float defaultBefore = app.defaultVectorSetting->GetSubLayer().maxPower;

    // Backups written while the units and layers differed.
    GetCutSetting(4, false)->GetSubLayer().maxPower = powerBefore + 7.0f;
    app.defaultVectorSetting->GetSubLayer().maxPower = defaultBefore + 9.0f;
    // The powers are raised just for the time of this call and put back below, so the record is
    // made under values that differ from the live ones.
    QJsonObject other = live.WriteJson();
    // Picks a unit other than the current one: 2 if it is 1, otherwise 1.
    other.insert("units", unitsBefore == 1 ? 2 : 1);
    GetCutSetting(4, false)->GetSubLayer().maxPower = powerBefore;
    app.defaultVectorSetting->GetSubLayer().maxPower = defaultBefore;
    {
        // The backups really carry other values: applied, they would show.
        Preferences probe;
        probe.ReadJson(other);
        EXPECT_NE(probe.units, unitsBefore);
    }
    QTemporaryDir dir;
    const QByteArray bytes = QJsonDocument(other).toJson();
    WriteFile(dir.filePath("20240101_090000.kxprefs"), bytes);
    // The same content under a second date gives two rows to move between.
    WriteFile(dir.filePath("20240102_090000.kxprefs"), bytes);
    PrefsBackupHandler handler(dir.path());
    BackupBrowser browser(&handler);
    browser.show();
    // Showing the dialog selects the newest, row 1. Going to row 0 and back is a real change both
    // times, so both backups get described.
    browser.Form()->lstBackups->setCurrentRow(0);
    browser.Form()->lstBackups->setCurrentRow(1);
    // The dialog was opened with show(), not exec(), so the test goes on without blocking and can
    // cancel it directly.
    browser.reject();
    EXPECT_EQ(browser.result(), QDialog::Rejected);
    EXPECT_EQ(CurrentDisplayUnits().mode, unitsBefore);
    EXPECT_EQ(GetCutSetting(4, false)->GetSubLayer().maxPower, powerBefore);
    EXPECT_EQ(app.defaultVectorSetting->GetSubLayer().maxPower, defaultBefore);
}

}  // namespace
