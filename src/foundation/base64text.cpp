#include "foundation/base64text.h"

namespace {

// The value of each Latin-1 character in the alphabet, -1 for the others.
struct Base64Values {
    signed char v[256];
    constexpr Base64Values() : v()
    {
        for (int i = 0; i < 256; ++i)
            v[i] = -1;
        for (int i = 0; i < 26; ++i) {
            v['A' + i] = char(i);
            v['a' + i] = char(26 + i);
        }
        for (int i = 0; i < 10; ++i)
            v['0' + i] = char(52 + i);
        v[int('+')] = 62;
        v[int('/')] = 63;
    }
};
constexpr Base64Values kValues;

inline int ValueOf(char16_t c)
{
    return c < 256 ? kValues.v[c] : -1;
}

} // namespace

QByteArray DecodeBase64Text(QStringView text)
{
    const qsizetype n = text.size();
    QByteArray out;
    out.resize(int((n / 4) * 3 + 3));
    char* dst = out.data();
    const char16_t* src = reinterpret_cast<const char16_t*>(text.utf16());
    quint32 buffer = 0;
    int bits = 0; // of `buffer`, not yet written
    for (qsizetype i = 0; i < n;) {
        // Four characters of the alphabet on a byte boundary, the common
        // case, make three bytes at once.
        if (bits == 0 && i + 4 <= n) {
            const int a = ValueOf(src[i]);
            const int b = ValueOf(src[i + 1]);
            const int c = ValueOf(src[i + 2]);
            const int d = ValueOf(src[i + 3]);
            if ((a | b | c | d) >= 0) {
                const quint32 group = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
                dst[0] = char(group >> 16);
                dst[1] = char(group >> 8);
                dst[2] = char(group);
                dst += 3;
                i += 4;
                continue;
            }
        }
        // Else one character, skipped when it is not base64.
        const int value = ValueOf(src[i++]);
        if (value < 0)
            continue;
        buffer = (buffer << 6) | quint32(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *dst++ = char(buffer >> bits);
            buffer &= (quint32(1) << bits) - 1;
        }
    }
    out.resize(int(dst - out.constData()));
    return out;
}
