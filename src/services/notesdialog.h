#pragma once

#include <QDialog>

class Document;
class QCheckBox;
class QDialogButtonBox;
class QTextEdit;

// "Project Notes": edits the notes a project file carries and whether they
// open with the project.
class NotesDialog : public QDialog
{
    Q_OBJECT

public:
    // `document` is not owned; null: the application's document.
    explicit NotesDialog(QWidget* parent = nullptr, Document* document = nullptr);

    QTextEdit* textEdit = nullptr;
    QCheckBox* checkBox = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

public slots:
    void on_buttonBox_accepted();

private:
    Document* document_;
};
