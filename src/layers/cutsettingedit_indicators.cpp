// The live indicators of the layer settings editors: the scan-pattern
// picture, the dither preview, the kerf and Z direction words and the
// overscan distance.
#include "layers/cutsettingedit.h"

#include <QLabel>

void CutSettingEditBase::UpdateScanPattern(bool, bool) {}
void CutSettingEditBase::UpdateDitherPreview() {}
void CutSettingEditBase::UpdateKerfLabel(double) {}

void CutSettingEditBase::on_sbKerf_valueChanged(double) {}
void CutSettingEditBase::on_sbAngle_valueChanged(int) {}
void CutSettingEditBase::on_cbBiDirectional_clicked(bool) {}
void CutSettingEditBase::on_cbCrossHatch_clicked(bool) {}
void CutSettingEditBase::on_cbImgBiDir_clicked(bool) {}
void CutSettingEditBase::on_sbImgAngle_valueChanged(int) {}
void CutSettingEditBase::on_sbHalftoneCells_valueChanged(double) {}
void CutSettingEditBase::on_sbHalftoneAngle_valueChanged(double) {}

void CutSettingEdit::UpdateOverscanLabel() {}
void CutSettingEdit::UpdateZOffsetLabel(QLabel*, double) {}

void CutSettingEdit::on_sbZOffset_valueChanged(double) {}
void CutSettingEdit::on_sbZOffset_Scan_valueChanged(double) {}
void CutSettingEdit::on_sbZOffset_Img_valueChanged(double) {}
void CutSettingEdit::on_sbZPassStep_valueChanged(double) {}
void CutSettingEdit::on_sbZPassStep_Scan_valueChanged(double) {}
void CutSettingEdit::on_sbOverscan_valueChanged(double) {}
void CutSettingEdit::on_sbOverscan_Image_valueChanged(double) {}
void CutSettingEdit::on_sbSpeed_valueChanged(double) {}
