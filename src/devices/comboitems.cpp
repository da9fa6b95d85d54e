/*
 * Looks up a combo box item by linear search; the first of equal texts wins.
 */
#include "devices/comboitems.h"

#include <QComboBox>

int FindComboItemByText(const QComboBox* combo, const QString& text)
{
    if (!combo)
        return -1;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i) == text)
            return i;
    }
    return -1;
}
