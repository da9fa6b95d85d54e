/*
 * Adds the iLaser's private queries to GRBL: one byte asks for model, versions and camera numbers,
 * another for sensor readings. Each query captures a text reply and passes it to a reader that can
 * also be called alone. RestoreLensData copies the camera numbers into the device profile, and
 * WriteLensData builds a command from that profile to send them back; both first wait for an idle
 * machine. The hardware version learned from the information reply also selects the focus probe
 * sequence, so the query should come before probing.
 */
#include "gcode/protocol_grbl_ilaser.h"

#include "devicecore/deviceprofile.h"

#include <QDebug>
#include <QJsonArray>
#include <QLocale>

#include <cctype>
#include <cmath>

Protocol_GRBL_iLaser::Protocol_GRBL_iLaser()
{
    S_Scale = 1000.0f;
    TargetBufferSize = 250;
    zFocusOffset = GetDefaultZFocusOffset();
}

Protocol_GRBL_iLaser::~Protocol_GRBL_iLaser()
{
    StopStreamThread();
}

QString Protocol_GRBL_iLaser::GetName() { return QStringLiteral("iLaser"); }
bool Protocol_GRBL_iLaser::SupportsBaudRate() { return false; }
int Protocol_GRBL_iLaser::GetBaudRate() { return 0; }
void Protocol_GRBL_iLaser::SetBaudRate(int) {}
bool Protocol_GRBL_iLaser::SupportsClustering() { return false; }
bool Protocol_GRBL_iLaser::SupportsConstantPowerOption() { return false; }
// Sends the inherited MoveTo, JogZ and JogA down their plain G-code path.
bool Protocol_GRBL_iLaser::SupportsJogCommand() { return false; }
bool Protocol_GRBL_iLaser::SupportsFocusZ() { return true; }
bool Protocol_GRBL_iLaser::SupportsZFocusOffset() { return true; }
float Protocol_GRBL_iLaser::GetDefaultZFocusOffset() { return 6.0f; }

void Protocol_GRBL_iLaser::LoadZFocusOffset()
{
    if (!SupportsZFocusOffset() || !zFocusOffsetToLoad)
        return;
    if (deviceProfile)
        deviceProfile->GetFloat(QStringLiteral("ZFocusOffset"), zFocusOffset);
    // Cleared even when no profile supplied a value, so the present offset stands until
    // ReloadZFocusOffset sets the flag again.
    zFocusOffsetToLoad = false;
}

// The head moves aside over the probe, probes down, backs off, probes again
// slowly and calls the contact height minus the focus offset (the first
// hardware: a fixed 10 mm).
QByteArray Protocol_GRBL_iLaser::GetFocusProbeCommand()
{
    // The version is empty until an information reply has been read, so an unidentified machine is
    // probed like the first hardware.
    if (hardwareVersion.isEmpty() || hardwareVersion == "1.0")
        return QByteArrayLiteral("G21G91G0X48\nG38.2Z-85F300\nG0Z1\nG38.2Z-2F20\nG90G92Z-10.0\nG0Z0\nG91G0X-48\nG90\n");
    QByteArray text("G21G91G0X40.5\nG38.2Z-85F300\nG0Z1\nG38.2Z-2F20\nG90G92Z");
    // With an offset of 6 the contact point is named Z-6.00, and the following G0Z0 raises the
    // head 6 mm above it.
    text += QByteArray::number(double(-zFocusOffset), 'f', 2);
    text += "\nG0Z0\nG91G0X-40.5\nG90\n";
    return text;
}

bool Protocol_GRBL_iLaser::MachineIdle()
{
    // A command of ours still awaiting its "ok" is not a running job.
    WaitForCommandAnswer(kCommandAnswerWaitMs);
    return IsConnected() && !IsJobRunning();
}

namespace {

// "NM:", "HV:" ... : two letters and a colon.
bool IsTagged(const QByteArray& item)
{
    // The size test must come first, as it guards the three index accesses. The casts are needed
    // because isalpha is undefined for negative char values.
    return item.size() >= 3 && item[2] == ':' && std::isalpha(static_cast<unsigned char>(item[0]))
        && std::isalpha(static_cast<unsigned char>(item[1]));
}

float NumberOrZero(const QByteArray& text)
{
    bool ok = false;
    const float v = QLocale::c().toFloat(QString::fromLatin1(text.trimmed()), &ok);
    // An unreadable or non-finite item becomes 0 instead of being dropped, so the camera values
    // after it keep their positions.
    return ok && std::isfinite(v) ? v : 0.0f;
}

// Camera values beyond any the lens data uses are not kept.
constexpr int kMaxCameraValues = 64;
constexpr int kMaxSensorReadings = 64;

} // namespace

bool Protocol_GRBL_iLaser::ReadInfoReply(const QByteArray& raw)
{
    const QByteArray reply = raw.trimmed();
    if (reply.size() < 2 || !reply.startsWith("INFO:")) {
        qWarning().noquote() << "The iLaser's information reply is not an \"INFO:\" line:" << raw.left(80);
        return false;
    }
    // The texts start from the known values, so a missing tag keeps its old one; the camera list
    // starts empty, so a reply without "CM:" clears it.
    QByteArray model = modelName;
    QByteArray hardware = hardwareVersion;
    QByteArray software = softwareVersion;
    QList<float> camera;
    // The camera numbers follow "CM:" as items of their own, up to the next
    // tagged item.
    bool inCamera = false;
    // For "INFO:HV:2.0,CM:1.5,2,SV:3" the camera list becomes 1.5 and 2: the untagged "2" still
    // belongs to "CM:", and "SV:" ends the run.
    for (const QByteArray& item : reply.mid(5).split(',')) {
        if (IsTagged(item)) {
            inCamera = false;
            const QByteArray tag = item.left(3);
            const QByteArray value = item.mid(3);
            if (tag == "NM:")
                model = value;
            else if (tag == "HV:")
                hardware = value;
            else if (tag == "SV:")
                software = value;
            else if (tag == "CM:") {
                inCamera = true;
                // Nothing right after "CM:" adds no value, so the first number is then the next
                // item. An empty item later in the run does count, as 0.
                if (!value.trimmed().isEmpty() && camera.size() < kMaxCameraValues)
                    camera.append(NumberOrZero(value));
            }
        } else if (inCamera && camera.size() < kMaxCameraValues) {
            camera.append(NumberOrZero(item));
        }
    }
    modelName = model;
    hardwareVersion = hardware;
    softwareVersion = software;
    cameraValues = camera;
    // Old readings are dropped with each new identification, while the computed temperatures stay.
    sensorReadings.clear();
    return true;
}

bool Protocol_GRBL_iLaser::QueryDeviceInfo()
{
    QByteArray reply;
    const CaptureResult got = CaptureReply(QByteArrayLiteral("\xb2\n"), reply);
    // A timeout alone is no failure: text that arrived before it is still read, and just an empty
    // reply is refused below.
    if (got != CaptureResult::Answered && got != CaptureResult::TimedOut) {
        qWarning().noquote() << "The iLaser's information could not be read:" << CaptureProblem(got);
        return false;
    }
    if (reply.isEmpty()) {
        qWarning().noquote() << "The iLaser's information could not be read:" << CaptureProblem(got);
        return false;
    }
    return ReadInfoReply(reply);
}

float Protocol_GRBL_iLaser::TemperatureOf(int reading)
{
    // A 12-bit reading on a 3300 mV scale; the 64-bit product keeps large numbers from
    // overflowing. Reading 1000 gives 805 mV, about 111.67 ohms and so about 29.9 °C; reading 0
    // gives 100 ohms, 0 °C.
    const int millivolts = int(qint64(reading) * 3300 / 4096);
    const double volts = millivolts / 1000.0;
    const double resistance = (42.0 * volts + 306.0) / (3060.0 - 21.0 * volts) * 1000.0;
    return float((resistance - 100.0) / 0.3908019959926605);
}

bool Protocol_GRBL_iLaser::ReadTemperatureReply(const QByteArray& raw)
{
    const QList<QByteArray> parts = raw.trimmed().split(';');
    if (parts.size() < 2 || !parts[1].startsWith("ADC:")) {
        qWarning().noquote() << "The iLaser's sensor reply has no \"ADC:\" part:" << raw.left(80);
        return false;
    }
    QList<int> readings;
    QList<bool> numbers;
    for (const QByteArray& item : parts[1].mid(4).split(',')) {
        if (readings.size() >= kMaxSensorReadings)
            break;
        bool ok = false;
        const int v = QLocale::c().toInt(QString::fromLatin1(item.trimmed()), &ok);
        // A bad item is stored as 0 to hold its place, and numbers remembers that it was bad,
        // since a real 0 would compute to 0 °C.
        readings.append(ok ? v : 0);
        numbers.append(ok);
    }
    sensorReadings = readings;
    // A sensor that sent no number gives no temperature: the ones known
    // before stay.
    if (readings.size() >= 4 && numbers[0] && numbers[2] && numbers[3]) {
        temperatures[0] = TemperatureOf(readings[0]);
        temperatures[1] = TemperatureOf(readings[3]);
        temperatures[2] = TemperatureOf(readings[2]);
    }
    return true;
}

bool Protocol_GRBL_iLaser::QueryTemperatures()
{
    QByteArray reply;
    // The capture result just words the warning; whatever text arrived is tried.
    const CaptureResult got = CaptureReply(QByteArrayLiteral("\xb1\n"), reply);
    if (reply.isEmpty()) {
        qWarning().noquote() << "The iLaser's sensors could not be read:" << CaptureProblem(got);
        return false;
    }
    return ReadTemperatureReply(reply);
}

bool Protocol_GRBL_iLaser::RestoreLensData()
{
    qDebug() << "attempting restore from device";
    if (!MachineIdle()) {
        qDebug() << "laser is busy";
        return false;
    }
    if (!QueryDeviceInfo())
        return false;
    // The profile needs 4 matrix, 4 distortion, 8 perspective values and 1 scale. With fewer, the
    // query still counts as a success and the profile is left alone.
    if (cameraValues.size() < 17) {
        qDebug() << "-- no camera data read";
        return true;
    }
    if (!deviceProfile)
        return false;
    const QList<float>& c = cameraValues;
    // The indexes count from 1, so 5 reads c[4]; a negative one yields 0.0, and 0 must not be
    // passed.
    auto list = [&c](std::initializer_list<int> indexes) {
        QList<double> out;
        for (int i : indexes)
            out.append(i < 0 ? 0.0 : double(c[i - 1]));
        return out;
    };
    // The four camera numbers sit at places 0, 4, 6 and 7 of the nine; CameraValueCommand picks
    // them from the same places, so both must change together.
    deviceProfile->SetDoubleList(QStringLiteral("cameraMatrix"), {c[0], 0, 0, 0, c[1], 0, c[2], c[3], 1});
    deviceProfile->SetDoubleList(QStringLiteral("distortionMatrix"), list({5, 6, 7, 8}));
    deviceProfile->SetDoubleList(QStringLiteral("inversePerspective"), list({9, 10, 11, 12, 13, 14, 15, 16}));
    deviceProfile->SetFloat(QStringLiteral("mapScale"), c[16]);
    deviceProfile->SetBool(QStringLiteral("cameraIsFisheye"), true);
    if (c.size() > 18) {
        deviceProfile->SetFloat(QStringLiteral("cameraSizeX"), c[17]);
        deviceProfile->SetFloat(QStringLiteral("cameraSizeY"), c[18]);
    }
    qDebug() << "-- Success!";
    return true;
}

QByteArray Protocol_GRBL_iLaser::CameraValueCommand() const
{
    QList<double> values;
    for (int i = 0; i < 19; ++i)
        values.append(0.0);
    if (deviceProfile) {
        QList<double> list;
        // A list that is missing or has the wrong length is skipped whole, and its places in the
        // command stay 0.
        if (deviceProfile->GetDoubleList(QStringLiteral("cameraMatrix"), list) && list.size() == 9) {
            values[0] = list[0];
            values[1] = list[4];
            values[2] = list[6];
            values[3] = list[7];
        }
        if (deviceProfile->GetDoubleList(QStringLiteral("distortionMatrix"), list) && list.size() == 4) {
            for (int i = 0; i < 4; ++i)
                values[4 + i] = list[i];
        }
        if (deviceProfile->GetDoubleList(QStringLiteral("inversePerspective"), list) && list.size() == 8) {
            for (int i = 0; i < 8; ++i)
                values[8 + i] = list[i];
        }
        // The scale falls back to 1, not 0, when the profile has none.
        float number = 1.0f;
        deviceProfile->GetFloat(QStringLiteral("mapScale"), number);
        values[16] = number;
    } else {
        values[16] = 1.0;
    }
    QByteArray text("SetCameraValue:");
    // The order matches the one RestoreLensData reads, scale last.
    for (int i = 0; i < 17; ++i) {
        if (i > 0)
            text += ',';
        text += QByteArray::number(values[i], 'f', 10);
    }
    text += '\n';
    return text;
}

bool Protocol_GRBL_iLaser::WriteLensData()
{
    qDebug() << "attempting write to device";
    if (!MachineIdle()) {
        qDebug() << "laser is busy";
        return false;
    }
    if (!SendRawCommand(CameraValueCommand(), false))
        return false;
    qDebug() << "-- Success!";
    return true;
}
