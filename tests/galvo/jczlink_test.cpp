#include <gtest/gtest.h>

#include <QFile>

#include "connections/connection_libusb.h"
#include "galvo/jczpacket.h"
#include "galvo/protocol_jczfiber.h"
#include "galvo/protocol_jczfiber_thread.h"
#include "support/fakeusbconnection.h"
#include "support/lmcboardpeer.h"
#include "support/lmcpackets.h"

namespace {

using Worker = Protocol_JCZFiber_Thread;

TEST(JczLinkTest, APacketIsSentAgainOnlyWhenNothingOfItWentOut)
{
    struct Case
    {
        const char* name;
        std::deque<int> script; // bytes each write takes
        int writes;             // writes made for the first command
        bool linkError;
        int packetsOnWire;      // whole packets received
    };
    const Case cases[] = {
        {"whole", {-1}, 1, false, 1},
        {"nothing then whole", {0, -1}, 2, false, 1},
        {"nothing twice", {0, 0}, 2, true, 0},
        // Sending it again whole would put 5 stray bytes before every later
        // packet.
        {"five bytes", {5}, 1, true, 0},
        {"eleven bytes", {11}, 1, true, 0},
        {"nothing then part", {0, 3}, 2, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUsbConnection link;
        link.writeScript = c.script;
        Worker worker(&link);
        worker.SendCommand(0x0007, 1);
        EXPECT_EQ(int(link.writeLengths.size()), c.writes);
        EXPECT_EQ(worker.linkError.load(), c.linkError);
        std::vector<LmcRow> rows;
        DecodeLmcPackets(link.written, rows);
        EXPECT_EQ(int(rows.size()), c.packetsOnWire);
        if (c.packetsOnWire == 1) {
            EXPECT_EQ(rows[0], Row(0x0007, 1));
        }

        // After a link error nothing more goes out and no reply is read.
        const int before = int(link.writeLengths.size());
        link.QueueRead(LmcReply(0x20));
        worker.SendAndRead(0x0025);
        if (c.linkError) {
            EXPECT_EQ(int(link.writeLengths.size()), before);
            EXPECT_EQ(link.reads, 0);
        } else {
            EXPECT_EQ(int(link.writeLengths.size()), before + 1);
        }
    }
}

TEST(JczLinkTest, ARepliesStatusBitsAreTakenFromWholeOrPiecedReplies)
{
    struct Case
    {
        const char* name;
        std::vector<QByteArray> pieces; // reads in order; an empty piece is a time-out
        bool linkError;
        bool busy;
        bool paused;
        bool ready;
    };
    const Case cases[] = {
        {"whole", {LmcReply(0x04 | 0x20)}, false, true, false, true},
        {"in two pieces", {LmcReply(0x08).left(4), LmcReply(0x08).mid(4)}, false, false, true, false},
        {"time-out", {QByteArray()}, true, false, false, false},
        // Seven bytes carry the status byte; the missing eighth is a failed read.
        {"seven then time-out", {LmcReply(0x24).left(7), QByteArray()}, true, true, false, true},
        {"six then time-out", {LmcReply(0x24).left(6), QByteArray()}, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUsbConnection link;
        for (const QByteArray& piece : c.pieces) {
            if (piece.isEmpty())
                link.QueueTimeout();
            else
                link.QueueRead(piece);
        }
        Worker worker(&link);
        worker.SendAndRead(0x0007);
        EXPECT_EQ(worker.linkError.load(), c.linkError);
        EXPECT_EQ(worker.busy.load(), c.busy);
        EXPECT_EQ(worker.paused.load(), c.paused);
        EXPECT_EQ(worker.ready.load(), c.ready);
    }

    // A closed connection ends the read without a failure.
    FakeUsbConnection closed;
    closed.open = false;
    Worker idle(&closed);
    idle.ReadReply();
    EXPECT_FALSE(idle.linkError.load());
    EXPECT_EQ(closed.reads, 0);

    // The axis-moving bit falling marks the end of a worker command.
    FakeUsbConnection link;
    link.QueueRead(LmcReply(0x40));
    link.QueueRead(LmcReply(0x20));
    Worker worker(&link);
    ASSERT_TRUE(worker.PostCommand(Worker::kMoveAxis));
    EXPECT_FALSE(worker.done.load());
    worker.SendAndRead(0x0007);
    EXPECT_TRUE(worker.axisMoving.load());
    EXPECT_FALSE(worker.done.load());
    worker.SendAndRead(0x0007);
    EXPECT_FALSE(worker.axisMoving.load());
    EXPECT_TRUE(worker.done.load());
}

TEST(JczLinkTest, ListCommandsFillWholeBlocksAndTheLastIsPadded)
{
    FakeUsbConnection link;
    Worker worker(&link);

    // 256 commands make one block, not the last of the job.
    for (int i = 0; i < 256; ++i)
        worker.AppendListCommand(0x8001, uint32_t(i), uint32_t(0x8000 + i), 0, 70000);
    EXPECT_EQ(worker.QueuedBlockCount(), 1);
    EXPECT_EQ(worker.blocksQueued.load(), 1);
    QByteArray block;
    bool last = true;
    ASSERT_TRUE(worker.TakeBlock(block, last));
    EXPECT_FALSE(last);
    ASSERT_EQ(block.size(), 3072);
    const std::vector<LmcRow> rows = LmcRows(block);
    ASSERT_EQ(rows.size(), 256u);
    EXPECT_EQ(rows[0], Row(0x8001, 0, 0x8000, 0, 70000 & 0xFFFF));
    EXPECT_EQ(rows[255], Row(0x8001, 255, 0x8000 + 255, 0, 70000 & 0xFFFF));

    // A pushed last block is padded with no-operations.
    worker.AppendListCommand(0x8051);
    worker.AppendListCommand(0x8004, 65000);
    worker.AppendListCommand(0x8006, 664);
    worker.PushBlock(true);
    ASSERT_TRUE(worker.TakeBlock(block, last));
    EXPECT_TRUE(last);
    ASSERT_EQ(block.size(), 3072);
    const std::vector<LmcRow> padded = LmcRows(block);
    ASSERT_EQ(padded.size(), 256u);
    EXPECT_EQ(padded[0], Row(0x8051));
    EXPECT_EQ(padded[1], Row(0x8004, 65000));
    EXPECT_EQ(padded[2], Row(0x8006, 664));
    EXPECT_EQ(RowsWithOpcode(padded, 0x8002).size(), 253u);
    EXPECT_FALSE(worker.TakeBlock(block, last));

    // While a stop is pending what the builder still makes is dropped.
    ASSERT_TRUE(worker.PostCommand(Worker::kStopJob));
    worker.AppendListCommand(0x8005, 1, 2);
    worker.PushBlock(true);
    EXPECT_EQ(worker.QueuedBlockCount(), 0);
    worker.ClearCommand(Worker::kStopJob);

    // Clearing forgets the queue, the partial block and every cache.
    worker.AppendListCommand(0x8005, 1, 2);
    worker.PushBlock(false);
    worker.AppendListCommand(0x8005, 3, 4);
    {
        QMutexLocker lock(&worker.BlockMutex());
        Worker::ListCache& cache = worker.Cache();
        cache.jumpSpeed = 664;
        cache.markSpeed = 100;
        cache.laserOnDelay = cache.laserOffDelay = cache.polygonDelay = cache.jumpDelay = 5;
        cache.fiberPower = cache.pulseWidthPower = cache.period = cache.periodNs = 9;
        cache.positionKnown = true;
        cache.lastX = 1;
    }
    worker.ClearQueue();
    EXPECT_EQ(worker.QueuedBlockCount(), 0);
    // The progress of the next list counts its own blocks only.
    EXPECT_EQ(worker.blocksQueued.load(), 0);
    worker.PushBlock(false); // the partial block is gone: nothing to push
    EXPECT_EQ(worker.QueuedBlockCount(), 0);
    const Worker::ListCache fresh;
    const Worker::ListCache& cache = worker.Cache();
    for (int value : {cache.jumpSpeed, cache.markSpeed, cache.laserOnDelay, cache.laserOffDelay, cache.polygonDelay,
                      cache.jumpDelay, cache.fiberPower, cache.pulseWidthPower, cache.period, cache.periodNs})
        EXPECT_EQ(value, Worker::ListCache::kUnknown);
    EXPECT_FALSE(cache.positionKnown);
    EXPECT_EQ(cache.lastX, fresh.lastX);
}

TEST(JczLinkTest, AShortBlockWriteIsALostLinkNotAFinishedList)
{
    QByteArray block;
    JczPacket::Append(block, JczPacket::kListBegin);
    JczPacket::PadBlock(block);

    {
        FakeUsbConnection link;
        link.QueueRead(LmcReply(0x20));
        Worker worker(&link);
        EXPECT_TRUE(worker.WriteBlock(block));
        EXPECT_FALSE(worker.linkError.load());
        ASSERT_EQ(link.writeLengths, (std::vector<int>{3072, 12}));
        const std::vector<LmcRow> rows = LmcRows(link.written);
        ASSERT_EQ(rows.size(), 257u);
        EXPECT_EQ(rows.back(), Row(0x0019, 0));
    }
    for (int taken : {3000, 0}) {
        SCOPED_TRACE(taken);
        FakeUsbConnection link;
        link.writeScript = {taken};
        Worker worker(&link);
        EXPECT_FALSE(worker.WriteBlock(block, 1));
        EXPECT_TRUE(worker.linkError.load());
        // Not written again, and the board is not told a block arrived.
        EXPECT_EQ(link.writeLengths, (std::vector<int>{3072}));
        EXPECT_EQ(link.reads, 0);
    }
}

// The link through the real libusb connection class to a scripted board.
struct BoardLink
{
    LmcBoardPeer* board = nullptr; // owned by the connection
    std::unique_ptr<Connection_LibUSB> usb;
    Protocol_JCZFiber protocol;

    explicit BoardLink(void (*script)(LmcBoardPeer&) = nullptr)
    {
        auto peer = std::make_unique<LmcBoardPeer>();
        board = peer.get();
        if (script)
            script(*board);
        usb = std::make_unique<Connection_LibUSB>(std::move(peer));
        protocol.ConfigureConnection(usb.get());
        usb->Open();
    }
};

TEST(JczLinkTest, TheBoardIsReachedOnItsEndpointsThroughTheUsbConnection)
{
    BoardLink link;
    ASSERT_TRUE(link.usb->IsOpen());
    EXPECT_EQ(link.usb->outEndpoint, 0x02);
    EXPECT_EQ(link.usb->inEndpoint, 0x88);
    EXPECT_EQ(link.usb->FilterList(), (std::vector<quint32>{0x95889899u, 0x95889980u}));
    EXPECT_EQ(link.usb->FoundProductId(), 0x9899);
    EXPECT_TRUE(link.protocol.IsBusy());

    link.board->replies[0x0025] = LmcReply(0x20, 0xFFFE);
    Worker worker(link.usb.get());
    worker.SendAndRead(0x0007, 1);
    worker.SendAndRead(0x0025);
    EXPECT_FALSE(worker.linkError.load());
    EXPECT_TRUE(worker.ready.load());
    uint16_t input = 0;
    ASSERT_TRUE(JczPacket::InputWord(worker.LastReply(), input));
    EXPECT_EQ(input, 0x0001);

    for (int i = 0; i < 300; ++i)
        worker.AppendListCommand(0x8005, uint32_t(0x8000 + i), 0x8000, 0, 10);
    worker.PushBlock(true);
    QByteArray block;
    bool last = false;
    while (worker.TakeBlock(block, last))
        ASSERT_TRUE(worker.WriteBlock(block));
    EXPECT_TRUE(last);
    ASSERT_EQ(link.board->blocks.size(), 2u);
    EXPECT_EQ(RowsWithOpcode(LmcRows(link.board->blocks[1]), 0x8005).size(), 300u - 256u);
    EXPECT_EQ(RowsWithOpcode(link.board->commands, 0x0019), (std::vector<LmcRow>{Row(0x0019), Row(0x0019)}));
    for (int endpoint : link.board->outEndpoints)
        EXPECT_EQ(endpoint, 0x02);
    for (int endpoint : link.board->inEndpoints)
        EXPECT_EQ(endpoint, 0x88);
}

TEST(JczLinkTest, ABoardThatFailsShowsAsALinkError)
{
    struct Case
    {
        const char* name;
        void (*script)(LmcBoardPeer&);
        bool block; // the failure is on the block write
    };
    const Case cases[] = {
        {"silent", [](LmcBoardPeer& b) { b.silent = true; }, false},
        {"short block", [](LmcBoardPeer& b) { b.shortTransfer = 0, b.shortBytes = 2048; }, true},
        {"refused block", [](LmcBoardPeer& b) { b.shortTransfer = 0, b.shortBytes = 0; }, true},
        {"cut command", [](LmcBoardPeer& b) { b.shortTransfer = 0, b.shortBytes = 5; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardLink link(c.script);
        ASSERT_TRUE(link.usb->IsOpen());
        Worker worker(link.usb.get());
        if (c.block) {
            QByteArray block;
            JczPacket::PadBlock(block);
            EXPECT_FALSE(worker.WriteBlock(block));
            EXPECT_TRUE(RowsWithOpcode(link.board->commands, 0x0019).empty());
        } else {
            worker.SendAndRead(0x0007);
        }
        EXPECT_TRUE(worker.linkError.load());
        // Nothing was sent after the failure: the board never sees a packet
        // that starts in the middle of another.
        EXPECT_EQ(link.board->outTransfers, 1);
    }

    // A command of which nothing went out is sent once more, whole.
    BoardLink refused([](LmcBoardPeer& b) { b.shortTransfer = 0, b.shortBytes = 0; });
    Worker worker(refused.usb.get());
    worker.SendAndRead(0x0007, 1);
    EXPECT_FALSE(worker.linkError.load());
    EXPECT_EQ(refused.board->commands, (std::vector<LmcRow>{Row(0x0007, 1)}));
    EXPECT_EQ(refused.board->log.size(), 12);

    // A board outside the filter is not opened.
    BoardLink other([](LmcBoardPeer& b) { b.productId = 0x1234; });
    EXPECT_FALSE(other.usb->IsOpen());
    EXPECT_FALSE(other.protocol.IsBusy());

    // A board this user may not open says so in libusb's words, with the cure.
    BoardLink locked([](LmcBoardPeer& b) { b.openCode = LmcBoardPeer::kErrorAccess; });
    EXPECT_FALSE(locked.usb->IsOpen());
    EXPECT_TRUE(locked.usb->GetLastError().contains(QStringLiteral("Access denied"), Qt::CaseInsensitive))
        << locked.usb->GetLastError().toStdString();
    EXPECT_TRUE(locked.usb->GetLastError().contains(QStringLiteral("9588:9899")));
    EXPECT_TRUE(locked.usb->GetLastError().contains(QStringLiteral("udev rule")));
}

// The rule installed with the program gives both board identities to the
// user at the seat.
TEST(JczLinkTest, TheUdevRuleCoversBothBoardIdentities)
{
    QFile rule(QStringLiteral(KX_SOURCE_DIR "/packaging/udev/70-kestrelux-lmc.rules"));
    ASSERT_TRUE(rule.open(QIODevice::ReadOnly));
    int covered = 0;
    for (const QByteArray& raw : rule.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        EXPECT_TRUE(line.contains("SUBSYSTEM==\"usb\"")) << line.toStdString();
        EXPECT_TRUE(line.contains("ATTRS{idVendor}==\"9588\"")) << line.toStdString();
        EXPECT_TRUE(line.contains("TAG+=\"uaccess\"")) << line.toStdString();
        if (line.contains("ATTRS{idProduct}==\"9899\""))
            covered |= 1;
        if (line.contains("ATTRS{idProduct}==\"9980\""))
            covered |= 2;
    }
    EXPECT_EQ(covered, 3);
}

} // namespace
