#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class ChecklistEditDialog;
}

class DeviceProfile;

// Edits a device's job checklist: free-text reminders, one per line, shown
// for confirmation before a job starts. The caller loads the text, runs the
// dialog, and stores ChecklistText() when it was accepted and IsModified().
class ChecklistEditDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ChecklistEditDialog(QWidget* parent = nullptr);
    ~ChecklistEditDialog() override;

    // Loads the device's checklist to edit and shows it; the dialog then
    // counts as unchanged. The dialog never writes to the profile: the caller
    // stores ChecklistText() when it wants to.
    void SetChecklist(DeviceProfile* profile);
    void SetChecklistText(const QString& text);

    // Whose checklist is edited; null when only a text was loaded.
    DeviceProfile* Owner() const { return owner; }

    // True when the editor's text differs from the loaded one.
    bool IsModified() const;

    // The text to store: the edited text after OK, the loaded text after
    // Cancel; empty before the dialog ends.
    QString ChecklistText() const { return checklistText; }

private slots:
    void on_teChecklist_textChanged();
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();

private:
    QString checklistText;
    std::unique_ptr<Ui::ChecklistEditDialog> form;
    DeviceProfile* owner = nullptr;
    QString initialText;
    QString currentText;
    bool changed = false;
};
