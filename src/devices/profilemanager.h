#pragma once

#include <QDialog>
#include <QHash>
#include <QString>
#include <QVariantMap>

#include <memory>

class FlowLayout;
class QAction;
class QCloseEvent;
class QShowEvent;
class QToolButton;

namespace Ui {
class ProfileManager;
}

// Lists the preference profiles as large buttons. In launch mode (at
// start-up) the user only picks the profile to start; in management mode a
// profile can also be added, renamed, given another picture, duplicated or
// deleted. Choosing a profile starts a new copy of the program on its
// folder; `Launched()` then answers true.
//
// Every folder is reached through the profile services, which accept only
// real profile ids under the configuration folder: an id from
// "profiles.json" that they refuse is shown as a disabled row that cannot be
// deleted, and the dialog never builds a path of its own.
class ProfileManager : public QDialog
{
    Q_OBJECT

public:
    ProfileManager(QWidget* parent, bool launchMode);
    // The same on another configuration folder (tests).
    ProfileManager(QWidget* parent, bool launchMode, const QString& configFolder);
    ~ProfileManager() override;

    bool Launched() const { return launched; }
    Ui::ProfileManager* Form() const { return ui.get(); }
    // The button of a profile ("**default**" for the default one); null when
    // the list has none for it.
    QToolButton* ButtonFor(const QString& key) const;
    QToolButton* AddButton() const { return addButton; }
    QString EditedProfileId() const { return editedId; }
    // The reason "profiles.json" could not be read; empty when it could.
    QString LoadError() const { return loadError; }

public slots:
    void btnProfileTriggered(QAction* action);
    void btnAddTriggered(QAction* action = nullptr);
    void SaveCurrent();
    void ProfileDelete(const QString& id);
    void ProfileDuplicate(const QString& id);
    void ProfileEdit(const QString& id);

private slots:
    void on_pbSaveProfile_clicked();
    void on_pbCancelProfile_clicked();
    void on_txtProfileName_textChanged(const QString& text);
    void on_buttonBox_accepted();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void RebuildProfileButtons();
    void LoadProfileIcons();
    void ShowProfileEditor(bool show, const QString& name, const QString& pictureId);
    void StoreStartupChoice();
    // A copy made by Duplicate that was never saved goes again.
    void DropUnsavedDuplicate();
    QString JsonPath() const;
    // Copies the unreadable "profiles.json" to "profiles.json.unreadable";
    // false with the reason when that copy does not exist afterwards.
    bool KeepUnreadableList(QString& error) const;

    std::unique_ptr<Ui::ProfileManager> ui;
    bool launched = false;
    bool launchMode = false;
    QString configFolder;
    FlowLayout* flow = nullptr;              // owned by the dialog's layout
    QList<QToolButton*> profileButtons;      // owned by the dialog
    QToolButton* addButton = nullptr;        // owned by the dialog
    QHash<QAction*, QString> buttonMap;      // default action -> profile key
    QHash<QString, int> iconRows;            // picture id -> row of lstIcons
    int firstIconRow = -1;
    QVariantMap profiles;
    QString editedId;
    QString unsavedDuplicateId;
    QString loadError;                       // "profiles.json" exists but cannot be read
};
