// The Tarnix calibration value and the firmware update of the Tarnix menu.
// Both act only on the two Tarnix models with a card.
#include "app/mainwindow.h"

#include <QDoubleSpinBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include "app/firmwarepackage.h"
#include "controller/protocol.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/editgenericnumberdialog.h"
#include "foundation/widgets/messagebox.h"
#include "gcode/protocol_tarnix2.h"
#include "gcode/protocol_tarnix3.h"
#include "platform/folders.h"

namespace {

// The current protocol when it is one of the two Tarnix models with a card.
Protocol_TarnixCard* TnxCardProtocol()
{
    Protocol* protocol = AppState::Current()->protocol.get();
    if (!protocol)
        return nullptr;
    const QString name = protocol->GetName();
    if (name != QLatin1String("Tarnix 2 / Core") && name != QLatin1String("Tarnix Pro"))
        return nullptr;
    return dynamic_cast<Protocol_TarnixCard*>(protocol);
}

} // namespace

void MainWindow::on_actionEdit_Calibration_Value_triggered()
{
    Protocol_TarnixCard* card = TnxCardProtocol();
    if (!card)
        return;
    float value = 0.0f;
    card->ReadFocusCalibration(value);
    EditGenericNumberDialog dialog(this);
    //: dialog title for 'Tarnix2 calibration offset' window
    dialog.setWindowTitle(tr("Tarnix2 Calibration value"));
    //: height offset value for focus calibration
    dialog.NumberLabel()->setText(tr("Calibration Z Offset"));
    dialog.Value()->setRange(-10.0, 15.0);
    dialog.SetValue(value);
    if (RunModalDialog(&dialog) == QDialog::Accepted)
        card->WriteFocusCalibration(float(dialog.Value()->value()));
}

void MainWindow::on_actionUpload_new_Firmware_triggered()
{
    Protocol_TarnixCard* card = TnxCardProtocol();
    if (!card)
        return;
    const QStringList paths = ShowFileDialog(this, tr("Select a firmware file"),
                                             {tr("Firmware files") + QStringLiteral(" (*.bin)")}, GetDocumentsFolder(),
                                             FileDialogOpenOne);
    if (paths.isEmpty() || paths.first().isEmpty())
        return;
    const QString path = paths.first();
    auto* tarnix2 = dynamic_cast<Protocol_Tarnix2*>(card);
    auto* tarnix3 = dynamic_cast<Protocol_Tarnix3*>(card);
    FirmwarePackage package;
    QString failed;
    if (!package.Read(path, tarnix2 != nullptr, &failed)) {
        MessageBoxCritical(tr("Open failed"), tr("There was an error opening '%1'").arg(failed), false, false, this);
        return;
    }
    // The boot file and the configuration beside the image replace the
    // machine's own: they go only when the user agrees to each one listed.
    if (!package.sideFiles.isEmpty()) {
        QStringList names;
        for (const QString& side : package.sideFiles)
            names << QStringLiteral("  ") + QDir::toNativeSeparators(side);
        const bool send = MessageBoxQuestion(
            tr("Upload new Firmware"),
            tr("These files beside the firmware will also be sent to the machine and replace its own:\n%1\n\n"
               "Upload the firmware with them? No cancels the update.")
                .arg(names.join(QLatin1Char('\n'))),
            true, false, this);
        if (!send)
            return;
    }
    if (tarnix2)
        tarnix2->UpdateFirmware(package.image, package.bootFile, package.config);
    else if (tarnix3)
        tarnix3->UpdateFirmware(package.image, path);
}
