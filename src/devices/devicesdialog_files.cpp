// The device list dialog: device profile files (".kxdev"), export of the
// selected device and import into the stored list.
#include "devices/devicesdialog.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QtDebug>

#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "services/preferences.h"
#include "ui_devicesdialog.h"

namespace {

// A macro or start text longer than this is shown cut, with the count of
// characters left out; the question stays readable.
constexpr int kMaxShownTextLength = 2000;

// Borrowed pointer, null when there is no application state or it holds no preferences; the
// functions below check it before use.
Preferences* StoredPrefs()
{
    AppState* app = AppState::Current();
    return app ? app->preferences.get() : nullptr;
}

} // namespace

// Gives 15 keys: the start and end G-code, Macro0 to Macro5 and MacroA to MacroG.
// ConfirmImportedMachineText uses this list both to show and to remove text, so a new key holding
// machine text must be added here or it is imported without a question.
QStringList DevicesDialog::MachineTextKeys()
{
    QStringList keys{QStringLiteral("StartGCode"), QStringLiteral("EndGCode")};
    for (char c = '0'; c <= '5'; ++c)
        keys << QStringLiteral("Macro%1_Content").arg(QLatin1Char(c));
    for (char c = 'A'; c <= 'G'; ++c)
        keys << QStringLiteral("Macro%1_Content").arg(QLatin1Char(c));
    return keys;
}

bool DevicesDialog::WriteDeviceFile(const DeviceProfile& device, const QString& path, QString& error)
{
    Preferences::DeviceProfileList one;
    // The list writer takes owning pointers, so the device is copied into a list of one. The file
    // then has the same "DeviceList" form as the one on_duplicate reads back.
    one.push_back(std::make_unique<DeviceProfile>(device));
    QJsonObject root;
    root.insert(QStringLiteral("DeviceList"), Preferences::WriteDeviceList(one));
    const QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Indented);

    const QString shown = QDir::toNativeSeparators(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        // The form of arg() with two strings replaces both places in one pass, so a percent sign
        // in the path is not taken for a placeholder.
        error = tr("Unable to write %1: %2").arg(shown, file.errorString());
        return false;
    }
    // A short write counts as a failure. The error text is fetched before cancelWriting, which
    // discards the temporary file.
    if (file.write(text) != text.size()) {
        error = tr("Unable to write %1: %2").arg(shown, file.errorString());
        file.cancelWriting();
        return false;
    }
    // Until commit succeeds, the target path still holds its earlier content.
    if (!file.commit()) {
        error = tr("Unable to write %1: %2").arg(shown, file.errorString());
        return false;
    }
    return true;
}

void DevicesDialog::on_pbExport_clicked()
{
    // Exports the dialog's copy, so changes not yet confirmed with OK are in the file.
    const DeviceProfile* device = FirstSelectedDevice();
    if (!device)
        return;
    const Preferences* prefs = StoredPrefs();
    const QString folder = prefs ? prefs->LastExportPath : QString();
    const QStringList chosen = ShowFileDialog(this, tr("Save Device Profile"), {fileFilter}, folder, FileDialogSave,
                                              QString(), QStringLiteral("kxdev"));
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    QString error;
    if (!WriteDeviceFile(*device, chosen.first(), error)) {
        qWarning().noquote() << error;
        MessageBoxCritical(tr("Save Device Profile"), error, false, false, this);
    }
}

// Unlike the other edits, an import goes straight into the stored preferences, so Cancel does not
// take it back.
void DevicesDialog::on_pbImport_clicked()
{
    Preferences* prefs = StoredPrefs();
    if (!prefs)
        return;
    const QStringList chosen =
        ShowFileDialog(this, tr("Load Device Profile"), {fileFilter}, prefs->LastImportPath, FileDialogOpenOne);
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    // The size before the import is the index of the first added device, and
    // ConfirmImportedMachineText handles everything from there on.
    const size_t before = prefs->DeviceList.size();
    QString error;
    if (!prefs->ImportDeviceFile(chosen.first(), &error)) {
        MessageBoxWarning(tr("Load Device Profile"), error, false, false, this);
        return;
    }
    // The stored list changed at once; the dialog shows it (dropping edits
    // that were not accepted) before it asks about the imported G-code.
    LoadFromPreferences();
    // Removing the text changes the stored profiles only, so the copies loaded a moment ago have
    // to be read again; otherwise OK would write the removed G-code back.
    if (ConfirmImportedMachineText(before))
        LoadFromPreferences();
}

bool DevicesDialog::ConfirmImportedMachineText(size_t firstAdded)
{
    Preferences* prefs = StoredPrefs();
    // When the list has not grown there is nothing to ask about, and firstAdded would lie past its
    // end.
    if (!prefs || firstAdded >= prefs->DeviceList.size())
        return false;
    const QStringList keys = MachineTextKeys();
    QString shown;
    bool any = false;
    for (size_t i = firstAdded; i < prefs->DeviceList.size(); ++i) {
        const DeviceProfile& d = *prefs->DeviceList[i];
        for (const QString& key : keys) {
            QString text;
            if (!d.GetString(key, text) || text.isEmpty())
                continue;
            any = true;
            // Only the display is shortened: a text of 2500 characters shows its first 2000 and
            // "(500 more characters)", yet it is kept or removed as a whole.
            QString cut = text.left(kMaxShownTextLength);
            if (text.size() > kMaxShownTextLength)
                cut += QLatin1Char('\n') + tr("(%1 more characters)").arg(text.size() - kMaxShownTextLength);
            // Escaped and preformatted: the file's text is shown exactly as
            // it would be sent, never read as markup.
            shown += QStringLiteral("<p><b>%1</b> — %2</p><pre>%3</pre>")
                         .arg(d.DisplayName.toHtmlEscaped(), key.toHtmlEscaped(), cut.toHtmlEscaped());
        }
    }
    // Devices without machine text are imported without a question.
    if (!any)
        return false;
    const QString question =
        QStringLiteral("<p>%1</p>").arg(tr("The imported devices carry G-code that is sent to the machine "
                                           "with every job or from the macro buttons:")) +
        shown + QStringLiteral("<p>%1</p>").arg(tr("Keep this G-code? No removes it from the imported devices."));
    // One answer covers all added devices. Yes returns false because nothing was changed, so the
    // caller does not reload.
    if (MessageBoxQuestion(tr("Load Device Profile"), question, true, false, this))
        return false;
    // Covers the same devices and keys as the loop that built the question, so the removal
    // includes everything that was shown; devices that were stored before the import are not
    // touched.
    for (size_t i = firstAdded; i < prefs->DeviceList.size(); ++i)
        for (const QString& key : keys)
            prefs->DeviceList[i]->RemoveSetting(key);
    return true;
}
