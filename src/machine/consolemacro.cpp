/*
 * Lets the user edit a macro's label and commands: showEvent copies the two strings into the
 * widgets, and accepting copies them back.
 */
#include "machine/consolemacro.h"

#include "ui_consolemacro.h"

ConsoleMacro::ConsoleMacro(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::ConsoleMacro>())
{
    ui->setupUi(this);
}

ConsoleMacro::~ConsoleMacro() = default;

QWidget* ConsoleMacro::LabelEdit() const { return ui->leButtonLabel; }
QWidget* ConsoleMacro::ContentEdit() const { return ui->teMacro; }

bool ConsoleMacro::Edit(QWidget* parent, QString& label, QString& content)
{
    ConsoleMacro dialog(parent);
    // Set before exec, since showEvent reads them; on Cancel the caller's strings stay untouched.
    dialog.label = label;
    dialog.content = content;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    label = dialog.label;
    content = dialog.content;
    return true;
}

void ConsoleMacro::showEvent(QShowEvent* event)
{
    ui->leButtonLabel->setText(label);
    ui->teMacro->setPlainText(content);
    QDialog::showEvent(event);
}

void ConsoleMacro::on_buttonBox_accepted()
{
    // Runs before exec returns, so Edit reads the new values.
    label = ui->leButtonLabel->text();
    content = ui->teMacro->toPlainText();
}
