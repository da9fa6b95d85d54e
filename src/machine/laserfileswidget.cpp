#include "machine/laserfileswidget.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "controller/protocol.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "foundation/widgets/pendingfeature.h"

namespace {

constexpr int kDeletePauseMs = 100;

QPushButton* Button(QWidget* parent, const char* name)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumHeight(36);
    return b;
}

} // namespace

LaserFilesWidget::LaserFilesWidget(QWidget* parent) : QDockWidget(tr("File List"), parent)
{
    setObjectName(QStringLiteral("LaserFilesWidget"));
    currentProtocol = [] {
        AppState* app = AppState::Current();
        return app ? app->protocol.get() : nullptr;
    };
    heldModifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };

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

    pbRefresh = Button(container, "pbRefresh");
    pbRun = Button(container, "pbRun");
    pbUpload = Button(container, "pbUpload");
    pbDelete = Button(container, "pbDelete");
    pbCalcTime = Button(container, "pbCalcTime");
    pbDeleteAll = Button(container, "pbDeleteAll");
    auto* grid = new QGridLayout;
    grid->addWidget(pbRefresh, 0, 0);
    grid->addWidget(pbRun, 0, 1);
    grid->addWidget(pbUpload, 0, 2);
    grid->addWidget(pbDelete, 1, 0);
    grid->addWidget(pbCalcTime, 1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(2);
    bottom->addWidget(pbDeleteAll, 1);
    auto* layout = new QVBoxLayout(container);
    layout->setSpacing(2);
    layout->setContentsMargins(3, 2, 3, 2);
    layout->addWidget(twFiles, 1);
    layout->addLayout(grid);
    layout->addLayout(bottom);
    setWidget(container);
    RetranslateUi();

    pbRun->setEnabled(false);
    pbDelete->setEnabled(false);
    // No controller this program drives computes run times yet.
    MarkPending(pbCalcTime);

    connect(pbRefresh, &QPushButton::clicked, this, &LaserFilesWidget::Refresh);
    connect(pbRun, &QPushButton::clicked, this, &LaserFilesWidget::RunSelected);
    connect(pbUpload, &QPushButton::clicked, this, &LaserFilesWidget::uploadRequested);
    connect(pbDelete, &QPushButton::clicked, this, &LaserFilesWidget::DeleteSelected);
    connect(pbDeleteAll, &QPushButton::clicked, this, &LaserFilesWidget::DeleteAll);
    connect(twFiles, &QTreeWidget::itemSelectionChanged, this, &LaserFilesWidget::SelectionChanged);
}

void LaserFilesWidget::UpdateControls(bool enabled)
{
    container->setEnabled(enabled);
    for (QPushButton* b : {pbUpload, pbRun}) {
        b->setVisible(true);
        b->setEnabled(true);
    }
    UpdateRunButtonText();
}

void LaserFilesWidget::UpdateRunButtonText()
{
    Protocol* protocol = currentProtocol();
    if (protocol && protocol->GetName() == QLatin1String("Tarnix Pro")) {
        //: Queue selected file for execution
        pbRun->setText(tr("Queue"));
    } else {
        //: Start running selected file
        pbRun->setText(tr("Start"));
    }
}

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
    pbDeleteAll->setText(tr("Delete All Files"));
    UpdateRunButtonText();
}

int LaserFilesWidget::SelectedIndex() const
{
    const QList<QTreeWidgetItem*> selected = twFiles->selectedItems();
    return selected.isEmpty() ? -1 : twFiles->indexOfTopLevelItem(selected.first());
}

QByteArray LaserFilesWidget::SelectedName() const
{
    const QList<QTreeWidgetItem*> selected = twFiles->selectedItems();
    return selected.isEmpty() ? QByteArray() : selected.first()->text(1).toLatin1();
}

void LaserFilesWidget::Refresh()
{
    Protocol* protocol = currentProtocol();
    if (!protocol)
        return;
    QVector<StoredFileEntry> files;
    if (!protocol->ListFiles(files, true))
        return;
    twFiles->clear();
    for (int i = 0; i < files.size(); ++i)
        twFiles->addTopLevelItem(new QTreeWidgetItem({QString::number(i + 1), files[i].name, files[i].info}));
    for (int c = 0; c < 3; ++c)
        twFiles->resizeColumnToContents(c);
    SelectionChanged();
}

void LaserFilesWidget::SelectionChanged()
{
    const int n = twFiles->selectedItems().size();
    pbDelete->setEnabled(n >= 1);
    pbRun->setEnabled(n == 1);
}

void LaserFilesWidget::RunSelected()
{
    Protocol* protocol = currentProtocol();
    if (!protocol || SelectedIndex() < 0)
        return;
    if (protocol->DeletesFilesByIndex())
        protocol->RunStoredFileAt(SelectedIndex());
    else
        protocol->RunStoredFile(QString::fromLatin1(SelectedName()));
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
        if (!MessageBoxWarning(tr("Delete file(s)?"), text, true, false, this))
            return;
    }
    // From the last position down, so the positions still to go stay valid.
    std::sort(rows.begin(), rows.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return twFiles->indexOfTopLevelItem(a) > twFiles->indexOfTopLevelItem(b);
    });
    for (QTreeWidgetItem* row : rows) {
        const bool deleted = protocol->DeletesFilesByIndex() ? protocol->DeleteFile(twFiles->indexOfTopLevelItem(row))
                                                             : protocol->DeleteFileNamed(row->text(1));
        QThread::msleep(kDeletePauseMs);
        if (!deleted)
            break;
    }
    Refresh();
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
    protocol->DeleteAllFiles();
    Refresh();
}
