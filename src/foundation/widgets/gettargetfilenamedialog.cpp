#include "foundation/widgets/gettargetfilenamedialog.h"

#include "foundation/appstate.h"
#include "ui_gettargetfilenamedialog.h"

namespace {

constexpr int kMinimumWidth = 400;

QWidget* MainWindowOrNone()
{
    AppState* state = AppState::Current();
    return state ? state->MainWidget.load() : nullptr;
}

} // namespace

GetTargetFilenameDialog::GetTargetFilenameDialog(QWidget* parent)
    : QDialog(parent), form(std::make_unique<Ui::GetTargetFilenameDialog>())
{
    form->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

GetTargetFilenameDialog::~GetTargetFilenameDialog() = default;

void GetTargetFilenameDialog::Setup(const QString& title, const QString& prompt,
                                    const QString& name, int maxLength, bool overwriteChecked,
                                    bool overwriteEnabled)
{
    setWindowTitle(title);
    form->lblLabel->setText(prompt);

    form->defaultOverwrite->setChecked(overwriteChecked);
    form->defaultOverwrite->setEnabled(overwriteEnabled);
    form->defaultOverwrite->setToolTip(
        overwriteEnabled ? QString()
                         : tr("Kestrelux can't check existing files in your machine's memory."));

    // QLineEdit's own default when no limit is given.
    form->leEdit->setMaxLength(maxLength > 0 ? maxLength : 32767);
    form->leEdit->setText(name);
    form->leEdit->selectAll();

    this->name = form->leEdit->text();
    nameLatin1 = this->name.toLatin1();
}

void GetTargetFilenameDialog::on_GetTargetFilenameDialog_accepted()
{
    name = form->leEdit->text();
    nameLatin1 = name.toLatin1();
    overwrite = form->defaultOverwrite->isChecked();
}

bool GetTargetFilenameDialog::AskFilename(const QString& title, const QString& prompt,
                                          int maxLength, QString& name)
{
    GetTargetFilenameDialog dlg(MainWindowOrNone());
    dlg.Setup(title, prompt, name, maxLength, false, false);
    dlg.setMinimumWidth(kMinimumWidth);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    name = dlg.Name();
    return true;
}

bool PromptTargetFilename(Protocol* /*protocol*/, const QString& title, const QString& prompt,
                          int maxLength, QByteArray& name, bool& overwrite,
                          bool overwriteEnabled)
{
    GetTargetFilenameDialog dlg(MainWindowOrNone());
    dlg.Setup(title, prompt, QString::fromLatin1(name), maxLength, overwrite, overwriteEnabled);
    dlg.setMinimumWidth(kMinimumWidth);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    name = dlg.NameLatin1();
    overwrite = dlg.Overwrite();
    return true;
}
