#pragma once

#include <QString>

// Registers the project types with the desktop: a shared-mime-info package
// (*.kstx and *.kstx2, a kind of text/plain) and a .desktop entry that opens
// them with this program, both in the user's data folder. The user's choice
// of default application (mimeapps.list) is left alone.

struct AssociationResult
{
    bool ok = true;        // every file that needed writing was written
    bool changed = false;  // at least one file was (re)written
    QString error;         // why a file could not be written
};

// The MIME type of project files.
QString ProjectMimeType();

// Writes the two files under dataFolder ("mime/packages/…", "applications/…"),
// each only when its content differs from what is there.
AssociationResult WriteFileAssociations(const QString& dataFolder, const QString& executablePath);

// Rebuilds the desktop's MIME and application caches for dataFolder with
// update-mime-database and update-desktop-database; false when one is
// missing or fails.
bool RunAssociationUpdaters(const QString& dataFolder);

// The same two tools started side by side and left to run: the start of
// the program does not wait for them. False when one is missing or could
// not be started.
bool StartAssociationUpdaters(const QString& dataFolder);

// Start-up: writes the files for this executable into the user's data folder
// and, when something changed, starts the rebuild of the caches without
// waiting for it. True when it changed something.
bool RegisterFileAssociations();

// One argument of an Exec= line, quoted by the Desktop Entry rules and
// escaped for the file's string syntax, so that the path cannot be taken
// apart into other arguments or field codes.
QString DesktopExecArgument(const QString& argument);
