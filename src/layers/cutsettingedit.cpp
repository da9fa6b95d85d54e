/*
 * Drives the gantry form of the layer settings dialog: reacts to its check boxes and power fields,
 * and questions a high image DPI before closing. setupUi creates the widgets and connects the
 * on_widget_signal slots by name, so a slot works only while its name matches the widget in the
 * form. The slots set enabled states on the form or hand over to shared code in the base class,
 * which keeps the layer being edited in workingSetting. Closing passes through done(), which reads
 * the DPI and mode from the widgets.
 */
#include "layers/cutsettingedit.h"

#include "document/cuttypes.h"
#include "foundation/widgets/messagebox.h"
#include "layers/layersresources.h"
#include "ui_cutsettingedit.h"

namespace {

// The form's pictures must be registered before setupUi loads them.
std::unique_ptr<Ui::CutSettingEdit> NewForm()
{
    InitLayersResources();
    return std::make_unique<Ui::CutSettingEdit>();
}

} // namespace

CutSettingEdit::CutSettingEdit(QWidget* parent)
    : CutSettingEditBase(parent)
    , ui(NewForm())
{
    // Creates the widgets and connects the named slots, so it has to come before any code that
    // looks a widget up.
    ui->setupUi(this);
    InitEditor(false);
}

// Defined here because Ui::CutSettingEdit is only forward declared in the header, and unique_ptr
// needs the complete type to delete it.
CutSettingEdit::~CutSettingEdit() = default;

void CutSettingEdit::done(int result)
{
    // Only the first sub-layer's type is tested. Cancel, an empty layer and a layer that does not
    // start with an image close without a question.
    if (result != QDialog::Accepted || workingSetting.subLayers.isEmpty() ||
        workingSetting.subLayers.first().type != CutType::Image) {
        QDialog::done(result);
        return;
    }
    const int dpi = ui->sbImgDPI->value();
    const int mode = ui->cbImgMode->currentIndex();
    // Threshold, Newsprint and Halftone print finer than the diffusion modes.
    const bool fineMode = mode == 0 || mode == 6 || mode == 7;
    // Beginner mode keeps the limit at 600 for all modes. With mode 6 and 900 DPI the limit is
    // 1000 and the dialog closes; the same values in beginner mode bring up the question.
    const int limit = BeginnerMode() || !fineMode ? 600 : 1000;
    if (dpi <= limit) {
        QDialog::done(result);
        return;
    }
    const QString text = tr("Your DPI setting is over %1, and very few lasers are physically capable of this.\n"
                            "500 DPI is the highest most CO2 lasers are able to achieve without customized "
                            "lenses.\nDid you intend to set it this high?")
                             .arg(limit);
    // Declining skips QDialog::done, so the dialog stays open with its values and the DPI can be
    // corrected.
    if (MessageBoxWarning(tr("Setting sanity check"), text, true, false))
        QDialog::done(result);
}

void CutSettingEdit::ShowTypePane()
{
    CutSettingEditBase::ShowTypePane();
}

// Passing true marks the edited box as the maximum: lowering it below the second minimum pulls
// that minimum down with it.
void CutSettingEdit::on_sbMaxPower_L2_editingFinished()
{
    PowerPairFinished("sbMaxPower_L2", "maxPower2", "sbMinPower_L2", "minPower2", true);
}

void CutSettingEdit::on_sbMinPower_L2_editingFinished()
{
    PowerPairFinished("sbMinPower_L2", "minPower2", "sbMaxPower_L2", "maxPower2", false);
}

void CutSettingEdit::on_cbOverscan_clicked(bool checked)
{
    ui->sbOverscan->setEnabled(checked);
    UpdateOverscanLabel();
}

void CutSettingEdit::on_cbOverscan_Image_clicked(bool checked)
{
    ui->sbOverscan_Image->setEnabled(checked);
    UpdateOverscanLabel();
}

// stateChanged also fires when the refresh sets the box, so the frequency field follows the filled
// value as well as the user's clicks.
void CutSettingEdit::on_cbOverrideFrequency_stateChanged(int state)
{
    ui->sbFrequency->setEnabled(state != Qt::Unchecked);
}

void CutSettingEdit::on_cbOverrideFrequency_Scan_stateChanged(int state)
{
    ui->sbFrequency_Scan->setEnabled(state != Qt::Unchecked);
}

void CutSettingEdit::on_cbOverrideFrequency_Img_stateChanged(int state)
{
    ui->sbFrequency_Img->setEnabled(state != Qt::Unchecked);
}

void CutSettingEdit::on_cbDefaultSpeed_stateChanged(int)
{
    ApplyDefaultSpeedPowerEnabling();
}

void CutSettingEdit::on_cbDefaultPower_stateChanged(int)
{
    ApplyDefaultSpeedPowerEnabling();
}

void CutSettingEdit::on_cbDefaultPower_L2_stateChanged(int)
{
    ApplyDefaultSpeedPowerEnabling();
}

void CutSettingEdit::on_cbAirAssist_stateChanged(int)
{
    ApplyAirAssistEnabling();
}

void CutSettingEdit::on_cbAirAssistPowerOverride_stateChanged(int state)
{
    ui->lblAirAssistPower->setEnabled(state != Qt::Unchecked);
    ui->sbAirAssistPower->setEnabled(state != Qt::Unchecked);
}

void CutSettingEdit::on_cbCutThroughStart_clicked(bool)
{
    ApplyCutThroughEnabling();
}

void CutSettingEdit::on_cbCutThroughEnd_clicked(bool)
{
    ApplyCutThroughEnabling();
}

void CutSettingEdit::on_cbDotMode_clicked(bool checked)
{
    ui->sbDotTime->setEnabled(checked);
    ui->sbDotSpacing->setEnabled(checked);
    // Dot mode and perforation exclude each other. setChecked does not emit clicked, so the
    // perforation fields are disabled here by hand. Unchecking dot mode does not bring perforation
    // back.
    if (checked) {
        ui->cbPerforationMode->setChecked(false);
        ui->sbPerfCut->setEnabled(false);
        ui->sbPerfSkip->setEnabled(false);
    }
}

void CutSettingEdit::on_cbLeadIn_clicked(bool)
{
    SetLeadControlsEnabled();
}

void CutSettingEdit::on_cbLeadOut_clicked(bool)
{
    SetLeadControlsEnabled();
}

void CutSettingEdit::on_cbDotSizeCorrection_Img_stateChanged(int state)
{
    ui->sbDotSize_Img->setEnabled(state != Qt::Unchecked);
}
