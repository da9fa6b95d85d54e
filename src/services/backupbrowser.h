#pragma once

#include <QDialog>
#include <QFileInfoList>
#include <QString>

#include <memory>

class BackupHandler;
class QMenu;
class QShowEvent;
namespace Ui {
class BackupBrowser;
}

// Lists the valid backups of one kind, oldest first, describes the selected
// one and hands the caller the path of the one chosen with "Load". Loading
// it is the caller's work.
class BackupBrowser : public QDialog
{
    Q_OBJECT

public:
    // `handler` is not owned and must outlive the dialog.
    explicit BackupBrowser(BackupHandler* handler, QWidget* parent = nullptr);
    ~BackupBrowser() override;

    // The absolute path of the backup last selected; empty until a row is.
    QString ChosenPath() const { return chosenPath_; }

    Ui::BackupBrowser* Form() const { return ui_.get(); }

public slots:
    void on_lstBackups_currentRowChanged(int row);
    void on_contextMenu(const QPoint& pos);
    void on_CopyPath();
    void on_CopyContent();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillBackupList();

    std::unique_ptr<Ui::BackupBrowser> ui_;
    QFileInfoList backups_;
    QMenu* menu_ = nullptr;
    QString chosenPath_;
    BackupHandler* handler_;
};
