// What only the galvo layer settings editor does: timings, the laser
// source's limits, wobble and the cleanup pass of 3D-sliced images.
#include "layers/cutsettingeditgalvo.h"

void CutSettingEditGalvo::RefreshGalvoSpecifics() {}
void CutSettingEditGalvo::UpdateTimingControls() {}

void CutSettingEditGalvo::on_pbEditTiming_clicked() {}
void CutSettingEditGalvo::on_cbOverrideTiming_stateChanged(int) {}
void CutSettingEditGalvo::on_cbWobble_stateChanged(int) {}
void CutSettingEditGalvo::on_cbWobble_Scan_stateChanged(int) {}
void CutSettingEditGalvo::on_cbEnableCleanUpPass_clicked() {}
