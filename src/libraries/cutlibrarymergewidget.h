#pragma once

#include <QDialog>

#include "libraries/cutlibrarymerger.h"

class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTreeWidget;

// The merge dialog: shows the merged list with the origin of every entry,
// lets the user choose what happens to entries in both libraries, and saves
// the result under a file name of their choice.
class CutLibraryMergeWidget : public QDialog
{
    Q_OBJECT

public:
    explicit CutLibraryMergeWidget(QWidget* parent = nullptr);

    CutLibraryMerger& Merger() { return merger; }
    // The file the merged library was written to; empty until then (and
    // after a cancelled or failed save).
    QString TargetPath() const { return targetPath; }
    void SetTargetPath(const QString& path) { targetPath = path; }
    int Mode() const { return mode; }
    QTreeWidget* ResultTree() const { return twLibrary; }

public slots:
    void DoMerge();
    void on_rbKeepNew_clicked();
    void on_rbRenameNew_clicked();
    void on_rbKeepOriginal_clicked();
    void on_rbRenameOriginal_clicked();
    void on_buttonBox_accepted();

private:
    void UpdateMode();

    QString targetPath;
    CutLibraryMerger merger;
    int mode = CutLibraryMerger::KeepNew;

    QLabel* label = nullptr;
    QTreeWidget* twLibrary = nullptr;
    QGroupBox* groupBox = nullptr;
    QRadioButton* rbKeepNew = nullptr;
    QRadioButton* rbRenameNew = nullptr;
    QRadioButton* rbKeepOriginal = nullptr;
    QRadioButton* rbRenameOriginal = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
};
