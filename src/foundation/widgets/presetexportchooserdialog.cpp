/*
 * Fills a list with checkable preset names and puts the checked ones in chosen once the dialog is
 * accepted. The slots are bound by object name inside setupUi, so check state changes made by the
 * user, the constructor or the All, None and Invert buttons reach on_listSelect_itemChanged, which
 * then enables or disables the action button. Cancelling leaves chosen untouched.
 */
#include "foundation/widgets/presetexportchooserdialog.h"

#include "ui_presetexportchooserdialog.h"

#include <QPushButton>

PresetExportChooserDialog::PresetExportChooserDialog(const QString& title, const QStringList& presetNames,
                                                     bool exporting, const QStringList& checkedNames,
                                                     QWidget* parent)
    : QDialog(parent), form(std::make_unique<Ui::PresetExportChooserDialog>()), names(presetNames)
{
    form->setupUi(this);
    setWindowTitle(title);
    // Created before the list is filled, because setting the check states below already fires the
    // slot that uses it.
    action = form->buttonBox->addButton(exporting ? tr("Export") : tr("Import"), QDialogButtonBox::AcceptRole);
    form->buttonBox->addButton(QDialogButtonBox::Cancel);
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, form->listSelect);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checkedNames.contains(name) ? Qt::Checked : Qt::Unchecked);
    }
}

// Defaulted here, where the form class is complete; unique_ptr needs the full type to delete it.
PresetExportChooserDialog::~PresetExportChooserDialog() = default;

void PresetExportChooserDialog::on_pbAll_clicked()
{
    for (int i = 0; i < form->listSelect->count(); ++i)
        form->listSelect->item(i)->setCheckState(Qt::Checked);
}

void PresetExportChooserDialog::on_pbNone_clicked()
{
    for (int i = 0; i < form->listSelect->count(); ++i)
        form->listSelect->item(i)->setCheckState(Qt::Unchecked);
}

void PresetExportChooserDialog::on_pbInvert_clicked()
{
    for (int i = 0; i < form->listSelect->count(); ++i) {
        QListWidgetItem* item = form->listSelect->item(i);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

void PresetExportChooserDialog::on_PresetExportChooserDialog_accepted()
{
    // Cleared so that accepting the same dialog twice does not append to the earlier names.
    chosen.clear();
    for (int i = 0; i < form->listSelect->count(); ++i)
        if (form->listSelect->item(i)->checkState() == Qt::Checked)
            chosen << form->listSelect->item(i)->text();
}

void PresetExportChooserDialog::on_listSelect_itemChanged(QListWidgetItem*)
{
    bool any = false;
    for (int i = 0; i < form->listSelect->count(); ++i)
        any = any || form->listSelect->item(i)->checkState() == Qt::Checked;
    if (action)
        action->setEnabled(any);
}
