// libFuzzer target: what a network camera or a camera settings file hands
// the program. The first byte picks the reader: 0 the "/config" document,
// 1 a picture (measured before it is decoded), 2 a ".kxcm" file. It aborts
// when a configuration gives a negative size, a picture larger than the
// bound is decoded, or a file's accepted values do not pass their own
// check again after being written and read back.

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "camera/camerasettingsfile.h"
#include "camera/networkcamerareplies.h"

namespace {

constexpr qint64 kNcfMaxPixels = 512 * 512;
constexpr size_t kNcfMaxInput = 2 * 1024 * 1024;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The picture plugins (JPEG ...) are found through the application.
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kNcfMaxInput)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    switch (data[0] % 3) {
    case 0: {
        const QSize s = NetworkCameraReplies::ParseConfig(bytes);
        if (s.width() < 0 || s.height() < 0)
            abort();
        break;
    }
    case 1: {
        QString error;
        const QImage image = NetworkCameraReplies::DecodePicture(bytes, kNcfMaxPixels, &error);
        if (!image.isNull() && qint64(image.width()) * image.height() > kNcfMaxPixels)
            abort();
        if (image.isNull() && error.isEmpty())
            abort();
        break;
    }
    default: {
        QJsonObject values;
        QString error;
        if (!CameraSettingsFile::Decode(bytes, values, error))
            break;
        QJsonObject again;
        if (!CameraSettingsFile::Decode(CameraSettingsFile::Encode(values), again, error) || again != values)
            abort();
        break;
    }
    }
    return 0;
}
