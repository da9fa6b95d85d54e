// The new-device wizard's galvo import page: choosing a configuration,
// the summary it shows, and whether the user may go on.
#include "devicestestsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>

#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"

namespace {

const QString kGalvoData = QStringLiteral(KX_SOURCE_DIR "/tests/galvo/data");

// Brings a new-device wizard to the page after the type list, with file dialogs and message boxes
// taken over by responders that record every call. A test sets the next file through Import() and
// then reads the page, the wizard's Info() and the recorded calls.
struct ImportPageRig
{
    // `type` is the key of the row to select in the device list. It must be selected before
    // next(), since the page that follows and its button text depend on it.
    explicit ImportPageRig(const QString& type)
    {
        // A known start folder, so that the tests can check both where the dialog opens and that
        // an import does not move it.
        record.state.preferences->LastImportPath = QStringLiteral("/srv/configs");
        previousDialog = SetFileDialogResponder([this](const FileDialogRequest& request, int&) {
            requests.append(request);
            // An empty `answer` stands for a cancelled dialog and gives an empty list. Any other
            // answer gives a list of one path.
            return answer.isEmpty() ? QStringList() : QStringList{answer};
        });
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes.append(call);
            return 0;
        });
        w.show();
        RowWithKey(w.Form()->lwDevices, type)->setSelected(true);
        w.next();
    }
    ~ImportPageRig()
    {
        // Both responders capture `this`, so the earlier ones go back before the members are
        // destroyed. Otherwise a dialog in a later test would call into a dead rig.
        SetFileDialogResponder(previousDialog);
        SetMessageBoxResponder(previousBox);
    }
    // Clicks the import button with `path` as the dialog's answer.
    void Import(const QString& path)
    {
        // Set before the click, because click() runs the whole import before it returns and the
        // responder reads `answer` during it.
        answer = path;
        w.Form()->pbImportConfig->click();
    }
    bool NextEnabled() { return w.button(QWizard::NextButton)->isEnabled(); }
    QString Summary() { return w.Form()->textEZCadSummary->toPlainText(); }

    DevicesRecord record;
    // Declared after `record`, so it is built later and destroyed sooner: the record outlives the
    // wizard.
    NewDeviceWizard w;
    QString answer;
    QList<FileDialogRequest> requests;
    QList<MessageBoxCall> boxes;
    FileDialogResponder previousDialog;
    MessageBoxResponder previousBox;
};

// True only if the file opened and took every byte; write() gives -1 on an error, which never
// equals a size. `f` closes on return, so the text is in the file before an import reads it.
bool WriteText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// One wizard goes through all the imports in turn, and later steps compare with what earlier ones
// left, so their order matters.
TEST(GalvoImportPage, EZCadImportFillsTheDeviceAndRefusalsStopTheUser)
{
    ImportPageRig rig(QStringLiteral("JCZFiber"));
    ASSERT_EQ(rig.w.currentId(), NewDeviceWizard::ConfigImportPage);
    ASSERT_TRUE(rig.w.Form()->pbImportConfig->isEnabled());
    EXPECT_EQ(rig.w.Form()->pbImportConfig->text(), "Import EZCad Config");

    // Cancelling the dialog changes nothing.
    const QString instructions = rig.Summary();
    rig.Import(QString());
    ASSERT_EQ(rig.requests.size(), 1);
    EXPECT_EQ(rig.requests[0].caption, "Import EZCad Device Config");
    EXPECT_EQ(rig.requests[0].filters, QStringList{"EZCad markcfg (markcfg*)"});
    EXPECT_EQ(rig.requests[0].folder, "/srv/configs");
    EXPECT_EQ(rig.Summary(), instructions);

    rig.Import(kGalvoData + "/lmc_sample.cfg");
    EXPECT_TRUE(rig.Summary().contains("RAYCUS")) << rig.Summary().toStdString();
    EXPECT_TRUE(rig.Summary().contains("lens_sample.cor"));
    EXPECT_TRUE(rig.NextEnabled());
    // Kept for comparison: neither of the two failed imports below may change the device's
    // settings.
    const QJsonObject imported = rig.w.Info().Settings;
    EXPECT_EQ(imported["Laser_FiberType"].toInt(), 0);
    EXPECT_EQ(imported["Laser_Type"].toInt(), 1);
    // The quotient is about 110.0003, and the tolerance is 0.001.
    EXPECT_NEAR(rig.w.Info().Width, 65536.0 / 595.78, 1e-3);
    // The settings name a correction file on disk. remove() succeeds only if the file was there,
    // so this checks for it and clears it away.
    EXPECT_TRUE(QFile::remove(imported["CorrectionFile"].toString()));
    EXPECT_TRUE(rig.boxes.isEmpty());
    // The preference is left as it was.
    EXPECT_EQ(rig.record.state.preferences->LastImportPath, "/srv/configs");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An unsupported source: the summary says why, Next is disabled and the
    // device keeps the earlier import.
    ASSERT_TRUE(WriteText(dir.filePath("markcfg1"), "[LMC_CFG]\nLASERTYPE=3\nm_nIPGSerialNo=3\n"));
    rig.Import(dir.filePath("markcfg1"));
    EXPECT_TRUE(rig.Summary().contains("Laser type QUANTEL_M20HF is not currently supported.")) << rig.Summary().toStdString();
    EXPECT_FALSE(rig.NextEnabled());
    EXPECT_EQ(rig.w.Info().Settings, imported);

    // A file that is no configuration: a message names it, the page keeps
    // its summary and the user may go on.
    const QString shown = rig.Summary();
    ASSERT_TRUE(WriteText(dir.filePath("markcfg2"), "LASERTYPE=0\n"));
    rig.Import(dir.filePath("markcfg2"));
    // Still the first box of the test: the unsupported source before it was reported in the
    // summary alone.
    ASSERT_EQ(rig.boxes.size(), 1);
    EXPECT_TRUE(rig.boxes[0].text.contains("Invalid EZCad Config!"));
    EXPECT_TRUE(rig.boxes[0].text.contains("markcfg2"));
    EXPECT_EQ(rig.Summary(), shown);
    EXPECT_TRUE(rig.NextEnabled());
    EXPECT_EQ(rig.w.Info().Settings, imported);

    // A good configuration after a refusal lets the user on again.
    ASSERT_TRUE(WriteText(dir.filePath("markcfg3"), "[LMC_CFG]\nLASERTYPE=0\nFIELDSIZE=70\n"));
    rig.Import(dir.filePath("markcfg3"));
    EXPECT_TRUE(rig.NextEnabled());
    // Exactly one key: the earlier import's fiber type and correction file are gone, so a new
    // import replaces the settings instead of merging into them.
    EXPECT_EQ(rig.w.Info().Settings, (QJsonObject{{"Laser_Type", 0}}));
    EXPECT_EQ(rig.w.Info().Width, 70);
    rig.w.next();
    EXPECT_EQ(rig.w.currentId(), NewDeviceWizard::DeviceNamePage);
}

// The same button serves both kinds of configuration. The device type alone decides its text, the
// dialog's caption and the file filter.
TEST(GalvoImportPage, SeaCadImportUsesItsOwnDialog)
{
    ImportPageRig rig(QStringLiteral("BSLFiber"));
    ASSERT_EQ(rig.w.currentId(), NewDeviceWizard::ConfigImportPage);
    EXPECT_EQ(rig.w.Form()->pbImportConfig->text(), "Import SEACad Config");
    rig.Import(kGalvoData + "/sea_sample.cfg");
    ASSERT_EQ(rig.requests.size(), 1);
    EXPECT_EQ(rig.requests[0].caption, "Import SEACad Device Config");
    EXPECT_EQ(rig.requests[0].filters, QStringList{"SEACad config (*.cfg)"});
    EXPECT_TRUE(rig.Summary().contains("MOPA")) << rig.Summary().toStdString();
    EXPECT_TRUE(rig.NextEnabled());
    EXPECT_EQ(rig.w.Info().Settings["Laser_FiberType"].toInt(), 1);
    EXPECT_EQ(rig.w.Info().Width, 150);
}

} // namespace
