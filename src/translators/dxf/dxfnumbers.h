#pragma once

#include <QByteArray>
#include <QtGlobal>

// ' ', or one of '\t' '\n' '\v' '\f' '\r', which follow each other.
inline bool DxfIsSpace(char c)
{
    return c == ' ' || unsigned(static_cast<unsigned char>(c)) - '\t' <= unsigned('\r' - '\t');
}

// A number value of a group as the drawing writes it ("12.5", "-1e3",
// "+4", ".5"): false for anything else, trailing text included. Not
// finite values ("nan", "inf") convert; their readers refuse them.
bool DxfParseDouble(const QByteArray& value, double& out);
// The same for the bytes from first to last.
bool DxfParseDouble(const char* first, const char* last, double& out);

// The double nearest to digits / 10^decimals (ties to even), for the
// digits of a plain decimal and its count of decimals. False (out left as
// it was) where this cannot tell the rounding for certain, and for more
// than 19 decimals; the caller then reads the spelling in full.
bool DxfDecimalToDouble(quint64 digits, int decimals, double& out);

// 5^-k for k in 0..19 as a 128-bit fraction: high * 2^64 + low is
// floor(2^shift / 5^k), and lies in [2^127, 2^128).
struct DxfFivePowerReciprocal {
    quint64 high = 0;
    quint64 low = 0;
    int shift = 0;
};
DxfFivePowerReciprocal DxfReciprocalOfFivePower(int k);
