#include "machine/laserfileswidget.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/widgets/pendingfeature.h"

LaserFilesWidget::LaserFilesWidget(QWidget* parent) : QDockWidget(tr("Laser Files"), parent)
{
    setObjectName(QStringLiteral("LaserFilesWidget"));
    container = new QWidget(this);
    container->setObjectName(QStringLiteral("container"));
    list = new QListWidget(container);
    auto* buttons = new QHBoxLayout;
    pbRefresh = new QPushButton(container);
    pbRun = new QPushButton(container);
    pbRun->setObjectName(QStringLiteral("pbRun"));
    pbUpload = new QPushButton(container);
    pbUpload->setObjectName(QStringLiteral("pbUpload"));
    pbDelete = new QPushButton(container);
    for (QPushButton* b : {pbRefresh, pbRun, pbUpload, pbDelete})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(container);
    layout->addWidget(list, 1);
    layout->addLayout(buttons);
    setWidget(container);
    RetranslateUi();
    // Listing, running, uploading and deleting stored files come with the
    // controller file transfer.
    for (QWidget* w : {static_cast<QWidget*>(list), static_cast<QWidget*>(pbRefresh),
                       static_cast<QWidget*>(pbRun), static_cast<QWidget*>(pbUpload),
                       static_cast<QWidget*>(pbDelete)})
        MarkPending(w);
}

void LaserFilesWidget::UpdateControls(bool enabled)
{
    container->setEnabled(enabled);
    for (QPushButton* b : {pbUpload, pbRun}) {
        b->setVisible(true);
        b->setEnabled(true);
    }
    // Until files can be transferred the two buttons say so.
    for (QWidget* w : {static_cast<QWidget*>(pbRun), static_cast<QWidget*>(pbUpload)})
        MarkPending(w);
}

void LaserFilesWidget::RetranslateUi()
{
    setWindowTitle(tr("Laser Files"));
    pbRefresh->setText(tr("Refresh"));
    pbRun->setText(tr("Run"));
    pbUpload->setText(tr("Upload"));
    pbDelete->setText(tr("Delete"));
}
