// What only the galvo layer settings editor does: timings, the laser
// source's limits, wobble and the cleanup pass of 3D-sliced images.
#include "layers/cutsettingeditgalvo.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>

#include "devicecore/deviceprofile.h"
#include "foundation/displayunits.h"
#include "controller/protocol.h"
#include "layers/galvotimings.h"
#include "layers/layerdefaults.h"

namespace {

// Index of the timing page within `swTypePane`; it has to follow the page order of the form.
constexpr int kTimingPage = 3;

// The widgets a cleanup pass has no use for.
const char* const kCleanupHidden[] = {
    "line", "lineRamp", "lineCutAfter", "rbIndependent", "rbMergeGroups", "rbMergeAll", "lblRampLength",
    "sbRampLength", "cbRampOuter", "cbWobble_Scan", "sbWobbleSize_Scan", "sbWobbleStep_Scan", "lblWobbleSize_Scan",
    "lblWobbleStep_Scan", "cbEnableDotWidthAdjust_Scan", "sbDotWidth_Scan", "lblDotWidth_Scan"};
// Of those, the ones Beginner Mode hides anyway.
const char* const kBeginnerHidden[] = {"line", "rbIndependent", "rbMergeGroups", "rbMergeAll"};

// The boxes that follow the override checkbox: UpdateTimingControls enables and fills them
// together.
const char* const kTimingBoxes[] = {"sbLaserOnTC", "sbLaserOffTC", "sbEndTC", "sbPolyTC",
                                    "sbJumpSpeed", "sbMinJumpDelay", "sbMaxJumpDelay", "sbJumpDistLimit"};

// The text a widget had in the form, kept on the widget the first time the
// editor changes it.
QString FormText(QWidget* w, const char* key, const QString& current)
{
    // A valid property means the text was saved on an earlier call, so `current`, which may by now
    // be the cleanup wording, is ignored. An empty tooltip also counts as saved, because a
    // QVariant holding an empty string is valid.
    const QVariant kept = w->property(key);
    if (kept.isValid())
        return kept.toString();
    w->setProperty(key, current);
    return current;
}

} // namespace

void CutSettingEditGalvo::RefreshGalvoSpecifics()
{
    const QVector<SubLayer>& subs = workingSetting.subLayers;
    // A selection outside the list falls back to sub-layer 0, so the list must hold at least one
    // entry.
    const int subIndex = currentSubLayer >= 0 && currentSubLayer < subs.size() ? currentSubLayer : 0;
    const SubLayer& sub = subs.at(subIndex);
    auto show = [this](const char* name, bool on) {
        if (QWidget* w = W(name))
            w->setVisible(on);
    };
    auto enable = [this](const char* name, bool on) {
        if (QWidget* w = W(name))
            w->setEnabled(on);
    };

    const bool image = IsImageLayer(workingSetting);
    for (const char* name : {"lblCutMode", "cbCutMode", "lblNumPasses_global", "sbNumPasses_global"})
        show(name, !image);

    if (auto* unit = Find<QLabel>("lblSpeed_Unit"))
        unit->setText(CurrentDisplayUnits().speedLabel);
    enable("sbSpeed", !sub.defaultSpeed);

    const bool frequency = protocol && protocol->SupportsFrequency();
    for (const char* name : {"sbFrequency", "lblFrequency", "lblFrequency_Unit"})
        show(name, frequency);

    // Without a protocol the power boxes stay usable, whereas the frequency, Q-pulse and
    // second-source widgets are hidden in that case.
    if (!protocol || protocol->SupportsPowerSetting()) {
        enable("sbMinPower", true);
        enable("sbMaxPower", true);
    } else {
        for (const char* name : {"sbMaxPower", "lblMaxPower", "lblMaxPower_Unit"})
            enable(name, false);
    }

    const bool qpulse = protocol && protocol->SupportsQPulseWidth();
    for (const char* name : {"lblQPulseWidth", "sbQPulseWidth", "lblQPulseUnit"})
        show(name, qpulse);

    show("cbUseLaser2", protocol && protocol->SupportsSecondSource() && protocol->HasSecondSource());

    if (auto* overrideBox = Find<QAbstractButton>("cbOverrideTiming")) {
        // Blocked so that this programmatic check does not reach on_cbOverrideTiming_stateChanged,
        // which treats a change as the user's toggle.
        const QSignalBlocker block(overrideBox);
        overrideBox->setChecked(sub.OverrideGalvoTimings);
    }
    // Reads the checkbox state set just above, so it has to follow it.
    UpdateTimingControls();

    // A cleanup pass reuses the fill page with its own words; every other
    // pass shown later in the same dialog gets the form's words and widgets
    // back.
    auto* flood = Find<QAbstractButton>("cbFloodFill");
    auto* passes = Find<QLabel>("lblNumPasses_Scan");
    // Captured before either branch writes, so the form's own words are kept even when the first
    // sub-layer shown is a cleanup pass.
    const QString floodText = flood ? FormText(flood, "kxFormText", flood->text()) : QString();
    const QString floodTip = flood ? FormText(flood, "kxFormToolTip", flood->toolTip()) : QString();
    const QString passesText = passes ? FormText(passes, "kxFormText", passes->text()) : QString();
    if (sub.isCleanup) {
        for (const char* name : kCleanupHidden)
            show(name, false);
        if (flood) {
            flood->setText(tr("Clean whole image"));
            flood->setToolTip(tr("When enabled, cleans the entire image instead of just the recent passes"));
        }
        if (passes)
            passes->setText(tr("Clean after # passes"));
    } else {
        const bool beginner = BeginnerMode();
        for (const char* name : kCleanupHidden) {
            bool hiddenByBeginner = false;
            for (const char* b : kBeginnerHidden)
                hiddenByBeginner = hiddenByBeginner || qstrcmp(name, b) == 0;
            // In Beginner Mode "line" stays hidden while "sbRampLength" comes back. The names are
            // compared by content, as the two arrays hold separate literals.
            show(name, !(beginner && hiddenByBeginner));
        }
        if (flood) {
            flood->setText(floodText);
            flood->setToolTip(floodTip);
        }
        if (passes)
            passes->setText(passesText);
    }

    for (const char* name : {"sbWobbleStep", "sbWobbleSize", "sbWobbleStep_Scan", "sbWobbleSize_Scan"})
        enable(name, sub.wobbleEnable);

    on_cbEnableCleanUpPass_clicked();
    // The speed and power rules above enable boxes that a linked layer keeps locked.
    if (!libraryMode && workingSetting.ResolveLink(Library()))
        SetLinkedControlsEnabled(false);
}

void CutSettingEditGalvo::UpdateTimingControls()
{
    auto* overrideBox = Find<QAbstractButton>("cbOverrideTiming");
    const bool on = overrideBox && overrideBox->isChecked();
    for (const char* name : kTimingBoxes)
        if (QWidget* w = W(name))
            w->setEnabled(on);

    auto show = [this](const GalvoTimings& t, bool fromLayer) {
        auto setInt = [this, fromLayer](const char* name, int v) {
            if (auto* box = Find<QSpinBox>(name)) {
                box->setValue(v);
                fromLayer ? NoteFilled(box) : ForgetFilled(box);
            }
        };
        // Accepts either kind of spin box. An integer box gets the rounded value, so 2.5 shows as
        // 3; a missing widget leaves before the marking below.
        auto setNumber = [this, fromLayer](const char* name, double v) {
            QWidget* w = W(name);
            if (auto* d = qobject_cast<QDoubleSpinBox*>(w))
                d->setValue(v);
            else if (auto* i = qobject_cast<QSpinBox*>(w))
                i->setValue(qRound(v));
            else
                return;
            fromLayer ? NoteFilled(w) : ForgetFilled(w);
        };
        setInt("sbLaserOnTC", t.laserOn);
        setInt("sbLaserOffTC", t.laserOff);
        setInt("sbEndTC", t.end);
        setInt("sbPolyTC", t.polygon);
        setNumber("sbJumpSpeed", t.jumpSpeed);
        setInt("sbMinJumpDelay", t.minJumpDelay);
        setInt("sbMaxJumpDelay", t.maxJumpDelay);
        setNumber("sbJumpDistLimit", t.jumpDistLimit);
    };

    const int subIndex =
        currentSubLayer >= 0 && currentSubLayer < workingSetting.subLayers.size() ? currentSubLayer : 0;
    if (on) {
        show(GalvoTimings::Of(workingSetting.subLayers.at(subIndex)), true);
        return;
    }
    // Turning the override off keeps what was typed while it was on.
    if (timingToggling)
        on_buttonBox_accepted();
    // Without a device the boxes keep their last numbers, though they are disabled by now.
    if (const DeviceProfile* device = Device())
        show(GalvoTimings::DeviceDefaults(*device), false);
}

// Toggles between the timing page and the page of the current cut type. The page on show is the
// state that decides, not the button's text.
void CutSettingEditGalvo::on_pbEditTiming_clicked()
{
    auto* pane = Find<QStackedWidget>("swTypePane");
    auto* button = Find<QPushButton>("pbEditTiming");
    if (!pane)
        return;
    if (pane->currentIndex() == kTimingPage) {
        if (button)
            button->setText(tr("Show Timings"));
        // The type pane is not switched while the timing page shows: leave it first.
        pane->setCurrentIndex(0);
        ShowTypePane();
    } else {
        if (button)
            button->setText(tr("Hide Timings"));
        pane->setCurrentIndex(kTimingPage);
    }
}

void CutSettingEditGalvo::on_cbOverrideTiming_stateChanged(int)
{
    // Changes made while the editor fills itself are not the user's and must not start a store.
    if (updating)
        return;
    // Marks the update as a user's toggle. If the box is now off, UpdateTimingControls then calls
    // on_buttonBox_accepted before the device's defaults replace the typed values.
    timingToggling = true;
    UpdateTimingControls();
    timingToggling = false;
}

void CutSettingEditGalvo::on_cbWobble_stateChanged(int state)
{
    // Both pages' boxes switch together because they are bound to the same two wobble fields. A
    // partially checked state counts as on.
    for (const char* name : {"sbWobbleStep", "sbWobbleSize", "sbWobbleStep_Scan", "sbWobbleSize_Scan"})
        if (QWidget* w = W(name))
            w->setEnabled(state != Qt::Unchecked);
}

void CutSettingEditGalvo::on_cbWobble_Scan_stateChanged(int state)
{
    on_cbWobble_stateChanged(state);
}

// Applies the cleanup rule from what the widgets show now, not from the stored values. It runs on
// a click, on a change of image mode and near the end of every galvo refresh.
void CutSettingEditGalvo::on_cbEnableCleanUpPass_clicked()
{
    // Other layers leave here, so a refresh does not touch their tab bar.
    if (!IsImageLayer(workingSetting))
        return;
    auto* mode = Find<QComboBox>("cbImgMode");
    auto* enabled = Find<QAbstractButton>("cbEnableCleanUpPass");
    // Without the combo box the stored `ditherMode` decides; without the checkbox the pass counts
    // as switched off. The result tells whether the sub-layer tabs are needed.
    const bool tabs = ApplyCleanupPass(workingSetting, mode ? mode->currentIndex() : workingSetting.ditherMode,
                                       enabled && enabled->isChecked(), tr("Cleanup"));
    if (QWidget* bar = W("tabCuts"))
        bar->setVisible(tabs);
    if (tabs) {
        // Also at the end of a refresh, which otherwise leaves the tab bar
        // alone: the new cleanup pass needs its tab now.
        const QScopedValueRollback<bool> filling(updating, false);
        // Both flags get their former values back when the block ends, so a refresh that is still
        // running stays marked as one.
        const QScopedValueRollback<bool> switching(subLayerSwitching, false);
        RebuildSubLayerTabs(-1);
    }
}
