#include "layers/cutsettingeditgalvo.h"

#include "layers/layereditorsize.h"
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
    : QDialog(parent)
    , ui(NewGalvoForm())
{
    ui->setupUi(this);
}

CutSettingEditGalvo::~CutSettingEditGalvo() = default;

void CutSettingEditGalvo::showEvent(QShowEvent* event)
{
    FitLayerEditorOnShow(*this);
    QDialog::showEvent(event);
}
