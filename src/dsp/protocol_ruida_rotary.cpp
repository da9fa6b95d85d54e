/*
 * Reads and writes the rotary set-up and the scanning offset table, both held in numbered
 * controller registers as thousandths. The entry points take the busy guard and hold the
 * connection, then go register by register, and the first failure ends the call with false. Values
 * to be written are converted and checked before the link is used, and a write closes with
 * FinishSettingsWrite. ReadScanOffsetCount is the shared gate for reading the table and for asking
 * whether there is one; it relies on its caller for the guard and the hold.
 */
#include "dsp/protocol_ruida.h"

#include "connections/connectionhold.h"
#include "devicecore/scanoffsetentry.h"
#include "dsp/dspbusyguard.h"
#include "dsp/dspsettingscodec.h"
#include "dsp/dsptransport.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>

namespace {

constexpr int kRotaryRegister = 550;       // bit 0: rotary on; the other bits are kept
constexpr int kRotaryStepsRegister = 543;  // steps per rotation × 1000
constexpr int kRotaryDiameterRegister = 545; // mm × 1000
constexpr int kScanHeaderRegister = 1348;  // marker in bits 8-31, entry count in bits 0-7
constexpr int kScanSpeedRegister = 1349;   // + entry: speed × 1000
constexpr int kScanShiftRegister = 1365;   // + entry: line shift × 1000 high, start adjust × 1000 low
constexpr quint32 kScanMarker = 0x778855;
constexpr int kMaxScanEntries = 16;
// The largest offset a signed 16-bit half holds, in µm.
constexpr long kMaxScanOffsetUm = 32767;

QString RotaryText(const char* text) { return QCoreApplication::translate("RuidaProtocol", text); }

// The models whose rotary is on the A axis (3); all others drive it on Y (1).
bool RotaryOnA(int model) { return model == 6 || model == 7; }

// value × 1000 truncated toward zero as a register word; false when it is
// not a number or does not fit.
bool Thousandths(float value, quint32& word)
{
    const double scaled = DspSettingsCodec::TruncateScaled(static_cast<double>(value) * 1000.0);
    // The range is tested while the number is still a double, because converting NaN or an
    // out-of-range double to an integer is undefined.
    if (!std::isfinite(scaled) || scaled < std::numeric_limits<qint32>::min() ||
        scaled > std::numeric_limits<qint32>::max())
        return false;
    // Going through qint32 keeps negatives as two's complement: -1.5 becomes -1500 and then
    // 0xFFFFFA24. Callers that want no negatives must test for them separately.
    word = static_cast<quint32>(static_cast<qint32>(scaled));
    return true;
}

} // namespace

bool Protocol_Ruida::IsRotaryEnabled(bool& enabled)
{
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!RuidaProbe())
        return false;
    if (controllerModel == 1) {
        // The RDLC320 has no rotary switch.
        enabled = false;
        return true;
    }
    qint32 value = 0;
    if (!RuidaReadSetting(link, kRotaryRegister, value))
        return false;
    // The register's other bits may be set as well, so the value is masked and not compared with
    // 1.
    enabled = value & 1;
    return true;
}

// The results are filled in as the reads succeed, so a call that returns false may have changed
// some of them already. Use them after a true return.
bool Protocol_Ruida::GetRotarySettings(bool& enabled, int& axis, float& unitsPerRotation, float& diameter)
{
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    // Answered from the model number without asking the controller; unitsPerRotation and diameter
    // are left as the caller had them.
    if (controllerModel == 1) {
        enabled = false;
        axis = 1;
        return true;
    }
    axis = RotaryOnA(controllerModel) ? 3 : 1;
    if (!RuidaProbe())
        return false;
    qint32 value = 0;
    if (!RuidaReadSetting(link, kRotaryRegister, value))
        return false;
    enabled = value & 1;
    if (!RuidaReadSetting(link, kRotaryStepsRegister, value))
        return false;
    // Registers hold thousandths, so 64000 reads as 64.0.
    unitsPerRotation = static_cast<float>(value / 1000.0);
    if (!RuidaReadSetting(link, kRotaryDiameterRegister, value))
        return false;
    diameter = static_cast<float>(value / 1000.0);
    return true;
}

bool Protocol_Ruida::SetRotaryEnabled(bool enabled)
{
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!RuidaProbeHeld() || !RuidaProbe())
        return false;
    qint32 value = 0;
    if (!RuidaReadSetting(link, kRotaryRegister, value))
        return false;
    // Replaces bit 0 and keeps the rest: 7 switched off becomes 6, and 6 switched on becomes 7.
    // Writing a bare 0 or 1 would wipe the other bits.
    const quint32 word = (static_cast<quint32>(value) & ~1u) | (enabled ? 1u : 0u);
    if (!RuidaSetSetting(link, kRotaryRegister, word))
        return false;
    if (RotaryOnA(controllerModel)) {
        // These controllers take the new set-up only after these reads.
        if (!RuidaReadSetting(link, 519, value) || !RuidaReadSetting(link, 523, value))
            return false;
    }
    // The closing writes count towards the result, so false can come back after the switch itself
    // has been written.
    return FinishSettingsWrite();
}

bool Protocol_Ruida::SetRotarySettings(bool enabled, int axis, float unitsPerRotation, float diameter)
{
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    // The caller cannot choose the axis: it has to be 3 for models 6 and 7 and 1 for the others. A
    // mismatch is refused before anything is sent.
    if (axis != (RotaryOnA(controllerModel) ? 3 : 1))
        return false;
    quint32 steps = 0;
    quint32 across = 0;
    // This test also does the conversion into steps and across. Negative numbers pass Thousandths
    // and need their own check; 0 is accepted.
    if (!Thousandths(unitsPerRotation, steps) || !Thousandths(diameter, across) || unitsPerRotation < 0 ||
        diameter < 0) {
        ReportMessage(RotaryText(QT_TRANSLATE_NOOP("RuidaProtocol",
                                                   "Rotary settings not written: the steps per rotation and the "
                                                   "diameter must be positive numbers the controller can hold")),
                      0);
        return false;
    }
    if (!RuidaProbeHeld() || !RuidaProbe())
        return false;
    qint32 value = 0;
    if (!RuidaReadSetting(link, kRotaryRegister, value))
        return false;
    const quint32 word = (static_cast<quint32>(value) & ~1u) | (enabled ? 1u : 0u);
    // Sent in the order switch, steps, diameter, stopping at the first failure. Nothing here puts
    // back a register that was already written.
    if (!RuidaSetSetting(link, kRotaryRegister, word) || !RuidaSetSetting(link, kRotaryStepsRegister, steps) ||
        !RuidaSetSetting(link, kRotaryDiameterRegister, across))
        return false;
    if (RotaryOnA(controllerModel)) {
        if (!RuidaReadSetting(link, 519, value) || !RuidaReadSetting(link, 523, value))
            return false;
    }
    return FinishSettingsWrite();
}

// The caller must already hold the busy guard and the connection. count is set just when the
// header is valid.
bool Protocol_Ruida::ReadScanOffsetCount(int& count)
{
    // While the key search is still pending, Start has to succeed before the registers are asked
    // for.
    if (keySearch && !Start())
        return false;
    if (!RuidaProbe())
        return false;
    quint32 status = 0;
    if (!ReadMachineStatus(status) || (status & 1))
        return false;
    qint32 value = 0;
    if (!RuidaReadSetting(link, kScanHeaderRegister, value))
        return false;
    // Unsigned, so that the shift below brings in zeros and not copies of the sign bit.
    const quint32 header = static_cast<quint32>(value);
    // 0x77885503 splits into the marker 0x778855 and 3 entries. More than 16 is refused: the
    // speeds fill 1349 to 1364, and a seventeenth would fall on 1365, the first offset register.
    if ((header >> 8) != kScanMarker || (header & 0xFF) > kMaxScanEntries)
        return false;
    count = static_cast<int>(header & 0xFF);
    return true;
}

// Support is judged by a valid header, so an empty table counts as supported, while a controller
// that does not answer gives false.
bool Protocol_Ruida::SupportsControllerScanOffsets()
{
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    int count = 0;
    return ReadScanOffsetCount(count);
}

bool Protocol_Ruida::ReadScanOffsets(QVector<ScanOffsetEntry>& entries)
{
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    int count = 0;
    if (!ReadScanOffsetCount(count))
        return false;
    // Built aside: a read that fails half-way leaves the caller's table.
    QVector<ScanOffsetEntry> read;
    for (int i = 0; i < count; ++i) {
        qint32 speed = 0;
        qint32 offsets = 0;
        if (!RuidaReadSetting(link, kScanSpeedRegister + i, speed) ||
            !RuidaReadSetting(link, kScanShiftRegister + i, offsets))
            return false;
        ScanOffsetEntry entry;
        entry.Speed = static_cast<float>(speed / 1000.0);
        // The signed shift keeps the sign of the high half, but the low half needs the cast to
        // qint16. 0xFF9C0032 gives a line shift of -0.1 and a start adjust of 0.05.
        entry.LineShift = static_cast<float>((offsets >> 16) / 1000.0);
        entry.StartAdjust = static_cast<float>(static_cast<qint16>(offsets & 0xFFFF) / 1000.0);
        read.append(entry);
    }
    entries = read;
    return true;
}

bool Protocol_Ruida::WriteScanOffsets(const QVector<ScanOffsetEntry>& entries)
{
    // Everything is checked before anything is sent: a header whose count
    // exceeds 16 makes the controller's table unreadable, and an offset
    // beyond 16 bits would spill into its neighbour.
    if (entries.size() > kMaxScanEntries) {
        ReportMessage(RotaryText(QT_TRANSLATE_NOOP("RuidaProtocol",
                                                   "Scanning offsets not written: the controller holds at most 16 "
                                                   "entries, not %1"))
                          .arg(entries.size()),
                      0);
        return false;
    }
    QVector<quint32> speeds;
    QVector<quint32> offsets;
    for (int i = 0; i < entries.size(); ++i) {
        const ScanOffsetEntry& e = entries[i];
        quint32 speed = 0;
        // lround has no defined result for NaN or infinity, so 0 stands in and the test below
        // rejects the entry.
        const bool finite = std::isfinite(e.LineShift) && std::isfinite(e.StartAdjust);
        const long shift = finite ? std::lround(e.LineShift * 1000.0) : 0;
        const long adjust = finite ? std::lround(e.StartAdjust * 1000.0) : 0;
        // The limit is the same both ways, so -32768 is refused although 16 bits could hold it.
        if (!Thousandths(e.Speed, speed) || e.Speed < 0 || !finite || std::labs(shift) > kMaxScanOffsetUm ||
            std::labs(adjust) > kMaxScanOffsetUm) {
            // Entries are counted from 1 in the message, and the first bad one ends the call.
            ReportMessage(RotaryText(QT_TRANSLATE_NOOP("RuidaProtocol",
                                                       "Scanning offsets not written: entry %1 needs a speed of 0 or "
                                                       "more and offsets within ±32.767 mm"))
                              .arg(i + 1),
                          0);
            return false;
        }
        speeds.append(speed);
        // With shift -100 and adjust 50 the word is 0xFF9C0032. The mask matters for a negative
        // adjust, whose upper ones would otherwise overwrite the line shift.
        offsets.append(static_cast<quint32>(shift) << 16 | (static_cast<quint32>(adjust) & 0xFFFF));
    }

    // Taken after the checks, so a rejected table does not occupy the link.
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!RuidaProbeHeld() || !RuidaProbe())
        return false;
    // The header goes first with the new count. An empty list sends 0x77885500 and no entries;
    // older values past the count may remain, as the reader stops at the count.
    if (!RuidaSetSetting(link, kScanHeaderRegister, kScanMarker << 8 | static_cast<quint32>(entries.size())))
        return false;
    for (int i = 0; i < entries.size(); ++i) {
        if (!RuidaSetSetting(link, kScanSpeedRegister + i, speeds[i]) ||
            !RuidaSetSetting(link, kScanShiftRegister + i, offsets[i]))
            return false;
    }
    return FinishSettingsWrite();
}
