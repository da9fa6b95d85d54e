#include "machine/laserfileswidget.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/widgets/pendingfeature.h"

LaserFilesWidget::LaserFilesWidget(QWidget* parent) : QDockWidget(tr("Laser Files"), parent)
{
    setObjectName(QStringLiteral("LaserFilesWidget"));
    auto* contents = new QWidget(this);
    auto* list = new QListWidget(contents);
    MarkPending(list);
    auto* buttons = new QHBoxLayout;
    for (const QString& text : {tr("Refresh"), tr("Run"), tr("Delete")}) {
        auto* b = new QPushButton(text, contents);
        MarkPending(b);
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(contents);
    layout->addWidget(list, 1);
    layout->addLayout(buttons);
    setWidget(contents);
}
