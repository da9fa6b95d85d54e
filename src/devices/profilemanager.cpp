/*
 * Shows the profiles of profiles.json as a flow of buttons, to start one or, outside launch mode,
 * to add, edit, duplicate and delete them. RebuildProfileButtons reads the file afresh and makes
 * the buttons, so the file and not the map in memory decides what is listed after a change. The
 * editor frame works on editedId: empty means that saving makes a new profile, otherwise the named
 * one is written. A duplicate gets its folder at once but its list entry only on saving; until
 * then unsavedDuplicateId marks it, and DropUnsavedDuplicate removes it when the user turns to
 * something else.
 */
#include "devices/profilemanager.h"

#include "ui_profilemanager.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QToolButton>

#include "foundation/startupconstants.h"
#include "foundation/widgets/flowlayout.h"
#include "foundation/widgets/messagebox.h"
#include "platform/folders.h"
#include "services/profiles.h"

namespace {
constexpr int kProfileButtonIconSize = 128;
// Names longer than this are cut on the buttons (the file may hold anything).
constexpr int kProfileShownNameLength = 40;
constexpr int kProfileMaxNameLength = 100;

// The text goes in as markup, unescaped, because the greetings contain line breaks.
// RebuildProfileButtons later puts its error paragraph in front of the closing body tag, so the
// template must keep that tag.
QString ProfileGreeting(const QString& text)
{
    return QStringLiteral("<html><head/><body><p><span style=\" font-size:14pt;\">%1</span></p></body></html>")
        .arg(text);
}

QString ProfileShownName(const QString& name)
{
    if (name.size() <= kProfileShownNameLength)
        return name;
    // One place is kept for the ellipsis: a name of 41 characters becomes its first 39 and the
    // ellipsis, 40 in all.
    return name.left(kProfileShownNameLength - 1) + QChar(0x2026);
}

// A picture id names a compiled-in picture; anything else in the file (a
// path, a URL, a huge text) shows the default picture.
bool IsProfilePictureId(const QString& id)
{
    if (id.isEmpty() || id.size() > 64)
        return false;
    for (const QChar c : id) {
        const ushort u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-'))
            return false;
    }
    return true;
}

// The id is checked before it becomes part of a path, and the picture must also exist. Failing
// either, the default picture is used, and an empty icon if that one is absent too.
QIcon ProfilePicture(const QString& id)
{
    const QString path = QStringLiteral(":/res/icons/%1.svg");
    if (IsProfilePictureId(id) && QFileInfo::exists(path.arg(id)))
        return QIcon(path.arg(id));
    const QString fallback = path.arg(StartupConstants::DefaultProfileIcon());
    return QFileInfo::exists(fallback) ? QIcon(fallback) : QIcon();
}
} // namespace

ProfileManager::ProfileManager(QWidget* parent, bool launchMode)
    : ProfileManager(parent, launchMode, GetConfigurationFolder())
{
}

ProfileManager::ProfileManager(QWidget* parent, bool launchMode, const QString& configFolder)
    : QDialog(parent), ui(std::make_unique<Ui::ProfileManager>()), launchMode(launchMode),
      configFolder(configFolder)
{
    ui->setupUi(this);
    // The limit also cuts text set by code: a name of 95 characters with a 12 character suffix for
    // a duplicate ends at 100.
    ui->txtProfileName->setMaxLength(kProfileMaxNameLength);
    // Made without a parent; insertLayout hands it to the main layout, just above the editor
    // frame.
    flow = new FlowLayout();
    auto* main = qobject_cast<QBoxLayout*>(layout());
    main->insertLayout(main->indexOf(ui->frameEdit), flow, 2);
    editedId.clear();
    RebuildProfileButtons();
    // Must run before ShowProfileEditor, which looks up its picture row in the tables filled here.
    LoadProfileIcons();
    ShowProfileEditor(false, QString(), QString());
}

ProfileManager::~ProfileManager()
{
    // However the dialog ends, a copy the user never saved does not stay.
    DropUnsavedDuplicate();
}

QString ProfileManager::JsonPath() const { return configFolder + QStringLiteral("/profiles.json"); }

// Searches backwards from key to action to button. The result is null for a key that has no
// button, such as the show-at-start setting.
QToolButton* ProfileManager::ButtonFor(const QString& key) const
{
    for (auto it = buttonMap.constBegin(); it != buttonMap.constEnd(); ++it) {
        if (it.value() != key)
            continue;
        for (QToolButton* b : profileButtons)
            if (b->defaultAction() == it.key())
                return b;
    }
    return nullptr;
}

void ProfileManager::LoadProfileIcons()
{
    ui->lstIcons->clear();
    iconRows.clear();
    // Stays -1 when there are no pictures, which tells ShowProfileEditor to select nothing.
    firstIconRow = -1;
    const QStringList names = QDir(QStringLiteral(":/res/icons/"))
                                  .entryList({QStringLiteral("profile_*.svg")}, QDir::Files,
                                             QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        if (name.endsWith(QLatin1String("profile_logo.svg")))
            continue;
        // The id is the file name without its four character ending: profile_abc.svg gives
        // profile_abc. This is what the list file stores as icon and what ProfilePicture turns
        // back into a path.
        const QString id = name.left(name.size() - 4);
        // Giving the list as parent appends the item at once, so its row can be asked for below.
        auto* item = new QListWidgetItem(QIcon(QStringLiteral(":/res/icons/") + name), QString(), ui->lstIcons);
        item->setData(Qt::UserRole, id);
        const int row = ui->lstIcons->row(item);
        iconRows.insert(id, row);
        if (firstIconRow < 0)
            firstIconRow = row;
    }
}

void ProfileManager::RebuildProfileButtons()
{
    for (QToolButton* b : profileButtons) {
        flow->removeWidget(b);
        delete b;
    }
    profileButtons.clear();
    // The keys are the actions that went with their buttons, so no old entry may stay.
    buttonMap.clear();
    // Only taken out of the layout, not deleted: it is added again behind the new buttons and so
    // stays last.
    if (addButton)
        flow->removeWidget(addButton);

    // A missing list is an empty one: no profile at all, not even the
    // default, until the user adds the first. A list that exists but cannot
    // be read is named, and kept until the user saves over it.
    profiles.clear();
    loadError.clear();
    const QString path = JsonPath();
    if (QFileInfo::exists(path)) {
        QString error;
        if (!LoadProfileConfig(path, profiles, error)) {
            qDebug().noquote() << "Error loading profiles:" << error;
            loadError = error;
            // Nothing that a failed load may have put into the map is to be listed or saved.
            profiles.clear();
        }
    }

    QString text;
    if (launchMode)
        text = tr("Please choose the profile to launch.");
    else if (profiles.isEmpty())
        text = tr("You can separate similar device types using profiles.<br/>Click the button below to add your "
                  "first profile.");
    else
        text = tr("You can separate similar device types using profiles.<br/>Choose from one of the existing "
                  "profiles below or add a new profile.");
    QString greeting = ProfileGreeting(text);
    // The message is escaped as a whole, since the label shows rich text and the error could
    // contain characters that read as markup.
    if (!loadError.isEmpty())
        greeting.replace(QLatin1String("</body>"),
                         QStringLiteral("<p style=\"color:#c0392b;\">%1</p></body>")
                             .arg(tr("profiles.json could not be read: %1").arg(loadError).toHtmlEscaped()));
    ui->lblGreeting->setText(greeting);

    for (auto it = profiles.constBegin(); it != profiles.constEnd(); ++it) {
        const QString key = it.key();
        // The start setting lives in the same map as the profiles but is not one, so it gets no
        // button.
        if (key == StartupConstants::ShowAtStartKey())
            continue;
        const bool isDefault = key == StartupConstants::DefaultProfileKey();
        const QVariantMap rec = it.value().toMap();
        auto* button = new QToolButton(this);
        auto* action = new QAction(button);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(kProfileButtonIconSize, kProfileButtonIconSize));
        if (isDefault) {
            action->setText(tr("Default"));
            action->setIcon(ProfilePicture(StartupConstants::DefaultProfileIcon()));
        } else {
            action->setText(ProfileShownName(rec.value(QStringLiteral("name")).toString()));
            action->setIcon(ProfilePicture(rec.value(QStringLiteral("icon")).toString()));
        }
        // The folder itself is not used here; the call serves as a check of the key, and its
        // reason for refusing becomes the tooltip. The default profile skips the check.
        QString folder;
        QString refused;
        const bool usable =
            isDefault || ProfileFolderForId(key, ProfileIdUse::Folder, configFolder, folder, refused);
        if (!usable) {
            // Listed so that the user sees it, but nothing can be done with
            // it: no start, no menu, no delete.
            action->setEnabled(false);
            button->setToolTip(refused);
        } else if (!launchMode && !isDefault) {
            // The menu hangs on the arrow beside the button, so a click on the button itself still
            // starts the profile. The default profile gets no menu and so cannot be deleted,
            // duplicated or edited here.
            auto* menu = new QMenu(button);
            connect(menu->addAction(tr("Delete")), &QAction::triggered, this, [this, key] { ProfileDelete(key); });
            connect(menu->addAction(tr("Duplicate")), &QAction::triggered, this,
                    [this, key] { ProfileDuplicate(key); });
            connect(menu->addAction(tr("Edit")), &QAction::triggered, this, [this, key] { ProfileEdit(key); });
            button->setMenu(menu);
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }
        buttonMap.insert(action, key);
        connect(button, &QToolButton::triggered, this, &ProfileManager::btnProfileTriggered);
        profileButtons.append(button);
        flow->addWidget(button);
    }

    // Made on the first pass only; later passes reuse it.
    if (!addButton) {
        addButton = new QToolButton(this);
        auto* action = new QAction(addButton);
        addButton->setDefaultAction(action);
        addButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        action->setText(tr("Add"));
        addButton->setIconSize(QSize(kProfileButtonIconSize, kProfileButtonIconSize));
        action->setIcon(QIcon(QStringLiteral(":/res/icons/plus-5-128.png")));
        connect(addButton, &QToolButton::triggered, this, &ProfileManager::btnAddTriggered);
    }
    if (launchMode) {
        addButton->hide();
    } else {
        flow->addWidget(addButton);
        addButton->show();
    }
    ui->chkShowAtStart->setChecked(profiles.value(StartupConstants::ShowAtStartKey()).toBool());
}

// Fills the editor and shows or hides it. Hiding also forgets editedId, while showing leaves it
// alone, so a caller that opens the editor must set or clear it. An unknown picture id selects the
// first picture.
void ProfileManager::ShowProfileEditor(bool show, const QString& name, const QString& pictureId)
{
    ui->frameEdit->setVisible(show);
    ui->txtProfileName->setText(name);
    // Set directly because the text signal does not come when the new name equals the one already
    // in the field.
    ui->pbSaveProfile->setEnabled(!name.isEmpty());
    const int row = iconRows.value(pictureId, firstIconRow);
    if (row >= 0)
        ui->lstIcons->setCurrentRow(row);
    if (!show)
        editedId.clear();
}

void ProfileManager::btnProfileTriggered(QAction* action)
{
    // Entries of a button's menu are reported through the same signal, so an action that is not in
    // the map is passed over.
    const auto it = buttonMap.constFind(action);
    if (it == buttonMap.constEnd())
        return;
    // The default profile is passed on as an empty id.
    const QString id = it.value() == StartupConstants::DefaultProfileKey() ? QString() : it.value();
    if (launchMode && id.isEmpty()) {
        // This copy goes on with the default profile.
        launched = false;
        DropUnsavedDuplicate();
        accept();
        return;
    }
    QString error;
    // On failure the dialog stays open with the editor and any unsaved copy untouched, so the user
    // can choose again.
    if (!RelaunchWithProfile(id, configFolder, launchMode, &error)) {
        MessageBoxCritical(tr("Launch Profile Failed"), tr("Unable to start the selected profile: %1").arg(error),
                           false, false, this);
        return;
    }
    launched = true;
    DropUnsavedDuplicate();
    accept();
}

void ProfileManager::btnAddTriggered(QAction*)
{
    // A new profile: whatever the editor held before is not overwritten.
    DropUnsavedDuplicate();
    ShowProfileEditor(true, QString(), QString());
    // Opening the editor does not clear this. Left from an earlier edit, it would make Save
    // overwrite that profile instead of adding one.
    editedId.clear();
}

// Writes the editor's content into the list file under editedId, or under a fresh id when that is
// empty. On failure it reports and returns, leaving unsavedDuplicateId set so that the copy's
// folder can still be removed.
void ProfileManager::SaveCurrent()
{
    QString name = ui->txtProfileName->text();
    if (name.isEmpty())
        name = tr("Profile");
    const QString id = editedId.isEmpty() ? MakeProfileId() : editedId;
    QString picture;
    if (QListWidgetItem* item = ui->lstIcons->currentItem())
        picture = item->data(Qt::UserRole).toString();
    QString error;
    if (!loadError.isEmpty() && !KeepUnreadableList(error)) {
        // Without its safety copy the unreadable list is the only copy of
        // the user's profiles: it is not overwritten.
        qDebug().noquote() << "Error keeping the unreadable profiles:" << error;
        MessageBoxCritical(tr("Save Profile Failed"),
                           tr("profiles.json could not be read and its safety copy could not be made: %1\n"
                              "Nothing was saved.")
                               .arg(error),
                           false, false, this);
        return;
    }
    // Starts from the stored record, so fields other than name and icon survive an edit; an id not
    // yet listed starts with an empty record.
    QVariantMap entry = profiles.value(id).toMap();
    entry.insert(QStringLiteral("name"), name);
    entry.insert(QStringLiteral("icon"), picture);
    profiles.insert(id, entry);
    if (!SaveProfileConfig(JsonPath(), profiles, error)) {
        qDebug().noquote() << "Error saving profiles:" << error;
        MessageBoxCritical(tr("Save Profile Failed"), tr("Error saving profiles: %1").arg(error), false, false,
                           this);
        return;
    }
    // The copy is now a listed profile. Were the mark kept, the next DropUnsavedDuplicate would
    // delete its folder.
    if (id == unsavedDuplicateId)
        unsavedDuplicateId.clear();
}

// Copies profiles.json to profiles.json.unreadable.new and then renames that to
// profiles.json.unreadable. The list itself is only read, so a false result leaves it as it was.
bool ProfileManager::KeepUnreadableList(QString& error) const
{
    // The new copy is made beside the old one first, so that an earlier
    // safety copy goes only once the new one exists.
    const QString keep = JsonPath() + QStringLiteral(".unreadable");
    const QString fresh = keep + QStringLiteral(".new");
    // QFile::copy does not overwrite, so a leftover from an earlier attempt has to go first.
    if (QFileInfo::exists(fresh) && !QFile::remove(fresh)) {
        error = tr("%1 cannot be removed").arg(QDir::toNativeSeparators(fresh));
        return false;
    }
    if (!QFile::copy(JsonPath(), fresh)) {
        error = tr("%1 cannot be written").arg(QDir::toNativeSeparators(fresh));
        return false;
    }
    // QFile::rename does not overwrite either. If the earlier safety copy cannot be removed, it
    // stays and the new one is discarded.
    if (QFileInfo::exists(keep) && !QFile::remove(keep)) {
        QFile::remove(fresh);
        error = tr("%1 cannot be replaced").arg(QDir::toNativeSeparators(keep));
        return false;
    }
    if (!QFile::rename(fresh, keep)) {
        error = tr("%1 cannot be renamed to %2")
                    .arg(QDir::toNativeSeparators(fresh), QDir::toNativeSeparators(keep));
        return false;
    }
    return true;
}

void ProfileManager::on_pbSaveProfile_clicked()
{
    // Must come first: hiding the editor empties the name field and editedId, which the save
    // reads.
    SaveCurrent();
    ShowProfileEditor(false, QString(), QString());
    RebuildProfileButtons();
}

void ProfileManager::on_pbCancelProfile_clicked()
{
    // Stored before the rebuild, which sets the tick box from the file again.
    StoreStartupChoice();
    DropUnsavedDuplicate();
    ShowProfileEditor(false, QString(), QString());
    RebuildProfileButtons();
}

void ProfileManager::on_txtProfileName_textChanged(const QString& text)
{
    ui->pbSaveProfile->setEnabled(!text.isEmpty());
}

void ProfileManager::ProfileDelete(const QString& id)
{
    const QString name = profiles.value(id).toMap().value(QStringLiteral("name")).toString();
    if (!MessageBoxWarning(tr("Delete Profile"), tr("Are you sure you want to delete profile \"%1\"?").arg(name),
                           true, true, this))
        return;
    QString error;
    // The list is written only after DeleteProfile has succeeded, so a refused delete leaves the
    // file unchanged.
    if (!DeleteProfile(id, configFolder, profiles, error) || !SaveProfileConfig(JsonPath(), profiles, error)) {
        MessageBoxCritical(tr("Delete Profile Failed"), tr("Unable to delete the selected profile: %1").arg(error),
                           false, false, this);
        return;
    }
    // With the editor still open on the deleted id, Save would put the profile back into the list.
    if (editedId == id)
        ShowProfileEditor(false, QString(), QString());
    RebuildProfileButtons();
}

void ProfileManager::ProfileDuplicate(const QString& id)
{
    DropUnsavedDuplicate();
    QString newId;
    QString error;
    if (!DuplicateProfile(id, configFolder, profiles, newId, error)) {
        MessageBoxCritical(tr("Duplicate Profile Failed"),
                           tr("Unable to duplicate the selected profile: %1").arg(error), false, false, this);
        return;
    }
    // Read before the rebuild, which reloads the map from the file, where the copy is not yet
    // listed.
    const QVariantMap rec = profiles.value(newId).toMap();
    RebuildProfileButtons();
    editedId = newId;
    // From here until a successful save the copy counts as abandoned as soon as the user leaves
    // it.
    unsavedDuplicateId = newId;
    ShowProfileEditor(true,
                      rec.value(QStringLiteral("name")).toString() +
                          tr(" (Duplicate)", "adj: A is a *duplicate* of B"),
                      rec.value(QStringLiteral("icon")).toString());
}

void ProfileManager::ProfileEdit(const QString& id)
{
    if (!profiles.contains(id))
        return;
    // Opening another profile gives up a copy still waiting to be saved, together with its folder.
    DropUnsavedDuplicate();
    const QVariantMap rec = profiles.value(id).toMap();
    editedId = id;
    ShowProfileEditor(true, rec.value(QStringLiteral("name")).toString(),
                      rec.value(QStringLiteral("icon")).toString());
}

// Does nothing when no copy is pending, so each way out of the dialog can call it and the
// destructor can call it again.
void ProfileManager::DropUnsavedDuplicate()
{
    if (unsavedDuplicateId.isEmpty())
        return;
    // The copy was never listed: remove its folder through the one service
    // that checks the id, on a map of its own.
    QVariantMap scratch;
    QString error;
    // A failure is only logged, and the mark is cleared all the same, so the removal is not tried
    // twice.
    if (!DeleteProfile(unsavedDuplicateId, configFolder, scratch, error))
        qWarning().noquote() << "The unsaved copy of a profile could not be removed:" << error;
    // Otherwise a later Save would list an id whose folder was to be removed.
    if (editedId == unsavedDuplicateId)
        editedId.clear();
    unsavedDuplicateId.clear();
}

void ProfileManager::StoreStartupChoice()
{
    // An unreadable list is not overwritten by a tick.
    if (!loadError.isEmpty())
        return;
    const QString key = StartupConstants::ShowAtStartKey();
    const bool ticked = ui->chkShowAtStart->isChecked();
    // A missing key is written even when the box is not ticked, so that the choice is on record;
    // an unchanged one causes no write.
    if (profiles.contains(key) && profiles.value(key).toBool() == ticked)
        return;
    profiles.insert(key, ticked);
    QString error;
    if (!SaveProfileConfig(JsonPath(), profiles, error)) {
        qDebug().noquote() << "Error saving profiles:" << error;
        MessageBoxCritical(tr("Save Profile Failed"), tr("Error saving profiles: %1").arg(error), false, false,
                           this);
    }
}

void ProfileManager::on_buttonBox_accepted()
{
    StoreStartupChoice();
    DropUnsavedDuplicate();
    accept();
}

void ProfileManager::closeEvent(QCloseEvent* event)
{
    // In launch mode the tick box is hidden, so there is no choice to store.
    if (!launchMode)
        StoreStartupChoice();
    DropUnsavedDuplicate();
    QDialog::closeEvent(event);
}

void ProfileManager::showEvent(QShowEvent* event)
{
    // Hidden before the size hint is taken, so that these widgets do not count towards the width.
    if (launchMode) {
        ui->chkShowAtStart->hide();
        ui->buttonBox->hide();
    }
    // The width is capped at 500 and the height fixed: a hint of 640 gives 500 by 320, one of 420
    // gives 420 by 320.
    resize(qMin(sizeHint().width(), 500), 320);
    QDialog::showEvent(event);
}
