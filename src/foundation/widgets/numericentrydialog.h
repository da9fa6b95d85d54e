#pragma once

#include <QDialog>
#include <QString>

#include <functional>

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
    int Value() const;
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

// What AskNumber asks, handed to a responder in place of the dialog (tests
// and scripted runs): it answers false for Cancel, or true with the value.
struct NumericEntryCall {
    QString title;
    QString label;
    int minimum = 0;
    int maximum = 0;
    int value = 0;
};
using NumericEntryResponder = std::function<bool(const NumericEntryCall&, int& value)>;
// Installs a responder (empty: the dialog again); returns the one before.
NumericEntryResponder SetNumericEntryResponder(NumericEntryResponder responder);

// Asks for a whole number in a modal NumericEntryDialog over the main window
// (or `parent`): the range, title and label given, the value shown with its
// text selected. True with the entered value on OK; false on Cancel.
bool AskNumber(const QString& title, const QString& label, int minimum, int maximum, int value, int& result,
               QWidget* parent = nullptr);
