// Pause, resume, stop, controller information, jogs, moves and homing on the
// three DSP families, checked against the scripted controller's log.
#include "connections/connectionhold.h"
#include "devicecore/deviceprofile.h"
#include "dsp/dspkeys.h"
#include "dsp/protocol_ruida.h"
#include "dsp/protocol_topwisdom.h"
#include "dsp/protocol_trocen.h"
#include "dsptestlink.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The controllers' number forms, written here from their byte tables.
QByteArray U35(qint64 v)
{
    // The value is first cut to 32 bits, so the lead byte holds only the top 4 bits and four 7-bit
    // groups follow. 20000 becomes 00 00 01 1C 20, since 1 * 16384 + 28 * 128 + 32 = 20000. A
    // negative number wraps and starts with 0F.
    const quint32 u = static_cast<quint32>(v);
    QByteArray out;
    out.append(static_cast<char>((u >> 28) & 0x0F));
    for (int shift = 21; shift >= 0; shift -= 7)
        out.append(static_cast<char>((u >> shift) & 0x7F));
    return out;
}

// Unlike U35 this keeps all 35 bits of the signed value, so the sign fills the lead byte too: -1
// is five bytes of 7F here, but 0F and four 7F in U35. The two forms agree for small positive
// numbers, so only negative coordinates show a mix-up.
QByteArray S35(qint64 v)
{
    QByteArray out;
    for (int shift = 28; shift >= 0; shift -= 7)
        out.append(static_cast<char>((v >> shift) & 0x7F));
    return out;
}

// Two 7-bit halves, high one first: 8192 is 64 * 128 and gives 40 00. Bits above the fourteenth
// are dropped.
QByteArray P14(quint32 v)
{
    return QByteArray(1, static_cast<char>((v >> 7) & 0x7F)) + QByteArray(1, static_cast<char>(v & 0x7F));
}

QByteArray H(const char* hex) { return QByteArray::fromHex(hex); }

// The commands the peer logged, reads (DA / D4 00 / D7 00) left out.
QList<QByteArray> Actions(const DspPeer& peer)
{
    // Only D4 and D7 followed by a zero byte count as reads; with another second byte they stay in
    // the list. An empty command stays as well, so it shows up as a mismatch instead of vanishing.
    QList<QByteArray> out;
    for (const QByteArray& c : peer.Commands()) {
        const quint8 first = c.isEmpty() ? 0 : static_cast<quint8>(c[0]);
        if (first == 0xDA || ((first == 0xD4 || first == 0xD7) && c.size() >= 2 && c[1] == 0))
            continue;
        out.append(c);
    }
    return out;
}

// The peer comes first among the members because wire and clock are built from it, and members are
// built in the order they are declared. The protocol is destroyed before all three.
struct RuidaRig
{
    explicit RuidaRig(quint32 status = 0, quint32 identity = 0x65000000u)
        : peer(DspPeer::Family::Ruida, 0x88), wire(peer, 2), clock(peer)
    {
        // Both registers must be set before the probe, so that it meets the controller the test
        // asked for.
        peer.SetRegister(0x057E, identity);
        peer.SetRegister(0x0400, status);
        protocol.ConfigureConnection(&wire);
        // EXPECT, not ASSERT: the fatal form returns from the function, which a constructor does
        // not allow. After a failed probe the test body therefore still runs.
        EXPECT_TRUE(protocol.RuidaProbe());
        // Drops what the probe sent, so that Actions shows the test's own commands only.
        peer.ClearLog();
    }
    DspPeer peer;
    PeerLink wire;
    PeerPacedClock clock;
    Protocol_Ruida protocol;
};

// No probe is run here, so there is no log to clear.
struct TopwisdomRig
{
    TopwisdomRig() : peer(DspPeer::Family::Topwisdom, kTopwisdomKeys[0], DspPeer::Link::Stream), wire(peer, 0), clock(peer)
    {
        protocol.ConfigureConnection(&wire);
    }
    DspPeer peer;
    PeerLink wire;
    PeerPacedClock clock;
    Protocol_Topwisdom protocol;
};

// The Trocen commands without a hold of their own (stop, the user origin)
// need the connection open: the rig holds it as the window's status link does.
struct TrocenRig
{
    // With held false no hold is taken, and each call has to open the link by itself.
    explicit TrocenRig(bool held = true) : peer(DspPeer::Family::Trocen, kTrocenKeys[0]), wire(peer, 2), clock(peer)
    {
        protocol.ConfigureConnection(&wire);
        if (held)
            hold = std::make_unique<ConnectionHold>(&wire, 0, 0);
    }
    DspPeer peer;
    PeerLink wire;
    PeerPacedClock clock;
    Protocol_Trocen protocol;
    // Declared last so that it is destroyed first, while the wire it holds is still there.
    std::unique_ptr<ConnectionHold> hold;
};

} // namespace

// Runs each of the three operations against four status words, with a new rig every time so that
// no state carries over. Pausing needs bit 0 set and bit 1 clear, resuming needs both, stopping
// needs bit 0 alone. Status 2, paused with no job running, therefore allows nothing.
TEST(DspMachineControl, RuidaPauseResumeStopFollowTheStatusWord)
{
    struct Case
    {
        quint32 status;
        bool pause, resume, stop;
    };
    // Bit 0 a job runs, bit 1 it is paused.
    for (const Case& c : {Case{0, false, false, false}, Case{1, true, false, true}, Case{3, false, true, true},
                          Case{2, false, false, false}}) {
        // The command code serves twice: it picks the method to call, and its two bytes are the
        // command expected on the wire.
        const std::pair<quint16, bool> ops[] = {{0xD802, c.pause}, {0xD803, c.resume}, {0xD801, c.stop}};
        for (const auto& op : ops) {
            RuidaRig r(c.status);
            MessageLog log;
            r.protocol.SetMsgCallback(&log);
            const bool sent = op.first == 0xD802 ? r.protocol.Pause()
                              : op.first == 0xD803 ? r.protocol.Resume()
                                                   : r.protocol.Stop();
            EXPECT_EQ(sent, op.second) << c.status << " " << op.first;
            // Nothing sent is said on the status line, never left silent.
            const QStringList said = log.Messages();
            if (op.second) {
                EXPECT_TRUE(said.isEmpty()) << said.join('|').toStdString();
            } else {
                const char* why = op.first == 0xD802   ? "The controller is idle or paused: nothing to pause."
                                  : op.first == 0xD803 ? "The controller is not paused: nothing to resume."
                                                       : "The controller is idle: nothing to stop.";
                EXPECT_EQ(said, QStringList{QString::fromLatin1(why)}) << c.status << " " << op.first;
            }
            // Splits the code high byte first, so 0xD802 is expected as D8 02. A refused operation
            // must leave the log empty, not just return false.
            const QList<QByteArray> expected =
                op.second ? QList<QByteArray>{QByteArray(1, char(op.first >> 8)) + char(op.first & 0xFF)}
                          : QList<QByteArray>{};
            EXPECT_EQ(Actions(r.peer), expected) << c.status << " " << op.first;
        }
    }
}

// Pause and resume are one and the same byte on Topwisdom, CE, so the log shows three of them for
// two pauses and a resume. The second pause must not be swallowed as a repeat, and IsPaused stays
// false on both families.
TEST(DspMachineControl, TopwisdomAndTrocenPauseSendsTheSameCommandEveryTime)
{
    TopwisdomRig t;
    EXPECT_TRUE(t.protocol.Pause());
    EXPECT_TRUE(t.protocol.Pause());
    EXPECT_TRUE(t.protocol.Resume());
    EXPECT_TRUE(t.protocol.Stop());
    EXPECT_FALSE(t.protocol.IsPaused());
    EXPECT_EQ(Actions(t.peer), (QList<QByteArray>{H("ce"), H("ce"), H("ce"), H("d101")}));

    TrocenRig r;
    // Register 0x0651 is the status that the Trocen jog test uses to mark a busy controller; zero
    // is idle.
    r.peer.SetRegister(0x0651, 0);
    EXPECT_TRUE(r.protocol.Pause());
    EXPECT_TRUE(r.protocol.Pause());
    EXPECT_TRUE(r.protocol.Stop());
    EXPECT_FALSE(r.protocol.IsPaused());
    EXPECT_EQ(Actions(r.peer), (QList<QByteArray>{H("d844"), H("d844"), H("d845")}));
    EXPECT_EQ(r.protocol.GetJobProgress(), -1.0f);

    // Without a hold around them (the link closed between operations) the
    // stops still go out: a jog or job must never be left running.
    TrocenRig loose(false);
    EXPECT_TRUE(loose.protocol.Stop());
    EXPECT_TRUE(loose.protocol.StopContinuousJog('X', 1));
    EXPECT_TRUE(loose.protocol.SetUserOriginHere());
    EXPECT_EQ(Actions(loose.peer), (QList<QByteArray>{H("d845"), H("d854"), H("d855")}));
    // A link that cannot be opened must make Stop answer false, since the command never went out.
    loose.wire.opensFail = true;
    EXPECT_FALSE(loose.protocol.Stop());
}

TEST(DspMachineControl, TimeTexts)
{
    // Hours are not padded, while minutes and seconds always take two digits.
    EXPECT_EQ(RuidaTimeText(3600 + 2 * 60 + 5), QStringLiteral("1:02:05"));
    EXPECT_EQ(RuidaTimeText(0), QStringLiteral("0:00:00"));
    // The largest 32-bit count: 1193046 hours leave 1695 seconds, which is 28:15. Hours are not
    // wrapped into days, and the value must be handled as unsigned.
    EXPECT_EQ(RuidaTimeText(0xFFFFFFFFu), QStringLiteral("1193046:28:15"));
    // Milliseconds are padded to three places with spaces, not zeros, so 4 is shown as two spaces
    // and a 4.
    EXPECT_EQ(RuidaMillisecondsText(3600000 + 2 * 60000 + 3000 + 4), QStringLiteral("1:02:03.  4"));
    EXPECT_EQ(RuidaMillisecondsText(999), QStringLiteral("0:00:00.999"));
}

TEST(DspMachineControl, RuidaControllerInfoFromTheRegisterMap)
{
    // Each register gets a different value, so a line that reads the wrong one shows up in the
    // text. The lines are not in register order: 1032, the previous job, comes third, before 1041.
    RuidaRig r;
    r.peer.SetRegister(1025, 3725);       // 1:02:05
    r.peer.SetRegister(1026, 59);         // 0:00:59
    r.peer.SetRegister(1059, 1234);       // X travel
    r.peer.SetRegister(1075, 567);        // Y travel
    r.peer.SetRegister(1027, 42);         // jobs
    r.peer.SetRegister(1041, 7200);       // 2:00:00
    r.peer.SetRegister(1032, 3723004);    // 1:02:03.  4
    // The length is given because the text contains its own zero byte: 15 characters and the
    // terminator make 16. Without the length the byte array would end before the zero, and the
    // reply would count as incomplete.
    r.peer.SetFirmwareText(QByteArray("RDC6442G-V10.01\0", 16));
    QString text = QStringLiteral("Before\n");
    ASSERT_TRUE(r.protocol.GetControllerInfo(text));
    // The information is appended to what the caller passed in, and the last line has no line
    // break.
    EXPECT_EQ(text, QStringLiteral("Before\n"
                                   "Total 'on' time (HH:MM:SS): 1:02:05\n"
                                   "Total job processing time (HH:MM:SS): 0:00:59\n"
                                   "Previous job processing time (HH:MM:SS.msec): 1:02:03.  4\n"
                                   "Total job 'laser on' time (HH:MM:SS): 2:00:00\n"
                                   "Total job count: 42\n"
                                   "X Total travel (M): 1234\n"
                                   "Y Total travel (M): 567\n"
                                   "Mainboard firmware version: RDC6442G-V10.01"));
}

TEST(DspMachineControl, RuidaControllerInfoBadReplies)
{
    {
        // 4 KB of firmware text: cut at 64 characters, shown as plain text.
        RuidaRig r;
        QByteArray big(4096, 'A');
        // A control character inside the first 64, so that it survives the cut and has to come out
        // as a question mark.
        big[10] = '\x07';
        big.append('\0');
        r.peer.SetFirmwareText(big);
        QString text;
        ASSERT_TRUE(r.protocol.GetControllerInfo(text));
        const QString firmware = text.section(QStringLiteral("Mainboard firmware version: "), 1);
        EXPECT_EQ(firmware.size(), 64);
        EXPECT_EQ(firmware.at(10), QLatin1Char('?'));
        // Eight lines have seven breaks between them, so the firmware text has added none of its
        // own.
        EXPECT_EQ(text.count(QLatin1Char('\n')), 7);
    }
    {
        // Without its zero byte the reply is not complete: no text at all.
        RuidaRig r;
        r.peer.SetFirmwareText(QByteArray("V1.0", 4));
        QString text = QStringLiteral("kept");
        EXPECT_FALSE(r.protocol.GetControllerInfo(text));
        EXPECT_EQ(text, QStringLiteral("kept"));
    }
    {
        // A counter's reply cut short.
        RuidaRig r;
        // One bad counter fails the whole call, and the caller's text must not hold lines for
        // counters that did answer.
        r.peer.SetFault(DspPeer::Fault::ReplyLength, 6, 1041);
        QString text = QStringLiteral("kept");
        EXPECT_FALSE(r.protocol.GetControllerInfo(text));
        EXPECT_EQ(text, QStringLiteral("kept"));
    }
    // Families without the information answer false.
    TopwisdomRig t;
    QString text;
    EXPECT_FALSE(t.protocol.GetControllerInfo(text));
}

TEST(DspMachineControl, RuidaJogMoveAndHomeBytes)
{
    // Speeds and positions go out in thousandths, so 20 is sent as 20000.
    const QByteArray speed20 = H("c902") + U35(20000);
    const QByteArray power0 = P14(0);
    struct Case
    {
        const char* name;
        quint32 identity;
        std::function<bool(Protocol_Ruida&)> run;
        bool result;
        QList<QByteArray> sent;
    };
    // In the D9 commands the second byte is the axis (00 X, 01 Y, 02 Z, 03 fourth axis, 10 both X
    // and Y) and the third is 02 for relative, 00 for absolute. Positions are rounded: 12.3456
    // becomes 12345.6 and then 12346. In the move with Z, the XY move and the new speed of 5 are
    // expected as one logged command, and the Z move follows as its own.
    const Case cases[] = {
        {"relative X -5", 0x65000000u, [](Protocol_Ruida& p) { return p.JogX(-5, 20, 0, false); }, true,
         {speed20, H("c601") + power0, H("c621") + power0, H("d90002") + U35(-5000)}},
        {"absolute Y 12.3456 at 50 %", 0x65000000u, [](Protocol_Ruida& p) { return p.JogY(12.3456f, 20, 50, true); },
         true, {speed20, H("c601") + P14(8192), H("c621") + P14(8192), H("d90100") + U35(12346)}},
        {"Z", 0x65000000u, [](Protocol_Ruida& p) { return p.JogZ(1, 20, 0, false); }, true,
         {speed20, H("c601") + power0, H("c621") + power0, H("d90202") + U35(1000)}},
        {"KT332N Z on the fourth axis", 0x77100000u, [](Protocol_Ruida& p) { return p.JogZ(1, 20, 0, false); }, true,
         {speed20, H("c601") + power0, H("c621") + power0, H("d90302") + U35(1000)}},
        {"A", 0x65000000u, [](Protocol_Ruida& p) { return p.JogA(-1, 20, 0, true); }, true,
         {speed20, H("c601") + power0, H("c621") + power0, H("d90300") + U35(-1000)}},
        {"relative move refused", 0x65000000u, [](Protocol_Ruida& p) { return p.MoveTo(1, 2, 20, 0, false); }, false,
         {}},
        {"absolute move, both axes", 0x65000000u, [](Protocol_Ruida& p) { return p.MoveTo(1, 2, 20, 0, true); }, true,
         {speed20, H("c601") + power0, H("c621") + power0, H("d91000") + U35(1000) + U35(2000)}},
        {"RDC5121 moves one axis at a time", 0x70000000u,
         [](Protocol_Ruida& p) { return p.MoveTo(1, 2, 20, 0, true); }, true,
         {speed20, H("c601") + power0, H("c621") + power0, H("d90000") + U35(1000), H("d90100") + U35(2000)}},
        {"move with Z", 0x65000000u, [](Protocol_Ruida& p) { return p.MoveToXYZ(1, 2, 3, 20, 5, 0, true); }, true,
         {speed20, H("c601") + power0, H("c621") + power0, H("d91000") + U35(1000) + U35(2000) + H("c902") + U35(5000),
          H("d90200") + U35(3000)}},
        {"home at speed 0", 0x65000000u, [](Protocol_Ruida& p) { return p.HomeAtSpeed(0); }, false, {}},
        {"home", 0x65000000u, [](Protocol_Ruida& p) { return p.HomeAtSpeed(20); }, true,
         {speed20, H("c601") + power0, H("c621") + power0, H("d91000") + U35(0) + U35(0)}},
        {"auto-focus", 0x65000000u, [](Protocol_Ruida& p) { return p.AutoFocus(20); }, true, {H("d82e")}},
        {"auto-focus at speed 0", 0x65000000u, [](Protocol_Ruida& p) { return p.AutoFocus(0); }, false, {}},
        {"user origin is the controller's own", 0x65000000u, [](Protocol_Ruida& p) { return p.SetUserOriginHere(); },
         false, {}},
    };
    for (const Case& c : cases) {
        // The identity decides the bytes: 0x77100000 sends Z to the fourth axis, and 0x70000000
        // splits an XY move into two commands.
        RuidaRig r(0, c.identity);
        EXPECT_EQ(c.run(r.protocol), c.result) << c.name;
        // For refused calls this proves that not even the speed or power commands were sent before
        // the refusal.
        EXPECT_EQ(Actions(r.peer), c.sent) << c.name;
    }
    // Nothing moves while a job runs.
    RuidaRig busy(1);
    EXPECT_FALSE(busy.protocol.JogX(1, 20, 0, false));
    EXPECT_FALSE(busy.protocol.HomeAtSpeed(20));
    EXPECT_TRUE(Actions(busy.peer).isEmpty());
}

TEST(DspMachineControl, RuidaPositionAndUserOrigin)
{
    // The identity changes where Z is read: normally 1089 is Z and 1105 is U, but for 0x77100000
    // the value at 1105 is Z and U reads 0.
    for (quint32 identity : {0x65000000u, 0x77100000u}) {
        RuidaRig r(0, identity);
        r.peer.SetRegister(1057, 10000);
        // Registers are unsigned, so the negative position is stored wrapped and has to come back
        // as signed thousandths: -2500 is read as -2.5.
        r.peer.SetRegister(1073, static_cast<quint32>(-2500));
        r.peer.SetRegister(1089, 3000);
        r.peer.SetRegister(1105, 4000);
        // The user origin has registers of its own, so its values must differ from the position in
        // 1057 and 1073.
        r.peer.SetRegister(0x424, 7000);
        r.peer.SetRegister(0x434, 8000);
        float x = 0, y = 0, z = 0, u = 0;
        ASSERT_TRUE(r.protocol.QueryPosition(x, y, z, u));
        EXPECT_FLOAT_EQ(x, 10.0f);
        EXPECT_FLOAT_EQ(y, -2.5f);
        const bool kt332n = identity == 0x77100000u;
        EXPECT_FLOAT_EQ(z, kt332n ? 4.0f : 3.0f);
        EXPECT_FLOAT_EQ(u, kt332n ? 0.0f : 4.0f);
        ASSERT_TRUE(r.protocol.GetUserOrigin(x, y));
        EXPECT_FLOAT_EQ(x, 7.0f);
        EXPECT_FLOAT_EQ(y, 8.0f);
    }
    // A position reply with its tag cut off fails.
    RuidaRig cut;
    // Only the Y register is cut short. X alone is not enough for a position, so the query must
    // fail.
    cut.peer.SetFault(DspPeer::Fault::ReplyLength, 5, 1073);
    float x = 0, y = 0;
    EXPECT_FALSE(cut.protocol.QueryPositionXY(x, y));
}

// Presses and releases one jog button per case, and compares the two commands in the order they
// were sent.
TEST(DspMachineControl, ContinuousJogKeys)
{
    struct Case
    {
        int family; // 0 Ruida, 1 Topwisdom, 2 Trocen
        char axis;
        // Zero is a real case, and families differ on it: Ruida gives X the same key as for 1,
        // while Trocen gives it the key of the other direction, 46 where 1 gives 47.
        int direction;
        // mirrorX swaps the X start key, so that +1 expects 20 where it would be 21. kt332n moves
        // Z to the second key pair, so Z -1 expects 27 instead of 25.
        bool mirrorX, kt332n;
        bool result;
        const char* start; // the key command (hex); empty: nothing
        const char* stop;  // the release command for the same button
    };
    // Releases differ by family: Ruida has one for each axis and direction, Topwisdom one for each
    // axis, and Trocen a single D8 54 for all. That is why the refused A axis on Trocen still
    // expects a release, while the unknown axis Q on Ruida expects nothing.
    const Case cases[] = {
        {0, 'X', 1, false, false, true, "d9d821", "d9d831"},
        {0, 'X', -1, false, false, true, "d9d820", "d9d830"},
        {0, 'X', 0, false, false, true, "d9d821", "d9d831"},
        {0, 'X', 1, true, false, true, "d9d820", "d9d831"},
        {0, 'Y', 1, false, false, true, "d9d822", "d9d832"},
        {0, 'Y', -1, false, false, true, "d9d823", "d9d833"},
        {0, 'Z', 1, false, false, true, "d9d824", "d9d834"},
        {0, 'Z', -1, false, true, true, "d9d827", "d9d837"},
        {0, 'A', 1, false, false, true, "d9d826", "d9d836"},
        {0, 'Q', 1, false, false, false, "", ""},
        {1, 'X', 1, false, false, true, "d14100", "d160"},
        {1, 'X', 1, true, false, true, "d14000", "d160"},
        {1, 'Y', -1, false, false, true, "d14300", "d161"},
        {1, 'Z', 1, false, false, true, "d14500", "d162"},
        {1, 'A', -1, false, false, true, "d14600", "d163"},
        {2, 'X', 1, false, false, true, "d847", "d854"},
        {2, 'X', 0, false, false, true, "d846", "d854"},
        {2, 'Y', 0, false, false, true, "d848", "d854"},
        {2, 'Z', 0, false, false, true, "d851", "d854"},
        {2, 'Z', 1, false, false, true, "d850", "d854"},
        {2, 'A', 1, false, false, false, "", "d854"},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.family) + c.axis + std::to_string(c.direction);
        // Declared outside the branches so that it outlives the rig whose protocol is given its
        // address.
        DeviceProfile profile;
        profile.MirrorX = c.mirrorX;
        QList<QByteArray> sent;
        bool started = false;
        if (c.family == 0) {
            RuidaRig r(0, c.kt332n ? 0x77100000u : 0x65000000u);
            r.protocol.SetDeviceProfile(&profile);
            started = r.protocol.StartContinuousJog(c.axis, c.direction, 30);
            // The answer of the stop is not checked in this test; its bytes are.
            r.protocol.StopContinuousJog(c.axis, c.direction);
            for (const QByteArray& a : Actions(r.peer)) {
                // Speed commands are filtered out, so that the table needs to list the keys only.
                if (!a.startsWith(H("c902")))
                    sent.append(a);
            }
        } else if (c.family == 1) {
            TopwisdomRig t;
            t.protocol.SetDeviceProfile(&profile);
            started = t.protocol.StartContinuousJog(c.axis, c.direction, 30);
            t.protocol.StopContinuousJog(c.axis, c.direction);
            sent = Actions(t.peer);
        } else {
            TrocenRig r;
            r.protocol.SetDeviceProfile(&profile);
            started = r.protocol.StartContinuousJog(c.axis, c.direction, 30);
            r.protocol.StopContinuousJog(c.axis, c.direction);
            sent = Actions(r.peer);
        }
        EXPECT_EQ(started, c.result) << name;
        QList<QByteArray> expected;
        // A blank column adds no entry, because an empty command in the list would not equal a log
        // where nothing was sent.
        if (*c.start)
            expected.append(H(c.start));
        if (*c.stop)
            expected.append(H(c.stop));
        EXPECT_EQ(sent, expected) << name;
    }
}

// The move packet has no relative form and no single-axis form: the head position is read first,
// and both absolute coordinates are sent. A relative X of -5 from 30 gives 25000, with Y repeated
// as 40000.
TEST(DspMachineControl, TopwisdomJogsKeepTheOtherAxis)
{
    // Head at (30, 40); every jog and move goes out as one move packet.
    const QByteArray preamble = H("c502") + S35(25000) + H("c0010000c0020000c0080000c0030000");
    struct Case
    {
        const char* name;
        std::function<bool(Protocol_Topwisdom&)> run;
        qint32 x, y;
    };
    const Case cases[] = {
        {"relative X", [](Protocol_Topwisdom& p) { return p.JogX(-5, 25, 10, false); }, 25000, 40000},
        {"absolute X", [](Protocol_Topwisdom& p) { return p.JogX(5, 25, 10, true); }, 5000, 40000},
        {"absolute Y", [](Protocol_Topwisdom& p) { return p.JogY(-7, 25, 10, true); }, 30000, -7000},
        {"relative move", [](Protocol_Topwisdom& p) { return p.MoveTo(1, 2, 25, 10, false); }, 31000, 42000},
        {"home", [](Protocol_Topwisdom& p) { return p.HomeAtSpeed(25); }, 0, 0},
    };
    for (const Case& c : cases) {
        TopwisdomRig t;
        t.peer.SetRegister(0x0421, 30000);
        t.peer.SetRegister(0x0431, 40000);
        EXPECT_TRUE(c.run(t.protocol)) << c.name;
        // The list holds one entry, so the preamble and the move must reach the peer as a single
        // command and not as several.
        EXPECT_EQ(Actions(t.peer), QList<QByteArray>{preamble + H("85") + S35(c.x) + S35(c.y)}) << c.name;
    }
    TopwisdomRig t;
    EXPECT_TRUE(t.protocol.JogZ(1, 25, 0, false));
    EXPECT_FALSE(t.protocol.JogA(1, 25, 0, false));
    EXPECT_TRUE(t.protocol.SetUserOriginHere());
    EXPECT_TRUE(t.protocol.ClearUserOrigin());
    // A move packet for (0, 0) at speed 0. It stands between the two D1 12 commands because
    // clearing the origin sends it before marking the origin again. The Z jog answers true but
    // adds nothing to the log.
    const QByteArray stop = H("c502") + S35(0) + H("c0010000c0020000c0080000c0030000") + H("85") + S35(0) + S35(0);
    EXPECT_EQ(Actions(t.peer), (QList<QByteArray>{H("d112"), stop, H("d112")}));
}

TEST(DspMachineControl, TrocenJogsMovesAndOrigin)
{
    struct Case
    {
        const char* name;
        std::function<bool(Protocol_Trocen&)> run;
        qint32 status;
        bool result;
        QList<QByteArray> sent;
    };
    // D8 72 takes absolute X and Y, so jogs and relative moves start from the position registers:
    // 40 - 42 gives -2000, which U35 wraps to 32 bits. Status 3 stops a jog but not MoveTo, which
    // is sent even then. Clearing the origin moves to (0, 0) first and then sets the origin there.
    const Case cases[] = {
        {"relative X", [](Protocol_Trocen& p) { return p.JogX(-5, 25, 10, false); }, 0, true,
         {H("d872") + U35(25000) + U35(40000)}},
        {"absolute X keeps Y", [](Protocol_Trocen& p) { return p.JogX(5, 25, 10, true); }, 0, true,
         {H("d872") + U35(5000) + U35(40000)}},
        {"absolute Y keeps X", [](Protocol_Trocen& p) { return p.JogY(6, 25, 10, true); }, 0, true,
         {H("d872") + U35(30000) + U35(6000)}},
        {"jog while busy", [](Protocol_Trocen& p) { return p.JogX(5, 25, 10, true); }, 3, false, {}},
        {"move while busy", [](Protocol_Trocen& p) { return p.MoveTo(1, 2, 25, 10, true); }, 3, true,
         {H("d872") + U35(1000) + U35(2000)}},
        {"relative move", [](Protocol_Trocen& p) { return p.MoveTo(1, -42, 25, 10, false); }, 0, true,
         {H("d872") + U35(31000) + U35(-2000)}},
        {"Z steps send nothing", [](Protocol_Trocen& p) { return p.JogZ(1, 25, 10, false); }, 0, true, {}},
        {"no A", [](Protocol_Trocen& p) { return p.JogA(1, 25, 10, false); }, 0, false, {}},
        {"home", [](Protocol_Trocen& p) { return p.HomeAtSpeed(25); }, 0, true, {H("d85e")}},
        {"home at speed 0", [](Protocol_Trocen& p) { return p.HomeAtSpeed(0); }, 0, false, {}},
        {"set origin", [](Protocol_Trocen& p) { return p.SetUserOriginHere(); }, 0, true, {H("d855")}},
        {"clear origin", [](Protocol_Trocen& p) { return p.ClearUserOrigin(); }, 0, true,
         {H("d872") + U35(0) + U35(0), H("d855")}},
    };
    for (const Case& c : cases) {
        TrocenRig r;
        // The head stands at (30, 40), as in the Topwisdom test, so an axis that was not asked to
        // move shows up as 30000 or 40000.
        r.peer.SetRegister(0x0421, 30000);
        r.peer.SetRegister(0x0431, 40000);
        r.peer.SetRegister(0x0651, static_cast<quint32>(c.status));
        EXPECT_EQ(c.run(r.protocol), c.result) << c.name;
        EXPECT_EQ(Actions(r.peer), c.sent) << c.name;
    }
    // Nothing to talk to.
    Protocol_Trocen unconnected;
    EXPECT_FALSE(unconnected.HomeAtSpeed(25));
    EXPECT_FALSE(unconnected.Pause());
    int mode = 3;
    EXPECT_FALSE(unconnected.ReadOriginMode(mode));
}

TEST(DspMachineControl, TrocenOriginModeAndUserOrigin)
{
    struct Case
    {
        quint32 value;
        bool result;
        int mode;
    };
    // Bits 1-2: 0 soft origin, 1 user origin, 2 current position, 3 unknown.
    for (const Case& c : {Case{0x0, true, 2}, Case{0x2, true, 1}, Case{0x4, true, 0}, Case{0x6, false, 3},
                          Case{0x9, true, 2}}) {
        TrocenRig r;
        r.peer.SetRegister(0x0579, c.value);
        // The preset 3 lies outside the modes 0 to 2, so a value left untouched can be told from
        // one that was read.
        int mode = 3;
        EXPECT_EQ(r.protocol.ReadOriginMode(mode), c.result) << c.value;
        EXPECT_EQ(mode, c.mode) << c.value;
    }
    // No record in the reply: the caller's preset stays.
    TrocenRig quiet;
    quiet.peer.SetFault(DspPeer::Fault::NoReply);
    int mode = 3;
    EXPECT_TRUE(quiet.protocol.ReadOriginMode(mode));
    EXPECT_EQ(mode, 3);
    // A closed connection answers the preset too.
    TrocenRig closed(false);
    // Set before the first call, so that with no hold the link is never opened.
    closed.wire.opensFail = true;
    EXPECT_TRUE(closed.protocol.ReadOriginMode(mode));
    EXPECT_EQ(mode, 3);

    TrocenRig r;
    // The user origin is read from 0x0422 and 0x0432, next to the position registers 0x0421 and
    // 0x0431, and is in thousandths as well.
    r.peer.SetRegister(0x0422, 11000);
    r.peer.SetRegister(0x0432, 12000);
    float x = 0, y = 0;
    ASSERT_TRUE(r.protocol.GetUserOrigin(x, y));
    EXPECT_FLOAT_EQ(x, 11.0f);
    EXPECT_FLOAT_EQ(y, 12.0f);
    // The Y record cut off: not found.
    r.peer.SetFault(DspPeer::Fault::ReplyLength, 17);
    // x and y still hold the good values from the first call, so only the return value tells of
    // the failure.
    EXPECT_FALSE(r.protocol.GetUserOrigin(x, y));
}
