/*
 * Copying and destroying a preferences record are handled by hand because it owns its devices
 * through unique pointers and the application may point at one of them.
 */
#include "services/preferences.h"

#include "foundation/appstate.h"

Preferences::Preferences() = default;

// Assignment runs on a freshly defaulted record, so handle switches the source does not keep stay
// at their defaults.
Preferences::Preferences(const Preferences& other)
    : PreferenceValues()
{
    *this = other;
}

Preferences::~Preferences()
{
    // Clears the application's current-device pointer before the devices it may name are freed.
    ClearDeviceList();
}

Preferences& Preferences::operator=(const Preferences& other)
{
    if (this == &other)
        return *this;
    const bool copyHandles = other.SaveDragHandleStates;
#define KX_PREF_COPY(Type, Name, Default, Rule) \
    if (ReadRule::Rule != ReadRule::DragHandle || copyHandles) \
        Name = other.Name;
    KX_PREFERENCES_FIELDS(KX_PREF_COPY)
#undef KX_PREF_COPY
    ClearDeviceList();
    // Each device is cloned, so the two records never share one.
    for (const auto& device : other.DeviceList)
        DeviceList.push_back(std::make_unique<DeviceProfile>(*device));
    MirrorX = other.MirrorX;
    MirrorY = other.MirrorY;
    ShowHiddenFonts = other.ShowHiddenFonts;
    m_PendingLayers = other.m_PendingLayers;
    return *this;
}

Preferences* CurrentPreferences()
{
    AppState* app = AppState::Current();
    return app ? app->preferences.get() : nullptr;
}
