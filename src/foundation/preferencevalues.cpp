/*
 * Expands the device field table into member-only getters and setters, and finds the running
 * program's store through the current AppState, tolerating its absence.
 */
#include "foundation/preferencevalues.h"

#include "foundation/appstate.h"

PreferenceValues::~PreferenceValues() = default;

#define KX_PREF_ACCESSORS(Type, Member, Key, Getter, Setter) \
    Type PreferenceValues::Getter() \
    { \
        return Member; \
    } \
    void PreferenceValues::Setter(Type value) \
    { \
        Member = value; \
    }
KX_PREFERENCES_DEVICE_FIELDS(KX_PREF_ACCESSORS)
#undef KX_PREF_ACCESSORS

PreferenceValues* CurrentPreferenceValues()
{
    AppState* app = AppState::Current();
    return app ? app->preferences.Values() : nullptr;
}
