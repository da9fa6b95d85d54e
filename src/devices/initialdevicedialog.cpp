/*
 * Fills the product name into the dialog's texts and ends the dialog with a different result code
 * for each button.
 */
#include "devices/initialdevicedialog.h"

#include "ui_initialdevicedialog.h"

namespace {
const QString kProductName = QStringLiteral("Kestrelux");
}

InitialDeviceDialog::InitialDeviceDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::InitialDeviceDialog>())
{
    // Also connects the on_..._clicked slots by name, so renaming a button or slot breaks the
    // link.
    ui->setupUi(this);
    ui->lblMsg->setText(ui->lblMsg->text().replace(QStringLiteral("%1"), kProductName));
    ui->pbQuit->setText(ui->pbQuit->text().replace(QStringLiteral("%1"), kProductName));
}

InitialDeviceDialog::~InitialDeviceDialog() = default;

void InitialDeviceDialog::on_pbGoBack_clicked()
{
    done(GoBack);
}

void InitialDeviceDialog::on_pbNoDevice_clicked()
{
    done(NoDevice);
}

void InitialDeviceDialog::on_pbQuit_clicked()
{
    done(Quit);
}
