#pragma once

#include <QTextEdit>

// The editor of the edit text dialog: pasted text arrives as plain text with
// its tabs expanded to the next multiple of four columns, counted from the
// cursor's column.
class KXTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit KXTextEdit(QWidget* parent = nullptr);

    // The text with each tab replaced by the spaces that reach the next
    // multiple of four columns; `column` is where the text starts.
    static QString ExpandTabs(const QString& text, int column);

    void insertFromMimeData(const QMimeData* source) override;
};
