/*
 * Edits a checklist text while keeping the loaded text beside the edited one. Loading fills both
 * copies, typing updates the edited one, and OK or Cancel decides which of them becomes the
 * result.
 */
#include "devices/checklisteditdialog.h"

#include "devicecore/deviceprofile.h"
#include "ui_checklisteditdialog.h"

ChecklistEditDialog::ChecklistEditDialog(QWidget* parent)
    : QDialog(parent), form(std::make_unique<Ui::ChecklistEditDialog>())
{
    form->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

ChecklistEditDialog::~ChecklistEditDialog() = default;

void ChecklistEditDialog::SetChecklist(DeviceProfile* profile)
{
    owner = profile;
    SetChecklistText(profile ? profile->Checklist : QString());
}

void ChecklistEditDialog::SetChecklistText(const QString& text)
{
    initialText = text;
    currentText = text;
    form->teChecklist->setPlainText(text);
    // Has to come last, because setPlainText emits textChanged and that slot sets the flag.
    changed = false;
}

bool ChecklistEditDialog::IsModified() const
{
    // Compares the texts, so an edit that was undone by hand counts as unmodified.
    return currentText != initialText;
}

void ChecklistEditDialog::on_teChecklist_textChanged()
{
    currentText = form->teChecklist->toPlainText();
    changed = true;
}

void ChecklistEditDialog::on_buttonBox_accepted()
{
    currentText = form->teChecklist->toPlainText();
    checklistText = currentText;
}

void ChecklistEditDialog::on_buttonBox_rejected()
{
    checklistText = initialText;
}
