#pragma once

#include <QString>

// A serial number written through a pattern: runs of "d" (decimal), "h" or
// "H" (hexadecimal) take the value, a "0" before a run pads it with zeros to
// the run's length (longer numbers keep their last digits), quoted text is
// literal. A pattern with two number fields gives "bad serial format"; an
// empty pattern an empty text.
QString FormatSerialNumber(const QString& pattern, int value);

// Reads the quoted literal whose opening single quote stands at `at`: its
// text up to the closing quote (or to the end of the pattern) is appended to
// `out`; an empty section appends one single quote. Returns the position
// after the closing quote.
int AppendQuotedLiteral(const QString& pattern, int at, QString& out);
