#include "machine/laserstatus.h"

#include <QPainter>

LaserStatus::LaserStatus(QWidget* parent) : QFrame(parent) { UpdateText(); }

void LaserStatus::UpdateText()
{
    if (state_.isEmpty())
        state_ = tr("Disconnected");
    update();
}

void LaserStatus::SetStateText(const QString& text)
{
    state_ = text;
    update();
}

void LaserStatus::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    p.drawText(contentsRect().adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, state_);
}
