#include "libraries/cutlibrarywidget.h"

#include <QLabel>

#include "foundation/widgets/pendingfeature.h"

CutLibraryWidget::CutLibraryWidget(QWidget* parent) : QDockWidget(tr("Library"), parent)
{
    setObjectName(QStringLiteral("CutLibraryWidget"));
    auto* note = new QLabel(PendingFeatureToolTip(), this);
    note->setAlignment(Qt::AlignCenter);
    note->setEnabled(false);
    setWidget(note);
}
