#include "document/optimizesettings.h"

#include "foundation/appstate.h"
#include "services/preferences.h"

namespace {

Preferences* CurrentPreferences()
{
    AppState* state = AppState::Current();
    return state ? state->preferences.get() : nullptr;
}

} // namespace

void OptimizeSettings::LoadFrom(const Preferences& prefs)
{
    byLayer = prefs.Optimize_ByLayer;
    byGroup = prefs.Optimize_ByGroup;
    byPriority = prefs.Optimize_ByPriority;
    whichDirection = prefs.Optimize_WhichDirection;
    innerToOuter = prefs.Optimize_InnerToOuter;
    byDirection = prefs.Optimize_ByDirection;
    reduceTravel = prefs.Optimize_ReduceTravel;
    hideBacklash = prefs.Optimize_HideBacklash;
    reduceDirChanges = prefs.Optimize_ReduceDirChanges;
    chooseCorners = prefs.Optimize_ChooseCorners;
    allowReverse = prefs.Optimize_AllowReverse;
    removeOverlaps = prefs.Optimize_RemoveOverlaps;
    optimalEntryPoint = prefs.Optimize_OptimalEntryPoint;
    overlapDist = prefs.Optimize_OverlapDist;
    cutSelected = prefs.Optimize_CutSelected;
    useSelectedOrigin = prefs.Optimize_UseSelectedOrigin;
    cutOrigin = prefs.CutOrigin;
    alignH = prefs.AlignH;
    alignV = prefs.AlignV;
}

void OptimizeSettings::SetCutOrigin(qint32 v)
{
    cutOrigin = v;
    if (Preferences* p = CurrentPreferences())
        p->CutOrigin = v;
}

void OptimizeSettings::SetAlignH(qint32 v)
{
    alignH = v;
    if (Preferences* p = CurrentPreferences())
        p->AlignH = v;
}

void OptimizeSettings::SetAlignV(qint32 v)
{
    alignV = v;
    if (Preferences* p = CurrentPreferences())
        p->AlignV = v;
}

void OptimizeSettings::SetCutSelected(bool on)
{
    cutSelected = on;
    if (Preferences* p = CurrentPreferences())
        p->Optimize_CutSelected = on;
}

void OptimizeSettings::SetUseSelectedOrigin(bool on)
{
    useSelectedOrigin = on;
    if (Preferences* p = CurrentPreferences())
        p->Optimize_UseSelectedOrigin = on;
}
