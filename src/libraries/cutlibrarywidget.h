#pragma once

#include <QDockWidget>
#include <QIcon>

#include <functional>
#include <memory>

class CutLibrary;
class CutLibraryEntry;
class CutSetting;
class QCheckBox;
class QComboBox;
class QDialog;
class QEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QNumEntry;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The "Material Library" panel: chooses the current library file
// (AppState::cutLibrary), shows its entries as material > thickness >
// description, creates, edits, duplicates and deletes entries, copies
// ("Assign") or links ("Link") an entry to the selected layer, and manages
// the library files (new, load, save, save as, merge, rename, unload).
// Every change is written to the library's file at once when it has one.
class CutLibraryWidget : public QDockWidget
{
    Q_OBJECT

public:
    explicit CutLibraryWidget(QWidget* parent = nullptr);
    ~CutLibraryWidget() override;

    // ---- what the main window gives the panel ----
    // The layer selected in the layer list, or null.
    void SetLayerQuery(std::function<CutSetting*()> query) { layerQuery = std::move(query); }
    // Shows a status message (text, highlighted).
    void SetStatusSink(std::function<void(const QString&, bool)> sink) { statusSink = std::move(sink); }
    // Opens the layer settings editor on an entry's setting; true when it was
    // changed. Without one "Edit Cut" is not available.
    void SetEntryEditor(std::function<bool(CutSetting&)> editor);
    // Runs a modal dialog (the merge); tests answer it. Empty: exec().
    void SetDialogRunner(std::function<int(QDialog*)> runner) { dialogRunner = std::move(runner); }
    // A device change begins: until it ends, a library that fails to load
    // is reported at most once.
    void SetReportOnce();
    // The device change has ended: every failed load is reported again.
    void EndReportOnce();

    // The application events the main window hands on (LaserEvent ids).
    void HandleLaserEvent(QEvent* event);
    bool event(QEvent* event) override;
    // Whether the current library has changes not yet saved.
    bool HasUnsavedChanges() const;

    // ---- library files ----
    // Saves the current library; asks for a file with `saveAs` or when it
    // has none. False when nothing was saved; the user has been told why.
    bool SaveLibrary(bool saveAs = false);
    // Makes the library file at `path` the current library (empty: asks for
    // a file). Unsaved changes are offered for saving first; a file read only
    // in part is offered to keep or refuse. False, with the file and the
    // reason in `error`, when the current library stays.
    bool LoadLibrary(const QString& path, QString* error = nullptr);
    // Leaves no library current. Unsaved changes are offered for saving;
    // false (and the library kept) on Cancel or a failed save.
    bool UnloadLibrary(bool offerRemoval);
    void RefreshLibraryChoice();
    void SelectCurrentLibrary();
    void SetDeviceLibraryPath(const QString& path);
    void OfferRemoveFromList(const QString& path);
    QString GetLibraryStartFolder() const;
    void Retranslate();

    // ---- the entry tree ----
    void RebuildTree(bool expand);
    void AddEntryToTree(const CutLibraryEntry* entry, bool select, bool expand);
    QTreeWidgetItem* FindEntryItem(const CutLibraryEntry* entry) const;
    CutLibraryEntry* GetSelectedEntry() const;
    void PruneEmptyTreeItems();
    // Copies (or links) the selected entry to the selected layer as one
    // undo step. False when the pair does not fit.
    bool ApplyEntryToLayer(bool link);

    // ---- units and thickness texts ----
    // The thickness entry and the thickness texts of the list follow the
    // display units.
    void UpdateUnits();
    QNumEntry* ThicknessEntry() const { return neThickness; }
    QTreeWidget* CutsTree() const { return twCuts; }

public slots:
    void on_pbCreate_clicked();
    void on_pbAssign_clicked();
    void on_pbLink_clicked();
    void on_pbEditMat_clicked();
    void on_pbEditDesc_clicked();
    void on_pbDelete_clicked();
    void on_pbOK_clicked();
    void on_pbCancel_clicked();
    void on_twCuts_itemSelectionChanged();
    void on_pbDuplicate_clicked();
    void on_pbLoad_clicked();
    void on_pbSaveAs_clicked();
    void on_pbSave_clicked();
    void on_leDescription_returnPressed();
    void on_cbNoThickness_clicked(bool checked);
    void on_pbNew_clicked();
    void on_pbMerge_clicked();
    void on_twCuts_itemDoubleClicked(QTreeWidgetItem* item, int column);
    void on_cmbLibraryChoice_currentIndexChanged(int index);
    void on_pbUnload_clicked();
    void on_pbRename_clicked();
    void on_txtLibName_returnPressed();
    void on_cmbLibraryChoice_customContextMenuRequested(const QPoint& position);

signals:
    // Every application event handed on, by id.
    void LaserEventReceived(int id);

private:
    void BuildForm();
    CutLibrary& Library() const;
    // Offers unsaved changes for saving as the window's close does; false
    // on Cancel or a failed save.
    bool KeepOrSaveChanges();
    // After a change: modified, and written when the library has a file.
    void SaveAfterChange();
    bool CreateEntryFromForm(bool& keepPage);
    bool ApplyNameEdit();
    void OnOk();
    void SetEntryIcon(const CutLibraryEntry* entry, QTreeWidgetItem* item);
    void SetRenameMode(bool on);
    QTreeWidgetItem* FindOrCreateTreeItem(QTreeWidgetItem* parent, const QString& text, float thickness,
                                          int level, bool create, bool expand);
    QString ThicknessText(float thickness, const QString& title) const;
    void ShowEditPage(const CutLibraryEntry* entry);
    void ReportLoadFailure(const QString& path);

    std::function<CutSetting*()> layerQuery;
    std::function<void(const QString&, bool)> statusSink;
    std::function<bool(CutSetting&)> entryEditor;
    std::function<int(QDialog*)> dialogRunner;

    int editMode = 0;
    std::unique_ptr<CutSetting> scratch;
    QIcon lineIcon;
    QIcon imageIcon;
    QIcon fillIcon;
    bool reportOnce = false;
    bool failureReported = false;
    bool refreshing = false;
    bool renaming = false;
    qint32 editedEntryId = 0;

    QLabel* label_4 = nullptr;
    QComboBox* cmbLibraryChoice = nullptr;
    QLineEdit* txtLibName = nullptr;
    QPushButton* pbRename = nullptr;
    QPushButton* pbUnload = nullptr;
    QTreeWidget* twCuts = nullptr;
    QStackedWidget* swPanes = nullptr;
    QWidget* pgButtons = nullptr;
    QWidget* pgEdit = nullptr;
    QGroupBox* groupBox = nullptr;
    QPushButton* pbAssign = nullptr;
    QPushButton* pbLink = nullptr;
    QPushButton* pbCreate = nullptr;
    QPushButton* pbEditMat = nullptr;
    QPushButton* pbEditDesc = nullptr;
    QPushButton* pbDuplicate = nullptr;
    QPushButton* pbDelete = nullptr;
    QGroupBox* groupBox_2 = nullptr;
    QPushButton* pbLoad = nullptr;
    QPushButton* pbSave = nullptr;
    QPushButton* pbSaveAs = nullptr;
    QPushButton* pbNew = nullptr;
    QPushButton* pbMerge = nullptr;
    QLabel* label = nullptr;
    QLineEdit* leMaterial = nullptr;
    QLabel* label_2 = nullptr;
    QCheckBox* cbNoThickness = nullptr;
    QNumEntry* neThickness = nullptr;
    QLabel* lblUnits = nullptr;
    QLabel* lblNoThickTitle = nullptr;
    QLineEdit* leNoThickTitle = nullptr;
    QLabel* label_3 = nullptr;
    QLineEdit* leDescription = nullptr;
    QPushButton* pbOK = nullptr;
    QPushButton* pbCancel = nullptr;
};
