#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Every open, open-several and save dialog of the program goes through
// ShowFileDialogWithFilterIndex. The dialog is shown either by the optional
// helper program "KXFileDialog" beside the executable (a separate process, so
// a misbehaving desktop dialog cannot take the program down with it) or by
// the toolkit's own file dialog. Save dialogs get their extension completed.

enum FileDialogMode {
    FileDialogOpenOne = 0,
    FileDialogOpenMany = 1,
    FileDialogSave = 2,
    // A save dialog whose chosen name keeps whatever suffix it has: no
    // completion; the caller adds its extension to a name without one.
    FileDialogSaveAsNamed = 3,
};

// The two preferences that choose the dialog, and whether preferences exist
// at all yet (during early start-up they do not).
struct FileDialogPreferences {
    bool exist = false;
    bool bypassSystemDialogs = false;
    bool useExternalFileDialog = false;
};

// What one call asks for.
struct FileDialogRequest {
    QWidget* parent = nullptr;
    QString caption;
    QStringList filters;        // "Bitmap files (*.png *.bmp)"
    QString folder;             // initial folder
    int mode = FileDialogOpenOne;
    QString name;               // initial file name (save mode only)
    QString defaultExtension;   // without dot, "kstx"
};

// How the dialog is chosen: the preferences and the helper program's path.
// The public functions fill it from the running program; tests set it.
struct FileDialogEnvironment {
    FileDialogPreferences prefs;
    QString helperPath;
};

QStringList ShowFileDialogWithFilterIndex(QWidget* parent, const QString& caption,
                                          const QStringList& filters, int& selectedFilter,
                                          const QString& folder, int mode,
                                          const QString& name = QString(),
                                          const QString& defaultExtension = QString());

QStringList ShowFileDialog(QWidget* parent, const QString& caption, const QStringList& filters,
                           const QString& folder, int mode, const QString& name = QString(),
                           const QString& defaultExtension = QString());

// Appends the first extension named by a filter ("PNG file (*.png)") to a
// path that has none; used by export code after a dialog.
void AddExtensionFromFilter(QString& path, QString& suffix, const QString& filter);

// Answers a dialog in place of showing it (tests and scripted runs): gets
// what the dialog would ask, may change the selected filter, and returns the
// chosen paths (empty: cancelled). Save paths are completed afterwards as
// the dialog's are.
using FileDialogResponder = std::function<QStringList(const FileDialogRequest& request, int& selectedFilter)>;

// Installs a responder for every file dialog; an empty one restores the
// real dialogs. Returns the responder that was installed before.
FileDialogResponder SetFileDialogResponder(FileDialogResponder responder);

// ---- The pieces the dialog is made of, usable on their own ----

// The same as ShowFileDialogWithFilterIndex with the choice made explicit.
QStringList RunFileDialog(const FileDialogRequest& request, int& selectedFilter,
                          const FileDialogEnvironment& env);

// The preferences as the running program has them.
FileDialogPreferences CurrentFileDialogPreferences();

// Where the helper program is looked for: the program's folder + "/KXFileDialog".
QString ExternalFileDialogPath();

// The request text handed to the helper program.
QByteArray BuildFileDialogRequestText(const FileDialogRequest& request, int selectedFilter);

// The pattern list of a filter: "Bitmap files (*.png *.bmp)" gives "*.png;*.bmp".
QString FilterPatternList(const QString& filter);

// The extensions of a filter: "Bitmap files (*.png *.bmp)" gives {"png", "bmp"}.
QStringList FilterExtensions(const QString& filter);

// The save-mode completion of the first chosen path.
QString CompleteSavePath(const QString& path, const QStringList& filters, int selectedFilter,
                         const QString& defaultExtension);

// The answer of the helper program, read from its rewritten request file.
struct FileDialogAnswer {
    bool answered = false;   // false: the file still held the unanswered request
    QStringList paths;
};

// Reads the rewritten request file. Fails (with a reason) when it cannot be
// opened or is larger than an answer can sensibly be.
bool ReadFileDialogAnswer(const QString& path, FileDialogAnswer& answer, QString& error);
