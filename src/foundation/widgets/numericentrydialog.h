#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QSpinBox;

// Asks for one whole number; the importer of multi-page documents uses it to
// ask which page to load.
class NumericEntryDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NumericEntryDialog(QWidget* parent = nullptr);

    QLabel* Caption() const { return lblCaption; }
    QLabel* EntryLabel() const { return lblEntryLabel; }
    QLabel* Status() const { return lblStatus; }
    QSpinBox* PageIndex() const { return sbPageIndex; }
    bool Accepted() const { return accepted; }
    int Page() const { return page; }

private slots:
    void on_NumericEntryDialog_accepted();

private:
    QLabel* lblCaption = nullptr;
    QLabel* lblEntryLabel = nullptr;
    QSpinBox* sbPageIndex = nullptr;
    QLabel* lblStatus = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    bool accepted = false;
    int page = 0;
};
