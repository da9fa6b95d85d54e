// Marlin's own settings: the table the controller-settings editor shows,
// the "M503 S0" read (its reply also kept in the settings folder) and the
// M-code write.

#include "gcode/protocol_marlin.h"

#include "gcode/protocol_gcode_thread.h"
#include "platform/folders.h"

#include <QDebug>
#include <QFile>
#include <QThread>

namespace {

// With kMarlinPollMs this bounds the wait in ReadFirmwareSettings: 10 polls of 50 ms, so at most
// about half a second.
constexpr int kMarlinBusyPolls = 10;
constexpr int kMarlinPollMs = 50;

struct MarlinWord
{
    char letter;
    // Key of the value in the settings map. It has to equal the Id of a row built in
    // GetFirmwareSettingInfo, where the same numbers are written in hex.
    int id;
};

struct MarlinCode
{
    int number;
    QVector<MarlinWord> words;   // in the order they are written
};

// The M-codes in the order they are written, each with its words.
const QVector<MarlinCode>& MarlinCodes()
{
    // Built once, on the first call, and shared by reading and writing, so both directions agree
    // on which word belongs to which id. The ids are the table's hex ones in decimal: 256 is 0x100
    // (X steps), 304 is 0x130, 336 is 0x150 and 368 is 0x170. A new setting needs an entry here as
    // well as a table row; with only the row it would be shown but neither read nor sent.
    static const QVector<MarlinCode> codes = {
        {92, {{'X', 256}, {'Y', 272}, {'Z', 288}}},
        {201, {{'X', 258}, {'Y', 274}, {'Z', 290}}},
        {203, {{'X', 257}, {'Y', 273}, {'Z', 289}}},
        {204, {{'P', 304}, {'T', 305}}},
        {205, {{'B', 336}, {'J', 339}, {'S', 337}, {'T', 338}, {'X', 340}, {'Y', 341}, {'Z', 342}}},
        {206, {{'X', 368}, {'Y', 369}, {'Z', 370}}},
    };
    return codes;
}

// Group and text rows leave maximum at 0. Only double rows get three decimals.
FirmwareSettingInfo MarlinRow(const QString& name, int id, int type, double maximum = 0)
{
    FirmwareSettingInfo row;
    row.Id = id;
    row.Name = name;
    row.Type = type;
    row.Maximum = maximum;
    row.Decimals = type == FirmwareSettingDouble ? 3 : 0;
    return row;
}

} // namespace

void Protocol_Marlin::GetFirmwareSettingInfo(QVector<FirmwareSettingInfo>& table)
{
    table.clear();
    table.append(MarlinRow(QStringLiteral("General config"), 0, FirmwareSettingGroup));
    table.append(MarlinRow(QStringLiteral("Marlin Unit Type"), 1, FirmwareSettingText));
    table.append(MarlinRow(QStringLiteral("Homing and Limits"), 0, FirmwareSettingGroup));
    const char axes[] = {'X', 'Y', 'Z'};
    for (int i = 0; i < 3; ++i) {
        const QString a = QString(QLatin1Char(axes[i]));
        // Each axis has its own block of 16 ids: X starts at 0x100 (256), Y at 0x110 (272) and Z
        // at 0x120 (288). Steps, feedrate and acceleration take offsets 0, 1 and 2, so Y
        // acceleration is 274, the id that M201 Y carries in MarlinCodes.
        const int base = 0x100 + 0x10 * i;
        table.append(MarlinRow(a + QStringLiteral(" Steps per <unit>"), base, FirmwareSettingDouble, 10000));
        table.append(MarlinRow(a + QStringLiteral(" Max feedrate (<unit>/sec)"), base + 1, FirmwareSettingDouble, 100000));
        table.append(MarlinRow(a + QStringLiteral(" Max Acceleration (<unit>/sec^2)"), base + 2, FirmwareSettingDouble, 100000));
        // Home offsets lie outside the axis blocks, in a run of their own: 0x170 to 0x172, which
        // are 368 to 370 under M206.
        table.append(MarlinRow(a + QStringLiteral(" Home Offset"), 0x170 + i, FirmwareSettingDouble, 100000));
    }
    table.append(MarlinRow(QStringLiteral("Tool starting acceleration (<unit>/s^2)"), 0x130, FirmwareSettingDouble, 10000));
    table.append(MarlinRow(QStringLiteral("Travel starting acceleration (<unit>/s^2)"), 0x131, FirmwareSettingDouble, 10000));
    table.append(MarlinRow(QStringLiteral("Advanced Settings"), 0, FirmwareSettingGroup));
    table.append(MarlinRow(QStringLiteral("Minimum segment time (\u00b5s)"), 0x150, FirmwareSettingDouble, 1000000));
    table.append(MarlinRow(QStringLiteral("Minimum tool feedrate (<unit>/s)"), 0x151, FirmwareSettingDouble, 10000));
    table.append(MarlinRow(QStringLiteral("Minimum travel feedrate (<unit>/s)"), 0x152, FirmwareSettingDouble, 10000));
    table.append(MarlinRow(QStringLiteral("Junction deviation"), 0x153, FirmwareSettingDouble, 10000));
    table.append(MarlinRow(QStringLiteral("X jerk"), 0x154, FirmwareSettingDouble, 10000));
    table.append(MarlinRow(QStringLiteral("Y jerk"), 0x155, FirmwareSettingDouble, 10000));
    table.append(MarlinRow(QStringLiteral("Z jerk"), 0x156, FirmwareSettingDouble, 10000));
}

// Sends M503 with the stream thread's capture switched on, then parses the captured text in two
// passes: first the units, then the M-codes. On a false return the caller's map is untouched,
// because it is cleared only once the reply is in hand.
bool Protocol_Marlin::ReadFirmwareSettings(QMap<int, QVariant>& values)
{
    for (int i = 0; i < kMarlinBusyPolls && IsJobRunning(); ++i)
        QThread::msleep(kMarlinPollMs);
    Protocol_GCode_Thread* thread = GetStreamThread();
    if (!thread)
        return false;
    thread->TakeCapture();   // nothing of an earlier reply is taken for this one
    // Switched on before the command goes out, so that the first reply lines are not missed. Each
    // way out below switches it off again; otherwise later traffic would pile up in the capture.
    thread->captureFlag = true;
    if (!SendCommand(QByteArrayLiteral("M503 S0\n"), true)) {
        thread->captureFlag = false;
        return false;
    }
    // Gives reply lines that arrive after SendCommand has returned another 50 ms to reach the
    // capture.
    QThread::msleep(kMarlinPollMs);
    thread->captureFlag = false;
    const QByteArray reply = thread->TakeCapture();

    const QString path = GetSettingsFolder() + QStringLiteral("/Marlin_M503_name.gcode");
    QFile file(path);
    // Keeping the file is a side job: a failure is only logged and the reply is still parsed. Each
    // read replaces the copy of the one before.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(reply) != reply.size())
        qWarning().noquote() << "Could not keep the controller's settings reply in" << path << file.errorString();

    values.clear();
    // Stays in place when the reply names no unit, so id 1 has a value after every successful
    // read.
    values.insert(1, QStringLiteral("unknown"));
    const QList<QByteArray> lines = reply.split('\n');
    for (const QByteArray& raw : lines) {
        // Searches the raw line, comments included, which is why this pass runs apart from the
        // next one that cuts comments off. If several lines name a unit, the last one wins.
        if (raw.contains("G21"))
            values.insert(1, QStringLiteral("mm"));
        else if (raw.contains("G20"))
            values.insert(1, QStringLiteral("inch"));
    }
    for (const QByteArray& raw : lines) {
        QByteArray cut = raw;
        // Text after a semicolon must not be parsed, as letters in a remark could pass for setting
        // words.
        const int semicolon = cut.indexOf(';');
        if (semicolon >= 0)
            cut.truncate(semicolon);
        const QString line = QString::fromUtf8(cut).trimmed();
        if (line.isEmpty())
            continue;
        QMap<char, QVariant> words;
        ParseSettingWords(line, words);
        if (!words.contains('M'))
            continue;
        bool numberOk = false;
        // The whole text has to be an integer, so a fractional code such as 92.1 is skipped rather
        // than taken for 92.
        const int number = words.value('M').toString().toInt(&numberOk);
        if (!numberOk)
            continue;
        for (const MarlinCode& code : MarlinCodes()) {
            if (code.number != number)
                continue;
            // A line "M201 X500 Y400 Z100" stores 500 under 258, 400 under 274 and 100 under 290.
            // Words missing from the line leave their ids as they were, and a code that is
            // repeated later overwrites the earlier values.
            for (const MarlinWord& word : code.words) {
                if (!words.contains(word.letter))
                    continue;
                bool ok = false;
                const float value = words.value(word.letter).toString().toFloat(&ok);
                if (ok)
                    values.insert(word.id, double(value));
            }
        }
    }
    return true;
}

// Sends one line per M-code, waits for each to be acknowledged, and finishes with M500, which
// makes Marlin store its current settings. Ids that no M-code carries, such as the unit text under
// 1, are ignored.
bool Protocol_Marlin::WriteFirmwareSettings(const QMap<int, QVariant>& values)
{
    for (const MarlinCode& code : MarlinCodes()) {
        QByteArray words;
        for (const MarlinWord& word : code.words) {
            // Only ids present in the map are sent: with 256 and 288 but not 272, the M92 line has
            // an X and a Z word and no Y, so the controller keeps its own Y value.
            if (!values.contains(word.id))
                continue;
            words += ' ';
            words += word.letter;
            AppendNumber(float(values.value(word.id).toDouble()), coordDecimals, words);
        }
        // None of this code's ids were given, so no bare M-code is sent.
        if (words.isEmpty())
            continue;
        const QByteArray line = 'M' + QByteArray::number(code.number) + words + '\n';
        // Storing after a refused value would make whatever did arrive
        // permanent while the user is told nothing; the write stops here.
        if (!SendCommand(line, true)) {
            qWarning("Marlin settings write stopped: no acknowledgement for %s; nothing stored", line.trimmed().constData());
            return false;
        }
    }
    if (!SendCommand(QByteArrayLiteral("M500\n"), true)) {
        qWarning("Marlin settings write: the controller did not acknowledge M500");
        return false;
    }
    return true;
}
