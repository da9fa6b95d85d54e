// The LMC worker on the program's own USB connection and the real libusb,
// down to the kernel's USB file interface, which umockdev mocks: libusb
// finds the board in sysfs, opens its node, claims the interface and moves
// every packet as a submitted and reaped URB; the emulated board answers.
#include "support/usbfslmcboard.h"

#include <gtest/gtest.h>

#include "connections/connection_libusb.h"
#include "galvo/jczpacket.h"
#include "galvo/protocol_jczfiber_thread.h"
#include "support/lmcpackets.h"
#include "support/testtime.h"

#include <QFile>
#include <QStringList>

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <memory>
#include <mutex>

// umockdev's library is loaded before the sanitizer's runtime, which then
// cannot be first in the list: that is expected here.
extern "C" const char* __asan_default_options()
{
    return "verify_asan_link_order=0";
}

namespace {

using Worker = Protocol_JCZFiber_Thread;

// Bounds of the waits below: they only catch a hang.
constexpr int kBound = 30000;

struct UsbRig
{
    UsbfsLmcBoard usbfs;
    std::unique_ptr<Connection_LibUSB> link;
    std::unique_ptr<Worker> worker;
    mutable std::mutex mutex;
    QStringList messages;
    std::vector<unsigned> events;

    UsbRig()
    {
        if (!usbfs.Error().isEmpty())
            return;
        // libusb's own port: started after the board is in sysfs.
        link = std::make_unique<Connection_LibUSB>();
        link->outEndpoint = 0x02;
        link->inEndpoint = 0x88;
        link->SetDeviceFilter(QStringLiteral("39065:38280,39296:38280"));
        worker = std::make_unique<Worker>(link.get());
        worker->messageHook = [this](const QString& text) {
            std::lock_guard<std::mutex> lock(mutex);
            messages.append(text);
        };
        worker->eventHook = [this](unsigned id) {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(id);
        };
    }
    ~UsbRig() { Finish(); }
    void Finish()
    {
        if (!worker)
            return;
        worker->RequestStop();
        worker->wait();
        worker.reset();
        link.reset();
    }
    QStringList Messages() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }
    std::vector<unsigned> Events() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    bool WaitSaid(const QString& text) const
    {
        return WaitUntil([&] { return Messages().contains(text); }, kBound);
    }
    bool WaitState(int state) const
    {
        return WaitUntil([&] { return worker->linkState.load() == state; }, kBound);
    }
};

// The rows of the board's transcript from the first block on, blocks as
// "block", without the status and input polls, up to the list's end.
QStringList JobRows(const LmcBoardEmulator& board)
{
    QStringList out;
    bool in = false;
    for (const LmcRow& row : board.Transcript()) {
        if (row.opcode == LmcBoardEmulator::kBlockRow)
            in = true;
        if (!in || row.opcode == JczPacket::kStatus || row.opcode == JczPacket::kReadInputs)
            continue;
        out << (row.opcode == LmcBoardEmulator::kBlockRow ? QStringLiteral("block") : row.Text());
        if (row.opcode == JczPacket::kListEnd && row.p[0] == 1)
            break;
    }
    return out;
}

// The start-up text up to and including the move to the rest position.
QString StartupText(const LmcBoardEmulator& board)
{
    QString text;
    for (const LmcRow& row : board.Transcript()) {
        text += row.Text() + QLatin1Char('\n');
        if (row.opcode == JczPacket::kMoveGalvos)
            break;
    }
    return text;
}

QString Golden(const QString& name)
{
    QFile file(QStringLiteral(KX_GALVO_DATA_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

TEST(JczLibUsbTest, StartUpATwoBlockJobAndUnplugThroughUsbfs)
{
    if (!qEnvironmentVariable("LD_PRELOAD").contains(QStringLiteral("libumockdev-preload")))
        GTEST_SKIP() << "not started under umockdev-wrapper: the kernel's USB file interface cannot be mocked";
    UsbRig rig;
    if (!rig.usbfs.Error().isEmpty())
        GTEST_SKIP() << "umockdev cannot present a USB device here: " << rig.usbfs.Error().toStdString();
    LmcBoardEmulator& board = rig.usbfs.Board();

    // Start-up: found in sysfs by libusb, opened, told apart and started.
    rig.worker->start();
    ASSERT_TRUE(rig.WaitState(Worker::kReady));
    ASSERT_TRUE(rig.WaitSaid(QStringLiteral("Found LMC4")));
    EXPECT_EQ(rig.Messages().first(), QStringLiteral("Waiting for connection..."));
    EXPECT_EQ(board.Opens(), 1);
    EXPECT_GE(rig.usbfs.Requests(USBDEVFS_CLAIMINTERFACE), 1);
    EXPECT_EQ(StartupText(board), Golden(QStringLiteral("lmc4_startup.txt")));

    // A 2-block job: both blocks go out as 3072-byte URBs, the list starts
    // after the second, and the end is reported once.
    for (int i = 0; i < 2; ++i) {
        if (i == 0)
            rig.worker->AppendListCommand(JczPacket::kListBegin);
        rig.worker->AppendListCommand(JczPacket::kListJump, 0x8000 + i, 0x8000, 0, 10);
        rig.worker->PushBlock(i == 1);
    }
    rig.worker->markingMode.store(true);
    rig.worker->framingMode.store(false);
    rig.worker->PostCommand(Worker::kStartExecution);
    ASSERT_TRUE(WaitUntil([&] { return !rig.Events().empty(); }, kBound));
    EXPECT_TRUE(rig.Messages().contains(QStringLiteral("Job completed in 0:00")));
    EXPECT_EQ(rig.Events(), std::vector<unsigned>{1026});
    EXPECT_EQ(JobRows(board), (QStringList{QStringLiteral("block"), QStringLiteral("0x0019 0 0 0 0 0"),
                                           QStringLiteral("block"), QStringLiteral("0x0019 0 0 0 0 0"),
                                           QStringLiteral("0x0005 0 0 0 0 0"), QStringLiteral("0x0016 1 0 0 0 0")}));
    EXPECT_EQ(board.Blocks().size(), 2u);
    EXPECT_TRUE(board.Errors().empty());

    // Every packet and block the board took came as a bulk OUT URB on 0x02
    // and every reply went back as an IN URB on 0x88, each submitted and
    // reaped: nothing bypassed the file interface.
    ASSERT_TRUE(rig.WaitState(Worker::kReady));
    EXPECT_GT(rig.usbfs.BulkUrbs(0x88), 0);
    EXPECT_GE(rig.usbfs.Requests(USBDEVFS_SUBMITURB), rig.usbfs.BulkUrbs(0x02) + rig.usbfs.BulkUrbs(0x88));
    EXPECT_GE(rig.usbfs.Requests(USBDEVFS_REAPURBNDELAY) + rig.usbfs.Requests(USBDEVFS_REAPURB),
              rig.usbfs.BulkUrbs(0x02));

    // Unplugged while idle: the next poll fails in libusb with no device,
    // the link is reported lost once, and the worker looks for the board
    // again; nothing is reported done.
    rig.usbfs.Unplug();
    ASSERT_TRUE(rig.WaitSaid(QStringLiteral("Error encountered - Disconnected")));
    ASSERT_TRUE(rig.WaitState(Worker::kConnecting));
    EXPECT_EQ(rig.Messages().count(QStringLiteral("Error encountered - Disconnected")), 1);
    EXPECT_EQ(rig.Events(), std::vector<unsigned>{1026});

    // Plugged in again: listed, opened and started anew.
    const int opens = board.Opens();
    rig.usbfs.Replug();
    ASSERT_TRUE(rig.WaitState(Worker::kReady));
    EXPECT_GT(board.Opens(), opens);
    EXPECT_EQ(rig.Messages().count(QStringLiteral("Found LMC4")), 2);
    rig.Finish();
    EXPECT_TRUE(board.Errors().empty());
    const std::vector<LmcRow> rows = board.Transcript();
    EXPECT_EQ(rig.usbfs.BulkUrbs(0x02), int(rows.size()));
    EXPECT_GE(rig.usbfs.BulkUrbs(0x88), int(RowsWithOpcode(rows, JczPacket::kStatus).size()));
}

} // namespace
