/*
 * Ties the widgets of the gantry and galvo forms to the fields of a layer and its sub-layers. Two
 * tables, each built once from shared and form-specific groups of rows, pair a field key with a
 * widget name, a conversion, a page and two conditions, one for filling the widget and one for
 * storing it. EditorFieldRef resolves such a key to a member pointer and reads or writes the field
 * as a double or a text. Row order matters where several active rows store the same field, because
 * the last one wins.
 */
#include "layers/editorbinding.h"

#include "document/cutsetting.h"
#include "document/sublayer.h"

#include <cmath>

namespace {

using B = EditorBinding;
using C = EditorBinding::Conv;
using P = EditorBinding::Page;
using N = EditorBinding::When;

// Each macro sets the key and one of the four member pointers, in the order int, float, bool,
// text; the other three stay null. The key is made from the member's own name, so renaming a
// member changes its key, and the rows that use the old key must follow.
#define KX_LAYER_INT(f) EditorLayerField{#f, &CutSetting::f, nullptr, nullptr, nullptr}
#define KX_LAYER_FLOAT(f) EditorLayerField{#f, nullptr, &CutSetting::f, nullptr, nullptr}
#define KX_LAYER_BOOL(f) EditorLayerField{#f, nullptr, nullptr, &CutSetting::f, nullptr}
#define KX_LAYER_TEXT(f) EditorLayerField{#f, nullptr, nullptr, nullptr, &CutSetting::f}

// The layer fields either editor shows.
const EditorLayerField kLayerFields[] = {
    KX_LAYER_TEXT(name),          KX_LAYER_BOOL(doOutput),      KX_LAYER_INT(globalRepeat),
    KX_LAYER_BOOL(manualTabs),    KX_LAYER_FLOAT(tabSize),      KX_LAYER_FLOAT(tabCutPower),
    KX_LAYER_BOOL(skipInnerTabs), KX_LAYER_BOOL(tabsUseSpacing), KX_LAYER_INT(tabCount),
    KX_LAYER_INT(tabCountMax),    KX_LAYER_BOOL(limitMaxTabs),  KX_LAYER_FLOAT(tabSpacing),
    KX_LAYER_BOOL(negative),      KX_LAYER_BOOL(passThrough),   KX_LAYER_INT(ditherMode),
    KX_LAYER_FLOAT(dpi),          KX_LAYER_FLOAT(cellsPerInch), KX_LAYER_FLOAT(halftoneAngle),
    KX_LAYER_BOOL(cleanupPass),
};

#undef KX_LAYER_INT
#undef KX_LAYER_FLOAT
#undef KX_LAYER_BOOL
#undef KX_LAYER_TEXT

// The layer's name, output and tab fields, alike in both forms.
void AddLayerHeaderRows(QVector<B>& rows)
{
    rows << B{"name", "leLayerName", C::Text, P::Any, N::Always, N::Always, 0}
         << B{"doOutput", "cbOutput", C::Bool, P::Any, N::Always, N::Always, 0};
}

// Adds the tab group, whose settings are filled only while the tabs are shown but stored
// regardless. The key `tabsEnabled` is not in kLayerFields, so it can resolve only to a sub-layer
// field; the other keys here are all listed there.
void AddTabRows(QVector<B>& rows)
{
    // Each radio pair shares one field: the Bool row stores it, while its NotBool partner shows
    // the inverse and is never stored. With `manualTabs` true, `rbTabsManual` is checked and
    // `rbTabsAuto` is not. Storing both would write the same field twice.
    rows << B{"tabsEnabled", "grp_Tabs", C::Bool, P::Any, N::Always, N::Always, 0}
         << B{"manualTabs", "rbTabsManual", C::Bool, P::Any, N::TabsShown, N::Always, 0}
         << B{"manualTabs", "rbTabsAuto", C::NotBool, P::Any, N::TabsShown, N::Never, 0}
         << B{"tabsUseSpacing", "rbTabUseSpacing", C::Bool, P::Any, N::TabsShown, N::Always, 0}
         << B{"tabsUseSpacing", "rbTabUseCount", C::NotBool, P::Any, N::TabsShown, N::Never, 0}
         << B{"tabSize", "sbTabSize", C::Length, P::Any, N::TabsShown, N::Always, 0}
         << B{"tabSpacing", "sbTabSpacing", C::Length, P::Any, N::TabsShown, N::Always, 0}
         << B{"tabCount", "sbTabCount", C::Raw, P::Any, N::TabsShown, N::Always, 0}
         << B{"tabCountMax", "sbTabCountMax", C::Raw, P::Any, N::TabsShown, N::Always, 0}
         << B{"limitMaxTabs", "cbTabsLimitMax", C::Bool, P::Any, N::TabsShown, N::Always, 0}
         << B{"skipInnerTabs", "cbSkipInner", C::Bool, P::Any, N::TabsShown, N::Always, 0}
         << B{"tabCutPower", "sbTabCutPower", C::Raw, P::Any, N::TabsShown, N::Always, 0};
}

// The two lengths are filled whenever the perforation group is shown but stored only while
// perforation is checked. Switching it off therefore leaves the lengths already in the sub-layer
// as they were.
void AddPerforationRows(QVector<B>& rows)
{
    rows << B{"perforate", "cbPerforationMode", C::Bool, P::Any, N::PerforationShown, N::Always, 0}
         << B{"perfLen", "sbPerfCut", C::Length, P::Any, N::PerforationShown, N::PerforateChecked, 0}
         << B{"perfSkip", "sbPerfSkip", C::Length, P::Any, N::PerforationShown, N::PerforateChecked, 0};
}

// The fill page's and image page's scan rows that both forms share.
void AddScanRows(QVector<B>& rows)
{
    // One `scanOpt` value is spread over three radio buttons, and the last column is the value a
    // button stands for: checking `rbMergeGroups` stores 1, checking `rbMergeAll` stores 2. The
    // final row names no widget; on the image page, which has no box for `rampOuter`, it stores
    // the constant 0, which SetNumber turns into false.
    rows << B{"interval", "sbInterval", C::Interval, P::LineScan, N::Always, N::Always, 0}
         << B{"angle", "sbAngle", C::Raw, P::LineScan, N::Always, N::Always, 0}
         << B{"bidir", "cbBiDirectional", C::Bool, P::LineScan, N::Always, N::Always, 0}
         << B{"crossHatch", "cbCrossHatch", C::Bool, P::Any, N::Always, N::Always, 0}
         << B{"floodFill", "cbFloodFill", C::Bool, P::LineScan, N::Always, N::Always, 0}
         << B{"scanOpt", "rbIndependent", C::Radio, P::LineScan, N::Always, N::Always, 0}
         << B{"scanOpt", "rbMergeGroups", C::Radio, P::LineScan, N::Always, N::Always, 1}
         << B{"scanOpt", "rbMergeAll", C::Radio, P::LineScan, N::Always, N::Always, 2}
         << B{"rampLength", "sbRampLength", C::Length, P::LineScan, N::Always, N::Always, 0}
         << B{"rampOuter", "cbRampOuter", C::Bool, P::LineScan, N::Always, N::Always, 0}
         << B{"rampOuter", "", C::Const, P::Image, N::Never, N::Always, 0};
}

// Adds the image rows both forms share. Interval, angle, direction, ramp length and `scanOpt` are
// bound in AddScanRows as well, to other widgets; the page column keeps the two sets apart, so a
// hidden page's boxes do not overwrite the values of the page in use.
void AddImageRows(QVector<B>& rows)
{
    // The first four fields belong to the whole layer and are bound on any page. The image
    // interval needs a conversion of its own, DpiInterval, where the scan page uses Interval.
    rows << B{"negative", "cbNegative", C::Bool, P::Any, N::Always, N::Always, 0}
         << B{"passThrough", "cbPassThrough", C::Bool, P::Any, N::Always, N::Always, 0}
         << B{"ditherMode", "cbImgMode", C::Index, P::Any, N::Always, N::Always, 0}
         << B{"dpi", "sbImgDPI", C::Raw, P::Any, N::Always, N::Always, 0}
         << B{"interval", "sbImgInterval", C::DpiInterval, P::Image, N::Always, N::Always, 0}
         << B{"angle", "sbImgAngle", C::Raw, P::Image, N::Always, N::Always, 0}
         << B{"bidir", "cbImgBiDir", C::Bool, P::Image, N::Always, N::Always, 0}
         << B{"rampLength", "sbRampLength_Image", C::Length, P::Image, N::Always, N::Always, 0}
         << B{"scanOpt", "rbIndependent_Image", C::Radio, P::Image, N::Always, N::Always, 0}
         << B{"scanOpt", "rbMergeGroups_Image", C::Radio, P::Image, N::Always, N::Always, 1}
         << B{"scanOpt", "rbMergeAll_Image", C::Radio, P::Image, N::Always, N::Always, 2}
         << B{"cellsPerInch", "sbHalftoneCells", C::Raw, P::Image, N::Always, N::Always, 0}
         << B{"halftoneAngle", "sbHalftoneAngle", C::Raw, P::Image, N::Always, N::Always, 0};
}

// Builds the gantry table. Passes, Z and U offsets, frequency and overscan have separate boxes on
// separate pages but share one field each, so the page column decides which box counts. The image
// page has no widget for `zPerPass` or `enablePPI`: constant rows store 0 and false there, the
// second only under the PPI condition, so values left from another cut type do not stay behind.
QVector<B> MakeGantryRows()
{
    QVector<B> rows;
    AddLayerHeaderRows(rows);
    // The cut mode is stored but never filled by its row, and not stored at all for image layers,
    // so something other than the binding has to set `cbCutMode`. `forceConstantPower` has two
    // checkboxes under opposite conditions, which leaves one of them active at a time. For
    // `leadStyle` the arc button stands for 1 and the line button for 0.
    rows << B{"suboutput", "cbSubOutput", C::Bool, P::Any, N::Always, N::Always, 0}
         << B{"type", "cbCutMode", C::Index, P::NotImage, N::Never, N::Always, 0}
         << B{"speed", "sbSpeed", C::Speed, P::Any, N::Always, N::Always, 0}
         << B{"defaultSpeed", "cbDefaultSpeed", C::Bool, P::Any, N::Always, N::Always, 0}
         << B{"maxPower", "sbMaxPower", C::Raw, P::Any, N::Always, N::Always, 0}
         << B{"minPower", "sbMinPower", C::Raw, P::Any, N::Always, N::Always, 0}
         << B{"defaultPower1", "cbDefaultPower", C::Bool, P::Any, N::Always, N::Always, 0}
         << B{"maxPower2", "sbMaxPower_L2", C::Raw, P::Any, N::Always, N::Always, 0}
         << B{"minPower2", "sbMinPower_L2", C::Raw, P::Any, N::Always, N::Always, 0}
         << B{"defaultPower2", "cbDefaultPower_L2", C::Bool, P::Any, N::Always, N::Always, 0}
         << B{"enableLaser1", "rbLaser1", C::Bool, P::Any, N::MultiLaser, N::Always, 0}
         << B{"enableLaser2", "rbLaser2", C::Bool, P::Any, N::MultiLaser, N::Always, 0}
         << B{"forceConstantPower", "cbHighPower", C::Bool, P::Any, N::TarnixPro, N::TarnixPro, 0}
         << B{"forceConstantPower", "cbConstantPower", C::Bool, P::Any, N::NotTarnixPro, N::NotTarnixPro, 0}
         << B{"dccValue", "sbDCCValue", C::Raw, P::Any, N::TarnixPro, N::TarnixPro, 0}
         << B{"runBlower", "cbAirAssist", C::Bool, P::Any, N::Always, N::Always, 0}
         << B{"autoBlower", "cbAutoAirAssist", C::Bool, P::Any, N::Always, N::Always, 0}
         << B{"blowerSpeedOverride", "cbAirAssistPowerOverride", C::Bool, P::Any, N::AirAssistPowerShown,
              N::AirAssistPower, 0}
         << B{"blowerSpeedPercent", "sbAirAssistPower", C::Raw, P::Any, N::AirAssistPowerShown, N::AirAssistPower, 0}
         // line page
         << B{"numPasses", "sbNumPasses", C::Raw, P::Line, N::Always, N::Always, 0}
         << B{"kerf", "sbKerf", C::Length, P::Any, N::Always, N::Always, 0}
         << B{"zOffset", "sbZOffset", C::Length, P::Line, N::Always, N::Always, 0}
         << B{"zPerPass", "sbZPassStep", C::Length, P::Line, N::Always, N::Always, 0}
         << B{"uOffset", "sbUOffset", C::Length, P::Line, N::UOffset, N::UOffset, 0}
         << B{"overcut", "sbOvercut", C::Length, P::Line, N::Always, N::Always, 0}
         << B{"overrideFrequency", "cbOverrideFrequency", C::Bool, P::Line, N::Frequency, N::Frequency, 0}
         << B{"frequency", "sbFrequency", C::KHz, P::Line, N::Frequency, N::Frequency, 0}
         << B{"enablePPI", "cbEnablePPI", C::Bool, P::Line, N::PPI, N::PPI, 0}
         << B{"PPI", "sbPPI", C::Raw, P::Line, N::PPI, N::PPI, 0}
         << B{"enableCutThroughStart", "cbCutThroughStart", C::Bool, P::Any, N::Always, N::Always, 0}
         << B{"enableCutThroughEnd", "cbCutThroughEnd", C::Bool, P::Any, N::Always, N::Always, 0}
         << B{"startDelay", "sbStartPause", C::Raw, P::Any, N::Always, N::Always, 0}
         << B{"endDelay", "sbEndPause", C::Raw, P::Any, N::Always, N::Always, 0}
         << B{"throughPower", "sbThroughPower", C::Raw, P::Any, N::Always, N::Always, 0}
         << B{"leadIn", "cbLeadIn", C::Bool, P::Any, N::Always, N::Always, 0}
         << B{"leadOut", "cbLeadOut", C::Bool, P::Any, N::Always, N::Always, 0}
         << B{"leadAngle", "sbLeadAngle", C::Raw, P::Any, N::Always, N::Always, 0}
         << B{"leadLength", "sbLeadLength", C::Length, P::Any, N::Always, N::Always, 0}
         << B{"leadStyle", "rbLeadArc", C::Radio, P::Any, N::Always, N::Always, 1}
         << B{"leadStyle", "rbLeadLine", C::Radio, P::Any, N::Always, N::Always, 0}
         << B{"dotMode", "cbDotMode", C::Bool, P::Any, N::DotMode, N::DotMode, 0}
         << B{"dotTime", "sbDotTime", C::Raw, P::Any, N::DotMode, N::DotMode, 0}
         << B{"dotSpacing", "sbDotSpacing", C::Raw, P::Any, N::DotMode, N::DotMode, 0};
    // These shared groups look widgets up by the same names in both forms, so renaming one of
    // those widgets means changing the gantry form, the galvo form and the row together.
    AddPerforationRows(rows);
    AddTabRows(rows);
    // fill page
    rows << B{"numPasses", "sbNumPasses_Scan", C::Raw, P::Scan, N::Always, N::Always, 0}
         << B{"zOffset", "sbZOffset_Scan", C::Length, P::Scan, N::Always, N::Always, 0}
         << B{"zPerPass", "sbZPassStep_Scan", C::Length, P::Scan, N::Always, N::Always, 0}
         << B{"uOffset", "sbUOffset_Scan", C::Length, P::Scan, N::UOffset, N::UOffset, 0}
         << B{"overrideFrequency", "cbOverrideFrequency_Scan", C::Bool, P::Scan, N::Frequency, N::Frequency, 0}
         << B{"frequency", "sbFrequency_Scan", C::KHz, P::Scan, N::Frequency, N::Frequency, 0}
         << B{"enablePPI", "cbEnablePPI_Scan", C::Bool, P::Scan, N::PPI, N::PPI, 0}
         << B{"PPI", "sbPPI_Scan", C::Raw, P::Scan, N::PPI, N::PPI, 0}
         << B{"overscan", "cbOverscan", C::Bool, P::LineScan, N::Always, N::Always, 0}
         << B{"overscanPercent", "sbOverscan", C::Raw, P::LineScan, N::Always, N::Always, 0};
    AddScanRows(rows);
    // image page
    rows << B{"numPasses", "sbNumPasses_Image", C::Raw, P::Image, N::Always, N::Always, 0}
         << B{"zOffset", "sbZOffset_Img", C::Length, P::Image, N::Always, N::Always, 0}
         << B{"zPerPass", "", C::Const, P::Image, N::Never, N::Always, 0}
         << B{"uOffset", "sbUOffset_Img", C::Length, P::Image, N::UOffset, N::UOffset, 0}
         << B{"overrideFrequency", "cbOverrideFrequency_Img", C::Bool, P::Image, N::Frequency, N::Frequency, 0}
         << B{"frequency", "sbFrequency_Img", C::KHz, P::Image, N::Frequency, N::Frequency, 0}
         << B{"enablePPI", "", C::Const, P::Image, N::Never, N::PPI, 0}
         << B{"overscan", "cbOverscan_Image", C::Bool, P::Image, N::Always, N::Always, 0}
         << B{"overscanPercent", "sbOverscan_Image", C::Raw, P::Image, N::Always, N::Always, 0}
         << B{"useDotCorrection", "cbDotSizeCorrection_Img", C::Bool, P::Image, N::Always, N::Always, 0}
         << B{"dotWidth", "sbDotSize_Img", C::Raw, P::Image, N::Always, N::Always, 0};
    // None of these keys repeats one of the image rows just above, so their position relative to
    // those rows is free.
    AddImageRows(rows);
    // The Q-pulse pair comes last: its frequency wins over a page's.
    rows << B{"QPulseWidth", "sbQPulseWidth", C::Raw, P::Any, N::QPulseDevice, N::QPulseDevice, 0}
         << B{"frequency", "sbPulseFrequency", C::KHz, P::Any, N::QPulseDevice, N::QPulseDevice, 0};
    // A row appended after this point would override the Q-pulse pair if it bound `frequency` or
    // `QPulseWidth` again.
    return rows;
}

// Builds the galvo table. Unlike the gantry form, it has a single frequency box that serves all
// pages. On the image page `zPerPass` and `anglePerPass` have no widget and are stored as 0, so an
// angle step set for a fill does not carry over to an image.
QVector<B> MakeGalvoRows()
{
    QVector<B> rows;
    AddLayerHeaderRows(rows);
    // `globalRepeat` is a field of the whole layer, while `numPasses` further down has one box per
    // page. `startDelay` and `endDelay` serve two purposes: the line and fill pages bind them to
    // the start and end delay boxes, the image page to the minimum and maximum dot delay boxes.
    rows << B{"globalRepeat", "sbNumPasses_global", C::Raw, P::Any, N::Always, N::Always, 0}
         << B{"suboutput", "cbSubOutput", C::Bool, P::Any, N::Always, N::Always, 0}
         << B{"type", "cbCutMode", C::Index, P::NotImage, N::Never, N::Always, 0}
         << B{"speed", "sbSpeed", C::Speed, P::Any, N::Always, N::Always, 0}
         << B{"maxPower", "sbMaxPower", C::Raw, P::Any, N::Always, N::Always, 0}
         << B{"minPower", "sbMinPower", C::Raw, P::Any, N::Always, N::Always, 0}
         << B{"frequency", "sbFrequency", C::KHz, P::Any, N::Frequency, N::Frequency, 0}
         << B{"QPulseWidth", "sbQPulseWidth", C::Raw, P::Any, N::QPulseWidth, N::QPulseWidth, 0}
         << B{"useAltSource", "cbUseLaser2", C::Bool, P::Any, N::SecondSource, N::SecondSource, 0}
         << B{"kerf", "sbKerf", C::Length, P::Any, N::Always, N::Always, 0}
         // line page
         << B{"numPasses", "sbNumPasses", C::Raw, P::Line, N::Always, N::Always, 0}
         << B{"startDelay", "sbStartDelay", C::Raw, P::LineScan, N::Always, N::Always, 0}
         << B{"endDelay", "sbEndDelay", C::Raw, P::LineScan, N::Always, N::Always, 0}
         << B{"wobbleEnable", "cbWobble", C::Bool, P::Line, N::Always, N::Always, 0}
         << B{"wobbleStep", "sbWobbleStep", C::Raw, P::Line, N::Always, N::Always, 0}
         << B{"wobbleSize", "sbWobbleSize", C::Raw, P::Line, N::Always, N::Always, 0};
    // The wobble fields are bound twice, to line widgets above and to `_Scan` widgets below. Only
    // the set of the current page is filled and stored, but the dialog enables the step and size
    // boxes of both sets together.
    AddPerforationRows(rows);
    AddTabRows(rows);
    // fill page
    rows << B{"numPasses", "sbNumPasses_Scan", C::Raw, P::Scan, N::Always, N::Always, 0}
         << B{"anglePerPass", "sbAnglePerPass", C::Raw, P::Fill, N::Always, N::Always, 0}
         << B{"autoRotate", "cbAutoRotate", C::Bool, P::Fill, N::Always, N::Always, 0}
         << B{"wobbleEnable", "cbWobble_Scan", C::Bool, P::Scan, N::Always, N::Always, 0}
         << B{"wobbleStep", "sbWobbleStep_Scan", C::Raw, P::Scan, N::Always, N::Always, 0}
         << B{"wobbleSize", "sbWobbleSize_Scan", C::Raw, P::Scan, N::Always, N::Always, 0}
         << B{"useDotCorrection", "cbEnableDotWidthAdjust_Scan", C::Bool, P::Scan, N::Always, N::Always, 0}
         << B{"dotWidth", "sbDotWidth_Scan", C::Raw, P::Scan, N::Always, N::Always, 0};
    AddScanRows(rows);
    // image page
    rows << B{"numPasses", "sbNumPasses_Image", C::Raw, P::Image, N::Always, N::Always, 0}
         << B{"zPerPass", "", C::Const, P::Image, N::Never, N::Always, 0}
         << B{"anglePerPass", "", C::Const, P::Image, N::Never, N::Always, 0}
         << B{"startDelay", "sbMinDotDelay", C::Raw, P::Image, N::Always, N::Always, 0}
         << B{"endDelay", "sbMaxDotDelay", C::Raw, P::Image, N::Always, N::Always, 0}
         << B{"useDotCorrection", "cbEnableDotWidthAdjust_Image", C::Bool, P::Image, N::Always, N::Always, 0}
         << B{"dotWidth", "sbDotWidth_Image", C::Raw, P::Image, N::Always, N::Always, 0}
         << B{"cleanupPass", "cbEnableCleanUpPass", C::Bool, P::Any, N::Always, N::Always, 0};
    AddImageRows(rows);
    // timing page: its boxes show the layer's timings only while overridden
    rows << B{"OverrideGalvoTimings", "cbOverrideTiming", C::Bool, P::Any, N::Always, N::Always, 0}
         << B{"LaserOn_TC", "sbLaserOnTC", C::Raw, P::Any, N::TimingOverride, N::TimingOverride, 0}
         << B{"LaserOff_TC", "sbLaserOffTC", C::Raw, P::Any, N::TimingOverride, N::TimingOverride, 0}
         << B{"End_TC", "sbEndTC", C::Raw, P::Any, N::TimingOverride, N::TimingOverride, 0}
         << B{"Polygon_TC", "sbPolyTC", C::Raw, P::Any, N::TimingOverride, N::TimingOverride, 0}
         << B{"JumpSpeed", "sbJumpSpeed", C::Raw, P::Any, N::TimingOverride, N::TimingOverride, 0}
         << B{"MinJumpDelay", "sbMinJumpDelay", C::Raw, P::Any, N::TimingOverride, N::TimingOverride, 0}
         << B{"MaxJumpDelay", "sbMaxJumpDelay", C::Raw, P::Any, N::TimingOverride, N::TimingOverride, 0}
         << B{"JumpDistLimit", "sbJumpDistLimit", C::Raw, P::Any, N::TimingOverride, N::TimingOverride, 0};
    // While the override is off, the eight timing rows are neither filled nor stored, so the
    // device's defaults that the dialog then puts into those boxes stay out of the layer.
    return rows;
}

} // namespace

// Looks the key up by exact, case-sensitive comparison and returns a pointer into the static
// table, or null. A new layer field must be added to kLayerFields before a row can bind it, or its
// key resolves to nothing here.
const EditorLayerField* EditorLayerField::Find(const QString& key)
{
    for (const EditorLayerField& f : kLayerFields)
        if (key == QLatin1String(f.key))
            return &f;
    return nullptr;
}

// The sub-layer's fields are searched first, so a name that exists in both places means the
// sub-layer's. A key unknown to both leaves both pointers null: reading then gives 0 or an empty
// text, and writing does nothing.
EditorFieldRef EditorFieldRef::Find(const char* key)
{
    EditorFieldRef ref;
    const QString k = QString::fromLatin1(key);
    ref.sub = SubLayer::FindField(k);
    if (!ref.sub)
        ref.layer = EditorLayerField::Find(k);
    return ref;
}

// Tells which accessors fit the field: Text and SetText when true, Number and SetNumber otherwise.
// An unresolved key gives false.
bool EditorFieldRef::IsText() const
{
    return sub ? sub->kind == SubLayerField::String : (layer && layer->stringMember);
}

// Reads from `s` for a sub-layer field and from `setting` for a layer field, so `s` should be a
// sub-layer of that same setting. Bools come back as 1.0 or 0.0. A text field gives 0.0, which
// cannot be told from a real zero, so ask IsText first.
double EditorFieldRef::Number(const CutSetting& setting, const SubLayer& s) const
{
    if (sub) {
        switch (sub->kind) {
        case SubLayerField::Int: return s.*(sub->intMember);
        case SubLayerField::Float: return s.*(sub->floatMember);
        case SubLayerField::Bool: return s.*(sub->boolMember) ? 1.0 : 0.0;
        case SubLayerField::String: return 0.0;
        }
    } else if (layer) {
        // The table's macros set one pointer per entry, so the order of these tests does not
        // affect the result.
        if (layer->intMember)
            return setting.*(layer->intMember);
        if (layer->floatMember)
            return setting.*(layer->floatMember);
        if (layer->boolMember)
            return setting.*(layer->boolMember) ? 1.0 : 0.0;
    }
    return 0.0;
}

// Gives an empty text for a number field instead of converting the number.
QString EditorFieldRef::Text(const CutSetting& setting, const SubLayer& s) const
{
    if (sub && sub->kind == SubLayerField::String)
        return s.*(sub->stringMember);
    if (layer && layer->stringMember)
        return setting.*(layer->stringMember);
    return {};
}

// The counterpart of Number, choosing the target in the same way. A text field is left untouched.
void EditorFieldRef::SetNumber(CutSetting& setting, SubLayer& s, double v) const
{
    if (sub) {
        switch (sub->kind) {
        // Rounds to the nearest whole number, with halves away from zero: 2.5 becomes 3 and -2.5
        // becomes -3. A plain cast would cut 2.9999, a typical result of a unit conversion, down
        // to 2. The value must fit in 32 bits.
        case SubLayerField::Int: s.*(sub->intMember) = qint32(std::lround(v)); break;
        case SubLayerField::Float: s.*(sub->floatMember) = float(v); break;
        // Any value other than 0 counts as true, so 0.5 does as well.
        case SubLayerField::Bool: s.*(sub->boolMember) = v != 0.0; break;
        case SubLayerField::String: break;
        }
    } else if (layer) {
        if (layer->intMember)
            setting.*(layer->intMember) = qint32(std::lround(v));
        else if (layer->floatMember)
            setting.*(layer->floatMember) = float(v);
        else if (layer->boolMember)
            setting.*(layer->boolMember) = v != 0.0;
    }
}

// Ignores the call when the field holds a number or the key was not resolved.
void EditorFieldRef::SetText(CutSetting& setting, SubLayer& s, const QString& v) const
{
    if (sub && sub->kind == SubLayerField::String)
        s.*(sub->stringMember) = v;
    else if (layer && layer->stringMember)
        setting.*(layer->stringMember) = v;
}

const QVector<EditorBinding>& GantryBindings()
{
    // Built on the first call and kept for the rest of the program, so callers may hold on to the
    // reference and to pointers into the rows.
    static const QVector<EditorBinding> rows = MakeGantryRows();
    return rows;
}

const QVector<EditorBinding>& GalvoBindings()
{
    // Built and kept in the same way, but independently: using one editor does not build the
    // other's table.
    static const QVector<EditorBinding> rows = MakeGalvoRows();
    return rows;
}
