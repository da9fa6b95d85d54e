#include "foundation/widgets/clickablelabel.h"

#include <QMouseEvent>

ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent) {}

ClickableLabel::ClickableLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void ClickableLabel::mousePressEvent(QMouseEvent* e)
{
    // Other buttons are swallowed too, so a press never reaches the parent.
    if (e->button() == Qt::LeftButton)
        emit clicked();
}
