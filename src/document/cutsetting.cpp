/*
 * Holds a layer's cut settings as a list of passes plus values common to them, and copies, resets,
 * compares and links them. Copies run through CopyFrom for the values and SetLayerEntry for the
 * layer entry. The pass list must not be empty, since the type and speed queries read its first
 * element unchecked. Tab state sits both in each pass and in one setting-wide flag, which
 * UpdateTabsEnabled and SetTabsEnabled bring into agreement.
 */
#include "document/cutsetting.h"

#include "document/cutlibrarylookup.h"

namespace {

constexpr int kWholeSetting = 46;

// The source may be another setting or a plain block of defaults. BeginTabPreview copies the
// layout alone, because it works out the enabled flag itself.
template <class To, class From>
void CopyTabMembers(To& to, const From& from)
{
    to.tabsEnabled = from.tabsEnabled;
    CopyTabLayout(to, from);
}

bool TabLayoutDiffers(const CutSetting& a, const CutSetting& b)
{
    return !(a.tabSize == b.tabSize) || a.tabCount != b.tabCount || a.tabCountMax != b.tabCountMax
        || a.limitMaxTabs != b.limitMaxTabs || !(a.tabSpacing == b.tabSpacing)
        || a.skipInnerTabs != b.skipInnerTabs || a.tabsUseSpacing != b.tabsUseSpacing
        || !(a.tabCutPower == b.tabCutPower);
}

// A zero angle is left out because advancing by it changes nothing. HasAutoRotateFill and
// AdvanceAutoRotate share this test, so they agree on which passes turn.
bool CountsForAutoRotate(const SubLayer& s)
{
    return s.type == CutType::Fill && s.autoRotate && s.suboutput && s.anglePerPass != 0.0f;
}

} // namespace

CutSetting::CutSetting()
{
    auto entry = std::make_unique<LayerEntry>();
    entry->isPrivate = true;
    layerEntry = entry.get();
    ownedEntry = std::move(entry);
    ResetToDefaults();
}

CutSetting::CutSetting(const CutSetting& other)
    : CutBase(other)
{
    CopyFrom(other, -1);
    name = other.name;
    priority = other.priority;
    SetLayerEntry(other.layerEntry);
}

CutSetting& CutSetting::operator=(const CutSetting& other)
{
    if (this == &other)
        return *this;
    CopyFrom(other, -1);
    name = other.name;
    priority = other.priority;
    SetLayerEntry(other.layerEntry);
    return *this;
}

CutSetting::~CutSetting() = default;

// A private entry is duplicated and the duplicate owned here, so a copied setting does not depend
// on its source's entry. An entry that is not private is only pointed at and must outlive that
// use.
void CutSetting::SetLayerEntry(LayerEntry* entry)
{
    if (entry == layerEntry)
        return;
    // Make the new entry first and only then let go of the old one, so that
    // an entry reached through this setting is never read after it is freed.
    std::unique_ptr<LayerEntry> owned = (entry && entry->isPrivate) ? entry->Duplicate() : nullptr;
    LayerEntry* view = owned ? owned.get() : entry;
    ownedEntry.swap(owned);
    layerEntry = view;
}

// With three passes, Clone(1) holds the second pass alone, Clone(-1) holds all three and Clone(3)
// holds a single default pass.
std::unique_ptr<CutSetting> CutSetting::Clone(int n) const
{
    auto copy = std::make_unique<CutSetting>();
    copy->CopyFrom(*this, n);
    copy->name = name;
    copy->priority = priority;
    copy->SetLayerEntry(layerEntry);
    copy->subLayerIndex = n;
    // CopyFrom brought over the setting-wide flag, which may stem from a pass not copied, so it is
    // taken again from the first pass kept.
    copy->tabsEnabled = copy->subLayers.first().tabsEnabled;
    return copy;
}

// Leaves name, priority and layer entry to the caller. Index -1 takes all passes, a valid index
// just that one, and any other index one default pass, so first() still has an element.
void CutSetting::CopyFrom(const CutSetting& other, int n)
{
    LinkPath = other.LinkPath;
    frame = other.frame;
    doOutput = other.doOutput;
    hide = other.hide;
    globalRepeat = other.globalRepeat;

    // Built aside first: `other` may be this setting.
    QVector<SubLayer> passes;
    if (n == -1)
        passes = other.subLayers;
    else if (n >= 0 && n < other.subLayers.size())
        passes.append(other.subLayers.at(n));
    else
        passes.append(SubLayer());
    subLayers = passes;

    CopyTabMembers(*this, other);
    cellsPerInch = other.cellsPerInch;
    halftoneAngle = other.halftoneAngle;
    negative = other.negative;
    passThrough = other.passThrough;
    ditherMode = other.ditherMode;
    cleanupPass = other.cleanupPass;
    dpi = other.dpi;
    linkDPItoInterval = other.linkDPItoInterval;
    usePen = other.usePen;
    plannerFlag = other.plannerFlag;
    relatedSetting = other.relatedSetting;
}

void CutSetting::MakeImageStartValues()
{
    SubLayer& first = GetSubLayer();
    first.type = CutType::Image;
    first.minPower = 20.0f;
    first.maxPower = 20.0f;
    ditherMode = ImageMode::Stucki;
    dpi = 254.0f;
}

void CutSetting::ResetToDefaults()
{
    const CutTabBlock defaults;
    LinkPath.clear();
    subLayers = QVector<SubLayer>{SubLayer()};
    CopyTabMembers(*this, defaults);
    previewTabs = defaults;
    previewTabsActive = false;
    priority = 0;
    frame = true;
    doOutput = true;
    hide = false;
    globalRepeat = 1;
    cellsPerInch = 50.0f;
    halftoneAngle = 22.5f;
    negative = false;
    passThrough = false;
    ditherMode = ImageMode::Stucki;
    cleanupPass = false;
    dpi = 254.0f;
    linkDPItoInterval = true;
    usePen = false;
    plannerFlag = true;
}

// Puts the listed members of every pass back to those of a fresh SubLayer. Type, speed, power and
// numPasses are not listed, so the basic cut survives the reset.
void CutSetting::ResetExtendedParameters()
{
    const SubLayer d;
    for (SubLayer& s : subLayers) {
#define KX_RESET(member) s.member = d.member;
        KX_RESET(frequency) KX_RESET(overrideFrequency) KX_RESET(QPulseWidth)
        KX_RESET(LaserOn_TC) KX_RESET(LaserOff_TC) KX_RESET(End_TC) KX_RESET(Polygon_TC)
        KX_RESET(JumpSpeed) KX_RESET(MinJumpDelay) KX_RESET(MaxJumpDelay) KX_RESET(JumpDistLimit)
        KX_RESET(wobbleEnable) KX_RESET(OverrideGalvoTimings) KX_RESET(useAltSource)
        KX_RESET(PPI) KX_RESET(enablePPI) KX_RESET(blowerSpeedOverride) KX_RESET(blowerSpeedPercent)
        KX_RESET(overcut) KX_RESET(rampLength) KX_RESET(leadIn) KX_RESET(leadOut)
        KX_RESET(leadLength) KX_RESET(leadAngle) KX_RESET(bidir) KX_RESET(crossHatch)
        KX_RESET(angle) KX_RESET(floodFill) KX_RESET(scanOpt) KX_RESET(kerf)
        KX_RESET(perforate) KX_RESET(forceConstantPower)
#undef KX_RESET
    }
    globalRepeat = 1;
    const CutTabBlock tabDefaults;
    CopyTabMembers(*this, tabDefaults);
    previewTabs = tabDefaults;
}

SubLayer& CutSetting::GetSubLayer()
{
    return subLayers.first(); // non-const access detaches a shared list
}

const SubLayer& CutSetting::GetSubLayer() const
{
    return subLayers.first();
}

SubLayer CutSetting::GetSubLayerCopy() const
{
    return subLayers.first();
}

// The first pass alone decides the type, so IsTool and IsImage ignore later passes, while HasFill,
// HasOffsetFill and HasLine search them all.
int CutSetting::GetCutType() const
{
    return subLayers.first().type;
}

QString CutSetting::GetTypeName() const
{
    return CutTypeKey(GetCutType());
}

bool CutSetting::IsTool() const
{
    return GetCutType() == CutType::Tool;
}

bool CutSetting::IsImage() const
{
    return GetCutType() == CutType::Image;
}

float CutSetting::GetSpeed() const
{
    return subLayers.first().speed;
}

bool CutSetting::HasAnyFill() const
{
    return HasFill() || HasOffsetFill();
}

bool CutSetting::HasFill() const
{
    for (const SubLayer& s : subLayers)
        if (s.type == CutType::Fill)
            return true;
    return false;
}

bool CutSetting::HasOffsetFill() const
{
    for (const SubLayer& s : subLayers)
        if (s.type == CutType::OffsetFill)
            return true;
    return false;
}

bool CutSetting::HasLine() const
{
    for (const SubLayer& s : subLayers)
        if (s.type == CutType::Line)
            return true;
    return false;
}

bool CutSetting::HasTabs() const
{
    for (const SubLayer& s : subLayers)
        if (s.tabsEnabled)
            return true;
    return false;
}

// Call this after changing tabsEnabled on a pass directly, or the setting-wide flag keeps its old
// value.
bool CutSetting::UpdateTabsEnabled()
{
    tabsEnabled = HasTabs();
    return tabsEnabled;
}

void CutSetting::SetTabsEnabled(bool on)
{
    for (SubLayer& s : subLayers)
        s.tabsEnabled = on;
    tabsEnabled = on;
}

// Fills the preview block from the current layout and leaves the passes untouched; force turns the
// preview's tabs on even when no pass has them.
void CutSetting::BeginTabPreview(bool force)
{
    previewTabs.tabsEnabled = HasTabs() || force;
    CopyTabLayout(previewTabs, *this);
    previewTabsActive = true;
    changed = true;
}

void CutSetting::EndTabPreview()
{
    previewTabs = CutTabBlock();
    previewTabsActive = false;
}

// Clears linkedEntry first, so a failed lookup leaves null rather than an earlier entry. The first
// passes must agree in type: a fill layer linked to a line entry gets null.
const CutSetting* CutSetting::FollowLink(const CutLibraryLookup* library)
{
    linkedEntry = nullptr;
    if (LinkPath.isEmpty() || !library)
        return nullptr;
    const CutLibraryEntry* entry = library->FindEntryByLinkPath(LinkPath);
    if (!entry)
        return nullptr;
    const CutSetting* setting = library->GetEntrySetting(entry);
    if (!setting || setting->GetCutType() != GetCutType())
        return nullptr;
    linkedEntry = entry;
    return setting;
}

bool CutSetting::ResolveLink(const CutLibraryLookup* library)
{
    return FollowLink(library) != nullptr;
}

// Falls back to this setting, so the result is never null.
const CutSetting* CutSetting::GetLinkedSetting(const CutLibraryLookup* library)
{
    const CutSetting* linked = FollowLink(library);
    return linked ? linked : this;
}

bool CutSetting::HasAutoRotateFill() const
{
    if (!doOutput)
        return false;
    for (const SubLayer& s : subLayers)
        if (CountsForAutoRotate(s))
            return true;
    return false;
}

// Moves each counted pass on by the angle its repeats cover: numPasses 3 and anglePerPass 30 add
// 90 to autoRotateOffset. The sum is not wrapped here.
bool CutSetting::AdvanceAutoRotate()
{
    if (!doOutput)
        return false;
    bool any = false;
    for (int i = 0; i < subLayers.size(); ++i) {
        if (!CountsForAutoRotate(subLayers.at(i)))
            continue;
        SubLayer& s = subLayers[i];
        s.autoRotateOffset += float(s.numPasses) * s.anglePerPass;
        any = true;
    }
    return any;
}

// Returns the ids of what differs from the other setting. clearTabsRequested is the exception:
// read from this side alone, it is reported even between equal settings.
QVector<int> CutSetting::GetChangedFields(const CutSetting& other) const
{
    QVector<int> ids;
    if (LinkPath != other.LinkPath)
        ids.append(54);
    if (name != other.name)
        ids.append(1);
    if (tabsEnabled != other.tabsEnabled)
        ids.append(50);
    if (manualTabs != other.manualTabs)
        ids.append(47);
    if (clearTabsRequested)
        ids.append(49);
    if (TabLayoutDiffers(*this, other))
        ids.append(48);

    if (doOutput != other.doOutput)
        ids.append(17);
    if (frame != other.frame)
        ids.append(16);
    if (hide != other.hide)
        ids.append(18);
    if (globalRepeat != other.globalRepeat)
        ids.append(15);
    if (negative != other.negative)
        ids.append(37);
    if (passThrough != other.passThrough)
        ids.append(38);
    if (ditherMode != other.ditherMode)
        ids.append(39);
    if (!(dpi == other.dpi))
        ids.append(40);
    if (usePen != other.usePen)
        ids.append(51);

    // The three values compared first have no id of their own here. Unequal pass counts raise the
    // whole-setting id anyway, so that branch skips them.
    bool wholeSetting = false;
    if (subLayers.size() == other.subLayers.size()) {
        if (linkDPItoInterval != other.linkDPItoInterval || !(cellsPerInch == other.cellsPerInch)
            || !(halftoneAngle == other.halftoneAngle))
            wholeSetting = true;
        for (int i = 0; i < subLayers.size(); ++i) {
            const QVector<int> sub = subLayers.at(i).GetChangedFields(other.subLayers.at(i));
            // A pass's list that starts with the whole-setting id only sets the flag, and its
            // other ids are not added.
            if (!sub.isEmpty() && sub.first() == kWholeSetting)
                wholeSetting = true;
            else
                ids += sub;
        }
    } else {
        ids.append(55);
        wholeSetting = true;
    }

    // Goes in front so that a reader can test the first id, as the loop above does for passes. If
    // only the pass count differs, the result is 46, 55.
    if (cleanupPass != other.cleanupPass || wholeSetting)
        ids.prepend(kWholeSetting);
    return ids;
}
