// libFuzzer target: a camera's settings and a camera picture. The bytes up to
// the first zero are a device's settings object, read as a calibration; the
// rest is a picture file, converted, measured and undistorted with that
// calibration. It aborts when a read calibration breaks the rules of the
// keys (a lens matrix not 3 x 3, coefficients of another count) or when an
// undistorted picture does not have the size of the picture given.

#include <QBuffer>
#include <QGuiApplication>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "camera/cameracalibration.h"
#include "devicecore/deviceprofile.h"

namespace {

// Pictures larger than this are refused before they are decoded: the target
// looks for faults, not for the cost of large tables.
constexpr int kMaxSide = 256;

void CheckRecord(const CameraCalibration& c)
{
    if (c.isCalibrated) {
        if (c.cameraMatrix.rows != 3 || c.cameraMatrix.cols != 3)
            abort();
        const int n = c.distortionMatrix.rows;
        if (c.distortionMatrix.cols != 1 || n < 4 || n > 5 || (c.cameraIsFisheye && n != 4))
            abort();
    }
    if (c.hasInversePerspective && c.inversePerspective.at<double>(2, 2) != 1.0)
        abort();
}

QGuiApplication* g_app = nullptr;

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The picture plugins (JPEG ...) are found through the application.
    g_app = new QGuiApplication(*argc, *argv);
    // Every picture logs its solve and table steps; the log would drown
    // a fuzzing run.
    qInstallMessageHandler(&Quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const int split = bytes.indexOf('\0');
    const QByteArray settings = split < 0 ? bytes : bytes.left(split);
    const QByteArray picture = split < 0 ? QByteArray() : bytes.mid(split + 1);

    DeviceProfile profile;
    profile.Settings = QJsonDocument::fromJson(settings).object();
    CameraCalibration c;
    c.ReadJson(&profile);
    CheckRecord(c);
    DeviceProfile written;
    c.WriteJson(&written);
    CameraCalibration again;
    again.ReadJson(&written);
    CheckRecord(again);
    if (again.isCalibrated != c.isCalibrated)
        abort();
    c.ScaledCameraMatrix(cv::Size(640, 480));
    c.ScaledInversePerspective(cv::Size(640, 480));

    QBuffer buffer;
    buffer.setData(picture);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.width() > kMaxSide || declared.height() > kMaxSide)
        return 0;
    const QImage image = reader.read();
    if (image.isNull() || image.width() > kMaxSide || image.height() > kMaxSide)
        return 0;

    CameraCalibration::MeasureNoise(image);
    for (const bool colour : {false, true}) {
        for (const bool rotate : {false, true}) {
            QImage out;
            c.UndistortImage(image, out, colour, rotate);
            const QSize expected = !c.isCalibrated ? image.size() : rotate ? image.size().transposed() : image.size();
            if (out.size() != expected)
                abort();
            cv::Mat m;
            c.UndistortImage(image, m, colour, rotate);
        }
    }
    return 0;
}
