/*
 * Shows the outcome of a library merge and lets the user settle conflicts before saving it. The
 * opener has to open both files through Merger() and call DoMerge once; after that a click on a
 * radio button reaches UpdateMode, which merges again when the mode has changed. The target path
 * works both ways: going in it suggests a folder and a name, coming out it names the saved file,
 * or is empty when nothing was saved.
 */
#include "libraries/cutlibrarymergewidget.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTreeWidget>

#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "libraries/cutlibrary.h"
#include "libraries/cutlibraryentry.h"

CutLibraryMergeWidget::CutLibraryMergeWidget(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CutLibraryMergeWidget"));
    setWindowTitle(tr("Merge Cut Library"));
    auto* grid = new QGridLayout(this);
    label = new QLabel(tr("Result:"), this);
    label->setObjectName(QStringLiteral("label"));
    twLibrary = new QTreeWidget(this);
    twLibrary->setObjectName(QStringLiteral("twLibrary"));
    twLibrary->setHeaderHidden(true);
    twLibrary->setRootIsDecorated(false);
    groupBox = new QGroupBox(tr("In case of identical names:"), this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto* inner = new QGridLayout(groupBox);
    rbKeepNew = new QRadioButton(tr("Replace mine with the new one"), groupBox);
    rbKeepNew->setObjectName(QStringLiteral("rbKeepNew"));
    // Has to agree with the initial value of mode, or the first click on another button would be
    // compared with the wrong one.
    rbKeepNew->setChecked(true);
    rbKeepOriginal = new QRadioButton(tr("Keep the original"), groupBox);
    rbKeepOriginal->setObjectName(QStringLiteral("rbKeepOriginal"));
    rbRenameNew = new QRadioButton(tr("Rename the new one"), groupBox);
    rbRenameNew->setObjectName(QStringLiteral("rbRenameNew"));
    rbRenameOriginal = new QRadioButton(tr("Rename the original"), groupBox);
    rbRenameOriginal->setObjectName(QStringLiteral("rbRenameOriginal"));
    inner->addWidget(rbKeepNew, 0, 0);
    inner->addWidget(rbKeepOriginal, 0, 1);
    inner->addWidget(rbRenameNew, 1, 0);
    inner->addWidget(rbRenameOriginal, 1, 1);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(label, 0, 0);
    grid->addWidget(twLibrary, 1, 0);
    grid->addWidget(groupBox, 2, 0);
    grid->addWidget(buttonBox, 3, 0);
    // Only rejected is connected by hand. The accepted signal reaches on_buttonBox_accepted by
    // name, and the dialog closes there once the file is written.
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Finds the slots by object name, so the names must be set before this call.
    QMetaObject::connectSlotsByName(this);
    resize(480, 420);
}

void CutLibraryMergeWidget::DoMerge()
{
    // Replaces the previous result and its entries; the rows below copy texts only, so they hold
    // no pointer into it.
    merger.Merge(mode);
    twLibrary->clear();
    for (const auto& item : merger.ResultItems()) {
        auto* row = new QTreeWidgetItem(twLibrary);
        row->setText(0, item.first->GetDisplayPath());
        const quint8 flags = item.second;
        const QString mine = tr("This is a material from your library");
        const QString theirs = tr("This is a material from the new library");
        switch (flags) {
        // The cases are sums of Origin flags. 2 is FromNew alone.
        case 2:
            row->setBackground(0, QColor(224, 255, 224));
            row->setToolTip(0, theirs);
            break;
        // 5 is FromMine with ReplacedDifferent (1 + 4), 9 is FromMine with SuffixedCopy (1 + 8).
        case 5:
        case 9:
            row->setBackground(0, QColor(192, 255, 192));
            row->setToolTip(0, mine);
            break;
        // 6 is FromNew with ReplacedDifferent (2 + 4), 10 is FromNew with SuffixedCopy (2 + 8).
        case 6:
        case 10:
            row->setBackground(0, QColor(255, 192, 192));
            row->setToolTip(0, theirs);
            break;
        default:
            row->setToolTip(0, mine);
            break;
        }
    }
    // The merger lists unmatched entries before matched ones, so the rows are sorted by their text
    // here.
    twLibrary->sortItems(0, Qt::AscendingOrder);
}

void CutLibraryMergeWidget::UpdateMode()
{
    int chosen = mode;
    if (rbKeepNew->isChecked())
        chosen = CutLibraryMerger::KeepNew;
    else if (rbRenameNew->isChecked())
        chosen = CutLibraryMerger::RenameNew;
    else if (rbKeepOriginal->isChecked())
        chosen = CutLibraryMerger::KeepOriginal;
    else if (rbRenameOriginal->isChecked())
        chosen = CutLibraryMerger::RenameOriginal;
    // A click on the button already chosen would give the same result, so the merge is not
    // repeated.
    if (chosen == mode)
        return;
    mode = chosen;
    DoMerge();
}

// The clicked signal comes from the user and not from setChecked, so the constructor's preset
// starts no merge.
void CutLibraryMergeWidget::on_rbKeepNew_clicked() { UpdateMode(); }
void CutLibraryMergeWidget::on_rbRenameNew_clicked() { UpdateMode(); }
void CutLibraryMergeWidget::on_rbKeepOriginal_clicked() { UpdateMode(); }
void CutLibraryMergeWidget::on_rbRenameOriginal_clicked() { UpdateMode(); }

void CutLibraryMergeWidget::on_buttonBox_accepted()
{
    CutLibrary* result = merger.Result();
    if (!result) {
        // The suggested path must not survive a failure, as the caller would take it for a saved
        // file.
        targetPath.clear();
        reject();
        return;
    }
    const QFileInfo info(targetPath);
    const QStringList chosen =
        ShowFileDialog(this, tr("Save Merged Cut Library"), {tr("Kestrelux Cut Libraries (*.ckx)")},
                       info.absolutePath(), FileDialogSave, info.completeBaseName(), QStringLiteral("ckx"));
    // Cancelling the file question cancels the merge: nothing is read back
    // and the current library stays as it is.
    if (chosen.isEmpty() || chosen.first().isEmpty()) {
        targetPath.clear();
        reject();
        return;
    }
    const QString path = chosen.first();
    if (!result->SaveToFile(path)) {
        MessageBoxCritical(tr("Library save failed"), tr("The library failed to save"), false, false, this);
        targetPath.clear();
        reject();
        return;
    }
    targetPath = path;
    accept();
}
