// libFuzzer target: any barcode content (it comes from project files)
// through the contact and Wi-Fi payload parsers of the barcode dialog. What
// a parse reads must build again into a payload that parses to the same
// fields: escaping and unescaping are each other's inverse.

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "editing/qrpayload.h"

namespace {

constexpr size_t kMaxInput = 64 * 1024;

bool SameContact(const QrPayload::Contact& a, const QrPayload::Contact& b)
{
    return a.firstName == b.firstName && a.lastName == b.lastName && a.address == b.address && a.phone == b.phone
           && a.note == b.note && a.email == b.email && a.url == b.url;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QrPayload::Contact c;
    if (QrPayload::ParseContact(bytes, c) && !c.IsEmpty()) {
        QrPayload::Contact again;
        if (!QrPayload::ParseContact(QrPayload::BuildContact(c), again) || !SameContact(c, again))
            std::abort();
    }
    QrPayload::Wifi w;
    if (QrPayload::ParseWifi(bytes, w) && (!w.ssid.isEmpty() || !w.password.isEmpty())) {
        QrPayload::Wifi again;
        if (!QrPayload::ParseWifi(QrPayload::BuildWifi(w), again) || again.ssid != w.ssid || again.hidden != w.hidden
            || again.authIndex != w.authIndex || (w.authIndex != 2 && again.password != w.password))
            std::abort();
    }
    return 0;
}
