/*
 * Saves and clears the output switches on construction and restores them on destruction, so that
 * an early return or an exception cannot leave them off. The hooks are held by reference and must
 * outlive the object.
 */
#include "machine/testpatternoutput.h"

#include "foundation/appstate.h"
#include "foundation/preferencevalues.h"

TestPatternOutputSwitches::TestPatternOutputSwitches(const TestPatternHooks& h, bool window)
    : hooks(h), windowSwitches(window)
{
    AppState* app = AppState::Current();
    if (PreferenceValues* prefs = app ? app->preferences.Values() : nullptr) {
        hadPrefs = true;
        optimize = prefs->Optimize_OptimizeCuts;
        position = prefs->ShowLaserPosition;
        simple = prefs->SimpleMode;
        prefs->Optimize_OptimizeCuts = prefs->ShowLaserPosition = prefs->SimpleMode = false;
    }
    if (windowSwitches) {
        // One call clears the switch and returns its former state; an empty hook counts as off.
        cutSelected = hooks.setCutSelectedChecked ? hooks.setCutSelectedChecked(false) : false;
        optimizeBox = hooks.setOptimizeChecked ? hooks.setOptimizeChecked(false) : false;
    }
}

TestPatternOutputSwitches::~TestPatternOutputSwitches()
{
    AppState* app = AppState::Current();
    // Restored only if the constructor saved them; otherwise the members' default false would
    // overwrite the user's preferences.
    if (PreferenceValues* prefs = hadPrefs && app ? app->preferences.Values() : nullptr) {
        prefs->Optimize_OptimizeCuts = optimize;
        prefs->ShowLaserPosition = position;
        prefs->SimpleMode = simple;
    }
    if (windowSwitches) {
        if (hooks.setCutSelectedChecked)
            hooks.setCutSelectedChecked(cutSelected);
        if (hooks.setOptimizeChecked)
            hooks.setOptimizeChecked(optimizeBox);
    }
}
