/*
 * Turns a press on a model button into a device type name that the caller reads through
 * ChosenProtocol() after the dialog closes.
 */
#include "devices/tarnix/tarnixchooserdialog.h"

#include "ui_tarnixchooserdialog.h"

TarnixChooserDialog::TarnixChooserDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TarnixChooserDialog>())
{
    ui->setupUi(this);
}

// Defined here because unique_ptr needs the complete Ui class to delete the form.
TarnixChooserDialog::~TarnixChooserDialog() = default;

// The names are those of the registered device types, not the captions.
void TarnixChooserDialog::on_pbTarnix2_clicked() { Choose(QStringLiteral("Tarnix 2 / Core")); }
void TarnixChooserDialog::on_pbTarnixA4_clicked() { Choose(QStringLiteral("Tarnix 1 A4")); }
void TarnixChooserDialog::on_pbTarnixA3_clicked() { Choose(QStringLiteral("Tarnix 1 A3")); }

void TarnixChooserDialog::Choose(const QString& protocolName)
{
    // Stored first, since accept() closes the dialog and tells the caller.
    chosen = protocolName;
    accept();
}
