#include "foundation/widgets/kxspinbox.h"

#include <QEvent>

KXSpinBox::KXSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {}

bool KXSpinBox::event(QEvent* e)
{
    // Handled here so that the request never reaches the line edit, which
    // would claim the key for itself.
    if (e->type() == QEvent::ShortcutOverride)
        return true;
    return QDoubleSpinBox::event(e);
}
