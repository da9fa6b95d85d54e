// The dock's camera settings files: export and import of a device's camera
// values as ".kxcm".

#include "camera/cameracap.h"
#include "camera/cameracontrolwidget.h"
#include "camera/cameradockhost.h"
#include "camera/camerasettingsfile.h"
#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/preferencevalues.h"
#include "foundation/readatmost.h"
#include "foundation/widgets/messagebox.h"
#include "ui_cameracontrolwidget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Writes a device's camera values to a file the user picks, and reads such a file back into the
// device's settings. Both actions work on the current device and end quietly when there is none or
// the dialog is cancelled; the byte format is left to CameraSettingsFile. Export goes no further
// than a message when the lens data is missing. Import decodes the whole file before it touches a
// setting, then merges the values and reloads the panel, so a file that cannot be decoded changes
// nothing.
const char* const kCcfFilter = "Camera Calibration Files (*.kxcm)";

// Null while there is no AppState; both actions check for that and then give the dialog an empty
// start folder.
PreferenceValues* CcfPrefs()
{
    AppState* app = AppState::Current();
    return app ? app->preferences.Values() : nullptr;
}

} // namespace

void CameraControlWidget::on_actionExport_Camera_Settings_triggered()
{
    DeviceProfile* device = Device();
    if (!device)
        return;
    if (!CameraSettingsFile::HasLens(device->Settings)) {
        MessageBoxCritical(tr("Camera data is incomplete"),
                           tr("You likely haven't finished the camera calibration process - there is not enough data to save"),
                           false, false, this);
        return;
    }
    // Encoded before the dialog opens, so the file holds the settings as they were when the action
    // was started.
    const QByteArray bytes = CameraSettingsFile::Encode(device->Settings);
    PreferenceValues* prefs = CcfPrefs();
    const QString filter = tr(kCcfFilter);
    const QStringList chosen = ShowFileDialog(this, tr("Export Camera Data"), {filter},
                                              prefs ? prefs->LastExportPath : QString(), FileDialogSaveAsNamed);
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    QString path = chosen.first();
    // The folder is remembered before the file is opened, so it is kept even when the write fails.
    if (prefs)
        prefs->LastExportPath = QFileInfo(path).absolutePath();
    // A name of the user's own suffix ("lens.json") keeps it; only a name
    // without one gets ".kxcm".
    QString suffix = QFileInfo(path).suffix();
    AddExtensionFromFilter(path, suffix, filter);
    // The bytes carry their own CR LF line ends; written as they are.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        MessageBoxCritical(tr("Error opening file"), tr("An error occurred opening the file to write"), false, false, this);
        return;
    }
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    // QFile buffers what it is given, so a full disk may show only when close() flushes; the error
    // is therefore read after closing, in addition to the byte count.
    if (!written || file.error() != QFileDevice::NoError)
        MessageBoxCritical(tr("Error opening file"),
                           tr("The camera data could not be written to %1:\n%2").arg(QDir::toNativeSeparators(path), file.errorString()),
                           false, false, this);
}

void CameraControlWidget::on_actionImport_Camera_Settings_triggered()
{
    DeviceProfile* device = Device();
    if (!device)
        return;
    PreferenceValues* prefs = CcfPrefs();
    const QStringList chosen = ShowFileDialog(this, tr("Import Camera Data"), {tr(kCcfFilter)},
                                              prefs ? prefs->LastImportPath : QString(), FileDialogOpenOne);
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    const QString path = chosen.first();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        MessageBoxCritical(tr("File open failed"), tr("An error occurred opening the camera data file"), false, false, this);
        return;
    }
    // One byte more than the limit is asked for, so an oversized file yields more than
    // kMaxFileBytes bytes and can be told from one that just fits.
    const QByteArray bytes = ReadAtMost(file, CameraSettingsFile::kMaxFileBytes + 1);
    QJsonObject values;
    QString error;
    if (!CameraSettingsFile::Decode(bytes, values, error)) {
        MessageBoxCritical(tr("Import Camera Data"),
                           tr("%1 holds no camera settings that can be used.\n%2\n\nNothing was changed.")
                               .arg(QDir::toNativeSeparators(path), error),
                           false, false, this);
        return;
    }
    // A perspective from a file without its picture size is expressed for
    // the file's camera size: the size stored with the old one would not
    // fit it.
    if (values.contains(QStringLiteral("inversePerspective")) && !values.contains(QStringLiteral("alignmentSizeX"))) {
        device->Settings.remove(QStringLiteral("alignmentSizeX"));
        device->Settings.remove(QStringLiteral("alignmentSizeY"));
    }
    // This merges rather than replaces: a key in the file overwrites the stored value, and a
    // stored key the file lacks stays. That is why an unfitting picture size has to be removed
    // explicitly above.
    for (auto it = values.begin(); it != values.end(); ++it)
        device->Settings.insert(it.key(), it.value());

    LoadCameraSettings();
    calibration.ClearSamples();
    CameraCap* cap = Cap();
    SetCaptureButtons(cap && cap->IsActive());
    UpdateCalibrationStatus();
}
