#include "editing/shapepropertieswidget.h"

#include <QLabel>

#include "foundation/widgets/pendingfeature.h"

ShapePropertiesWidget::ShapePropertiesWidget(QWidget* parent) : QDockWidget(tr("Shape Properties"), parent)
{
    setObjectName(QStringLiteral("ShapePropertiesWidget"));
    auto* note = new QLabel(PendingFeatureToolTip(), this);
    note->setAlignment(Qt::AlignCenter);
    note->setEnabled(false);
    setWidget(note);
}
