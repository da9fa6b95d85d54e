/*
 * The dialog copies a document's notes and show-on-open flag into its widgets when it is built,
 * and copies them back only when OK is pressed, so Cancel leaves the document untouched. Without
 * any document it still opens, but stores nothing.
 */
#include "services/notesdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"

NotesDialog::NotesDialog(QWidget* parent, Document* document)
    : QDialog(parent)
    , document_(document)
{
    if (!document_ && AppState::Current())
        document_ = AppState::Current()->document.get();
    setObjectName(QStringLiteral("NotesDialog"));
    setWindowTitle(tr("Project Notes"));
    resize(528, 345);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Notes"), this);
    group->setObjectName(QStringLiteral("groupBox_2"));
    auto* groupLayout = new QVBoxLayout(group);
    textEdit = new QTextEdit(group);
    textEdit->setObjectName(QStringLiteral("textEdit"));
    // The notes are exchanged as plain text, so pasted formatting is not taken in.
    textEdit->setAcceptRichText(false);
    QFont font = textEdit->font();
    font.setPointSize(12);
    textEdit->setFont(font);
    groupLayout->addWidget(textEdit);
    layout->addWidget(group);
    checkBox = new QCheckBox(tr("Show on File Open"), this);
    checkBox->setObjectName(QStringLiteral("checkBox"));
    layout->addWidget(checkBox);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttonBox);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // This binds on_buttonBox_accepted to the child named "buttonBox". It must run after the
    // children exist and have their object names; renaming either the slot or the object breaks
    // the saving without a compile error.
    QMetaObject::connectSlotsByName(this);

    if (document_) {
        textEdit->setPlainText(document_->notes);
        checkBox->setChecked(document_->showNotesOnLoad == 1);
    }
}

void NotesDialog::on_buttonBox_accepted()
{
    if (!document_)
        return;
    // Written back as 0 or 1 only; a stored value other than 1 was shown unchecked and becomes 0
    // here.
    document_->showNotesOnLoad = checkBox->isChecked() ? 1 : 0;
    document_->notes = textEdit->toPlainText();
    // Marked modified even when nothing changed.
    SendLaserEvent(LaserEventId::DocumentModified);
}
