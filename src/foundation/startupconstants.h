#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>

// Values and tables that exist before the main window and that several parts
// of the program read. Each is defined here once and never changes.
namespace StartupConstants {

// The application window's base style sheet, one rule per line: switch
// pictures instead of tick boxes, and gradient dock titles.
QString BaseStyleSheet();

// Cut-mode names indexed by cut type + 1; entry 0 (empty) stands for any
// type outside 0..5.
const std::array<QString, 7>& CutModeNames();
QString CutModeName(int cutType);

// Canvas dash patterns, dash and gap lengths in pen widths.
const QVector<qreal>& ContrastDash();
const QVector<qreal>& ToolDash();
const QVector<qreal>& ToolDashAlternate();
const QVector<qreal>& SelectionDash();
const QVector<qreal>& SelectionDashAlternate();

// Preference-profile keys.
QString DefaultProfileKey();    // never written to the profile file
QString DefaultProfileName();   // translated
QString DefaultProfileIcon();
QString ShowAtStartKey();       // reserved key of the profile file, not a profile

// The key-sequence editor while it records a shortcut, and otherwise.
QString KeySequenceEditRecordingStyle();
QString KeySequenceEditStyle();

// Keys of a settings bundle's manifest entries.
QStringList BundleManifestKeys();
QStringList BundleManifestSizeKeys();

// Character sets of the G-code template engine.
QString TemplateLetters();           // a-z, A-Z
QString TemplateOpeningCharacters(); // "([\" followed by a-z, A-Z
QString TemplateNameCharacters();    // "_" followed by a-z

// pi, computed as 2 acos(0).
double Pi();

} // namespace StartupConstants

// Release channels from development builds (0) to releases (5).
const QMap<QString, int>& ReleaseChannels();
