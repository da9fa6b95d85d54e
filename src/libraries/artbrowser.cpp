#include "libraries/artbrowser.h"

#include <QLabel>

#include "foundation/widgets/pendingfeature.h"

ArtBrowser::ArtBrowser(QWidget* parent) : QDockWidget(tr("Art Library"), parent)
{
    setObjectName(QStringLiteral("ArtBrowser"));
    auto* note = new QLabel(PendingFeatureToolTip(), this);
    note->setAlignment(Qt::AlignCenter);
    note->setEnabled(false);
    setWidget(note);
}
