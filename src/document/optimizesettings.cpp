/*
 * Moves the cut-planning options between a project and the preferences. Loading goes one way, from
 * preferences to project, and the setters go the other, changing the project's value first and
 * then the preference. Without current preferences a setter still changes the project.
 */
#include "document/optimizesettings.h"

#include "foundation/preferencevalues.h"

void OptimizeSettings::LoadFrom(PreferenceValues& prefs)
{
    // The fields are assigned directly rather than through the setters, so loading writes nothing
    // back to the preferences.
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
    // The current device's values win over the program-wide ones.
    cutOrigin = prefs.GetCutOrigin();
    alignH = prefs.GetAlignH();
    alignV = prefs.GetAlignV();
}

void OptimizeSettings::SetCutOrigin(qint32 v)
{
    cutOrigin = v;
    // The preference's own setter is used, matching the getter that LoadFrom reads, so both ends
    // agree on where the value is kept.
    if (PreferenceValues* p = CurrentPreferenceValues())
        p->SetCutOrigin(v);
}

void OptimizeSettings::SetAlignH(qint32 v)
{
    alignH = v;
    if (PreferenceValues* p = CurrentPreferenceValues())
        p->SetAlignH(v);
}

void OptimizeSettings::SetAlignV(qint32 v)
{
    alignV = v;
    if (PreferenceValues* p = CurrentPreferenceValues())
        p->SetAlignV(v);
}

void OptimizeSettings::SetCutSelected(bool on)
{
    cutSelected = on;
    // This option has no such accessor: the field written here is the one LoadFrom reads.
    if (PreferenceValues* p = CurrentPreferenceValues())
        p->Optimize_CutSelected = on;
}

void OptimizeSettings::SetUseSelectedOrigin(bool on)
{
    useSelectedOrigin = on;
    if (PreferenceValues* p = CurrentPreferenceValues())
        p->Optimize_UseSelectedOrigin = on;
}
