// Device defaults and the library link in the layer settings editors: Make
// Default, Make Default for All, Reset to Default and Unlink.
#include "layers/cutsettingeditbase.h"

void CutSettingEditBase::UpdateLinkLabel(bool) {}

void CutSettingEditBase::on_pbMakeDefault_clicked() {}
void CutSettingEditBase::on_pbMakeDefaultForAll_clicked() {}
void CutSettingEditBase::on_pbResetToDefault_clicked() {}
void CutSettingEditBase::on_pbUnlink_clicked() {}
