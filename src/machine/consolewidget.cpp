#include "machine/consolewidget.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "foundation/widgets/pendingfeature.h"

ConsoleWidget::ConsoleWidget(QWidget* parent) : QDockWidget(tr("Console"), parent)
{
    setObjectName(QStringLiteral("ConsoleWidget"));
    auto* contents = new QWidget(this);
    output_ = new QPlainTextEdit(contents);
    output_->setReadOnly(true);
    output_->setMaximumBlockCount(2000);
    command_ = new QLineEdit(contents);
    command_->setPlaceholderText(tr("Command"));
    MarkPending(command_);
    auto* layout = new QVBoxLayout(contents);
    layout->addWidget(output_, 1);
    layout->addWidget(command_);
    setWidget(contents);
}

void ConsoleWidget::AppendLine(const QString& line) { output_->appendPlainText(line); }

QString ConsoleWidget::Text() const { return output_->toPlainText(); }
