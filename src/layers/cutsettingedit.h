#pragma once

#include "layers/cutsettingeditbase.h"

#include <memory>

namespace Ui {
class CutSettingEdit;
}

// The layer settings editor for gantry machines (G-code and DSP controllers):
// edits one layer's cut settings and its sub-layers. The whole form comes
// from forms/cutsettingedit.ui; the dialog owns it. The slots here are those
// of widgets that only the gantry form has.
class CutSettingEdit : public CutSettingEditBase
{
    Q_OBJECT

public:
    explicit CutSettingEdit(QWidget* parent = nullptr);
    ~CutSettingEdit() override;

    // OK with an image layer asks before a DPI few machines can reach.
    void done(int result) override;

protected:
    void ShowTypePane() override;

    // ---- indicators (cutsettingedit_indicators.cpp) ------------------------
    void UpdateOverscanLabel() override;
    // The direction word of a Z offset or Z step value in `label`.
    void UpdateZOffsetLabel(QLabel* label, double value);

protected slots:
    // ---- binding and visibility --------------------------------------------
    void on_sbMaxPower_L2_editingFinished();
    void on_sbMinPower_L2_editingFinished();
    void on_cbOverscan_clicked(bool checked);
    void on_cbOverscan_Image_clicked(bool checked);
    void on_cbOverrideFrequency_stateChanged(int state);
    void on_cbOverrideFrequency_Scan_stateChanged(int state);
    void on_cbOverrideFrequency_Img_stateChanged(int state);
    void on_cbDefaultSpeed_stateChanged(int state);
    void on_cbDefaultPower_stateChanged(int state);
    void on_cbDefaultPower_L2_stateChanged(int state);
    void on_cbAirAssist_stateChanged(int state);
    void on_cbAirAssistPowerOverride_stateChanged(int state);
    void on_cbCutThroughStart_clicked(bool checked);
    void on_cbCutThroughEnd_clicked(bool checked);
    void on_cbDotMode_clicked(bool checked);
    void on_cbLeadIn_clicked(bool checked);
    void on_cbLeadOut_clicked(bool checked);
    void on_cbDotSizeCorrection_Img_stateChanged(int state);

    // ---- indicators (cutsettingedit_indicators.cpp) ------------------------
    void on_sbZOffset_valueChanged(double value);
    void on_sbZOffset_Scan_valueChanged(double value);
    void on_sbZOffset_Img_valueChanged(double value);
    void on_sbZPassStep_valueChanged(double value);
    void on_sbZPassStep_Scan_valueChanged(double value);
    void on_sbOverscan_valueChanged(double value);
    void on_sbOverscan_Image_valueChanged(double value);
    void on_sbSpeed_valueChanged(double value);

private:
    std::unique_ptr<Ui::CutSettingEdit> ui;
};
