// Tabs in the layer settings editors: the tab group's controls, the tab
// preview on the canvas and clearing the shapes' tabs.
#include "layers/cutsettingeditbase.h"

#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>

#include "document/document.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/widgets/messagebox.h"
#include "layers/tabpreviewrules.h"

namespace {

// The shape's own list holds tabs placed by hand.
bool OwnListHasManualTabs(const Shape* s)
{
    // The flag alone does not count: a shape marked manual with an empty list has no tabs that a
    // switch to automatic could remove.
    return s->manualTabs && !s->tabs.isEmpty();
}

// A missing button reads as off, so the result of Find can be passed in directly without a null
// check.
bool IsOn(const QAbstractButton* b)
{
    return b && b->isChecked();
}

} // namespace

// The shapes of the source layer. Before the editor changes a shape's tab
// list or type, the shape is put into tab preview with its own tabs carried
// over, so that those changes stay in the preview list: Cancel then leaves
// every shape's tabs as they were, also where the caller put no shape into
// preview (Beginner Mode). The caller takes every shape of its layers out of
// preview when the editor closes; OK applies the changes with undo records.
static QVector<Shape*> TabShapesOf(const CutSetting* source, bool forChange)
{
    // With no source layer, application state or document the list is empty, and the callers'
    // loops then do nothing. Several callers pass a null source in library mode for just this
    // effect.
    AppState* state = AppState::Current();
    if (!source || !state || !state->document)
        return {};
    QVector<Shape*> shapes = state->document->GetShapesOnLayer(source->GetLayerEntry());
    // Shapes already in preview are skipped, so their preview list is not filled a second time
    // from their own tabs.
    if (forChange)
        for (Shape* s : shapes)
            if (!s->tabPreview)
                s->SetTabPreview(true, true);
    return shapes;
}

// Carries a switch between manual and automatic tabs through in a fixed order: first the question
// about tabs placed by hand, then the values of the tab controls, then the type of the layer's
// shapes. With clearingTabs set, only the two radio buttons are put right and neither the layer's
// flags nor the shapes are touched. While the form is being filled, no question is asked and
// nothing is changed.
void CutSettingEditBase::TabGenChanged(bool tabsEnabled, bool manualTabs, bool clearingTabs)
{
    CutSetting* source = SourceLayer();
    if (!manualTabs && !updating) {
        // One question covers the whole layer: the loop skips shapes without manual tabs, asks at
        // the first one that has them, and leaves through the break after a yes.
        for (const Shape* s : TabShapesOf(libraryMode ? nullptr : source, false)) {
            if (!OwnListHasManualTabs(s))
                continue;
            const bool yes = MessageBoxWarning(
                tr("Switch to Automatic Tabs"),
                tr("You already have manually placed tabs. Switching to automatic will remove them. Are you sure?"),
                true, false, this);
            // On a no, only the radio button is set back. The return comes before anything is
            // written to the layer or its shapes, and setChecked emits no clicked signal, so
            // on_rbTabsManual_clicked does not run from here.
            if (!yes) {
                if (auto* manual = Find<QAbstractButton>("rbTabsManual"))
                    manual->setChecked(true);
                return;
            }
            break;
        }
    }
    // The generation settings are taken over before the shapes change type below, so automatic
    // tabs start from what the controls show.
    if (!manualTabs)
        TabsTypeChanged();
    if (updating)
        return;
    if (clearingTabs) {
        auto* manual = Find<QAbstractButton>("rbTabsManual");
        auto* automatic = Find<QAbstractButton>("rbTabsAuto");
        // QSignalBlocker accepts a null pointer, so the buttons need checking only before
        // setChecked. Manual is checked first because Qt refuses to uncheck the checked button of
        // an exclusive group.
        const QSignalBlocker b1(manual);
        const QSignalBlocker b2(automatic);
        if (manual)
            manual->setChecked(true);
        if (automatic)
            automatic->setChecked(false);
    } else if (source) {
        source->previewTabs.manualTabs = manualTabs;
        source->previewTabs.tabsEnabled = tabsEnabled;
        // SetTabType takes the opposite sense of manualTabs: true means automatic. The shapes are
        // fetched for change, so they are in preview before their type is set.
        for (Shape* s : TabShapesOf(libraryMode ? nullptr : source, true))
            s->SetTabType(!manualTabs);
    }
    UpdateTabsUI();
    Repaint();
}

// Copies the generation controls into the source layer's preview block and marks its shapes as
// changed. A spin box that the form does not have leaves its stored value as it was.
void CutSettingEditBase::TabsTypeChanged()
{
    if (updating)
        return;
    CutSetting* source = SourceLayer();
    if (!source)
        return;
    CutTabBlock& preview = source->previewTabs;
    preview.skipInnerTabs = IsOn(Find<QAbstractButton>("cbSkipInner"));
    preview.tabsUseSpacing = IsOn(Find<QAbstractButton>("rbTabUseSpacing"));
    if (auto* count = Find<QSpinBox>("sbTabCount"))
        preview.tabCount = count->value();
    if (auto* max = Find<QSpinBox>("sbTabCountMax"))
        preview.tabCountMax = max->value();
    // The factor is display units per millimetre, so dividing gives millimetres: with a factor of
    // 0.1, a shown 5 is stored as 50.
    if (auto* spacing = Find<QDoubleSpinBox>("sbTabSpacing"))
        preview.tabSpacing = float(spacing->value() / CurrentDisplayUnits().distanceFactor);
    // The limit goes the other way: the check box is set from the block and not read into it. A
    // user's click on it reaches the block through on_cbTabsLimitMax_clicked.
    if (auto* limit = Find<QAbstractButton>("cbTabsLimitMax"))
        limit->setChecked(preview.limitMaxTabs);
    for (Shape* s : TabShapesOf(source, false))
        s->MarkChanged();
    UpdateTabsUI();
    Repaint();
}

// Returns false only when the user declines the question. Having nothing to clear counts as
// success and asks nothing.
bool CutSettingEditBase::ClearTabs()
{
    CutSetting* source = SourceLayer();
    const QVector<Shape*> shapes = TabShapesOf(libraryMode ? nullptr : source, false);
    bool anyShown = false;
    for (Shape* s : shapes)
        if (!s->GetTabs(false, false).isEmpty()) {
            anyShown = true;
            break;
        }
    if (!anyShown)
        return true;
    if (!MessageBoxWarning(tr("Clear All Tabs"),
                           tr("This will clear all existing tabs on this layer. Are you sure?"), true, false, this))
        return false;
    // The source cannot be null here: without one the shape list is empty, and the method has
    // already returned.
    source->clearTabsRequested = true;
    source->previewTabs.manualTabs = true;
    for (Shape* s : TabShapesOf(source, true))
        s->ClearTabs();
    // While the form is being filled the shapes are still cleared, but the radio buttons are left
    // to the code that fills it.
    if (!updating) {
        auto* manual = Find<QAbstractButton>("rbTabsManual");
        auto* automatic = Find<QAbstractButton>("rbTabsAuto");
        const QSignalBlocker b1(manual);
        const QSignalBlocker b2(automatic);
        if (manual)
            manual->setChecked(true);
        if (automatic)
            automatic->setChecked(false);
        UpdateTabsUI();
        Repaint();
    }
    return true;
}

void CutSettingEditBase::TabsUpdateLimits()
{
    auto* size = Find<QDoubleSpinBox>("sbTabSize");
    auto* spacing = Find<QDoubleSpinBox>("sbTabSpacing");
    if (!size || !spacing)
        return;
    // The tab size is shown in the display unit; the minimum spacing is one
    // millimetre more than the tab, converted once into the display unit.
    const double tabMm = size->value() / CurrentDisplayUnits().distanceFactor;
    // A new range can move the spacing value. Unblocked, that change would run
    // on_sbTabSpacing_valueChanged and be stored as if the user had typed it.
    const QSignalBlocker block(spacing);
    SetupDistanceSpinBox(spacing, float(TabSpacingMinimumMm(tabMm)), float(kTabSpacingMaximumMm), 1.0f, 2);
}

// Stops when the group is unchecked, because Qt then disables the group's children itself and
// enabling one here would make it usable again. With automatic tabs by count, for example, the
// count is enabled while spacing, limit and maximum are disabled, even if the limit box is still
// checked.
void CutSettingEditBase::UpdateTabsUI()
{
    auto* group = Find<QGroupBox>("grp_Tabs");
    if (!group || !group->isChecked())
        return;
    const bool manual = IsOn(Find<QAbstractButton>("rbTabsManual"));
    const bool spacing = IsOn(Find<QAbstractButton>("rbTabUseSpacing"));
    const bool limit = IsOn(Find<QAbstractButton>("cbTabsLimitMax"));
    auto enable = [this](const char* name, bool on) {
        if (QWidget* w = W(name))
            w->setEnabled(on);
    };
    enable("sbTabSpacing", !manual && spacing);
    for (const char* name : {"sbTabCount", "rbTabUseSpacing", "rbTabUseCount", "cbSkipInner"})
        enable(name, !manual);
    enable("cbTabsLimitMax", !manual && spacing);
    enable("sbTabCountMax", !manual && spacing && limit);
    if (auto* label = Find<QLabel>("lblMinTabs"))
        label->setText(spacing ? tr("Min Tabs") : tr("Tab Count"));
}

// Repairs only the field that the chosen method uses: a spacing of 0 becomes 50 when spacing is
// on, while a count of 0 stays until counting is chosen and then becomes 1. The negated comparison
// also catches a spacing that is not a number.
void CutSettingEditBase::RepairTabFields()
{
    if (workingSetting.tabsUseSpacing && !(workingSetting.tabSpacing > 0.0f))
        workingSetting.tabSpacing = 50.0f;
    if (!workingSetting.tabsUseSpacing && workingSetting.tabCount < 1)
        workingSetting.tabCount = 1;
}

void CutSettingEditBase::UpdateTabWarning()
{
    int lines = 0;
    // Only Line passes are counted: one Line with two Fills shows no warning, two Lines do.
    for (const SubLayer& s : workingSetting.subLayers)
        if (s.type == CutType::Line)
            ++lines;
    if (QWidget* w = W("lblTabWarning"))
        w->setVisible(lines >= 2);
}

void CutSettingEditBase::on_grp_Tabs_clicked(bool)
{
    if (updating)
        return;
    // The form is committed first, because the enabled state is read back from the current pass of
    // the working setting and not from the group box.
    on_buttonBox_accepted();
    CutSetting* source = SourceLayer();
    const int sub = currentSubLayer >= 0 && currentSubLayer < workingSetting.subLayers.size() ? currentSubLayer : 0;
    const bool enabled = workingSetting.subLayers.at(sub).tabsEnabled;
    if (source)
        source->previewTabs.tabsEnabled = enabled;
    UpdateTabsUI();
    TabGenChanged(enabled, IsOn(Find<QAbstractButton>("rbTabsManual")), false);
    UpdateTabPreview();
    Repaint();
}

// These slots listen to clicks, so the setChecked calls in this file do not start them. The
// automatic button passes its state inverted, since TabGenChanged expects the manual flag.
void CutSettingEditBase::on_rbTabsAuto_clicked(bool checked) { TabGenChanged(true, !checked, false); }
void CutSettingEditBase::on_rbTabsManual_clicked(bool checked) { TabGenChanged(true, checked, false); }
void CutSettingEditBase::on_rbTabUseSpacing_clicked(bool) { TabsTypeChanged(); }
void CutSettingEditBase::on_rbTabUseCount_clicked(bool) { TabsTypeChanged(); }
void CutSettingEditBase::on_cbSkipInner_clicked(bool) { TabsTypeChanged(); }

void CutSettingEditBase::on_sbTabSize_valueChanged(double value)
{
    if (updating)
        return;
    if (CutSetting* source = SourceLayer())
        source->previewTabs.tabSize = float(value / CurrentDisplayUnits().distanceFactor);
    // The smallest allowed spacing depends on the tab size, so its range is set anew after each
    // change.
    TabsUpdateLimits();
    Repaint();
}

void CutSettingEditBase::on_sbTabSpacing_valueChanged(double value)
{
    if (updating)
        return;
    CutSetting* source = SourceLayer();
    if (!source)
        return;
    source->previewTabs.tabSpacing = float(value / CurrentDisplayUnits().distanceFactor);
    for (Shape* s : TabShapesOf(source, false))
        s->MarkChanged();
    Repaint();
}

void CutSettingEditBase::on_sbTabCount_valueChanged(int value)
{
    if (updating)
        return;
    CutSetting* source = SourceLayer();
    if (!source)
        return;
    // A true result means that the maximum must be shown again. The blocker keeps that from
    // running on_sbTabCountMax_valueChanged, which would apply the maximum back onto the count.
    if (ApplyTabCount(source->previewTabs, value))
        if (auto* max = Find<QSpinBox>("sbTabCountMax")) {
            const QSignalBlocker block(max);
            max->setValue(source->previewTabs.tabCountMax);
        }
    if (AppState* state = AppState::Current(); state && state->document)
        state->document->MarkLayerShapesChanged(source->GetLayerEntry());
    Repaint();
}

void CutSettingEditBase::on_sbTabCountMax_valueChanged(int value)
{
    if (updating)
        return;
    CutSetting* source = SourceLayer();
    if (!source)
        return;
    // The mirror of the count handler: here the maximum leads and the count box follows under a
    // blocker.
    if (ApplyTabCountMax(source->previewTabs, value))
        if (auto* count = Find<QSpinBox>("sbTabCount")) {
            const QSignalBlocker block(count);
            count->setValue(source->previewTabs.tabCount);
        }
    if (AppState* state = AppState::Current(); state && state->document)
        state->document->MarkLayerShapesChanged(source->GetLayerEntry());
    Repaint();
}

void CutSettingEditBase::on_cbTabsLimitMax_clicked(bool checked)
{
    CutSetting* source = SourceLayer();
    if (!source)
        return;
    if (ApplyTabLimit(source->previewTabs, checked))
        if (auto* max = Find<QSpinBox>("sbTabCountMax")) {
            const QSignalBlocker block(max);
            max->setValue(source->previewTabs.tabCountMax);
        }
    if (AppState* state = AppState::Current(); state && state->document)
        state->document->MarkLayerShapesChanged(source->GetLayerEntry());
    // The maximum box is usable only while the limit is checked, so the enabling has to follow the
    // click.
    UpdateTabsUI();
    Repaint();
}

void CutSettingEditBase::on_pbClearAllTabs_clicked()
{
    if (updating)
        return;
    ClearTabs();
}
