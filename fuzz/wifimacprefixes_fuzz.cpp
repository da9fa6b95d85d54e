// libFuzzer target: any text as an address-table line, through the Wi-Fi
// module prefix match. It aborts when a match is taken that does not begin
// with a table entry ending on an octet boundary, or when the normalised
// form still holds upper case or "-".

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "connections/wifimacprefixes.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256)
        return 0;
    const QByteArray text(reinterpret_cast<const char*>(data), int(size));
    const QByteArray normal = WifiMacPrefixes::Normalise(QString::fromLatin1(text));
    if (normal.contains('-') || normal != normal.toLower())
        abort();
    for (const QByteArray& candidate : {text, normal}) {
        if (!WifiMacPrefixes::Matches(candidate))
            continue;
        bool justified = false;
        for (int i = 0; i < WifiMacPrefixes::Count && !justified; ++i) {
            const QByteArray entry = WifiMacPrefixes::Entry(i);
            justified = candidate.startsWith(entry)
                && (candidate.size() == entry.size() || candidate[entry.size()] == ':');
        }
        if (!justified)
            abort();
    }
    return 0;
}
