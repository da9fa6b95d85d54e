#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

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
