/*
 * Finds the key a Ruida controller answers to, works out its model and reads its status word.
 * Start() runs RuidaProbe(), turns the model code into a message and a short name, then reads the
 * reported width and height. RuidaProbe() wraps ProbeOnce(), which tries keys until an identity
 * reply arrives and hands that reply to Identify(). What they learn stays in link.magic, keyIndex,
 * keySearch and controllerModel, so a later probe starts from the key already found.
 * RuidaProbeHeld() and IsPaused() build on the same probe and give up when it fails.
 */
#include "dsp/protocol_ruida.h"

#include "connections/connection.h"
#include "connections/connection_tcp_relay.h"
#include "connections/connectionhold.h"
#include "dsp/dspbusyguard.h"
#include "dsp/dspkeys.h"
#include "dsp/dsplinkclock.h"
#include "dsp/dsptransform.h"
#include "dsp/dsptransport.h"

#include <QCoreApplication>
#include "dsp/dsptrace.h"

#include <QDebug>

namespace {

constexpr int kIdentitySetting = 0x057E;
constexpr int kFirmwareTextSetting = 0x057F;

// Identify() goes from id to code and keeps only the code in controllerModel; Start() later goes
// from the code back to the texts.
struct HardwareId
{
    quint16 id;
    int code;
    const char* message; // "RuidaProtocol"; empty: none
    const char* shortName;
};

// Several ids may share a code, and Start() takes the first row with that code, so rows sharing
// one need the same texts. For example 0x6302 is stored as code 3 and then shown with the texts of
// the 0x6300 row.
const HardwareId kHardwareIds[] = {
    {0x2200, 0, QT_TRANSLATE_NOOP("RuidaProtocol", "Found RDLC220"), "RDLC220"},
    {0x3200, 1, QT_TRANSLATE_NOOP("RuidaProtocol", "Found RDLC320"), "RDLC320-A"},
    {0xF239, 1, QT_TRANSLATE_NOOP("RuidaProtocol", "Found RDLC320"), "RDLC320-A"},
    {0x0DC6, 2, "", "unrecognized"},
    {0x6300, 3, QT_TRANSLATE_NOOP("RuidaProtocol", "Found RDC6332G"), "6332G"},
    {0x6302, 3, QT_TRANSLATE_NOOP("RuidaProtocol", "Found RDC6332G"), "6332G"},
    {0x630A, 4, QT_TRANSLATE_NOOP("RuidaProtocol", "Found RDC6332M"), "6332M"},
    {0x6500, 5, QT_TRANSLATE_NOOP("RuidaProtocol", "Found RDC644XG"), "644XG"},
    {0x6517, 6, QT_TRANSLATE_NOOP("RuidaProtocol", "Found Kavendor Laser RDC644XG-LY"), "644XG"},
    {0x6528, 7, QT_TRANSLATE_NOOP("RuidaProtocol", "Found Kavendor Laser RDC644XG-LY-1Gb"), "644XG1G"},
    {0x6510, 8, QT_TRANSLATE_NOOP("RuidaProtocol", "Found RDC644XS"), "644XS"},
    {0x6511, 8, QT_TRANSLATE_NOOP("RuidaProtocol", "Found RDC644XS"), "644XS"},
    {0x6530, 9, QT_TRANSLATE_NOOP("RuidaProtocol", "Found RDV644XG"), "644XG-V"},
    {0x6533, 9, QT_TRANSLATE_NOOP("RuidaProtocol", "Found RDV644XG"), "644XG-V"},
    {0x6514, 10, QT_TRANSLATE_NOOP("RuidaProtocol", "Found R5-DSP (RDC644XG)"), "R5-DSP"},
    {0x6710, 11, QT_TRANSLATE_NOOP("RuidaProtocol", "Found RDC658XG"), "658XG"},
    {0x7000, 12, QT_TRANSLATE_NOOP("RuidaProtocol", "Found RDC5121"), "RDC5121"},
    {0x7210, 13, QT_TRANSLATE_NOOP("RuidaProtocol", "Found RDC6445G"), "6445G"},
    {0x7240, 14, QT_TRANSLATE_NOOP("RuidaProtocol", "Found RDC6640_Y-Cloud"), "6640_Y-Cloud"},
    {0x7910, 15, QT_TRANSLATE_NOOP("RuidaProtocol", "Found RDC6445S"), "6445S"},
    {0x7E10, 16, QT_TRANSLATE_NOOP("RuidaProtocol", "Found RDC6445H"), "6445H"},
    {0x7710, 17, QT_TRANSLATE_NOOP("RuidaProtocol", "Found KT332N"), "KT332N"},
    {0x7205, 18, QT_TRANSLATE_NOOP("RuidaProtocol", "Found RDC6445G-AEON"), "6445G-AEON"},
};

// The relay's last attempt to reach its bridge failed.
bool RelayConnectFailed(Connection* connection)
{
    // The cast gives null for every other kind of connection, which then counts as not failed.
    auto* relay = qobject_cast<Connection_TCP_Relay*>(connection);
    return relay && relay->ConnectFailed();
}

QString RuidaText(const char* text) { return QCoreApplication::translate("RuidaProtocol", text); }

} // namespace

void Protocol_Ruida::SetKey(quint8 key) { link.magic = RuidaMagicFor(key); }

// Returns false in every case so that ProbeOnce() can hand its result straight on. The key under
// trial is dropped in favour of the default magic.
bool Protocol_Ruida::ProbeFailed()
{
    connected = false;
    GetRuidaDefaultMagic(link.magic);
    return false;
}

// The hardware id is the upper half of the 32-bit value that starts after four leading bytes:
// 0x65100000 gives id 0x6510 and so code 8. ProbeOnce() calls this only with a reply of at least
// kRecordLength bytes.
void Protocol_Ruida::Identify(const QByteArray& reply)
{
    connected = true;
    const quint32 value = static_cast<quint32>(DecodeRuida35(reply, 4));
    DSP_TRACE.noquote() << "Hardware: 0x" + QString::number(value, 16);
    const quint16 id = static_cast<quint16>(value >> 16);
    for (const HardwareId& entry : kHardwareIds) {
        if (entry.id == id) {
            controllerModel = entry.code;
            return;
        }
    }
    // An unknown controller is taken for the common family, and the next
    // probe searches the keys again.
    controllerModel = 5;
    keySearch = true;
}

// Every probe passes through here so that IsPaused() sees the outcome of the latest one, whoever
// asked for it.
bool Protocol_Ruida::RuidaProbe()
{
    const bool answered = ProbeOnce();
    // The time of the failure lets the status queries back off.
    probeFailedRecently = !answered;
    // This time has a meaning only while probeFailedRecently is set; a later success leaves the
    // old value in place.
    if (!answered)
        probeFailedAtMs = DspNowMs();
    return answered;
}

// While keySearch is set the keys of kRuidaKeys are tried in turn, starting at keyIndex; otherwise
// the known key is simply tried again. On success the model is identified and a few settings are
// read, and a failure there fails the probe too.
bool Protocol_Ruida::ProbeOnce()
{
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    const DspTimer timer;
    if (!link.IsOpen())
        return false;

    // The number of tries allowed after the first one. With 1, attempt 0 fails and continues,
    // attempt 1 fails and leaves the loop, which makes two tries. With 0 there is one try, and
    // with kRuidaKeyCount each key gets its turn.
    int further = 1;
    QByteArray reply;
    quint8 ackByte = 0;
    if (keySearch) {
        if (!link.IsNetwork()) {
            further = kRuidaKeyCount;
        } else {
            DSP_TRACE << "Sending initial test query";
            SetKey(kRuidaKeys[keyIndex]);
            // The key at keyIndex already works, so the loop below only needs to ask once more
            // with it.
            if (RuidaGetSetting(link, kIdentitySetting, reply, kRecordLength, ackByte) &&
                reply.size() >= kRecordLength) {
                keySearch = false;
                further = 0;
            } else if (ackByte != 0) {
                // The controller answered under its own key: find it from the
                // byte its acknowledgement arrived as.
                quint16 magic = link.magic;
                FindRuidaMagic(magic, ackByte, 0xCC);
                SetKey(static_cast<quint8>(magic & 0xFF));
                DSP_TRACE.noquote() << QStringLiteral("Found magic: %1 (0x%2)")
                                          .arg(link.Key())
                                          .arg(QString::number(link.Key(), 16));
                // The loop below sets the key from keyIndex again, so the index has to follow the
                // key just found or the search would start from the old place.
                const int index = RuidaKeyIndex(link.Key());
                if (index >= 0)
                    keyIndex = index;
                further = kRuidaKeyCount;
            } else {
                further = kRuidaKeyCount;
            }
        }
    }

    for (int attempt = 0;;) {
        // Reached when every key has been tried once without an identity reply.
        if (attempt >= kRuidaKeyCount)
            return ProbeFailed();
        DSP_TRACE << "Checking key" << keyIndex;
        SetKey(kRuidaKeys[keyIndex]);
        reply.clear();
        ackByte = 0;
        // A reply too short to hold the identity is not an answer.
        if (RuidaGetSetting(link, kIdentitySetting, reply, kRecordLength, ackByte) && reply.size() >= kRecordLength) {
            keySearch = false;
            break;
        }
        // On a network link silence ends the search early: after the third try, as attempt counts
        // from 0, or as soon as networkTimeout has passed. A reply that is merely too short does
        // not stop it here.
        if (link.IsNetwork() && reply.isEmpty() && (attempt >= 2 || timer.Elapsed() >= link.networkTimeout))
            return ProbeFailed();
        // A known key is repeated unchanged; only a search moves on, wrapping from the last key to
        // the first.
        if (keySearch)
            keyIndex = (keyIndex + 1) % kRuidaKeyCount;
        ++attempt;
        if (attempt <= further)
            continue;
        // On the last try a reply of full length is accepted even though RuidaGetSetting()
        // reported a failure.
        if (reply.size() >= kRecordLength)
            break;
        return false;
    }

    Identify(reply);

    // The values are not used; what counts is that each of these reads succeeds.
    qint32 value = 0;
    if (!RuidaReadSetting(link, kIdentitySetting, value) || !RuidaReadSetting(link, 0x0004, value))
        return false;
    if (controllerModel == 8 && !RuidaReadSetting(link, 0x0004, value))
        return false;
    if (controllerModel == 12) {
        if (!RuidaRequestSetting(link, kFirmwareTextSetting))
            return false;
        QByteArray text;
        if (!RuidaReadTextReply(link, text))
            return false;
        // Four leading bytes and one closing byte surround the text, so a reply of 13 bytes leaves
        // 8 characters.
        text = text.mid(4);
        text.chop(1);
        DSP_TRACE.noquote() << "5121 FW Ver:" << QString::fromLatin1(text);
        // From here on MoveTo() sends X and Y to this model as two separate moves.
        twoAxisMove = false;
    }
    return true;
}

bool Protocol_Ruida::Start()
{
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    LoadSettings();
    const bool relay = link.IsRelay();
    // Asked before the probe, so that a missing bridge is not reported as a missing device.
    if (relay && RelayConnectFailed(link.connection)) {
        ReportMessage(RuidaText(QT_TRANSLATE_NOOP("RuidaProtocol", "Kestrelux Bridge not found")), 0);
        return false;
    }
    if (!RuidaProbe()) {
        ReportMessage(relay ? RuidaText(QT_TRANSLATE_NOOP("RuidaProtocol", "No device connected to Kestrelux Bridge"))
                            : RuidaText(QT_TRANSLATE_NOOP("RuidaProtocol", "No device found")),
                      0);
        DSP_TRACE << "StartCommand failed";
        return false;
    }
    DSP_TRACE << "StartCommand success";
    QString message = RuidaText("Found RDC644XG");
    modelShortName = QStringLiteral("644XG");
    for (const HardwareId& entry : kHardwareIds) {
        if (entry.code == controllerModel) {
            message = entry.message[0] ? RuidaText(entry.message) : QString();
            modelShortName = QString::fromLatin1(entry.shortName);
            break;
        }
    }
    // This controller shares code 0 with the plain RDLC220 and is told apart only by its key.
    if (controllerModel == 0 && link.Key() == kRuidaVoccellKey)
        message = RuidaText(QT_TRANSLATE_NOOP("RuidaProtocol", "Found Voccell DLS (RDLC220)"));
    ReportMessage(message, 0);

    qint32 value = 0;
    if (!RuidaReadSetting(link, 0x0026, value))
        return false;
    // The setting counts thousandths: 900000 becomes 900.0.
    reportedWidth = static_cast<float>(value) / 1000.0f;
    if (!RuidaReadSetting(link, 0x0036, value))
        return false;
    reportedHeight = static_cast<float>(value) / 1000.0f;
    if (!RuidaReadSetting(link, 0x0021, value) || !RuidaReadSetting(link, 0x0031, value))
        return false;
    if (!RuidaReadSetting(link, 0x0010, value))
        return false;
    // Bits 13 and 14 become bits 0 and 1. With 0x6000 both are set but bit 15 is clear, so 3 is
    // cut to 1; 0xE000 keeps 3. The result goes only to the trace, while laserMask follows the
    // laser count and laser2Enabled.
    int tubeMask = ((value >> 13) & 1) | (((value >> 14) & 1) << 1);
    if (!(value & (1 << 15)) && tubeMask == 3)
        tubeMask = 1;
    DSP_TRACE << "Tube enable mask:" << tubeMask << "forcing to 3";
    laserMask = (laser2Enabled && GetLaserCount() > 1) ? 3 : 1;
    if (!RuidaReadSetting(link, 0x001E, value) || !RuidaReadSetting(link, 0x0004, value))
        return false;
    return true;
}

bool Protocol_Ruida::ReadStatusWord(quint32& status)
{
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    qint32 value = 0;
    if (!RuidaReadSetting(link, kIdentitySetting, value))
        return false;
    QByteArray reply;
    if (!RuidaReadSetting(link, 0x0400, value, &reply))
        return false;
    // The reply must name setting 0x0400 itself, so a late answer to another request is not taken
    // for the status. The length 4 is given because the pattern ends in a zero byte.
    if (!reply.startsWith(QByteArray("\xDA\x01\x04\x00", 4)))
        return false;
    status = static_cast<quint32>(value);
    return true;
}

// Reads the status word and then settings 0x0026, 0x0036, 0x0021 and 0x0031, written here in
// decimal, whose values are dropped. status may already be filled in when a later read fails, so
// callers must go by the return value.
bool Protocol_Ruida::ReadMachineStatus(quint32& status)
{
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!ReadStatusWord(status))
        return false;
    qint32 value = 0;
    for (int id : {38, 54, 33, 49}) {
        if (!RuidaReadSetting(link, id, value))
            return false;
    }
    return true;
}

// The gate in front of moves and jogs: it fails while bit 0 of the status says a job is running.
// The second probe checks that the controller still answers right before the caller sends its
// command.
bool Protocol_Ruida::RuidaProbeHeld()
{
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!RuidaProbe())
        return false;
    quint32 status = 0;
    if (!ReadStatusWord(status) || (status & 1))
        return false;
    return RuidaProbe();
}

bool Protocol_Ruida::IsPaused()
{
    // Another operation is using the link, so the last known answer is given. This test must come
    // before the guard below, which takes the same busyDepth.
    if (DspBusyGuard::Running(busyDepth))
        return lastPaused;
    // A controller that did not answer lately is left alone for a while, so
    // that the status tick does not block the window on every round; user
    // commands still probe at once.
    if (probeFailedRecently && DspNowMs() - probeFailedAtMs < statusBackoffMs)
        return lastPaused;
    // Saved first, because RuidaProbe() overwrites the flag.
    const bool failedBefore = probeFailedRecently;
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    quint32 status = 0;
    if (!RuidaProbe()) {
        // The first failure sets the basic wait, and each further one in a row doubles it up to
        // the longest allowed: once, twice, four times the basic wait and so on.
        statusBackoffMs = failedBefore ? qMin(statusBackoffMs * 2, kLongestStatusBackoffMs) : kStatusBackoffMs;
        lastPaused = false;
        return false;
    }
    if (!ReadMachineStatus(status)) {
        lastPaused = false;
        return false;
    }
    QString bits;
    if (status & 0x1)
        bits += QStringLiteral("running:");
    if (status & 0x2)
        bits += QStringLiteral("paused:");
    if (status & 0x20000)
        bits += QStringLiteral("framing:");
    if (!bits.isEmpty())
        DSP_TRACE.noquote() << bits;
    // Paused means running and paused together: 0x3 counts, 0x2 alone does not. Resume() asks for
    // the same pair of bits.
    lastPaused = (status & 0x3) == 0x3;
    return lastPaused;
}
