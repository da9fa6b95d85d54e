#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

// One kind of dated backup: the folder it lies in, filtered to the kind's
// extension, how one backup file is described and the browser's title.
// A backup's base name (up to the first dot) is its local time,
// "yyyyMMdd_hhmmss"; a file whose base name is not such a time is no backup.
class BackupHandler
{
public:
    virtual ~BackupHandler();

    // Rich text (HTML) for the details pane.
    virtual QString Describe(const QFileInfo& file) = 0;
    virtual QString GetTitle() = 0;

    // The backup time in the default locale's short date-and-time format,
    // empty when the base name is not a backup time.
    QString GetBackupTime(const QFileInfo& file) const;

    const QDir& Folder() const { return folder_; }

protected:
    BackupHandler(const QString& folder, const QString& extension);

    // "<b>Backup Created:</b> %1\n\n" for the file.
    QString Header(const QFileInfo& file) const;

private:
    QDir folder_;
};

// Preference backups: "<settings>/backup/prefs/*.kxprefs".
class PrefsBackupHandler : public BackupHandler
{
public:
    PrefsBackupHandler();
    // Used by tests to point the handler at a folder of fixtures.
    explicit PrefsBackupHandler(const QString& folder);

    QString Describe(const QFileInfo& file) override;
    QString GetTitle() override;
};

// Controller-settings backups of one device:
// "<settings>/backup/machine_settings/<GUID>/*.kxset".
class MachineBackupHandler : public BackupHandler
{
public:
    explicit MachineBackupHandler(const QString& deviceGuid);
    // Used by tests to point the handler at a folder of fixtures.
    static MachineBackupHandler ForFolder(const QString& folder);

    QString Describe(const QFileInfo& file) override;
    QString GetTitle() override;

private:
    struct InFolder {};
    MachineBackupHandler(InFolder, const QString& folder);
};
