#pragma once

#include <QDialog>
#include <QHash>
#include <QKeySequence>
#include <QSet>
#include <QString>

#include <memory>

class ActionRegistry;
class QAction;
class QTreeWidgetItem;
namespace Ui {
class HotKeyEditor;
}

// "Hotkey Editor": gives the main window's commands other shortcuts. A
// change takes effect at once; OK writes "hotkeys.json", Cancel puts back
// the shortcuts the editor found when it opened.
class HotKeyEditor : public QDialog
{
    Q_OBJECT

public:
    // `registry` is not owned and must outlive the dialog. `hotkeysPath`
    // empty: "hotkeys.json" of the settings folder.
    explicit HotKeyEditor(ActionRegistry* registry, QWidget* parent = nullptr,
                          const QString& hotkeysPath = QString());
    ~HotKeyEditor() override;

    Ui::HotKeyEditor* Form() const { return ui_.get(); }
    QAction* CurrentAction() const { return currentAction_; }

    void PopulateCategories();
    void ShowSearchResults();

public slots:
    void on_lwCategories_currentRowChanged(int row);
    void on_twCommands_itemSelectionChanged();
    void on_ksEditKey_editingFinished();
    void on_pbClear_clicked();
    void on_leSearch_textChanged(const QString& text);
    void on_pbExport_clicked();
    void on_pbImport_clicked();
    void on_pbResetAll_clicked();
    void on_HotKeyEditor_accepted();
    void reject() override;

private:
    void AddCommandRow(QAction* action);
    void FinishCommandRows();
    void RefuseSequence(const QString& text);

    std::unique_ptr<Ui::HotKeyEditor> ui_;
    ActionRegistry* registry_;
    QString hotkeysPath_;
    QSet<QString> freeKeys_;
    QString searchText_;
    QString uncategorized_;
    QAction* currentAction_ = nullptr;
    // The shortcuts as the editor found them, for Cancel.
    QHash<QAction*, QKeySequence> opening_;
};
