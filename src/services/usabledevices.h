#pragma once

class Preferences;

// The configured devices whose device type is registered in this build;
// a device of an unknown type cannot be driven, so it does not count.
int CountUsableDevices(const Preferences& prefs);
// The same for the running program's preferences; 0 without them.
int CountUsableDevices();
