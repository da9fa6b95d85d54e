/*
 * Lists the files stored on a controller and runs, times or deletes them through the current
 * protocol. Commands address a file by its row position or its stored name, depending on the
 * protocol, so the rows must keep the order the controller listed. Every deletion or time
 * calculation ends in RefreshList, which rebuilds the rows from the controller's answer. That
 * rebuild discards the old row items and resets the status line, so the commands copy the texts
 * they need beforehand and report failures afterwards.
 */
#include "machine/laserfileswidget.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "controller/protocol.h"
#include "controller/storedfilename.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "platform/inputmodifiers.h"

namespace {

constexpr int kDeletePauseMs = 100;
constexpr int kCalcTimePauseMs = 200;
// Column 1 shows an escaped name; this role keeps the name as received, which is the one sent back
// in commands.
constexpr int kNameRole = Qt::UserRole;

// The style's standard icon stands in where the desktop's icon theme has none of that name.
QPushButton* Button(QWidget* parent, const char* name, const char* themeIcon, QStyle::StandardPixmap fallback)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumHeight(36);
    b->setIcon(QIcon::fromTheme(QLatin1String(themeIcon), QApplication::style()->standardIcon(fallback)));
    return b;
}

// Controller text goes into a question box that would read markup.
QString PlainQuestion(const QString& text) { return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal); }

} // namespace

LaserFilesWidget::LaserFilesWidget(QWidget* parent) : QDockWidget(tr("File List"), parent)
{
    setObjectName(QStringLiteral("LaserFilesWidget"));
    resize(373, 347);
    // These defaults must be set before RetranslateUi runs below, since it reaches currentProtocol
    // through UpdateRunButtonText and calling an empty std::function throws. Asking anew at each
    // use also means the panel holds no protocol pointer that could go stale.
    currentProtocol = [] {
        AppState* app = AppState::Current();
        return app ? app->protocol.get() : nullptr;
    };
    heldModifiers = [] { return InputModifiers::Query(); };
    pause = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };

    container = new QWidget(this);
    container->setObjectName(QStringLiteral("container"));
    twFiles = new QTreeWidget(container);
    twFiles->setObjectName(QStringLiteral("twFiles"));
    twFiles->setColumnCount(3);
    twFiles->setRootIsDecorated(false);
    twFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    twFiles->setColumnWidth(0, 50);
    twFiles->setColumnWidth(1, 100);
    twFiles->setColumnWidth(2, 100);
    lbStatus = new QLabel(container);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    // Status messages can contain file names from the controller, so they must not be read as
    // markup.
    lbStatus->setTextFormat(Qt::PlainText);
    lbStatus->setWordWrap(true);
    lbStatus->hide();

    pbRefresh = Button(container, "pbRefresh", "view-refresh", QStyle::SP_BrowserReload);
    pbRun = Button(container, "pbRun", "media-playback-start", QStyle::SP_MediaPlay);
    pbUpload = Button(container, "pbUpload", "go-up", QStyle::SP_ArrowUp);
    pbDelete = Button(container, "pbDelete", "edit-delete", QStyle::SP_TrashIcon);
    pbCalcTime = Button(container, "pbCalcTime", "appointment-new", QStyle::SP_FileDialogInfoView);
    pbDownload = Button(container, "pbDownload", "go-down", QStyle::SP_ArrowDown);
    pbDeleteAll = Button(container, "pbDeleteAll", "edit-delete", QStyle::SP_TrashIcon);
    for (QPushButton* b : {pbUpload, pbDownload})
        b->setIconSize(QSize(20, 20));
    auto* grid = new QGridLayout;
    grid->addWidget(pbRefresh, 0, 0);
    grid->addWidget(pbRun, 0, 1);
    grid->addWidget(pbUpload, 0, 2);
    grid->addWidget(pbDelete, 1, 0);
    grid->addWidget(pbCalcTime, 1, 1);
    grid->addWidget(pbDownload, 1, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(2);
    bottom->addWidget(pbDeleteAll, 1);
    auto* layout = new QVBoxLayout(container);
    layout->setSpacing(2);
    layout->setContentsMargins(3, 2, 3, 2);
    layout->addWidget(twFiles, 1);
    layout->addWidget(lbStatus);
    layout->addLayout(grid);
    layout->addLayout(bottom);
    setWidget(container);
    RetranslateUi();

    // No row is selected yet, so the buttons that need one start disabled; SelectionChanged
    // enables them later.
    pbRun->setEnabled(false);
    pbDelete->setEnabled(false);
    pbCalcTime->setEnabled(false);
    pbDownload->setEnabled(false);
    // Nothing here reads a stored file back yet; the button waits hidden.
    pbDownload->hide();

    connect(pbRefresh, &QPushButton::clicked, this, &LaserFilesWidget::Refresh);
    connect(pbRun, &QPushButton::clicked, this, &LaserFilesWidget::RunSelected);
    connect(pbUpload, &QPushButton::clicked, this, &LaserFilesWidget::uploadRequested);
    connect(pbDelete, &QPushButton::clicked, this, &LaserFilesWidget::DeleteSelected);
    connect(pbDeleteAll, &QPushButton::clicked, this, &LaserFilesWidget::DeleteAll);
    connect(pbCalcTime, &QPushButton::clicked, this, &LaserFilesWidget::CalcTime);
    connect(twFiles, &QTreeWidget::itemSelectionChanged, this, &LaserFilesWidget::SelectionChanged);
}

void LaserFilesWidget::UpdateControls(bool enabled)
{
    // A disabled container also disables its children, so with enabled false Run and Upload stay
    // unusable despite the calls below. With enabled true, Run is on even without a selection, and
    // RunSelected then returns without acting.
    container->setEnabled(enabled);
    for (QPushButton* b : {pbUpload, pbRun}) {
        b->setVisible(true);
        b->setEnabled(true);
    }
    UpdateRunButtonText();
}

void LaserFilesWidget::UpdateRunButtonText()
{
    // The text is chosen only when this runs, so it has to be called again after the protocol
    // changes.
    Protocol* protocol = currentProtocol();
    if (protocol && protocol->GetName() == QLatin1String("Tarnix Pro")) {
        //: Queue selected file for execution
        pbRun->setText(tr("Queue"));
    } else {
        //: Start running selected file
        pbRun->setText(tr("Start"));
    }
}

// Sets the fixed texts and can be repeated after a language change. The status line keeps the
// language it was written in until its next message.
void LaserFilesWidget::RetranslateUi()
{
    setWindowTitle(tr("File List"));
    twFiles->setHeaderLabels({QStringLiteral(" # "),
                              //: name of file on laser
                              tr("Name"),
                              //: info about file on laser
                              tr("Info")});
    pbRefresh->setText(tr("Refresh"));
    pbUpload->setText(tr("Upload"));
    pbDelete->setText(tr("Delete"));
    pbCalcTime->setText(tr("Calc Time"));
    pbDownload->setText(tr("Download"));
    pbDeleteAll->setText(tr("Delete All Files"));
    UpdateRunButtonText();
}

QString LaserFilesWidget::RowName(const QTreeWidgetItem* row) { return row->data(1, kNameRole).toString(); }

int LaserFilesWidget::SelectedIndex() const
{
    const QList<QTreeWidgetItem*> selected = twFiles->selectedItems();
    // The position doubles as the controller's file index, counted from 0 while the first column
    // counts from 1. Sorting the rows would make index commands act on the wrong file.
    return selected.isEmpty() ? -1 : twFiles->indexOfTopLevelItem(selected.first());
}

QString LaserFilesWidget::SelectedRowName() const
{
    const QList<QTreeWidgetItem*> selected = twFiles->selectedItems();
    return selected.isEmpty() ? QString() : RowName(selected.first());
}

// Characters outside Latin-1 are lost in this conversion, so the commands in this class send
// SelectedRowName instead.
QByteArray LaserFilesWidget::SelectedName() const { return SelectedRowName().toLatin1(); }

QString LaserFilesWidget::StatusText() const { return lbStatus->text(); }

void LaserFilesWidget::SetStatus(const QString& text)
{
    lbStatus->setText(text);
    // An empty message hides the label and gives its space back to the list.
    lbStatus->setVisible(!text.isEmpty());
}

void LaserFilesWidget::Refresh() { RefreshList(); }

bool LaserFilesWidget::RefreshList()
{
    Protocol* protocol = currentProtocol();
    if (!protocol)
        return false;
    // Files are read into a local list first, so the tree is cleared only once the controller has
    // answered.
    QVector<StoredFileEntry> files;
    if (!protocol->ListFiles(files, true)) {
        // The rows of the last list stay.
        SetStatus(tr("The controller did not send its file list"));
        return false;
    }
    // Deletes the row items and with them the selection; item pointers taken earlier are invalid
    // from here on.
    twFiles->clear();
    // With 10,500 files listed, 10,000 rows appear and the status gives both figures.
    const int shown = qMin(files.size(), kMostRows);
    QList<QTreeWidgetItem*> rows;
    rows.reserve(shown);
    for (int i = 0; i < shown; ++i) {
        auto* row = new QTreeWidgetItem(
            {QString::number(i + 1), StoredFileDisplayName(files[i].name), StoredFileDisplayName(files[i].info)});
        row->setData(1, kNameRole, files[i].name);
        rows.append(row);
    }
    twFiles->addTopLevelItems(rows);
    for (int c = 0; c < 3; ++c)
        twFiles->resizeColumnToContents(c);
    // A complete list clears the status, which is why callers set their own failure message after
    // the refresh.
    SetStatus(files.size() > shown
                  ? tr("Showing the first %1 of the %2 files the controller listed").arg(shown).arg(files.size())
                  : QString());
    // If nothing was selected before, clearing the tree sends no selection signal. This direct
    // call then still turns Run off after UpdateControls has enabled it.
    SelectionChanged();
    return true;
}

void LaserFilesWidget::SelectionChanged()
{
    const int n = twFiles->selectedItems().size();
    Protocol* protocol = currentProtocol();
    // Deletion accepts several rows, while the other commands handle exactly one.
    pbDelete->setEnabled(n >= 1);
    pbCalcTime->setEnabled(n == 1 && protocol && protocol->SupportsFileTimeCalc());
    pbDownload->setEnabled(n == 1 && protocol && protocol->SupportsFileDownload());
    pbRun->setEnabled(n == 1);
}

void LaserFilesWidget::RunSelected()
{
    Protocol* protocol = currentProtocol();
    if (!protocol || SelectedIndex() < 0)
        return;
    // The protocol reports its own trouble.
    if (protocol->DeletesFilesByIndex())
        protocol->RunStoredFileAt(SelectedIndex());
    else
        protocol->RunStoredFile(SelectedRowName());
}

void LaserFilesWidget::CalcTime()
{
    Protocol* protocol = currentProtocol();
    const int index = SelectedIndex();
    if (!protocol || index < 0)
        return;
    // Both texts are taken before RefreshList deletes the row they come from.
    const QString name = SelectedRowName();
    const QString shown = twFiles->topLevelItem(index)->text(1);
    const bool asked =
        protocol->DeletesFilesByIndex() ? protocol->CalcStoredFileTime(index) : protocol->CalcStoredFileTimeByName(name);
    pause(kCalcTimePauseMs);
    // The refresh follows even when the request failed, so the rows match the controller either
    // way. Of two failures, the one in the calculation is reported.
    const bool listed = RefreshList();
    if (!asked)
        SetStatus(tr("The controller did not compute the time of %1").arg(shown));
    else if (!listed)
        SetStatus(tr("The time of %1 was asked for, but the file list could not be read").arg(shown));
}

void LaserFilesWidget::DeleteSelected()
{
    Protocol* protocol = currentProtocol();
    QList<QTreeWidgetItem*> rows = twFiles->selectedItems();
    if (!protocol || rows.isEmpty())
        return;
    if (!(heldModifiers() & Qt::ShiftModifier)) {
        const QString text = rows.size() == 1
            ? tr("Are you sure you want to delete '%1'?").arg(rows.first()->text(1))
            : tr("Are you sure you want to delete the selected files?");
        if (!MessageBoxWarning(tr("Delete file(s)?"), PlainQuestion(text), true, false, this))
            return;
    }
    // The last position first, so the positions still to go stay valid.
    QString failed;
    // With positions 2, 5 and 7 selected, 7 goes first, then 5, then 2; starting with 2 would
    // shift the others to 4 and 6 on the controller. The rows in the tree stay until the final
    // refresh, so their positions still match the listing throughout.
    while (!rows.isEmpty()) {
        const auto last = std::max_element(rows.begin(), rows.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
            return twFiles->indexOfTopLevelItem(a) < twFiles->indexOfTopLevelItem(b);
        });
        QTreeWidgetItem* row = *last;
        const bool deleted = protocol->DeletesFilesByIndex() ? protocol->DeleteFile(twFiles->indexOfTopLevelItem(row))
                                                             : protocol->DeleteFileNamed(RowName(row));
        pause(kDeletePauseMs);
        // The first failure ends the loop: files already deleted stay deleted, and the remaining
        // rows are not tried. The shown name is copied because the refresh below destroys the row.
        if (!deleted) {
            failed = row->text(1);
            break;
        }
        // Erasing invalidates the iterator, so each pass searches for the highest position again.
        rows.erase(last);
    }
    RefreshList();
    // A failed deletion replaces any message the refresh has left, including one about an
    // unreadable list.
    if (!failed.isNull())
        SetStatus(tr("Deleting %1 failed").arg(failed));
}

void LaserFilesWidget::DeleteAll()
{
    Protocol* protocol = currentProtocol();
    if (!protocol)
        return;
    if (!(heldModifiers() & Qt::ShiftModifier)
        && !MessageBoxWarning(tr("Delete all files?"), tr("Are you sure you want to delete all hosted files?"), true,
                              false, this))
        return;
    // Sent as a single request, independent of the selection and of the row limit. The list is
    // read again even after a failure, as some files may already be gone.
    const bool deleted = protocol->DeleteAllFiles();
    RefreshList();
    if (!deleted)
        SetStatus(tr("Deleting all files failed"));
}
