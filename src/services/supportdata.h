#pragma once

#include <QString>

class Preferences;

// The support-data text: program version, system, Qt version, settings
// folder and the configured devices, one item a line.
QString BuildSupportData(const QString& version, const Preferences* prefs);
