/*
 * A dock that shows one centred, disabled label with the pending-feature text.
 */
#include "text/variabletextwidget.h"

#include <QLabel>

#include "foundation/widgets/pendingfeature.h"

VariableTextWidget::VariableTextWidget(QWidget* parent) : QDockWidget(tr("Variable Text"), parent)
{
    // QMainWindow::saveState identifies docks by this name, so renaming it loses stored positions.
    setObjectName(QStringLiteral("VariableTextWidget"));
    auto* note = new QLabel(PendingFeatureToolTip(), this);
    note->setAlignment(Qt::AlignCenter);
    note->setEnabled(false);
    setWidget(note);
}
