/*
 * Disables a control and gives it one shared, translated tool tip; the control must not be null.
 */
#include "foundation/widgets/pendingfeature.h"

#include <QCoreApplication>
#include <QWidget>

QString PendingFeatureToolTip()
{
    return QCoreApplication::translate("PendingFeature", "Not available in this version yet");
}

void MarkPending(QWidget* control)
{
    control->setEnabled(false);
    control->setToolTip(PendingFeatureToolTip());
}
