/*
 * Interprets two kinds of reply from a GRBL controller for the shared thread: numbered errors or
 * alarms, and status reports. A reply such as "error:9" is matched to a text table, and the
 * translated text is reported to the user. A status report is cut into items, its axis values are
 * parsed into the owner's position arrays, and from these the head position is worked out. The
 * work offset is the one thing remembered from one report to the next, because a later report may
 * carry a machine position without it.
 */
#include "gcode/protocol_gcode_thread_grbl.h"

#include "gcode/protocol_gcode_base.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

namespace {

// Pairs a reply's number with its untranslated English text. The tables are searched by value, so
// gaps in the numbering are harmless and an entry's place has no meaning.
struct CodeText
{
    int code;
    const char* text;
};

// Codes 17 to 19, 33 to 35 and 37 have no text.
const CodeText kErrors[] = {
    {1, "G-code words consist of a letter and a value. Letter was not found."},
    {2, "Numeric value format is not valid or missing an expected value."},
    {3, "Grbl '$' system command was not recognized or supported."},
    {4, "Negative value received for an expected positive value."},
    {5, "Homing cycle is not enabled in your Grbl settings."},
    {6, "Minimum step pulse time must be greater than 3usec."},
    {7, "EEPROM read failed. Reset and restored to default values."},
    {8, "Grbl \u2018$\u2019 command cannot be used unless Grbl is IDLE. Ensures smooth operation during a job."},
    {9, "G-code locked out during alarm or jog state."},
    {10, "Soft limits cannot be enabled without homing also enabled."},
    {11, "Max characters per line exceeded. Line was not processed and executed."},
    {12, "(Compile Option) Grbl \u2018$\u2019 setting value exceeds the maximum step rate supported."},
    {13, "Safety door detected as opened and door state initiated."},
    {14, "(Grbl-Mega Only) Build info or startup line exceeded EEPROM line length limit."},
    {15, "Jog target exceeds machine travel. Command ignored."},
    {16, "Jog command with no \u2018=\u2019 or contains prohibited g-code."},
    {20, "Unsupported or invalid g-code command found in block."},
    {21, "More than one g-code command from same modal group found in block."},
    {22, "Feed rate has not yet been set or is undefined."},
    {23, "G-code command in block requires an integer value."},
    {24, "Two G-code commands that both require the use of the XYZ axis words were detected in the block."},
    {25, "A G-code word was repeated in the block."},
    {26, "A G-code command implicitly or explicitly requires XYZ axis words in the block, but none were detected."},
    {27, "N line number value is not within the valid range of 1 \u2013 9,999,999."},
    {28, "A G-code command was sent, but is missing some required P or L value words in the line."},
    {29, "Grbl supports six work coordinate systems G54-G59. G59.1, G59.2, and G59.3 are not supported."},
    {30, "The G53 G-code command requires either a G0 seek or G1 feed motion mode to be active. A different motion "
         "was active."},
    {31, "There are unused axis words in the block and G80 motion mode cancel is active."},
    {32, "A G2 or G3 arc was commanded but there are no XYZ axis words in the selected plane to trace the arc."},
    {36, "There are unused, leftover G-code words that aren\u2019t used by any command in the block."},
    {38, "An invalid tool number sent to the parser"},
};

// Kept apart from the errors because the numbers overlap: 9 is a lockout as an error but a failed
// homing as an alarm.
const CodeText kAlarms[] = {
    {1, "Hard limit triggered. Machine position is likely lost due to sudden and immediate halt. Re-homing is "
        "highly recommended."},
    {2, "G-code motion target exceeds machine travel. Machine position safely retained. Alarm may be unlocked. "
        "(Right-click the 'Devices' button to reset the connection)"},
    {3, "Reset while in motion. Grbl cannot guarantee position. Lost steps are likely. Re-homing is highly "
        "recommended."},
    {4, "Probe fail. The probe is not in the expected initial state before starting probe cycle, where G38.2 and "
        "G38.3 is not triggered and G38.4 and G38.5 is triggered."},
    {5, "Probe fail. Probe did not contact the workpiece within the programmed travel for G38.2 and G38.4."},
    {6, "Homing fail. Reset during active homing cycle."},
    {7, "Homing fail. Safety door was opened during active homing cycle."},
    {8, "Homing fail. Cycle failed to clear limit switch when pulling off. Try increasing pull-off setting or check "
        "wiring."},
    {9, "Homing fail. Could not find limit switch within search distance. Defined as 1.5 * max_travel on search "
        "and 5 * pulloff on locate phases."},
};

// Takes the array by reference so that its length comes from the type and a table can grow without
// a count to maintain. An empty string means that no text is known.
template <size_t N>
QString Lookup(const CodeText (&table)[N], const QByteArray& number)
{
    bool ok = false;
    // The whole remainder must be a number: "9" gives 9, while worded text after the colon fails
    // the conversion and yields no explanation.
    const int code = QLocale::c().toInt(QString::fromLatin1(number), &ok);
    if (!ok)
        return QString();
    for (const CodeText& entry : table) {
        if (entry.code == code)
            return QCoreApplication::translate("grbl_thread", entry.text);
    }
    return QString();
}

// Splits a status report into its items: "|"-separated in the newer format;
// in the older one, the text from the first machine (else work) position on.
QStringList ReportItems(const QByteArray& line)
{
    QString text = QString::fromLatin1(line);
    if (text.startsWith(QLatin1Char('<')))
        text.remove(0, 1);
    if (text.endsWith(QLatin1Char('>')))
        text.chop(1);
    // "<Idle|MPos:1.000,2.000,3.000|FS:0,0>" becomes "Idle", "MPos:1.000,2.000,3.000" and
    // "FS:0,0". The caller picks items by prefix, so their order is free.
    if (text.contains(QLatin1Char('|')))
        return text.split(QLatin1Char('|'));
    int at = text.indexOf(QLatin1String("mpos:"), 0, Qt::CaseInsensitive);
    if (at < 0)
        at = text.indexOf(QLatin1String("wpos:"), 0, Qt::CaseInsensitive);
    // A report with neither position, such as "<Idle>", gives no items and so leaves the stored
    // positions alone.
    if (at < 0)
        return {};
    return {text.mid(at)};
}

} // namespace

// Both prefixes are six characters long, hence mid(6) in either case. The match is case-sensitive,
// and a bare "error" without a colon gets no text.
QString Protocol_GCode_Thread_Grbl::Explanation(const QByteArray& line)
{
    if (line.startsWith("error:"))
        return Lookup(kErrors, line.mid(6));
    if (line.startsWith("ALARM:"))
        return Lookup(kAlarms, line.mid(6));
    return QString();
}

void Protocol_GCode_Thread_Grbl::ExplainError(const QByteArray& line)
{
    const QString text = Explanation(line);
    // An unlisted code stays silent here instead of producing an empty message.
    if (!text.isEmpty())
        Report(text, 1);
}

// Reads up to four comma-separated numbers after the first colon; at least two are required.
// Values are stored as they are parsed: axes not in the item keep their previous value, and on
// false some entries may already be new, so callers must go by the result.
bool Protocol_GCode_Thread_Grbl::ParseAxisValues(const QString& item, float out[4])
{
    const int colon = item.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    const QStringList parts = item.mid(colon + 1).split(QLatin1Char(','));
    if (parts.size() < 2)
        return false;
    for (int i = 0; i < parts.size() && i < 4; ++i) {
        QString part = parts[i];
        if (part.startsWith(QLatin1Char(',')))
            part.remove(0, 1);
        else if (part.endsWith(QLatin1Char('>')))
            part.chop(1);
        bool ok = false;
        // The C locale keeps "." as the decimal point whatever the user's regional settings are.
        const float value = QLocale::c().toFloat(part, &ok);
        if (!ok)
            return false;
        out[i] = value;
    }
    return true;
}

void Protocol_GCode_Thread_Grbl::HandleStatusReport(const QByteArray& line)
{
    // These flags cover this report only, so that a position left in the arrays by an earlier
    // report is not taken for a fresh one.
    bool machine = false;
    bool work = false;
    for (const QString& item : ReportItems(line)) {
        if (item.startsWith(QLatin1String("mpos:"), Qt::CaseInsensitive))
            machine = ParseAxisValues(item, owner->machinePosition);
        else if (item.startsWith(QLatin1String("wpos:"), Qt::CaseInsensitive))
            work = ParseAxisValues(item, owner->workPosition);
        else if (item.startsWith(QLatin1String("WCO:"), Qt::CaseInsensitive)
                 && ParseAxisValues(item, owner->workOffset))
            owner->workOffsetKnown = true;
    }

    // Chosen after the loop, so an offset that follows the machine position in the same report
    // already counts. A work position sent by the controller wins over a computed one.
    const float* position = nullptr;
    if (work) {
        position = owner->workPosition;
    } else if (machine) {
        if (owner->workOffsetKnown.load()) {
            // Work position is machine position minus offset: machine X 10 with offset 4 gives 6.
            for (int i = 0; i < 4; ++i)
                owner->workPosition[i] = owner->machinePosition[i] - owner->workOffset[i];
            position = owner->workPosition;
        } else if (xTool.load()) {
            // With no offset received yet, an xTool machine's own coordinates serve as the head
            // position; for other controllers the head stays where it was last shown.
            position = owner->machinePosition;
        }
    }
    if (!position)
        return;
    // Scaling comes before the swap and touches X and Y only. With a scale of 1, a position of 10,
    // 20 gives headX 20 and headY 10 when swapXY is set.
    const float x = position[0] * owner->positionScale;
    const float y = position[1] * owner->positionScale;
    owner->headX = owner->swapXY ? y : x;
    owner->headY = owner->swapXY ? x : y;
    owner->headZ = position[2];
    owner->headA = position[3];
}
