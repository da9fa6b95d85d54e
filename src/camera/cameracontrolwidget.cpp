#include "camera/cameracontrolwidget.h"

#include <QLabel>

#include "foundation/widgets/pendingfeature.h"

CameraControlWidget::CameraControlWidget(QWidget* parent) : QDockWidget(tr("Camera Control"), parent)
{
    setObjectName(QStringLiteral("CameraControlWidget"));
    auto* note = new QLabel(PendingFeatureToolTip(), this);
    note->setAlignment(Qt::AlignCenter);
    note->setEnabled(false);
    setWidget(note);
}
