#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class ConsoleMacro;
}

// "Edit Macro": the label of one macro button and the commands it sends.
// The caller sets both, runs the dialog and reads them back after OK.
class ConsoleMacro : public QDialog
{
    Q_OBJECT

public:
    explicit ConsoleMacro(QWidget* parent = nullptr);
    ~ConsoleMacro() override;

    QString label;
    QString content;

    // Runs the dialog on a label and its commands; after OK both hold what
    // the user accepted and the answer is true.
    static bool Edit(QWidget* parent, QString& label, QString& content);

    QWidget* LabelEdit() const;
    QWidget* ContentEdit() const;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_buttonBox_accepted();

private:
    std::unique_ptr<Ui::ConsoleMacro> ui;
};
