#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

class QListWidgetItem;
class QPushButton;

namespace Ui {
class PresetExportChooserDialog;
}

// A list of preset names with check boxes; returns the checked ones. Serves
// exporting (action button "Export") and importing ("Import") presets.
class PresetExportChooserDialog : public QDialog
{
    Q_OBJECT
public:
    PresetExportChooserDialog(const QString& title, const QStringList& names, bool exporting,
                              const QStringList& checkedNames, QWidget* parent = nullptr);
    ~PresetExportChooserDialog() override;

    Ui::PresetExportChooserDialog* Form() const { return form.get(); }
    QPushButton* ActionButton() const { return action; }
    QStringList chosen;

public slots:
    void on_pbAll_clicked();
    void on_pbNone_clicked();
    void on_pbInvert_clicked();
    void on_PresetExportChooserDialog_accepted();
    void on_listSelect_itemChanged(QListWidgetItem* item);

private:
    std::unique_ptr<Ui::PresetExportChooserDialog> form;
    QStringList names;
    QPushButton* action = nullptr; // owned by the button box
};
