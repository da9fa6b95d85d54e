// Tabs in the layer settings editors: the tab group's controls, the tab
// preview on the canvas and clearing the shapes' tabs.
#include "layers/cutsettingeditbase.h"

void CutSettingEditBase::TabGenChanged(bool, bool, bool) {}
void CutSettingEditBase::TabsTypeChanged() {}
bool CutSettingEditBase::ClearTabs() { return true; }
void CutSettingEditBase::TabsUpdateLimits() {}
void CutSettingEditBase::UpdateTabsUI() {}
void CutSettingEditBase::RepairTabFields() {}
void CutSettingEditBase::UpdateTabWarning() {}

void CutSettingEditBase::on_grp_Tabs_clicked(bool) {}
void CutSettingEditBase::on_rbTabsAuto_clicked(bool) {}
void CutSettingEditBase::on_rbTabsManual_clicked(bool) {}
void CutSettingEditBase::on_rbTabUseSpacing_clicked(bool) {}
void CutSettingEditBase::on_rbTabUseCount_clicked(bool) {}
void CutSettingEditBase::on_cbSkipInner_clicked(bool) {}
void CutSettingEditBase::on_sbTabSize_valueChanged(double) {}
void CutSettingEditBase::on_sbTabSpacing_valueChanged(double) {}
void CutSettingEditBase::on_sbTabCount_valueChanged(int) {}
void CutSettingEditBase::on_sbTabCountMax_valueChanged(int) {}
void CutSettingEditBase::on_cbTabsLimitMax_clicked(bool) {}
void CutSettingEditBase::on_pbClearAllTabs_clicked() {}
