// libFuzzer target: any bytes as a card driver file (Intel HEX). It aborts
// when a refused file leaves records or no message naming the file, or when
// an accepted image holds a record that is empty or reaches past 64 KiB.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "galvo/carddriverimage.h"

namespace {

constexpr size_t kMaxInput = 65536;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    CardDriverImage image;
    const QByteArray text(reinterpret_cast<const char*>(data), int(size));
    if (image.Parse(text, QStringLiteral("fuzz.hex"))) {
        if (image.Records().empty() || !image.Error().isEmpty())
            std::abort();
        for (const CardDriverImage::Record& record : image.Records()) {
            if (record.bytes.isEmpty() || int(record.address) + record.bytes.size() > 0x10000)
                std::abort();
        }
    } else if (!image.Records().empty() || !image.Error().contains(QStringLiteral("fuzz.hex"))) {
        std::abort();
    }
    return 0;
}
