/*
 * Asks for a whole number within a range. AskNumber is the way in: an installed responder answers
 * in place of the dialog; otherwise a dialog on the stack gets its range, texts and value, runs
 * modally and is read. Either way the result is written only on acceptance.
 */
#include "foundation/widgets/numericentrydialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

#include "foundation/appstate.h"

NumericEntryDialog::NumericEntryDialog(QWidget* parent) : QDialog(parent)
{
    // The name is part of the wiring: connectSlotsByName at the end of the constructor uses it to
    // match on_NumericEntryDialog_accepted to this dialog's own accepted signal.
    setObjectName(QStringLiteral("NumericEntryDialog"));
    resize(315, 123);
    setWindowTitle(tr("Dialog"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* grid = new QGridLayout(this);
    lblCaption = new QLabel(tr("The file you are trying to load is a multi-page document.\n"
                               "Which page would you like to load?"),
                            this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblEntryLabel = new QLabel(tr("Page number (0 to N): "), this);
    lblEntryLabel->setObjectName(QStringLiteral("lblEntryLabel"));
    sbPageIndex = new QSpinBox(this);
    sbPageIndex->setObjectName(QStringLiteral("sbPageIndex"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));

    grid->addWidget(lblCaption, 0, 0, 1, 3);
    grid->addWidget(lblEntryLabel, 1, 1);
    grid->addWidget(sbPageIndex, 1, 2);
    grid->addWidget(lblStatus, 2, 0, 1, 3);
    grid->addWidget(buttonBox, 3, 1, 1, 2);
    // Column 0 takes the spare width, which keeps the entry row and the buttons to the right.
    grid->setColumnStretch(0, 2);

    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QMetaObject::connectSlotsByName(this);
}

void NumericEntryDialog::SetRange(int min, int max) { sbPageIndex->setRange(min, max); }

void NumericEntryDialog::SetValue(int value) { sbPageIndex->setValue(value); }

void NumericEntryDialog::SetLabel(const QString& text) { lblEntryLabel->setText(text); }

// Selecting the text lets the first typed digit replace the suggested value, so call it after
// SetValue.
void NumericEntryDialog::SelectAll()
{
    sbPageIndex->selectAll();
    sbPageIndex->setFocus();
}

void NumericEntryDialog::SetTitle(const QString& text) { setWindowTitle(text); }

void NumericEntryDialog::on_NumericEntryDialog_accepted()
{
    accepted = true;
    page = sbPageIndex->value();
}

int NumericEntryDialog::Value() const
{
    return sbPageIndex->value();
}

namespace {

NumericEntryResponder& NumericResponder()
{
    static NumericEntryResponder responder;
    return responder;
}

} // namespace

NumericEntryResponder SetNumericEntryResponder(NumericEntryResponder responder)
{
    // A moved-from function is in an unspecified state, so the new responder is assigned right
    // away. An empty one brings the dialog back.
    NumericEntryResponder before = std::move(NumericResponder());
    NumericResponder() = std::move(responder);
    return before;
}

bool AskNumber(const QString& title, const QString& label, int minimum, int maximum, int value, int& result,
               QWidget* parent)
{
    if (NumericResponder()) {
        // Starts at the suggestion, so a responder that accepts without giving a number confirms
        // it.
        int answer = value;
        if (!NumericResponder()(NumericEntryCall{title, label, minimum, maximum, value}, answer))
            return false;
        // Held to the range as the spin box would do: with 1 to 5, an answer of 9 becomes 5.
        result = qBound(minimum, answer, maximum);
        return true;
    }
    if (!parent) {
        const AppState* state = AppState::Current();
        parent = state ? state->MainWidget.load() : nullptr;
    }
    NumericEntryDialog dialog(parent);
    // The range goes before the value, because a spin box clamps what it is given: with Qt's
    // default range of 0 to 99, a value of 150 would become 99.
    dialog.SetRange(minimum, maximum);
    dialog.setWindowTitle(title);
    dialog.SetLabel(label);
    dialog.SetValue(value);
    dialog.SelectAll();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Closing only hides the dialog, so its spin box can still be read.
    result = dialog.Value();
    return true;
}
