#pragma once

#include <QJsonObject>
#include <QString>

class Preferences;

// Keeps "prefs.ini" up to date with the options that change while the
// program runs (a typed port, the recent projects, a view switch), so that a
// crash or a kill does not take them back to what the last clean exit wrote.
// Only the keys whose values changed go into the file, through the same
// ".new"/".old" renames as a whole save; every other key stays as the file
// holds it, also what another running copy wrote there meanwhile. The layer
// keys are left out: they stand for the layers in use, which the whole save
// at exit writes.
class SettingsChangeWriter
{
public:
    // The options as the file holds them now: after the file was read, and
    // after every whole save.
    void NoteWritten(const Preferences& prefs);

    // Writes the options of `prefs` that changed since into the file at
    // `path`. A file that is missing, or is no JSON object, gets the whole
    // record as a save at exit would write it. False, with the file and the
    // reason in `error`, when it could not be read (not a regular file, too
    // large) or written; it is then left as it was. `wrote`, when given,
    // tells whether anything was written.
    bool WriteChanges(const Preferences& prefs, const QString& path, bool* wrote = nullptr,
                      QString* error = nullptr);

private:
    QJsonObject written_;
};
