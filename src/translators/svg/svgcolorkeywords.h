#pragma once

#include <QColor>
#include <QString>

// The colour keyword, case ignored, as an opaque colour; false for any
// other word.
bool LookupColorKeyword(const QString& text, QColor& color);
// The number of keywords in the table (147).
int ColorKeywordCount();
