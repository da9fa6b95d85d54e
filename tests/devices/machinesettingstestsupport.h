#pragma once

// What the controller-settings editor tests share: an application record
// with a device, the recording controller, the message-box and file-dialog
// seams answered by the test, and the editor opened as exec() would.

#include "devicestestsupport.h"
#include "settingsrecorder.h"

#include "devices/machinesettings.h"
#include "devices/propertytree.h"
#include "foundation/clock.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "platform/folders.h"
#include "ui_machinesettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

class MachineSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(GetMachineSettingsBackupRoot()).removeRecursively();
        auto d = std::make_unique<DeviceProfile>();
        d->Name = QStringLiteral("Bench laser");
        d->GUID = QStringLiteral("Ab3De6Gh9K");
        device = d.get();
        record.state.preferences->DeviceList.push_back(std::move(d));
        record.state.deviceProfile = device;
        Clock::SetFixedNow(QDateTime(QDate(2026, 12, 15), QTime(12, 0, 0)));
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call;
            const int yes = call.buttons.indexOf(QStringLiteral("&Yes"));
            const bool answer = answers.isEmpty() ? false : answers.takeFirst();
            return answer && yes >= 0 ? yes : call.escapeButton;
        });
        previousFiles = SetFileDialogResponder([this](const FileDialogRequest& request, int&) {
            fileRequests << request;
            return fileAnswers.isEmpty() ? QStringList() : QStringList{fileAnswers.takeFirst()};
        });
    }
    void TearDown() override
    {
        dialog.reset();
        SetMessageBoxResponder(previousBox);
        SetFileDialogResponder(previousFiles);
        Clock::SetFixedNow(QDateTime());
    }

    // Builds the editor and lets its queued first read run, as exec() does.
    MachineSettings& Open()
    {
        dialog = std::make_unique<MachineSettings>();
        dialog->SetProtocol(&protocol);
        const int before = protocol.reads;
        for (int i = 0; i < 1000 && protocol.reads == before; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(protocol.reads, before + 1) << "the queued read did not run";
        return *dialog;
    }

    PropertyTreeModel* Model() const { return dialog->Tree()->Model(); }

    // Edits a setting as the user does, through the tree's value column.
    bool Edit(int id, const QVariant& value, int role = Qt::EditRole)
    {
        PropertyTreeModel::Handle p = dialog->PropertyFor(id);
        return p && Model()->setData(Model()->IndexOf(p, 1), value, role);
    }

    QString BackupFolder() const { return GetMachineSettingsBackupFolder(device->GUID); }
    QStringList Backups() const
    {
        return QDir(BackupFolder()).entryList({QStringLiteral("*.kxset")}, QDir::Files, QDir::Name);
    }
    bool Asked(const QString& title) const
    {
        for (const MessageBoxCall& c : boxes)
            if (c.title == title)
                return true;
        return false;
    }

    static bool WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

    // Reads a value out of a settings file with jq, which did not write it.
    static QString JqQuery(const QString& path, const QString& filter)
    {
        QProcess jq;
        jq.start(QStringLiteral("jq"), {QStringLiteral("-c"), filter, path});
        if (!jq.waitForFinished(60000) || jq.exitCode() != 0)
            return QStringLiteral("<jq failed: %1>").arg(QString::fromUtf8(jq.readAllStandardError()));
        return QString::fromUtf8(jq.readAllStandardOutput()).trimmed();
    }

    DevicesRecord record;
    DeviceProfile* device = nullptr;
    SettingsRecorder protocol;
    std::unique_ptr<MachineSettings> dialog;
    QList<MessageBoxCall> boxes;
    QList<bool> answers;   // Yes or No for the next boxes; No when none is left
    QList<FileDialogRequest> fileRequests;
    QStringList fileAnswers;
    MessageBoxResponder previousBox;
    FileDialogResponder previousFiles;
};
