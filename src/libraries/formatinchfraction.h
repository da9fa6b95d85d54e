#pragma once

#include <QString>

// Writes an inch value as a whole number ("2 in") or as a fraction of at most
// 64ths below one inch ("1/8 in"), in lowest terms. False, `text` untouched,
// for anything else: mixed fractions are never written.
bool FormatInchFraction(double value, QString& text);
