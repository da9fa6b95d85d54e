// Sub-layers in the layer settings editors: the tab bar of passes, adding,
// cloning, moving and removing them, and the cut type of the current one.
#include "layers/cutsettingeditbase.h"

void CutSettingEditBase::RebuildSubLayerTabs(int) {}
void CutSettingEditBase::UpdateSubLayerControls() {}
void CutSettingEditBase::UpdateSubOutputRule() {}
void CutSettingEditBase::on_tabMoved(int, int) {}

void CutSettingEditBase::on_tabCuts_currentChanged(int) {}
void CutSettingEditBase::on_btnAddSubLayer_clicked() {}
void CutSettingEditBase::on_btnCloneSubLayer_clicked() {}
void CutSettingEditBase::on_btnRemoveSubLayer_clicked() {}
void CutSettingEditBase::on_txtSubLayerName_textChanged(const QString&) {}
void CutSettingEditBase::on_cbSubOutput_toggled(bool) {}
void CutSettingEditBase::on_cbCutMode_currentIndexChanged(int) {}
