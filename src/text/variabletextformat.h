#pragma once

#include <QDateTime>
#include <QString>

// Formatters of variable text and barcode data. Plain functions without state;
// the merge formatter reads the program's VariableTextSettings. The serial
// number formatter is in formatserialnumber.h, the layer-settings one beside
// the cut settings in the document area.

// The date-time written through a QDateTime::toString format.
QString FormatDateTime(const QString& format, const QDateTime& moment);

// The template with "%n" replaced by column n of table row `row` ("%%" is one
// "%"). An empty cell writes nothing and, with `ignoreEmpty`, takes one line
// break next to it along; a column number beyond 32 bits writes "---".
QString FormatMergeText(const QString& text, int row, bool ignoreEmpty);

// The text with the control-character names "<NUL>" ... "<US>" (exact case)
// replaced by the characters 0 to 31; anything else stays as written.
QString ReplaceControlTokens(const QString& text);

// Current + offset as the 32-bit value a shape evaluates: computed in 64
// bits, wrapped to 32 (the sequence may bring any 32-bit value).
qint32 WrapToInt32(qint64 value);
