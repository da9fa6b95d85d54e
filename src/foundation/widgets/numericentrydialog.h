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

    // What a caller sets before running the dialog.
    void SetRange(int min, int max);
    void SetValue(int value);
    void SetLabel(const QString& text);
    void SelectAll();
    void SetTitle(const QString& text);

    QLabel* Caption() const { return lblCaption; }
    QLabel* EntryLabel() const { return lblEntryLabel; }
    QLabel* Status() const { return lblStatus; }
    QSpinBox* PageIndex() const { return sbPageIndex; }
    bool Accepted() const { return accepted; }
    // The number entered; 0 unless the dialog was accepted.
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
