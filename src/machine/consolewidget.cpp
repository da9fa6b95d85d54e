#include "machine/consolewidget.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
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

void ConsoleWidget::AppendLine(const QString& line, bool error)
{
    QTextCursor cursor(output_->document());
    cursor.movePosition(QTextCursor::End);
    if (hasLines_)
        cursor.insertBlock();
    hasLines_ = true;
    QTextCharFormat format;
    if (error)
        format.setForeground(QColor(200, 0, 0));
    cursor.insertText(line, format);
    output_->verticalScrollBar()->setValue(output_->verticalScrollBar()->maximum());
}

bool ConsoleWidget::LineIsError(int index) const
{
    const QTextBlock block = output_->document()->findBlockByNumber(index);
    if (!block.isValid())
        return false;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush))
            return true;
    return false;
}

QString ConsoleWidget::Text() const { return output_->toPlainText(); }
