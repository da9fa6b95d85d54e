/*
 * Obtains a file name from an installed responder or, without one, from a modal dialog.
 * PromptTargetFilename reduces the name to printable ASCII before asking and again afterwards,
 * while AskFilename keeps the full Unicode text. Both write to the caller's variables only after
 * acceptance, so a cancel changes nothing.
 */
#include "foundation/widgets/gettargetfilenamedialog.h"

#include "foundation/appstate.h"
#include "ui_gettargetfilenamedialog.h"

#include <QRegularExpressionValidator>

namespace {

constexpr int kMinimumWidth = 400;

TargetFilenameResponder& Responder()
{
    // One instance shared by both prompts and SetTargetFilenameResponder; it starts empty, which
    // tests as false and selects the dialog.
    static TargetFilenameResponder responder;
    return responder;
}

// Keeps the bytes 0x20 .. 0x7E of a name.
QByteArray PrintableOnly(const QByteArray& name)
{
    QByteArray out;
    for (char c : name) {
        // Other bytes are dropped, not replaced, so the name can shrink, even to nothing: A, 0x09,
        // B becomes AB.
        if (static_cast<quint8>(c) >= 0x20 && static_cast<quint8>(c) <= 0x7E)
            out.append(c);
    }
    return out;
}

QWidget* MainWindowOrNone()
{
    AppState* state = AppState::Current();
    return state ? state->MainWidget.load() : nullptr;
}

} // namespace

GetTargetFilenameDialog::GetTargetFilenameDialog(QWidget* parent)
    : QDialog(parent), form(std::make_unique<Ui::GetTargetFilenameDialog>())
{
    form->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

GetTargetFilenameDialog::~GetTargetFilenameDialog() = default;

void GetTargetFilenameDialog::Setup(const QString& title, const QString& prompt,
                                    const QString& name, int maxLength, bool overwriteChecked,
                                    bool overwriteEnabled)
{
    setWindowTitle(title);
    form->lblLabel->setText(prompt);

    form->defaultOverwrite->setChecked(overwriteChecked);
    form->defaultOverwrite->setEnabled(overwriteEnabled);
    form->defaultOverwrite->setToolTip(
        overwriteEnabled ? QString()
                         : tr("Kestrelux can't check existing files in your machine's memory."));

    // QLineEdit's own default when no limit is given.
    form->leEdit->setMaxLength(maxLength > 0 ? maxLength : 32767);
    // Must follow setMaxLength, since the line edit cuts the text to the limit in force: with 8,
    // PROFILE123 becomes PROFILE1.
    form->leEdit->setText(name);
    form->leEdit->selectAll();

    // Read back from the line edit, so Name() already holds the cut text before the user accepts.
    this->name = form->leEdit->text();
    nameLatin1 = this->name.toLatin1();
}

void GetTargetFilenameDialog::on_GetTargetFilenameDialog_accepted()
{
    // The getters return these copies and not the live fields, so the user's edits show in them
    // only after this slot has run.
    name = form->leEdit->text();
    nameLatin1 = name.toLatin1();
    overwrite = form->defaultOverwrite->isChecked();
}

bool GetTargetFilenameDialog::AskFilename(const QString& title, const QString& prompt,
                                          int maxLength, QString& name)
{
    if (Responder()) {
        // Answered as the controller prompt is; the name travels as UTF-8.
        QByteArray chosen = name.toUtf8();
        bool overwrite = false;
        if (!Responder()(TargetFilenameCall{title, prompt, maxLength, false}, chosen, overwrite))
            return false;
        name = QString::fromUtf8(chosen);
        // Lengths count UTF-16 units. With a limit of 8, a high surrogate at index 7 would lose
        // its partner, so the cut is then made at 7.
        if (maxLength > 0 && name.size() > maxLength)
            name.truncate(name.at(maxLength - 1).isHighSurrogate() ? maxLength - 1 : maxLength);
        return true;
    }
    GetTargetFilenameDialog dlg(MainWindowOrNone());
    dlg.Setup(title, prompt, name, maxLength, false, false);
    dlg.setMinimumWidth(kMinimumWidth);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    name = dlg.Name();
    return true;
}

void GetTargetFilenameDialog::RestrictToPrintableAscii()
{
    // The validator matches the whole text, so the pattern needs no anchors. The line edit is its
    // parent and deletes it.
    form->leEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\x20-\\x7E]*")), form->leEdit));
}

TargetFilenameResponder SetTargetFilenameResponder(TargetFilenameResponder responder)
{
    // Handed back so that a caller can reinstall it afterwards. The moved-from function has no
    // specified content until the next line assigns it.
    TargetFilenameResponder before = std::move(Responder());
    Responder() = std::move(responder);
    return before;
}

bool PromptTargetFilename(Protocol* /*protocol*/, const QString& title, const QString& prompt,
                          int maxLength, QByteArray& name, bool& overwrite,
                          bool overwriteEnabled)
{
    // A stored name with other bytes is proposed without them.
    QByteArray chosen = PrintableOnly(name);
    // The question works on copies, so returning false leaves the caller's name and flag alone.
    bool chosenOverwrite = overwrite;
    if (Responder()) {
        if (!Responder()(TargetFilenameCall{title, prompt, maxLength, overwriteEnabled}, chosen, chosenOverwrite))
            return false;
    } else {
        GetTargetFilenameDialog dlg(MainWindowOrNone());
        dlg.RestrictToPrintableAscii();
        dlg.Setup(title, prompt, QString::fromLatin1(chosen), maxLength, overwrite, overwriteEnabled);
        dlg.setMinimumWidth(kMinimumWidth);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        chosen = dlg.NameLatin1();
        chosenOverwrite = dlg.Overwrite();
    }
    // A responder may return any bytes, so they are filtered again, and before the cut so that
    // dropped bytes do not use up the limit: with 4, A, 0x09, BCDE gives ABCD, where cutting first
    // would give ABC.
    name = PrintableOnly(chosen);
    if (maxLength > 0)
        name = name.left(maxLength);
    overwrite = chosenOverwrite;
    return true;
}
