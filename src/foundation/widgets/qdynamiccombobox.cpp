/*
 * Signals first, then opens the popup, so directly connected slots finish beforehand.
 */
#include "foundation/widgets/qdynamiccombobox.h"

QDynamicComboBox::QDynamicComboBox(QWidget* parent) : QComboBox(parent) {}

void QDynamicComboBox::showPopup()
{
    emit popupShown();
    QComboBox::showPopup();
}
