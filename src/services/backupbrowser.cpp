/*
 * Shows the backups a handler finds in its folder as rows of time and size, with the handler's
 * description of the current row beside them. The constructor fills the list once, and showing the
 * dialog selects the last row, which drives the details pane and the chosen path. Row numbers
 * index backups_ directly, so the list widget and that array must be filled together and in the
 * same order.
 */
#include "services/backupbrowser.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>

#include "foundation/readatmost.h"
#include "foundation/regularfile.h"
#include "services/backuphandler.h"
#include "ui_backupbrowser.h"

namespace {
// "Copy Backup Content" puts text on the clipboard; a settings copy is far
// smaller than this.
constexpr qint64 kMaxCopiedBytes = qint64(64) << 20;
}  // namespace

BackupBrowser::BackupBrowser(BackupHandler* handler, QWidget* parent)
    : QDialog(parent)
    , ui_(std::make_unique<Ui::BackupBrowser>())
    , handler_(handler)
{
    ui_->setupUi(this);
    // The accept role makes this button emit accepted, which closes the dialog with an accepted
    // result.
    ui_->buttonBox->addButton(tr("Load"), QDialogButtonBox::AcceptRole);
    ui_->buttonBox->addButton(QDialogButtonBox::Cancel);
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    setWindowTitle(handler_->GetTitle());
    chosenPath_.clear();
    FillBackupList();
    ui_->txtBackupDetails->setHtml(
        backups_.isEmpty() ? tr("<br/><br/><br/><center><b>No valid backups found.</b></center>")
                           : tr("<br/><br/><br/><center><b>Select any item to the left to view details.</b></center>"));

    ui_->lstBackups->setSelectionMode(QAbstractItemView::SingleSelection);
    ui_->lstBackups->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui_->lstBackups->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_->lstBackups, &QWidget::customContextMenuRequested, this, &BackupBrowser::on_contextMenu);

    menu_ = new QMenu(this);
    menu_->addAction(tr("Copy Backup Path"), this, &BackupBrowser::on_CopyPath);
    menu_->addAction(tr("Copy Backup Content"), this, &BackupBrowser::on_CopyContent);
}

BackupBrowser::~BackupBrowser() = default;

void BackupBrowser::FillBackupList()
{
    // This is a copy of the handler's folder, so the filter and sorting set here do not reach the
    // handler, while its name filter still applies.
    QDir folder = handler_->Folder();
    folder.setFilter(QDir::Files);
    // Fixed-width time names sort by age: "20240131_235959" comes before "20240201_000000".
    folder.setSorting(QDir::Name | QDir::IgnoreCase);
    backups_.clear();
    QStringList rows;
    for (const QFileInfo& file : folder.entryInfoList()) {
        const QString when = handler_->GetBackupTime(file);
        // A skipped file must be added to neither list, or later rows would point at the wrong
        // backup.
        if (when.isEmpty())
            continue;
        backups_.append(file);
        rows.append(QStringLiteral("%1 (%2)").arg(
            when, locale().formattedDataSize(file.size(), 2, QLocale::DataSizeIecFormat)));
    }
    ui_->lstBackups->clear();
    ui_->lstBackups->addItems(rows);
}

void BackupBrowser::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (backups_.isEmpty())
        return;
    // With three backups this selects row 2, the newest, and the row-change slot then replaces the
    // hint text.
    ui_->lstBackups->setCurrentRow(backups_.size() - 1);
    ui_->lstBackups->scrollToBottom();
}

void BackupBrowser::on_lstBackups_currentRowChanged(int row)
{
    // Clearing the list or having no selection reports row -1, which keeps the previous details
    // and path.
    if (row < 0 || row >= backups_.size())
        return;
    ui_->txtBackupDetails->setHtml(handler_->Describe(backups_[row]));
    chosenPath_ = backups_[row].absoluteFilePath();
}

void BackupBrowser::on_contextMenu(const QPoint& pos)
{
    menu_->popup(ui_->lstBackups->mapToGlobal(pos));
}

void BackupBrowser::on_CopyPath()
{
    const int row = ui_->lstBackups->currentRow();
    if (row < 0 || row >= backups_.size())
        return;
    QGuiApplication::clipboard()->setText(backups_[row].absoluteFilePath());
}

void BackupBrowser::on_CopyContent()
{
    const int row = ui_->lstBackups->currentRow();
    if (row < 0 || row >= backups_.size())
        return;
    RegularFile file;
    QString error;
    if (!file.OpenForReading(backups_[row].absoluteFilePath(), error))
        return;
    // Asking for one byte past the limit tells a file of exactly 67,108,864 bytes, which is
    // copied, from a larger one, which leaves the clipboard unchanged.
    const QByteArray bytes = ReadAtMost(file, kMaxCopiedBytes + 1);
    if (bytes.size() > kMaxCopiedBytes)
        return;
    QGuiApplication::clipboard()->setText(QString::fromUtf8(bytes));
}
