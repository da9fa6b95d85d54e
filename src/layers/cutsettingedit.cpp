#include "layers/cutsettingedit.h"

#include "layers/layereditorsize.h"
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
    : QDialog(parent)
    , ui(NewForm())
{
    ui->setupUi(this);
}

CutSettingEdit::~CutSettingEdit() = default;

void CutSettingEdit::showEvent(QShowEvent* event)
{
    FitLayerEditorOnShow(*this);
    QDialog::showEvent(event);
}
