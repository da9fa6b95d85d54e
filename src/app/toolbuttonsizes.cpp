#include "app/toolbuttonsizes.h"

#include <QToolBar>
#include <QToolButton>

void SetToolButtonSizes(QToolBar* bar, int s)
{
    if (!bar)
        return;
    const QSize size = bar->orientation() == Qt::Vertical ? QSize(s + 2, s) : QSize(s + 2, s + 5);
    for (QToolButton* button : bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The overflow arrow is the layout's, not one of the bar's actions.
        if (button->objectName() == QLatin1String("qt_toolbar_ext_button"))
            continue;
        button->setFixedSize(size);
    }
}
