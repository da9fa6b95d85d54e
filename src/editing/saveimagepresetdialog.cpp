/*
 * Ties each preset field to its check box in one map, which the loops here run over. Every edit of
 * the name or a box leads to Validate, which decides the warning text and whether Save is enabled.
 * SetUp prepares the form with that check held back and runs it once at the end. The result is
 * copied into the chosen members only on acceptance.
 */
#include "editing/saveimagepresetdialog.h"

#include "ui_saveimagepresetdialog.h"

#include <QMetaEnum>
#include <QPushButton>

SaveImagePresetDialog::SaveImagePresetDialog(QWidget* parent)
    : QDialog(parent), form(std::make_unique<Ui::SaveImagePresetDialog>())
{
    form->setupUi(this);
    // Filled after setupUi, which creates the boxes. The map sorts by enum value, so the order
    // written here does not matter.
    checks = {{ImgMode, form->cbImgMode},           {Negative, form->cbNegative},
              {HalftoneCells, form->cbHalftoneCells}, {HalftoneAngle, form->cbHalftoneAngle},
              {ImgInterval, form->cbImgInterval},   {Contrast, form->cbContrast},
              {EnhanceRadius, form->cbEnhanceRadius}, {Brightness, form->cbBrightness},
              {EnhanceAmount, form->cbEnhanceAmount}, {Gamma, form->cbGamma}};
    for (QCheckBox* box : checks)
        connect(box, &QCheckBox::toggled, this, &SaveImagePresetDialog::on_checkbox_toggled);
}

SaveImagePresetDialog::~SaveImagePresetDialog() = default;

// The match is case-sensitive, and on failure the field argument keeps its old value.
bool SaveImagePresetDialog::FieldFromName(const QString& name, ImagePresetField& field)
{
    bool ok = false;
    const int v = QMetaEnum::fromType<ImagePresetField>().keyToValue(name.toLatin1().constData(), &ok);
    if (ok)
        field = ImagePresetField(v);
    return ok;
}

// A value outside the enum gives an empty string.
QString SaveImagePresetDialog::FieldName(ImagePresetField field)
{
    return QString::fromLatin1(QMetaEnum::fromType<ImagePresetField>().valueToKey(field));
}

void SaveImagePresetDialog::SetUp(const QString& name, const QList<ImagePresetField>& fields,
                                  const QStringList& builtInNames, const QStringList& userNames)
{
    // Reset and the setters below fire change signals; Validate ignores them until the form and
    // both name lists are complete.
    updating = true;
    Reset();
    builtIn = builtInNames;
    user = userNames;
    if (!name.isEmpty())
        form->txtName->setText(name);
    for (ImagePresetField f : fields)
        if (QCheckBox* box = checks.value(f))
            box->setChecked(true);
    updating = false;
    Validate();
}

void SaveImagePresetDialog::Reset()
{
    chosenName.clear();
    chosenFields.clear();
    form->txtName->clear();
    for (QCheckBox* box : checks)
        box->setChecked(false);
}

// In ascending enum order, as the map keeps its keys.
QList<SaveImagePresetDialog::ImagePresetField> SaveImagePresetDialog::GetAllFields() const
{
    return checks.keys();
}

void SaveImagePresetDialog::Validate()
{
    if (updating)
        return;
    QPushButton* save = form->buttonBox->button(QDialogButtonBox::Save);
    // Save starts enabled and the tests below can only disable it, so one failure is enough.
    save->setEnabled(true);
    form->txtWarning->clear();
    form->txtWarning->setStyleSheet(QStringLiteral("QLabel {  color : black; font-size: 12px; }"));
    bool any = false;
    for (QCheckBox* box : checks)
        any = any || box->isChecked();
    if (!any) {
        form->txtWarning->setText(tr("You must select at least one preset field to save!"));
        save->setEnabled(false);
    }
    const QString name = form->txtName->text();
    // Tested after the fields, so with both missing the message about the name is the one that
    // remains.
    if (name.isEmpty()) {
        form->txtWarning->setText(tr("You must provide a preset name to save!"));
        save->setEnabled(false);
    } else if (builtIn.contains(name, Qt::CaseSensitive)) {
        form->txtWarning->setText(tr("You cannot use the same name as a built-in preset!"));
        save->setEnabled(false);
    } else if (user.contains(name, Qt::CaseSensitive)) {
        // Only a note: Save stays as the field test left it.
        form->txtWarning->setText(tr("Note: A preset with this name already exists. Saving will overwrite that preset."));
    }
    if (!save->isEnabled())
        form->txtWarning->setStyleSheet(QStringLiteral("QLabel {  color : red; font-size: 12px; }"));
}

void SaveImagePresetDialog::on_checkbox_toggled(bool)
{
    Validate();
}

// A cancelled dialog never gets here, so the chosen members stay as Reset left them.
void SaveImagePresetDialog::on_SaveImagePresetDialog_accepted()
{
    chosenName = form->txtName->text();
    chosenFields.clear();
    for (auto it = checks.cbegin(); it != checks.cend(); ++it)
        if (it.value()->isChecked())
            chosenFields << it.key();
}

void SaveImagePresetDialog::on_txtName_textChanged(const QString&)
{
    Validate();
}

void SaveImagePresetDialog::on_pbAll_clicked()
{
    // Each box that really changes runs Validate; the last run sees the final state.
    for (QCheckBox* box : checks)
        box->setChecked(true);
}

void SaveImagePresetDialog::on_pbNone_clicked()
{
    for (QCheckBox* box : checks)
        box->setChecked(false);
}

void SaveImagePresetDialog::on_pbInvert_clicked()
{
    for (QCheckBox* box : checks)
        box->setChecked(!box->isChecked());
}
