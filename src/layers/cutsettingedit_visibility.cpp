// Which widgets of the layer settings editors are shown and enabled: by the
// sub-layer's cut type, the image mode, the machine's capabilities, the
// device's settings and Beginner Mode. The handlers here only enable and
// disable; they write nothing into the layer, so they also run while the
// form is being filled.
#include "layers/cutsettingeditbase.h"

#include "devicecore/deviceprofile.h"
#include "document/cuttypes.h"
#include "controller/protocol.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>

namespace {

// The order matters: on_cbFloodFill_stateChanged uses the same index for these names and for the
// saved tool tips in fillGroupingToolTips.
const char* const kFillGroupingRadios[] = {"rbIndependent", "rbMergeGroups", "rbMergeAll"};
const char* const kImageGroupingRadios[] = {"rbIndependent_Image", "rbMergeGroups_Image", "rbMergeAll_Image"};

} // namespace

// An index outside the list falls back to the first pass, and an empty list counts as Line, so
// callers get a usable type in either case.
int CutSettingEditBase::CurrentSubLayerType() const
{
    const int n = currentSubLayer >= 0 && currentSubLayer < workingSetting.subLayers.size() ? currentSubLayer : 0;
    return workingSetting.subLayers.isEmpty() ? CutType::Line : workingSetting.subLayers.at(n).type;
}

// Turns the stacked pane to the page of the current pass's type: 0 for Line, 1 for both fills, 2
// for Image. Other types leave the pane and the widgets as they are. The tab group belongs to Line
// passes and is switched only outside the galvo editor.
void CutSettingEditBase::ShowTypePane()
{
    auto* pane = Find<QStackedWidget>("swTypePane");
    const int type = CurrentSubLayerType();
    const bool galvo = IsGalvoEditor();
    const char* const gantryScan[] = {"rbMergeAll", "rbMergeGroups", "rbIndependent", "cbBiDirectional",
                                      "cbCrossHatch", "lblScanAngle", "sbAngle", "cbOverscan", "sbOverscan",
                                      "lblOverscanSuffix", "lblRampLength", "sbRampLength", "cbFloodFill"};
    const char* const galvoScan[] = {"rbMergeAll", "rbMergeGroups", "rbIndependent", "cbBiDirectional",
                                     "cbCrossHatch", "lblScanAngle", "sbAngle", "lblRampLength", "sbRampLength",
                                     "cbFloodFill", "lblAnglePerPass", "sbAnglePerPass", "cbAutoRotate",
                                     "cbEnableDotWidthAdjust_Scan", "sbDotWidth_Scan", "lblDotWidth_Scan"};
    // Each editor has its own list of scan widgets. The overscan controls appear only in the
    // gantry list; the angle per pass, automatic rotation and dot width only in the galvo one.
    auto scanWidgets = [&](bool enabled) {
        if (galvo) {
            for (const char* name : galvoScan)
                Enable(name, enabled);
        } else {
            for (const char* name : gantryScan)
                Enable(name, enabled);
        }
    };
    switch (type) {
    case CutType::Line:
        if (pane)
            pane->setCurrentIndex(0);
        if (!galvo)
            Show("grp_Tabs", !BeginnerMode());
        break;
    case CutType::Fill:
    case CutType::OffsetFill:
        if (pane)
            pane->setCurrentIndex(1);
        if (!galvo)
            Show("grp_Tabs", false);
        // Only a plain Fill uses the scan controls. An Offset Fill keeps the same page but has
        // them disabled.
        scanWidgets(type == CutType::Fill);
        if (type == CutType::OffsetFill)
            Enable("sbAngle", false);
        break;
    case CutType::Image:
        if (pane)
            pane->setCurrentIndex(2);
        if (!galvo)
            Show("grp_Tabs", false);
        UpdateDitherPreview();
        break;
    default: break;
    }
}

// Angle, length and shape are shared by lead-in and lead-out, so either box is enough to enable
// them.
void CutSettingEditBase::SetLeadControlsEnabled()
{
    const bool on = Checked("cbLeadIn") || Checked("cbLeadOut");
    for (const char* name : {"sbLeadAngle", "sbLeadLength", "rbLeadArc", "rbLeadLine"})
        Enable(name, on);
}

// Sets visibility in layers, where a later step overrides an earlier one: minimum power, device
// settings and capabilities, Beginner Mode, then the caller's choice. Moving a step up can bring
// back widgets that another one has to hide. It mostly shows and hides; which of the shown fields
// can be edited is largely worked out in RefreshEnabling.
void CutSettingEditBase::ApplyVisibility(const SubLayer& sub)
{
    const bool galvo = IsGalvoEditor();
    const bool beginner = BeginnerMode();
    const bool image = sub.type == CutType::Image;

    // Minimum power.
    if (!galvo) {
        // An image pass keeps the minimum power fields in view even without support from the
        // protocol; ApplyImageMode then enables them only for certain modes.
        if (image || Supports(&Protocol::SupportsMinPower)) {
            for (const char* name : {"lblMinPower", "sbMinPower", "sbMinPower_L2"})
                Show(name, true);
        } else {
            Show("sbMinPower", false);
            Show("sbMinPower_L2", false);
            if (ProtocolName() == QLatin1String("Tarnix Pro")) {
                // Kept in the layout so that the row does not move.
                if (auto* label = Find<QLabel>("lblMinPower"))
                    label->clear();
            } else {
                Show("lblMinPower", false);
            }
        }
    } else if (!image) {
        // Without a protocol the fields stay visible; only a known protocol that lacks minimum
        // power hides them.
        const bool shown = !(protocol && !protocol->SupportsMinPower());
        for (const char* name : {"lblMinPower", "lblMinPower_Unit", "sbMinPower"})
            Show(name, shown);
    }

    if (!galvo) {
        // Device settings.
        bool enableZ = false;
        bool qPulse = false;
        // Without a device both flags stay false: the Z fields are then disabled and the pulse
        // fields hidden.
        if (DeviceProfile* device = Device()) {
            device->GetBool(QStringLiteral("EnableZ"), enableZ);
            device->GetBool(QStringLiteral("EnableQPulse"), qPulse);
        }
        for (const char* name : {"lblZOffset", "sbZOffset", "lblZOffsetDir", "lblZOffset_Scan", "sbZOffset_Scan",
                                 "lblScanZOffsetDir", "lblZOffset_Img", "sbZOffset_Img", "lblImgZOffsetDir",
                                 "lblZPassStep", "sbZPassStep", "lblZStepDir", "lblZPassStep_Scan",
                                 "sbZPassStep_Scan", "lblScanZStepDir"})
            Enable(name, enableZ);
        for (const char* name : {"sbQPulseWidth", "lblQPulseWidth", "lblQPulseUnit", "sbPulseFrequency",
                                 "lblPulseFrequency", "lblPulseFrequency_Unit"})
            Show(name, qPulse);

        // Capabilities.
        const bool z = Supports(&Protocol::SupportsZAxis);
        for (const char* name : {"lblZOffset", "lblZOffsetDir", "sbZOffset", "lblZPassStep", "lblZStepDir",
                                 "sbZPassStep", "lblZOffset_Img", "sbZOffset_Img", "lblImgZOffsetDir",
                                 "lblZOffset_Scan", "lblScanZStepDir", "sbZOffset_Scan"})
            Show(name, z);
        const bool u = Supports(&Protocol::SupportsUAxis);
        for (const char* name :
             {"lblUOffset", "sbUOffset", "lblUOffset_Img", "sbUOffset_Img", "lblUOffset_Scan", "sbUOffset_Scan"})
            Show(name, u);
        const bool frequency = Supports(&Protocol::SupportsFrequency);
        for (const char* name : {"cbOverrideFrequency", "sbFrequency", "lblFrequency", "cbOverrideFrequency_Scan",
                                 "sbFrequency_Scan", "lblFrequency_Scan", "cbOverrideFrequency_Img",
                                 "sbFrequency_Img", "lblFrequency_Img"})
            Show(name, frequency);
        const bool ppi = Supports(&Protocol::SupportsPPI);
        for (const char* name : {"cbEnablePPI", "sbPPI", "lblPPI", "cbEnablePPI_Scan", "sbPPI_Scan", "lblPPI_Scan"})
            Show(name, ppi);
        Show("cbDefaultSpeed", Supports(&Protocol::SupportsDefaultSpeed));
        const bool defaultPower = Supports(&Protocol::SupportsDefaultPower);
        Show("cbDefaultPower", defaultPower);
        Show("cbDefaultPower_L2", defaultPower);
        // The page has to match the capability: page 1 when default power is supported, otherwise
        // page 0.
        if (auto* powerMode = Find<QStackedWidget>("swPowerMode"))
            powerMode->setCurrentIndex(defaultPower ? 1 : 0);
        const bool dotMode = Supports(&Protocol::SupportsDotMode);
        for (const char* name : {"cbDotMode", "sbDotTime", "sbDotSpacing", "lblDotSpacing", "lblDotTime"})
            Show(name, dotMode);
        // Dot mode and perforation exclude each other. A pass that has dot mode on wins here;
        // on_cbPerforationMode_clicked covers the opposite case, when the user turns perforation
        // on.
        if (dotMode && sub.dotMode)
            if (auto* perforation = Find<QAbstractButton>("cbPerforationMode"))
                perforation->setChecked(false);
        const bool tarnixPro = ProtocolName() == QLatin1String("Tarnix Pro");
        Show("cbConstantPower", Supports(&Protocol::SupportsConstantPowerOption) && !tarnixPro);
        for (const char* name : {"cbHighPower", "lblDCCValue", "sbDCCValue"})
            Show(name, tarnixPro);
        if (ProtocolName() == QLatin1String("Ruida")) {
            const int model = ControllerModel();
            if (model == 6 || model == 7) {
                if (auto* air = Find<QAbstractButton>("cbAirAssist")) {
                    //: enable high air output
                    air->setText(tr("High Air"));
                    air->setToolTip(tr("Choose between high or low air assist output"));
                }
            }
        }
        Show("cbAutoAirAssist", Supports(&Protocol::SupportsAutoBlower));
        // Beginner Mode is already part of the condition here, and its list further down hides the
        // same three widgets again.
        const bool airPower = Supports(&Protocol::SupportsBlowerSpeed) && !beginner;
        for (const char* name : {"cbAirAssistPowerOverride", "lblAirAssistPower", "sbAirAssistPower"})
            Show(name, airPower);
        // Both tests must hold: two lasers with a mask of 1 are treated like a single laser.
        const bool twoLasers = protocol && protocol->GetLaserCount() > 1 && protocol->GetLaserMask() != 1;
        if (!twoLasers) {
            // With the choice hidden, laser 1 has to be the selected one. It is checked before the
            // other is unchecked, since Qt does not let the checked button of an exclusive group
            // be unchecked.
            if (auto* l1 = Find<QAbstractButton>("rbLaser1"))
                l1->setChecked(true);
            if (auto* l2 = Find<QAbstractButton>("rbLaser2"))
                l2->setChecked(false);
        }
        // This loop only hides. If it also showed the fields for two lasers, it would bring back a
        // second minimum power that was hidden above for lack of support. It must follow the steps
        // that show sbMinPower_L2 and cbDefaultPower_L2.
        for (const char* name : {"rbLaser1", "rbLaser2", "sbMaxPower_L2", "sbMinPower_L2", "cbDefaultPower_L2"})
            if (!twoLasers)
                Show(name, false);
        const bool cutThrough = Supports(&Protocol::SupportsCutThrough);
        for (const char* name : {"label_throughPower", "cbCutThroughStart", "cbCutThroughEnd", "sbThroughPower"})
            Show(name, cutThrough);
        // Cut-through alone is enough to show the pauses. ApplyCutThroughEnabling then ties each
        // one to its own cut-through box.
        const bool pauses = cutThrough || Supports(&Protocol::SupportsStartEndPause);
        for (const char* name : {"label_startPause", "sbStartPause", "label_endPause", "sbEndPause"})
            Show(name, pauses);
        Show("cbFloodFill", Supports(&Protocol::SupportsFloodFill));
        const bool overscan = Supports(&Protocol::SupportsOverscan);
        for (const char* name : {"cbOverscan", "sbOverscan", "lblOverscanSuffix", "cbOverscan_Image",
                                 "sbOverscan_Image", "lblOverscanSuffix_Image"})
            Show(name, overscan);
    }

    // Beginner Mode.
    if (!galvo) {
        struct Advanced {
            const char* tabs;
            const char* page;
        };
        // QTabWidget::removeTab takes the page out without deleting it, so the same page can be
        // added again later. Testing indexOf first makes repeated calls harmless: a page is
        // neither added twice nor removed when it is already out.
        for (const Advanced& a : {Advanced{"twLine", "tab_LineAdvanced"}, Advanced{"twFill", "tab_FillAdvanced"}}) {
            auto* tabs = Find<QTabWidget>(a.tabs);
            QWidget* page = W(a.page);
            if (!tabs || !page)
                continue;
            const int at = tabs->indexOf(page);
            if (beginner && at >= 0)
                tabs->removeTab(at);
            else if (!beginner && at < 0)
                tabs->addTab(page, tr("Advanced"));
        }
    }
    // Has to come after the capabilities, which show some of the same widgets: cbFloodFill, for
    // instance, would otherwise reappear on a machine that supports it.
    if (beginner) {
        const char* const gantryHidden[] = {
            "lblKerf", "lblKerfDir", "sbKerf", "line_Perf", "cbPerforationMode", "sbPerfCut", "sbPerfSkip",
            "lblPerfCut", "lblPerfSkip", "grp_Tabs", "cbAirAssistPowerOverride", "lblAirAssistPower",
            "sbAirAssistPower", "cbBiDirectional", "cbCrossHatch", "cbFloodFill", "sbAngle", "sbImgAngle",
            "lblScanAngle", "lblScanAngle_Img", "lblRampLength_Image", "sbRampLength_Image", "line",
            "rbIndependent", "rbMergeGroups", "rbMergeAll"};
        const char* const galvoHidden[] = {"line", "rbIndependent", "rbMergeGroups", "rbMergeAll", "cbBiDirectional",
                                           "cbCrossHatch", "cbFloodFill", "sbAngle", "sbImgAngle", "lblScanAngle",
                                           "lblScanAngle_Img", "lblRampLength_Image", "sbRampLength_Image"};
        if (galvo) {
            for (const char* name : galvoHidden)
                Show(name, false);
        } else {
            for (const char* name : gantryHidden)
                Show(name, false);
        }
    }

    // The caller's choice.
    for (const char* name : {"cbOutput", "pbResetToDefault", "pbMakeDefault", "pbMakeDefaultForAll"})
        Show(name, !hideLayerControls);
}

// Works out the enabled state of dependent fields from the check boxes and the pass, calling the
// click handlers directly so that filling the form and clicking follow the same rules. The general
// rules run first and the exceptions for the cut type after them.
void CutSettingEditBase::RefreshEnabling(const SubLayer& sub)
{
    const bool galvo = IsGalvoEditor();
    on_cbPassThrough_clicked(Checked("cbPassThrough"));
    if (!galvo) {
        ApplyCutThroughEnabling();
        ApplyAirAssistEnabling();
        ApplyDefaultSpeedPowerEnabling();
        // Each entry is a check box and the field it governs, split at the colon:
        // "cbOverscan:sbOverscan" enables sbOverscan exactly when cbOverscan is checked.
        for (const char* pair : {"cbOverrideFrequency:sbFrequency", "cbOverrideFrequency_Scan:sbFrequency_Scan",
                                 "cbOverrideFrequency_Img:sbFrequency_Img", "cbOverscan:sbOverscan",
                                 "cbOverscan_Image:sbOverscan_Image", "cbDotSizeCorrection_Img:sbDotSize_Img"}) {
            const QByteArray names(pair);
            const int colon = names.indexOf(':');
            Enable(names.mid(colon + 1).constData(), Checked(names.left(colon).constData()));
        }
        const bool dot = Checked("cbDotMode");
        Enable("sbDotTime", dot);
        Enable("sbDotSpacing", dot);
        UpdateOverscanLabel();
    }
    const bool perforate = Checked("cbPerforationMode");
    Enable("sbPerfCut", perforate);
    Enable("sbPerfSkip", perforate);
    // This enables the grouping buttons whenever the box is off, so it must run before the
    // exception for Offset Fill below, which would otherwise be undone.
    on_cbFloodFill_stateChanged(Checked("cbFloodFill") ? Qt::Checked : Qt::Unchecked);
    // An offset fill has no fill grouping, in either form.
    if ((galvo && sub.floodFill) || sub.type == CutType::OffsetFill)
        for (const char* name : kFillGroupingRadios)
            Enable(name, false);
    SetLeadControlsEnabled();
    if (auto* ramp = Find<QDoubleSpinBox>("sbRampLength"))
        Enable("cbRampOuter", ramp->value() != 0.0);
    if (sub.type == CutType::Image) {
        UpdateScanPattern(true, false);
        // The mode comes from the working setting and not from the combo box. The result is not
        // needed here, as only on_cbImgMode_currentIndexChanged acts on it.
        ApplyImageMode(workingSetting.ditherMode);
    } else if (sub.type == CutType::Fill || sub.type == CutType::OffsetFill) {
        UpdateScanPattern(false, sub.type == CutType::OffsetFill);
    }
}

// Where the protocol has cut-through but no pauses of its own, the start pause follows the start
// box and the end pause the end box. With separate pause support the pauses are left alone. The
// through power serves both ends, so one checked box is enough for it.
void CutSettingEditBase::ApplyCutThroughEnabling()
{
    const bool start = Checked("cbCutThroughStart");
    const bool end = Checked("cbCutThroughEnd");
    if (Supports(&Protocol::SupportsCutThrough) && !Supports(&Protocol::SupportsStartEndPause)) {
        Enable("label_startPause", start);
        Enable("sbStartPause", start);
        Enable("label_endPause", end);
        Enable("sbEndPause", end);
    }
    Enable("label_throughPower", start || end);
    Enable("sbThroughPower", start || end);
}

// A chain of two conditions: the power value needs both air assist and its override. Turning air
// assist off disables the override box but leaves its check mark, so turning it on again also
// brings the power value back.
void CutSettingEditBase::ApplyAirAssistEnabling()
{
    const bool air = Checked("cbAirAssist");
    Enable("cbAutoAirAssist", air);
    Enable("cbAirAssistPowerOverride", air);
    const bool power = air && Checked("cbAirAssistPowerOverride");
    Enable("lblAirAssistPower", power);
    Enable("sbAirAssistPower", power);
}

// A field is editable when its default box is unchecked, separately for each laser's power.
// Without the capability the fields are not touched here, so a default box that is hidden then
// cannot lock them.
void CutSettingEditBase::ApplyDefaultSpeedPowerEnabling()
{
    if (Supports(&Protocol::SupportsDefaultSpeed))
        Enable("sbSpeed", !Checked("cbDefaultSpeed"));
    if (Supports(&Protocol::SupportsDefaultPower)) {
        const bool own1 = !Checked("cbDefaultPower");
        Enable("sbMinPower", own1);
        Enable("sbMaxPower", own1);
        const bool own2 = !Checked("cbDefaultPower_L2");
        Enable("sbMinPower_L2", own2);
        Enable("sbMaxPower_L2", own2);
    }
}

// Applies the rules that depend on the image mode. Returns false when it stops early, which
// happens in the galvo editor with a protocol that supports minimum power; the clean-up box is
// then left as it is and the caller skips ImageModeChanged.
bool CutSettingEditBase::ApplyImageMode(int mode)
{
    const bool galvo = IsGalvoEditor();
    // The label follows the mode alone, the box also needs pass-through to be off: in mode 0 with
    // pass-through checked, the label is enabled and the box is not.
    const bool rampOn = mode == 0 && !Checked("cbPassThrough");
    Enable("lblRampLength_Image", mode == 0);
    Enable("sbRampLength_Image", rampOn);
    if (galvo && protocol && protocol->SupportsMinPower())
        return false;
    // A galvo protocol that gets this far has no minimum power, and the gantry side is tested for
    // the same. Mode 9 then enables the fields in both editors, mode 11 only in the galvo one, and
    // other modes disable them.
    if (galvo ? protocol != nullptr : !Supports(&Protocol::SupportsMinPower)) {
        const bool minPower = mode == 9 || (galvo && mode == 11);
        Enable("lblMinPower", minPower);
        Enable("sbMinPower", minPower);
    }
    if (galvo)
        Show("cbEnableCleanUpPass", mode == 10);
    return true;
}

void CutSettingEditBase::on_cbImgMode_currentIndexChanged(int index)
{
    // While the form is being filled, RefreshEnabling applies the mode itself, and
    // ImageModeChanged must not run for values the user did not choose.
    if (updating)
        return;
    const bool complete = ApplyImageMode(index);
    UpdateDitherPreview();
    if (complete)
        ImageModeChanged();
}

// Pass-through locks the image settings: the mode is forced to index 0, and resolution, interval,
// ramp and grouping are disabled. Unchecking enables them again, but does not bring back the
// earlier mode or angle.
void CutSettingEditBase::on_cbPassThrough_clicked(bool checked)
{
    auto* mode = Find<QComboBox>("cbImgMode");
    const char* const boxes[] = {"sbImgDPI", "sbImgInterval"};
    if (checked) {
        if (mode) {
            mode->setCurrentIndex(0);
            mode->setEnabled(false);
        }
        for (const char* name : boxes)
            Enable(name, false);
        Enable("sbRampLength_Image", false);
        // Rounds to the nearest quarter turn by integer division: 50 gives 95 / 90 = 1 and so 90,
        // while 44 gives 89 / 90 = 0 and so 0. Multiples of 90 are left alone.
        if (auto* angle = Find<QSpinBox>("sbImgAngle"); angle && angle->value() % 90 != 0)
            angle->setValue((angle->value() + 45) / 90 * 90);
        for (const char* name : kImageGroupingRadios)
            Enable(name, false);
    } else {
        if (mode)
            mode->setEnabled(true);
        Enable("cbImgBiDir", true);
        for (const char* name : boxes)
            Enable(name, true);
        // The ramp comes back only for mode 0, the same rule as in ApplyImageMode; a form without
        // the mode box keeps it disabled.
        Enable("sbRampLength_Image", mode && mode->currentIndex() == 0);
        for (const char* name : kImageGroupingRadios)
            Enable(name, true);
    }
}

void CutSettingEditBase::on_cbPerforationMode_clicked(bool checked)
{
    Enable("sbPerfCut", checked);
    Enable("sbPerfSkip", checked);
    if (checked && !IsGalvoEditor()) {
        // Perforation turns dot mode off. Unchecking the box from code emits no clicked signal, so
        // the two dot fields are disabled here by hand.
        if (auto* dot = Find<QAbstractButton>("cbDotMode"); dot && dot->isChecked()) {
            dot->setChecked(false);
            Enable("sbDotTime", false);
            Enable("sbDotSpacing", false);
        }
    }
}

// Flood fill rules out a choice of grouping. Outside the galvo editor the tool tip then tells the
// user how to get the buttons back, and the saved text returns when flood fill is off. A partly
// checked box counts as on.
void CutSettingEditBase::on_cbFloodFill_stateChanged(int state)
{
    const bool flood = state != Qt::Unchecked;
    for (int i = 0; i < 3; ++i) {
        Enable(kFillGroupingRadios[i], !flood);
        if (!IsGalvoEditor()) {
            if (QWidget* radio = W(kFillGroupingRadios[i]))
                radio->setToolTip(flood ? tr("To change fill grouping, disable Flood Fill in the Advanced tab")
                                        : fillGroupingToolTips.value(i));
        }
    }
}

void CutSettingEditBase::on_sbRampLength_valueChanged(double value)
{
    // Any ramp other than exactly zero makes the outer option available; RefreshEnabling applies
    // the same test when the form is filled.
    Enable("cbRampOuter", value != 0.0);
}
