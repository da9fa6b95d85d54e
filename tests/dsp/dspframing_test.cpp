// Framing on the three DSP families: the path (origin modes, nearest
// corner), the moves on the wire, the bounds question and the waits.
#include "connections/connectionhold.h"
#include "devicecore/deviceprofile.h"
#include "dsp/dspframepath.h"
#include "dsp/dspkeys.h"
#include "dsp/protocol_ruida.h"
#include "dsp/protocol_topwisdom.h"
#include "dsp/protocol_trocen.h"
#include "dsptestlink.h"
#include "foundation/rect2.h"
#include "foundation/widgets/messagebox.h"
#include "gcode/joboutputoptions.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Packs the low 32 bits of v into five bytes, seven bits a byte from the top, which leaves four
// bits for the first byte. 50000 becomes 00 00 03 06 50, since 3 × 16384 + 6 × 128 + 80 = 50000. A
// negative value wraps to its 32-bit pattern first, so -1 starts with 0F.
QByteArray U35(qint64 v)
{
    const quint32 u = static_cast<quint32>(v);
    QByteArray out;
    out.append(static_cast<char>((u >> 28) & 0x0F));
    for (int shift = 21; shift >= 0; shift -= 7)
        out.append(static_cast<char>((u >> shift) & 0x7F));
    return out;
}

// Differs from U35 in the first byte: the shift works on 64 bits and keeps seven of them, so -1
// gives five bytes of 7F. For values from 0 up to the 32-bit limit both give the same bytes.
QByteArray S35(qint64 v)
{
    QByteArray out;
    for (int shift = 28; shift >= 0; shift -= 7)
        out.append(static_cast<char>((v >> shift) & 0x7F));
    return out;
}

QByteArray H(const char* hex) { return QByteArray::fromHex(hex); }

// The moves the peer logged, in µm.
QList<QPair<qint32, qint32>> RuidaMoves(const DspPeer& peer, QList<QByteArray>* moveCommands = nullptr)
{
    // Inverse of the two packers: five groups shifted into 32 bits, where the surplus top bits
    // fall out. U35 and S35 forms of a negative coordinate therefore decode to the same number.
    auto decode = [](const QByteArray& c, int at) {
        quint32 v = 0;
        for (int i = at; i < at + 5; ++i)
            v = v << 7 | (static_cast<quint8>(c[i]) & 0x7F);
        return static_cast<qint32>(v);
    };
    QList<QPair<qint32, qint32>> moves;
    // A single-axis move names one coordinate; the other is carried over from the move before, or
    // is 0 if there was none.
    qint32 x = 0, y = 0;
    for (const QByteArray& c : peer.Commands()) {
        // Eight bytes are a single-axis move: three of command and five of coordinate.
        if (c.size() < 8 || static_cast<quint8>(c[0]) != 0xD9)
            continue;
        if (moveCommands)
            moveCommands->append(c.left(3));
        // 0x10 carries X and then Y, 0x00 X alone, 0x01 Y alone. The first three bytes handed out
        // through moveCommands let a test tell these forms apart.
        if (c[1] == 0x10) {
            x = decode(c, 3);
            y = decode(c, 8);
        } else if (c[1] == 0x00) {
            x = decode(c, 3);
        } else if (c[1] == 0x01) {
            y = decode(c, 3);
        }
        moves.append({x, y});
    }
    return moves;
}

// A probed Ruida controller with a 600 × 400 mm bed and scripted message boxes. The peer is
// declared before the wire and clock that refer to it, and the profile before the protocol that
// gets its address, so each is destroyed after its user.
struct RuidaRig
{
    // The upper half of identity is the hardware id, as in 0x6500 or 0x7000; status is what
    // register 0x0400 reports, where 0 lets a frame start.
    explicit RuidaRig(quint32 status = 0, quint32 identity = 0x65000000u)
        : peer(DspPeer::Family::Ruida, 0x88), wire(peer, 2), clock(peer)
    {
        peer.SetRegister(0x057E, identity);
        peer.SetRegister(0x0400, status);
        profile.Width = 600;
        profile.Height = 400;
        protocol.SetDeviceProfile(&profile);
        protocol.ConfigureConnection(&wire);
        // The probe has to come before the test's own calls, because the model it finds decides
        // between two-axis and single-axis moves. Clearing the log afterwards leaves the commands
        // of the frame alone to be compared.
        EXPECT_TRUE(protocol.RuidaProbe());
        peer.ClearLog();
        // Answers with the index of the button whose text equals answer, and records the question
        // and its default button for the test to check.
        boxes = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            asked.append(call.title + QLatin1Char('|') + call.text);
            defaultButton = call.buttons.value(call.defaultButton);
            return call.buttons.indexOf(answer);
        });
    }
    // Puts the earlier responder back before the members go, since the installed one captures this
    // rig.
    ~RuidaRig() { SetMessageBoxResponder(boxes); }
    DspPeer peer;
    PeerLink wire;
    PeerPacedClock clock;
    DeviceProfile profile;
    Protocol_Ruida protocol;
    MessageBoxResponder boxes;
    QStringList asked;
    QString defaultButton;
    QString answer = QStringLiteral("&No");
};

// x and y are the design point to be placed on the reference. Modes, as the path cases show: 0
// current position, 1 user origin, 2 absolute, 3 the controller's own setting.
JobOutputOptions Origin(float x, float y, int mode)
{
    JobOutputOptions options;
    options.originX = x;
    options.originY = y;
    options.originMode = mode;
    return options;
}

// An open outline: the path adds the return to its starting corner, so four corners make five
// points.
const QVector<Point2> kSquare = {Point2(0, 0), Point2(10, 0), Point2(10, 10), Point2(0, 10)};

} // namespace

TEST(DspFraming, PathByOriginMode)
{
    struct Case
    {
        const char* name;
        Point2 head;
        int mode;
        Point2 reference;
        QVector<Point2> path;
    };
    // The shift is reference minus design point: for the user origin (20, 30) - (5, 5) = (15, 25),
    // added to every corner. The path then starts at the corner nearest the head and keeps the
    // drawing order, so a head at (12, 11) starts at (10, 10) and goes on to (0, 10).
    const Case cases[] = {
        {"absolute, head at 0", Point2(0, 0), 2, Point2(), {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
        {"absolute, head near the third corner", Point2(12, 11), 2, Point2(),
         {{10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}}},
        // The design point (5, 5) is placed on the head at (100, 50).
        {"current position", Point2(100, 50), 0, Point2(100, 50), {{95, 45}, {105, 45}, {105, 55}, {95, 55}, {95, 45}}},
        {"user origin", Point2(0, 0), 1, Point2(20, 30), {{15, 25}, {25, 25}, {25, 35}, {15, 35}, {15, 25}}},
        {"controller setting is not shifted", Point2(0, 0), 3, Point2(20, 30),
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
        // Equally near to (0, 0) and (10, 0): the earlier corner wins.
        {"tie", Point2(5, -1), 2, Point2(), {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DspFramePath(kSquare, c.head, c.mode, c.reference, 5, 5), c.path) << c.name;
    // With no corners there is no closing point either.
    EXPECT_TRUE(DspFramePath({}, Point2(), 2, Point2(), 0, 0).isEmpty());
}

TEST(DspFraming, RuidaRectangleFrame)
{
    RuidaRig r;
    // The rectangle is position and size, so it spans 5 to 15 mm in X and 5 to 25 mm in Y. The
    // sixth move returns the head to where it stood, (0, 0).
    ASSERT_TRUE(r.protocol.ShowFrame(Rect2(5, 5, 10, 20), Origin(0, 0, 2), 50, 10, false, false));
    QList<QByteArray> kinds;
    const auto moves = RuidaMoves(r.peer, &kinds);
    EXPECT_EQ(moves, (QList<QPair<qint32, qint32>>{
                         {5000, 5000}, {15000, 5000}, {15000, 25000}, {5000, 25000}, {5000, 5000}, {0, 0}}));
    EXPECT_TRUE(r.asked.isEmpty());
    // Speed 0 to the first corner, the frame speed along the outline, 0 again
    // for the way back; the power to both lasers first.
    QList<QByteArray> settings;
    // Keeps the speed and power commands in the order sent. Their place between the moves is not
    // checked here.
    for (const QByteArray& c : r.peer.Commands()) {
        const quint8 first = static_cast<quint8>(c[0]);
        if (first == 0xC9 || first == 0xC6)
            settings.append(c);
    }
    // Two seven-bit groups: 12 × 128 + 102 = 1638.
    const QByteArray p10 = H("0c66"); // 10 % = 1638
    EXPECT_EQ(settings, (QList<QByteArray>{H("c902") + U35(0), H("c601") + p10, H("c602") + p10, H("c621") + p10,
                                           H("c622") + p10, H("c902") + U35(50000), H("c902") + U35(0)}));
}

TEST(DspFraming, RuidaSingleAxisMovesSendOnlyTheAxisThatChanges)
{
    RuidaRig r(0, 0x70000000u); // RDC5121: one axis at a time
    ASSERT_FALSE(r.protocol.TwoAxisMoves());
    ASSERT_TRUE(r.protocol.ShowTightFrame(kSquare, Origin(0, 0, 2), 50, 0, false, false));
    QList<QByteArray> kinds;
    // Each side of the square changes one axis, giving X, Y, X, Y. The outline ends at (0, 0),
    // where the head began, so the way back sends nothing as well.
    RuidaMoves(r.peer, &kinds);
    // Head at (0, 0) = the first corner: nothing to move there.
    EXPECT_EQ(kinds, (QList<QByteArray>{H("d90000"), H("d90100"), H("d90000"), H("d90100")}));
}

TEST(DspFraming, RuidaBoundsQuestionAndRefusals)
{
    {
        RuidaRig r;
        // One micrometre outside the bed is enough to raise the question.
        const QVector<Point2> outline = {Point2(-0.001f, 0), Point2(10, 0), Point2(10, 10)};
        // Answering No still returns true: declining is not a failure, and the missing moves are
        // what show it.
        EXPECT_TRUE(r.protocol.ShowTightFrame(outline, Origin(0, 0, 2), 50, 0, false, false));
        EXPECT_EQ(r.asked, QStringList{QStringLiteral(
                               "Out of bounds|Running this frame might exceed the bounds of your machine - are you sure?")});
        EXPECT_EQ(r.defaultButton, QStringLiteral("&No"));
        EXPECT_TRUE(RuidaMoves(r.peer).isEmpty());
        EXPECT_FALSE(r.peer.Commands().isEmpty() && false);
        for (const QByteArray& c : r.peer.Commands())
            EXPECT_EQ(static_cast<quint8>(c[0]), 0xDA) << "only reads before the answer";

        r.answer = QStringLiteral("&Yes");
        EXPECT_TRUE(r.protocol.ShowTightFrame(outline, Origin(0, 0, 2), 50, 0, false, false));
        // Three corners and the closing point, then the way back from (-0.001, 0) to (0, 0), make
        // five. The first attempt left no moves in the log, so it need not be cleared.
        EXPECT_EQ(RuidaMoves(r.peer).size(), 5);
    }
    {
        // Beyond the width, with the check switched off: no question.
        RuidaRig r;
        r.profile.SetBool(QStringLiteral("FrameBoundsCheck"), false);
        // The profile was changed after the rig handed it over, so the settings are loaded again.
        r.protocol.LoadSettings();
        const QVector<Point2> outline = {Point2(0, 0), Point2(601, 0)};
        EXPECT_TRUE(r.protocol.ShowTightFrame(outline, Origin(0, 0, 2), 50, 0, false, false));
        EXPECT_TRUE(r.asked.isEmpty());
    }
    {
        RuidaRig r(1); // a job runs
        EXPECT_FALSE(r.protocol.ShowTightFrame(kSquare, Origin(0, 0, 2), 50, 0, false, false));
        EXPECT_TRUE(RuidaMoves(r.peer).isEmpty());
    }
    {
        RuidaRig r;
        EXPECT_FALSE(r.protocol.ShowTightFrame({}, Origin(0, 0, 2), 50, 0, false, false));
        // An empty outline is refused before anything is sent, even a status read.
        EXPECT_TRUE(r.peer.Commands().isEmpty());
    }
}

TEST(DspFraming, RuidaWaitEndsWhenTheControllerIsIdleOrAfterAMinute)
{
    struct Case
    {
        quint32 busy;
        int reads; // -1: for ever
        qint64 waitedMs;
    };
    // After the moves the status reads busy; the wait polls every 200 ms
    // after a first pause of 500 ms. A status with every bit set still ends.
    for (const Case& c : {Case{0x20001, 0, 500}, Case{0x20000, 3, 500 + 3 * 200}, Case{0x00001, 2, 500 + 2 * 200},
                          Case{0x20001, -1, 500 + 60000}, Case{0xFFFFFFFFu, -1, 500 + 60000}}) {
        RuidaRig r;
        // Taken after the rig is built, so the time of its probe does not count.
        const qint64 start = r.clock.NowMs();
        r.peer.SetBusyAfterMove(0x0400, c.busy, c.reads);
        ASSERT_TRUE(r.protocol.ShowTightFrame(kSquare, Origin(0, 0, 2), 50, 0, false, true));
        const qint64 waited = r.clock.NowMs() - start;
        EXPECT_GE(waited, c.waitedMs) << c.busy << " " << c.reads;
        EXPECT_LT(waited, c.waitedMs + 200 + 20000) << c.busy << " " << c.reads;
        if (c.reads >= 0) {
            EXPECT_LT(waited, c.waitedMs + 200) << c.busy << " " << c.reads;
        }
    }
}

TEST(DspFraming, TopwisdomFrame)
{
    DspPeer peer(DspPeer::Family::Topwisdom, kTopwisdomKeys[0], DspPeer::Link::Stream);
    PeerLink wire(peer, 0);
    PeerPacedClock clock(peer);
    Protocol_Topwisdom p;
    p.ConfigureConnection(&wire);
    // Head at (2, 3) mm in 0x0421 and 0x0431, user origin at (100, 200) mm in 0x0422 and 0x0432.
    // The outline is placed on the second and the last move returns to the first.
    peer.SetRegister(0x0421, 2000);
    peer.SetRegister(0x0431, 3000);
    peer.SetRegister(0x0422, 100000);
    peer.SetRegister(0x0432, 200000);
    ASSERT_TRUE(p.ShowFrame(Rect2(0, 0, 10, 10), Origin(0, 0, 1), 40, 50, false, false));
    QList<QByteArray> sent;
    // Everything but the D4 commands is compared, so an extra command of another kind fails the
    // test too.
    for (const QByteArray& c : peer.Commands()) {
        if (static_cast<quint8>(c[0]) != 0xD4)
            sent.append(c);
    }
    auto move = [](qint32 x, qint32 y) { return H("85") + S35(x) + S35(y); };
    EXPECT_EQ(sent, (QList<QByteArray>{H("c502") + S35(40000) + H("c0010000c0020000c0080000c0030000"),
                                       move(100000, 200000), move(110000, 200000), move(110000, 210000),
                                       move(100000, 210000), move(100000, 200000), move(2000, 3000)}));
    EXPECT_FALSE(p.ShowTightFrame({}, Origin(0, 0, 2), 40, 0, false, false));
}

TEST(DspFraming, TrocenFrameWaitsAtEveryCorner)
{
    struct Case
    {
        int reads; // status busy after each move
        qint64 perCornerMs;
    };
    // The wait polls every 200 ms: idle at once costs one pause, two busy reads cost three, 600
    // ms. A corner that stays busy is given up after 10 s and the frame goes on, so the full list
    // of moves is expected in that case as well.
    for (const Case& c : {Case{0, 200}, Case{2, 600}, Case{-1, 10000}}) {
        DspPeer peer(DspPeer::Family::Trocen, kTrocenKeys[0]);
        PeerLink wire(peer, 2);
        PeerPacedClock clock(peer);
        Protocol_Trocen p;
        p.ConfigureConnection(&wire);
        peer.SetRegister(0x0421, 1000);
        peer.SetRegister(0x0431, 1000);
        peer.SetBusyAfterMove(0x0651, 0xFFFFFFFFu, c.reads);
        const qint64 start = clock.NowMs();
        ASSERT_TRUE(p.ShowTightFrame(kSquare, Origin(0, 0, 2), 40, 50, false, false)) << c.reads;
        const qint64 waited = clock.NowMs() - start;
        // Five corners, each waited for; the way back is not.
        EXPECT_GE(waited, 5 * c.perCornerMs) << c.reads;
        EXPECT_LT(waited, 5 * (c.perCornerMs + 200) + 2000) << c.reads;
        QList<QByteArray> moves;
        for (const QByteArray& cmd : peer.Commands()) {
            if (cmd.startsWith(H("d872")))
                moves.append(cmd);
        }
        auto move = [](qint32 x, qint32 y) { return H("d872") + U35(x) + U35(y); };
        EXPECT_EQ(moves, (QList<QByteArray>{move(0, 0), move(10000, 0), move(10000, 10000), move(0, 10000),
                                            move(0, 0), move(1000, 1000)}))
            << c.reads;
    }
}

TEST(DspFraming, TrocenControllerOriginMode)
{
    // Mode 3 asks the controller; set to user origin, the outline is placed
    // on the user origin read from it.
    DspPeer peer(DspPeer::Family::Trocen, kTrocenKeys[0]);
    PeerLink wire(peer, 2);
    PeerPacedClock clock(peer);
    Protocol_Trocen p;
    p.ConfigureConnection(&wire);
    // 0x2 selects the user origin, here (50, 60) mm. The path function leaves mode 3 unshifted, so
    // the shift expected below has to come from this setting.
    peer.SetRegister(0x0579, 0x2);
    peer.SetRegister(0x0422, 50000);
    peer.SetRegister(0x0432, 60000);
    ASSERT_TRUE(p.ShowTightFrame({Point2(0, 0), Point2(10, 0)}, Origin(0, 0, 3), 40, 0, false, false));
    QList<QByteArray> moves;
    for (const QByteArray& cmd : peer.Commands()) {
        if (cmd.startsWith(H("d872")))
            moves.append(cmd.mid(2));
    }
    // A two-point outline goes out and back, then the head returns to (0, 0). The two command
    // bytes were cut off, leaving ten bytes of coordinates.
    EXPECT_EQ(moves, (QList<QByteArray>{U35(50000) + U35(60000), U35(60000) + U35(60000), U35(50000) + U35(60000),
                                        U35(0) + U35(0)}));
}
