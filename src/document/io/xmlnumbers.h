#pragma once

#include <QString>
#include <QStringRef>
#include <QtGlobal>

// Numbers of the project and shape-list files. Writing gives exactly what
// the C library's "%.<digits>g" gives in the "C" locale, whatever the
// desktop's locale is; reading never looks at the locale either.

// The general format with the given significant digits (shortest form,
// lower-case exponent with at least two digits).
QString FormatRealG(double value, int digits);
// The same for a float (digits 1 to 40), written into `out` (at least
// kFloatTextMax bytes, not terminated); the number of characters written.
// Exact like the C library, and several times faster for the values a
// drawing holds.
constexpr int kFloatTextMax = 64;
int FormatFloatG(float value, int digits, char* out);
QString FormatFloatG(float value, int digits);
inline QString FormatReal8(float value) { return FormatFloatG(value, 8); }
inline QString FormatReal6(float value) { return FormatFloatG(value, 6); }
// Appends FormatReal8(value) to `out` without a string of its own.
void AppendReal8(QString& out, float value);

// A whole attribute value as a real: surrounding blanks are allowed, an
// optional sign, decimal digits with an optional point, an optional
// exponent, or "inf"/"nan". Empty text reads as 0; a value beyond the float
// range as an infinity of its sign; any other text as NaN, so that the
// finite-value check of the reader refuses what holds it.
float ParseRealText(QStringRef text);
inline float ParseRealText(const QString& text) { return ParseRealText(QStringRef(&text)); }
// A whole attribute value as a signed decimal integer; anything else
// (also a value out of the 32-bit range) reads as 0.
qint32 ParseIntText(QStringRef text);
inline qint32 ParseIntText(const QString& text) { return ParseIntText(QStringRef(&text)); }
// The same, telling whether the text was a number.
bool TryParseIntText(QStringRef text, qint32& out);

// Tokens of the compact list texts. A token starts after one optional
// space and runs up to the next space, one of the stop letters or the end;
// `pos` moves past it. Tokens may be of any length.
//
// A real token is a decimal number (optional sign, digits, optional point
// and fraction, optional exponent). An empty token is 0, a value beyond the
// float range an infinity of its sign, and a token that is not a number in
// full (no digits, or something after the number) NaN.
// Real tokens stop at " VcST".
float ParseListFloat(const QString& text, int& pos);
// The same over Latin-1 bytes s[0, n) (characters beyond Latin-1 given
// as '?', as QString::toLatin1 gives them).
float ParseListFloat(const char* s, int n, int& pos);
// An integer token reads its optional sign and leading digits (none gives
// 0; values beyond the 32-bit range saturate). Integer tokens stop at " LBNV".
qint32 ParseListInt(const QString& text, int& pos);
