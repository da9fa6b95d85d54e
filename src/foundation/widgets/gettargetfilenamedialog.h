#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class GetTargetFilenameDialog;
}

class Protocol;

// Asks for a file name: the name a job file gets in a controller's memory
// (with the choice to overwrite existing files), or a new name for an import
// whose name is taken.
class GetTargetFilenameDialog : public QDialog
{
    Q_OBJECT

public:
    explicit GetTargetFilenameDialog(QWidget* parent = nullptr);
    ~GetTargetFilenameDialog() override;

    // Fills the dialog. The name is cut to the maximum length (0 or less:
    // no limit). A disabled check box explains why in its tool tip.
    void Setup(const QString& title, const QString& prompt, const QString& name, int maxLength,
               bool overwriteChecked, bool overwriteEnabled);

    // Asks over the main window; true and the new name when the user
    // pressed OK, otherwise the name is left as it was.
    static bool AskFilename(const QString& title, const QString& prompt, int maxLength,
                            QString& name);

    QString Name() const { return name; }
    QByteArray NameLatin1() const { return nameLatin1; }  // as a controller expects it
    // The line edit takes printable ASCII only (a controller reads a byte
    // from 0x80 on as a command and a zero byte as the end of the name).
    void RestrictToPrintableAscii();
    bool Overwrite() const { return overwrite; }

private slots:
    void on_GetTargetFilenameDialog_accepted();

private:
    QByteArray nameLatin1;
    QString name;
    bool overwrite = false;
    std::unique_ptr<Ui::GetTargetFilenameDialog> form;
};

// Asks for the name of a file to store in a controller's memory. True when
// the user accepted: the name (Latin-1 bytes) and the overwrite flag are then
// the chosen ones; false leaves both as they were.
bool PromptTargetFilename(Protocol* protocol, const QString& title, const QString& prompt,
                          int maxLength, QByteArray& name, bool& overwrite,
                          bool overwriteEnabled);

// What PromptTargetFilename and AskFilename ask, handed to a responder in
// place of the dialog (tests and scripted runs): it answers false for
// Cancel, or true with the name (for AskFilename: UTF-8) and the overwrite
// flag set.
struct TargetFilenameCall
{
    QString title;
    QString prompt;
    int maxLength = 0;
    bool overwriteEnabled = false;
};
using TargetFilenameResponder = std::function<bool(const TargetFilenameCall&, QByteArray& name, bool& overwrite)>;
// Installs a responder (empty: the dialog again); returns the one before.
TargetFilenameResponder SetTargetFilenameResponder(TargetFilenameResponder responder);
