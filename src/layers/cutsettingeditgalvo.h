#pragma once

#include "layers/cutsettingeditbase.h"

#include <memory>

namespace Ui {
class CutSettingEditGalvo;
}

// The layer settings editor for galvanometer marking machines: edits one
// layer's cut settings and its sub-layers. The whole form comes from
// forms/cutsettingeditgalvo.ui; the dialog owns it. The slots here are those
// of widgets that only the galvo form has.
class CutSettingEditGalvo : public CutSettingEditBase
{
    Q_OBJECT

public:
    explicit CutSettingEditGalvo(QWidget* parent = nullptr);
    ~CutSettingEditGalvo() override;

protected:
    void ShowTypePane() override;
    void RefreshVariant() override;
    void ImageModeChanged() override;

    // ---- galvo specifics (cutsettingeditgalvo_specifics.cpp) ---------------
    // The galvo refresh rules beyond the binding: the image-layer header,
    // power enabling, the visibility of frequency, Q-pulse and second source,
    // the timing override and its boxes, the cleanup-pass texts, the wobble
    // enabling and, last, the cleanup-pass rule. The binding has filled the
    // values, ranges and decimals of `sbSpeed`, `sbFrequency`,
    // `sbQPulseWidth`, `cbUseLaser2`, `sbNumPasses_global` and the wobble
    // boxes before it runs.
    void RefreshGalvoSpecifics();
    // Shows the timings of the current sub-layer while the override is on
    // (then NoteFilled on the eight boxes), else the device's defaults (then
    // ForgetFilled on them, so that OK leaves the layer's timings alone).
    void UpdateTimingControls();

protected slots:
    // ---- galvo specifics (cutsettingeditgalvo_specifics.cpp) ---------------
    void on_pbEditTiming_clicked();
    void on_cbOverrideTiming_stateChanged(int state);
    void on_cbWobble_stateChanged(int state);
    void on_cbWobble_Scan_stateChanged(int state);
    void on_cbEnableCleanUpPass_clicked();

private:
    std::unique_ptr<Ui::CutSettingEditGalvo> ui;
};
