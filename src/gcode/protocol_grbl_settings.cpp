// GRBL's own settings: the table the controller-settings editor shows, the
// "$$" read, the "$n=v" write, the axis map of the calibration and the
// kinematics of the job-time simulator.

#include "gcode/protocol_grbl.h"

#include "gcode/protocol_gcode_thread.h"
#include "planning/simulatorsettings.h"

#include <QDebug>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

// Together these bound the wait for a running job: 10 polls of 50 ms, about half a second of sleep
// in all.
constexpr int kGrblBusyPolls = 10;
constexpr int kGrblPollMs = 50;

FirmwareSettingInfo GrblRow(const QString& name, int id, int type, double minimum = 0, double maximum = 0,
                        int decimals = 0)
{
    FirmwareSettingInfo row;
    row.Id = id;
    row.Name = name;
    row.Type = type;
    row.Minimum = minimum;
    row.Maximum = maximum;
    row.Decimals = decimals;
    return row;
}

FirmwareSettingInfo GrblWithDefault(FirmwareSettingInfo row, double value)
{
    row.HasDefault = true;
    row.DefaultValue = value;
    return row;
}

// Gives one bit of a mask setting an id of its own, with the setting number in the upper half and
// the bit in the lower. Bit 1 of $10 becomes (10 << 16) + 1 = 655361. Plain setting numbers stay
// below 65536, which is how WriteFirmwareSettings tells the two kinds apart.
int GrblBitId(int mask, int bit) { return (mask << 16) + bit; }

// Reading splits these settings into one entry per bit, and writing joins the bits again. Both go
// by this list, so a mask left out of it would be neither split nor joined.
bool IsGrblMask(int id) { return id == 2 || id == 3 || id == 10 || id == 23; }

// The type chosen on reading also decides the text on writing: an int goes out as "$0=10", without
// a decimal point.
bool IsGrblWhole(int id) { return id == 0 || id == 1 || id == 26; }

bool IsGrblOnOff(int id)
{
    switch (id) {
    case 4: case 5: case 6: case 13: case 20: case 21: case 22: case 32:
        return true;
    default:
        return false;
    }
}

bool IsGrblDecimal(int id)
{
    switch (id) {
    case 11: case 12: case 24: case 25: case 27: case 30: case 31:
    case 33: case 34: case 35: case 36:
        return true;
    default:
        // The per-axis settings come in blocks of ten with one number per axis: 100 to 103, 110 to
        // 113 and so on up to 143. The remainder test keeps 103 and turns away 104.
        return id >= 100 && id <= 143 && id % 10 <= 3;
    }
}

} // namespace

void Protocol_GRBL::GetFirmwareSettingInfo(QVector<FirmwareSettingInfo>& table)
{
    table.clear();
    // The id 0 of this heading is also the number of the step pulse row below, so the row type has
    // to be looked at before the id.
    table.append(GrblRow(QStringLiteral("General config"), 0, FirmwareSettingGroup));
    FirmwareSettingInfo report = GrblWithDefault(
        GrblRow(QStringLiteral("Status: Position reporting ($10)"), GrblBitId(10, 0), FirmwareSettingEnum), 0);
    report.EnumItems = {{0, QStringLiteral("Workspace Position")}, {1, QStringLiteral("Machine Position")}};
    table.append(report);
    table.append(GrblRow(QStringLiteral("Status: Show buffer data ($10)"), GrblBitId(10, 1), FirmwareSettingBool));
    table.append(GrblRow(QStringLiteral("Junction deviation (mm) ($11)"), 11, FirmwareSettingDouble, 0, 5, 4));
    table.append(GrblRow(QStringLiteral("Arc tolerance (mm) ($12)"), 12, FirmwareSettingDouble, 0, 5, 4));
    table.append(GrblWithDefault(GrblRow(QStringLiteral("Report inches ($13)"), 13, FirmwareSettingBool), 0));
    table.append(GrblRow(QStringLiteral("Homing and Limits"), 0, FirmwareSettingGroup));
    table.append(GrblRow(QStringLiteral("Soft limits ($20)"), 20, FirmwareSettingBool));
    table.append(GrblRow(QStringLiteral("Hard limits ($21)"), 21, FirmwareSettingBool));
    table.append(GrblRow(QStringLiteral("Homing cycle ($22)"), 22, FirmwareSettingBool));
    table.append(GrblRow(QStringLiteral("Homing feed rate (slow) (mm/min) ($24)"), 24, FirmwareSettingDouble, 0, 10000, 2));
    table.append(GrblRow(QStringLiteral("Homing seek rate (fast) (mm/min) ($25)"), 25, FirmwareSettingDouble, 0, 10000, 2));
    table.append(GrblRow(QStringLiteral("Homing debounce (ms) ($26)"), 26, FirmwareSettingInt, 0, 1000));
    table.append(GrblRow(QStringLiteral("Homing pull-off (mm) ($27)"), 27, FirmwareSettingDouble, 0, 100, 3));
    table.append(GrblRow(QStringLiteral("Max spindle speed (RPM), S-Value max ($30)"), 30, FirmwareSettingInt, 0, 60000));
    table.append(GrblRow(QStringLiteral("Min spindle speed (RPM), S-Value min ($31)"), 31, FirmwareSettingInt, 0, 60000));
    table.append(GrblWithDefault(GrblRow(QStringLiteral("Laser mode enable ($32)"), 32, FirmwareSettingBool), 1));
    table.append(GrblRow(QStringLiteral("PWM Frequency (hz) ($33)"), 33, FirmwareSettingInt, 0, 20000));
    table.append(GrblRow(QStringLiteral("PWM off value (%) ($34)"), 34, FirmwareSettingInt, 0, 100, 2));
    table.append(GrblRow(QStringLiteral("PWM min value (%) ($35)"), 35, FirmwareSettingInt, 0, 100, 2));
    table.append(GrblRow(QStringLiteral("PWM max value (%) ($36)"), 36, FirmwareSettingInt, 0, 100, 2));
    table.append(GrblRow(QStringLiteral("Outputs setup"), -2, FirmwareSettingGroup));
    table.append(GrblRow(QStringLiteral("Step pulse (microseconds) ($0)"), 0, FirmwareSettingInt, 0, 10000));
    table.append(GrblRow(QStringLiteral("Step idle delay (ms) ($1)"), 1, FirmwareSettingInt, 0, 1000));
    table.append(GrblRow(QStringLiteral("Step enable invert ($4)"), 4, FirmwareSettingBool));
    table.append(GrblRow(QStringLiteral("Limit pins invert ($5)"), 5, FirmwareSettingBool));
    table.append(GrblRow(QStringLiteral("Probe pin invert ($6)"), 6, FirmwareSettingBool));
    // The bits of the masks and the last digit of the per-axis numbers both follow this order: Y
    // is bit 1 and also $101, $111 and $121. GetAxisStepsMap relies on the same order.
    const char axes[] = {'X', 'Y', 'Z', 'A'};
    for (int bit = 0; bit < 4; ++bit) {
        const QString a = QString(QLatin1Char(axes[bit]));
        auto named = [&](const char* text, int number) {
            return a + QLatin1Char(' ') + QLatin1String(text) + QStringLiteral(" ($%1)").arg(number);
        };
        table.append(GrblRow(named("Step pin invert", 2), GrblBitId(2, bit), FirmwareSettingBool));
        table.append(GrblRow(named("Direction pin invert", 3), GrblBitId(3, bit), FirmwareSettingBool));
        table.append(GrblRow(named("Homing direction invert", 23), GrblBitId(23, bit), FirmwareSettingBool));
        table.append(GrblRow(named("Steps per mm", 100 + bit), 100 + bit, FirmwareSettingDouble, 0, 10000, 3));
        table.append(GrblRow(named("Max rate (mm/min)", 110 + bit), 110 + bit, FirmwareSettingDouble, 0, 100000, 3));
        table.append(GrblRow(named("Acceleration (mm/sec^2)", 120 + bit), 120 + bit, FirmwareSettingDouble, 0, 100000, 3));
        table.append(GrblRow(named("Max travel (mm)", 130 + bit), 130 + bit, FirmwareSettingDouble, 0, 100000, 3));
        table.append(GrblRow(named("driver current (amps)", 140 + bit), 140 + bit, FirmwareSettingDouble, 0, 5, 3));
    }
}

// Asks the controller with "$$", then fetches the values held by the stream thread and turns each
// into the type the writer works with. A false result leaves the caller's map as it was, because
// it is cleared only after the values have been fetched.
bool Protocol_GRBL::ReadFirmwareSettings(QMap<int, QVariant>& values)
{
    for (int i = 0; i < kGrblBusyPolls && IsJobRunning(); ++i)
        QThread::msleep(kGrblPollMs);
    if (!SendCommand(QByteArrayLiteral("$$\n"), true))
        return false;
    QThread::msleep(kGrblPollMs);
    Protocol_GCode_Thread* thread = GetStreamThread();
    if (!thread)
        return false;
    const QMap<int, float> reported = thread->GrblSettings();

    values.clear();
    for (auto it = reported.constBegin(); it != reported.constEnd(); ++it) {
        const int id = it.key();
        const float value = it.value();
        if (IsGrblWhole(id)) {
            values.insert(id, int(value));
        } else if (IsGrblMask(id)) {
            // The mask is kept whole and also bit by bit: $3=5 stores 5 under id 3 and then true,
            // false, true, false for bits 0 to 3. Only two bits of $10 have rows in the table; the
            // other masks have one bit per axis.
            const int mask = int(value);
            values.insert(id, mask);
            const int bits = id == 10 ? 2 : 4;
            for (int bit = 0; bit < bits; ++bit)
                values.insert(GrblBitId(id, bit), bool((mask >> bit) & 1));
        } else if (IsGrblOnOff(id)) {
            values.insert(id, value != 0.0f);
        } else if (IsGrblDecimal(id)) {
            // A number that fits none of the four kinds is left out of the map.
            values.insert(id, double(value));
        }
    }
    return true;
}

// Merges whole masks and single bits into one value per setting, then sends the "$n=v" lines one
// at a time, each waiting for its acknowledgement. It stops at the first that fails, and the lines
// sent before it are not taken back.
bool Protocol_GRBL::WriteFirmwareSettings(const QMap<int, QVariant>& values)
{
    QMap<int, QVariant> output;
    QMap<int, int> masks;
    QMap<int, bool> maskChanged;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const int id = it.key();
        if (IsGrblMask(id)) {
            masks.insert(id, it.value().toInt());
            maskChanged.insert(id, true);
        } else if (id >= 0 && id < 0x10000) {
            // Bit ids, from 65536 up, wait for the second pass, and negative ids are dropped.
            output.insert(id, it.value());
        }
    }
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const int mask = it.key() >> 16;
        if (it.key() < 0x10000 || !IsGrblMask(mask))
            continue;
        const int bit = it.key() & 0xF;
        // The bit is laid over the whole mask from the first pass: with $3 at 5 and bit 1 set to
        // true, 5 | 2 gives "$3=7". Without a whole mask in the map the entry starts at 0, so the
        // other bits keep their state only if the caller passes the mask as well.
        int& bits = masks[mask];
        if (it.value().toBool())
            bits |= 1 << bit;
        else
            bits &= ~(1 << bit);
        maskChanged.insert(mask, true);
    }
    for (auto it = maskChanged.constBegin(); it != maskChanged.constEnd(); ++it)
        output.insert(it.key(), masks.value(it.key()));

    QList<QByteArray> lines;
    for (auto it = output.constBegin(); it != output.constEnd(); ++it) {
        qDebug() << "GRBL setting" << it.key() << it.value();
        QByteArray line = "$" + QByteArray::number(it.key()) + '=';
        switch (int(it.value().userType())) {
        case QMetaType::Bool:
            line += it.value().toBool() ? '1' : '0';
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            line += QByteArray::number(it.value().toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            // Six digits after the point, as the controller prints them;
            // never through the C library, whose locale may write a comma.
            line += QByteArray::number(it.value().toDouble(), 'f', 6);
            break;
        default:
            // This continues the loop over the settings, so a value of another type, such as a
            // string, produces no line at all.
            continue;
        }
        line += '\n';
        // Homing must be switched before the values that depend on it.
        if (it.key() == 22)
            lines.prepend(line);
        else
            lines.append(line);
    }
    for (const QByteArray& line : lines) {
        if (!SendCommand(line, true)) {
            qWarning("GRBL settings write stopped: no acknowledgement for %s", line.trimmed().constData());
            return false;
        }
    }
    return true;
}

// Maps each axis letter to the number of its steps-per-mm setting, not to its value: X gives 100.
// An axis missing from the settings is left out, so the map can be empty.
QMap<QString, int> Protocol_GRBL::GetAxisStepsMap(const QMap<int, QVariant>& settings)
{
    QMap<QString, int> axes;
    const char letters[] = {'X', 'Y', 'Z', 'A'};
    for (int i = 0; i < 4; ++i) {
        if (settings.contains(100 + i))
            axes.insert(QString(QLatin1Char(letters[i])), 100 + i);
    }
    return axes;
}

bool Protocol_GRBL::SupportsAxisCalibration() { return true; }

// Reads the live settings, so it needs a controller that answers. After a false result the
// structure may be untouched, reset or partly filled, depending on which value was missing, so it
// has meaning only after true.
bool Protocol_GRBL::FillSimulatorSettings(SimulatorSettings& settings)
{
    QMap<int, QVariant> values;
    if (!ReadFirmwareSettings(values))
        return false;
    settings = SimulatorSettings();
    if (!values.contains(110) || !values.contains(111))
        return false;
    // GRBL keeps rates in mm/min and the simulator takes mm/s: $110=6000 becomes 100. The
    // accelerations further down are already per second squared and go over unchanged.
    settings.MaxSpeedX = float(values.value(110).toDouble() / 60.0);
    settings.MaxSpeedY = float(values.value(111).toDouble() / 60.0);
    settings.SetPerAxisRapids();
    settings.MaxSpeedZ = values.contains(112) ? float(values.value(112).toDouble() / 60.0) : settings.MaxSpeedY;
    if (!values.contains(120) || !values.contains(121))
        return false;
    settings.MaxAccelX = settings.ScanAccelX = float(values.value(120).toDouble());
    settings.MaxAccelY = settings.ScanAccelY = float(values.value(121).toDouble());
    // The third axis: its speed from $112 in mm/min, its acceleration from
    // $122, which GRBL keeps in mm/s² like the other two.
    if (values.contains(122))
        settings.MaxAccelZ = settings.ScanAccelZ = float(values.value(122).toDouble());
    settings.FastWhiteScan = SkipWhiteFlag;
    // Skipping white cannot outrun the X axis: with $110 at 6000 and a skip speed of 150, the
    // result is 100.
    settings.FastWhiteScanSpeed = std::min(settings.MaxSpeedX, SkipWhiteSpeed);
    return true;
}
