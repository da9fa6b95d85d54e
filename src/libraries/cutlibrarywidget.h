#pragma once

#include <QDockWidget>

class QEvent;
class QLabel;
class QNumEntry;
class QTreeWidget;

// The cut (material) library panel. Until its work is built it shows
// only that it is not available yet; it already answers the main window's
// questions about the current library (AppState::cutLibrary).
class CutLibraryWidget : public QDockWidget
{
    Q_OBJECT

public:
    explicit CutLibraryWidget(QWidget* parent = nullptr);

    // The application events the main window hands on (LaserEvent ids).
    void HandleLaserEvent(QEvent* event);
    // Whether the current library has changes not yet saved.
    bool HasUnsavedChanges() const;
    // Saves the current library to its own file. False when that failed; the
    // user has then been told which file and why.
    bool SaveLibrary();
    // Makes the library file at `path` the current library. False, with the
    // file and the reason in `error`, when it cannot be read, or while the
    // current library has unsaved changes; the current library then stays.
    bool LoadLibrary(const QString& path, QString* error = nullptr);

    // ---- units and thickness texts ----
    // The thickness entry and the thickness texts of the list follow the
    // display units.
    void UpdateUnits();
    QNumEntry* ThicknessEntry() const { return neThickness; }
    QTreeWidget* CutsTree() const { return twCuts; }
    // ---- end of units and thickness texts ----

signals:
    // Every application event handed on, by id.
    void LaserEventReceived(int id);

private:
    // Thickness filter, its unit, and the list: materials at the top level,
    // their thickness entries below with the thickness in millimetres as
    // user-role data.
    QNumEntry* neThickness = nullptr;
    QLabel* lblUnits = nullptr;
    QTreeWidget* twCuts = nullptr;
};
