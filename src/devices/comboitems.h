#pragma once

#include <QString>

class QComboBox;

// The index of the item whose display text equals `text` exactly (letter
// case counts); -1 when none does or there is no combo box.
int FindComboItemByText(const QComboBox* combo, const QString& text);
