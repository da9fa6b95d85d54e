#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TarnixChooserDialog;
}

// The first start of a Tarnix owner: one button per model. A pressed button
// accepts the dialog with the model's device type name; Cancel, Escape and
// closing leave the name empty.
class TarnixChooserDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TarnixChooserDialog(QWidget* parent = nullptr);
    ~TarnixChooserDialog() override;

    QString ChosenProtocol() const { return chosen; }
    Ui::TarnixChooserDialog* Form() const { return ui.get(); }

private slots:
    void on_pbTarnix2_clicked();
    void on_pbTarnixA4_clicked();
    void on_pbTarnixA3_clicked();

private:
    void Choose(const QString& protocolName);

    std::unique_ptr<Ui::TarnixChooserDialog> ui;
    QString chosen;
};
