/*
 * Builds the galvo form and hooks it into the shared base editor: the overrides adjust the type
 * pane, run the galvo refresh rules, and reuse the cleanup checkbox's rule when the image mode
 * changes.
 */
#include "layers/cutsettingeditgalvo.h"

#include "document/cuttypes.h"
#include "layers/layersresources.h"
#include "ui_cutsettingeditgalvo.h"

namespace {

// The form's pictures must be registered before setupUi loads them.
std::unique_ptr<Ui::CutSettingEditGalvo> NewGalvoForm()
{
    InitLayersResources();
    return std::make_unique<Ui::CutSettingEditGalvo>();
}

} // namespace

CutSettingEditGalvo::CutSettingEditGalvo(QWidget* parent)
    : CutSettingEditBase(parent)
    , ui(NewGalvoForm())
{
    ui->setupUi(this);
    InitEditor(true);
}

CutSettingEditGalvo::~CutSettingEditGalvo() = default;

void CutSettingEditGalvo::ShowTypePane()
{
    // The base goes first, so the changes below have the last word.
    CutSettingEditBase::ShowTypePane();
    const int type = CurrentSubLayerType();
    if (type == CutType::Fill || type == CutType::OffsetFill)
        ui->lineCutAfter->setEnabled(false);
    ui->pbEditTiming->setText(tr("Show Timings"));
}

void CutSettingEditGalvo::RefreshVariant()
{
    RefreshGalvoSpecifics();
}

void CutSettingEditGalvo::ImageModeChanged()
{
    on_cbEnableCleanUpPass_clicked();
}
