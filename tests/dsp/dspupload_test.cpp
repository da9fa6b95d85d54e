// Sending Ruida jobs to the scripted controller: storing under a name with
// the memory, count and overwrite checks, starting a job at once, failed
// acknowledgements and pacing.
#include "connections/connection_tcp_relay.h"
#include "connections/connection_udp.h"
#include "devicecore/connectiontypeinfo.h"
#include "devicecore/deviceprofile.h"
#include "dsp/dspkeys.h"
#include "dsp/protocol_ruida.h"
#include "dsptestlink.h"
#include "foundation/widgets/gettargetfilenamedialog.h"
#include "foundation/widgets/messagebox.h"

#include <gtest/gtest.h>

#include <QUdpSocket>

#include <chrono>
#include <thread>

namespace {

// A job of whole commands: D8 12, then `count` moves, then D7.
QByteArray Job(int count)
{
    // A job takes 2 + 11 * count + 1 bytes, so Job(400) has 4403. The operands are masked to seven
    // bits, which leaves the high bit to the bytes that start a command.
    QByteArray job = QByteArray::fromHex("d812");
    for (int i = 0; i < count; ++i) {
        job.append(static_cast<char>(0x88));
        for (int k = 0; k < 10; ++k)
            job.append(static_cast<char>((i + k) & 0x7F));
    }
    job.append(static_cast<char>(0xD7));
    return job;
}

// Joins a Protocol_Ruida to a scripted controller, answers its dialogs from the answer fields and
// records what was asked. Member order matters: wire and clock are built from peer, and protocol
// is declared after the wire, log and profile it gets pointers to, so it is destroyed before them.
struct UploadBench
{
    explicit UploadBench(int typeKey = kConnUDP)
        : peer(DspPeer::Family::Ruida, kRuidaDefaultKey), wire(peer, typeKey), clock(peer)
    {
        peer.SetRegister(0x057E, 0x6500u << 16 | 0x0102);
        // The free memory that UploadFile compares with the job size. Ten million is far above
        // these jobs, so the memory question stays away unless a test lowers it.
        peer.SetRegister(0x0407, 10000000);
        protocol.SetMsgCallback(&log);
        protocol.SetDeviceProfile(&profile);
        protocol.ConfigureConnection(&wire);
        // The previous responder is kept for the destructor. name arrives holding the protocol's
        // proposal, so it is recorded before being overwritten; an empty answerName plays a
        // cancelled dialog.
        names = SetTargetFilenameResponder([this](const TargetFilenameCall& call, QByteArray& name, bool& overwrite) {
            prompts.append(call.title);
            proposed.append(name);
            if (answerName.isEmpty())
                return false;
            name = answerName;
            overwrite = answerOverwrite;
            return true;
        });
        boxes = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxTitles.append(call.title);
            boxTexts.append(call.text);
            // The result is a button index. Only a box with a choice can be answered No (1); a
            // one-button notice gets 0 even when answerYes is false.
            return call.buttons.size() > 1 && !answerYes ? 1 : 0;
        });
    }
    ~UploadBench()
    {
        // Both lambdas capture this, so they must be replaced before the members go. Two benches
        // in one test are destroyed in reverse order, which gives each responder back correctly.
        SetTargetFilenameResponder(names);
        SetMessageBoxResponder(boxes);
    }

    DspPeer peer;
    PeerLink wire;
    PeerPacedClock clock;
    MessageLog log;
    DeviceProfile profile;
    Protocol_Ruida protocol;
    QByteArray answerName = "job1";
    bool answerOverwrite = true;
    bool answerYes = true;
    QStringList prompts;
    QList<QByteArray> proposed;
    QStringList boxTitles;
    QStringList boxTexts;
    TargetFilenameResponder names;
    MessageBoxResponder boxes;
};

TEST(DspUpload, StoresTheJobUnderTheChosenName)
{
    UploadBench b;
    const QByteArray job = Job(400);
    EXPECT_EQ(b.protocol.UploadFile(job, false, false), Protocol::TransferDone);
    EXPECT_EQ(b.prompts, QStringList{QStringLiteral("Enter a name for the target file")});
    EXPECT_EQ(b.proposed, QList<QByteArray>{"KESTRLUX"});
    EXPECT_EQ(b.peer.StoredFile("JOB1"), job);
    for (const auto& packet : b.peer.DataPackets())
        EXPECT_LE(packet.second, 1400);
    // The length is given because the sequence holds a zero byte, where a plain C string would
    // end.
    EXPECT_TRUE(b.peer.Commands().contains(QByteArray("\xE7\x00\xD7", 3)));
    EXPECT_TRUE(b.log.Messages().last().startsWith(QStringLiteral("File send successful: 4 Kb @ ")));
}

TEST(DspUpload, LowMemoryAnsweredNoCancels)
{
    UploadBench b;
    const QByteArray job = Job(400);
    // One byte short is enough to raise the question: 4402 against 4403. Both round to 4.3 Kb, so
    // the text names the same figure twice.
    b.peer.SetRegister(0x0407, quint32(job.size() - 1));
    b.answerYes = false;
    EXPECT_EQ(b.protocol.UploadFile(job, false, false), Protocol::TransferCancelled);
    ASSERT_EQ(b.boxTitles, QStringList{QStringLiteral("Possible low controller memory")});
    EXPECT_TRUE(b.boxTexts[0].startsWith(QStringLiteral("Your file is 4.3 Kb, but your controller has only 4.3 Kb free.")));
    EXPECT_TRUE(b.peer.DataPackets().isEmpty());
    EXPECT_EQ(b.log.Messages().last(), QStringLiteral("File upload failed"));
}

TEST(DspUpload, NinetyNineFilesRefuseANewName)
{
    UploadBench b;
    QList<QByteArray> many;
    // F0 to F98 are 99 names, none of them JOB1, so the upload would need a hundredth entry.
    // answerYes stays true, so the cancellation comes from the limit and not from a No.
    for (int i = 0; i < 99; ++i)
        many.append("F" + QByteArray::number(i));
    b.peer.SetStoredFiles(many);
    EXPECT_EQ(b.protocol.UploadFile(Job(10), false, false), Protocol::TransferCancelled);
    EXPECT_EQ(b.boxTitles, QStringList{QStringLiteral("Too many files")});
    EXPECT_TRUE(b.peer.DataPackets().isEmpty());
}

TEST(DspUpload, OverwritesByDefaultWithoutAsking)
{
    UploadBench b;
    b.peer.SetStoredFiles({"A", "JOB1"});
    const QByteArray job = Job(20);
    EXPECT_EQ(b.protocol.UploadFile(job, false, false), Protocol::TransferDone);
    EXPECT_TRUE(b.boxTitles.isEmpty());
    // File numbers count from 1, so JOB1 is number 2. The command carries it twice, each time as
    // two 7-bit bytes (00 02).
    EXPECT_TRUE(b.peer.Commands().contains(QByteArray::fromHex("e80000020002")));
    EXPECT_EQ(b.peer.StoredFileNames(), (QList<QByteArray>{"A", "JOB1"}));
    EXPECT_EQ(b.peer.StoredFile("JOB1"), job);

    // Without the default the user is asked, and No keeps the old file.
    b.answerOverwrite = false;
    // No picks button 1. boxTitles was still empty after the first upload, so the single title
    // checked below belongs to this one.
    b.answerYes = false;
    b.profile.SetBool(QStringLiteral("overwriteFileByDefault"), false);
    EXPECT_EQ(b.protocol.UploadFile(Job(5), false, false), Protocol::TransferCancelled);
    EXPECT_EQ(b.boxTitles, QStringList{QStringLiteral("Overwrite?")});
    EXPECT_EQ(b.peer.StoredFile("JOB1"), job);
}

TEST(DspUpload, MissingAcknowledgementEndsTheFileAndFails)
{
    UploadBench b;
    // Job(800) has 8803 bytes and needs at least seven packets of up to 1400. The fifth stays
    // unacknowledged, so five go out and the rest are not tried.
    b.peer.SetFault(DspPeer::Fault::DataAckMissing, 5);
    EXPECT_EQ(b.protocol.UploadFile(Job(800), false, false), Protocol::TransferFailed);
    EXPECT_EQ(b.peer.DataPackets().size(), 5);
    EXPECT_TRUE(b.peer.Commands().contains(QByteArray("\xE7\x00\xD7", 3)));
    const QStringList messages = b.log.Messages();
    EXPECT_TRUE(messages.contains(QStringLiteral("File send failed")));
    EXPECT_EQ(messages.last(), QStringLiteral("File upload failed"));
    EXPECT_LT(b.protocol.GetJobProgress(), 0.0f);
}

// One packet of the upload is rejected with a NAK (a damaged datagram):
// it is sent again and the job arrives whole; an unanswered packet still
// fails the upload (above).
TEST(DspUpload, ARejectedPacketIsSentAgainAndTheJobCompletes)
{
    UploadBench b;
    b.peer.SetFault(DspPeer::Fault::DataNakOnce, 3);
    const QByteArray job = Job(800);
    EXPECT_EQ(b.protocol.UploadFile(job, false, false), Protocol::TransferDone);
    // Shows that the fault really took place; without this the test would also pass on an
    // undisturbed transfer.
    EXPECT_EQ(b.peer.RejectedPackets(), 1);
    EXPECT_EQ(b.peer.StoredFile("JOB1"), job);
    EXPECT_FALSE(b.log.Messages().contains(QStringLiteral("File send failed")));
}

TEST(DspUpload, PacedToSixHundredBytesPerMillisecond)
{
    UploadBench b;
    ASSERT_EQ(b.protocol.UploadFile(Job(3000), false, false), Protocol::TransferDone);
    const auto packets = b.peer.DataPackets();
    ASSERT_GT(packets.size(), 16);
    // Slides a window of eight packets over the upload and divides their bytes by the time from
    // the first to the last send. Eight packets of 1400 make 11200 bytes, so they must spread over
    // at least 18.7 ms. More than 16 packets give at least ten windows. A zero span is caught
    // first because it cannot be a divisor.
    for (int i = 7; i < packets.size(); ++i) {
        qint64 bytes = 0;
        for (int k = i - 7; k <= i; ++k)
            bytes += packets[k].second;
        const qint64 span = packets[i].first - packets[i - 7].first;
        ASSERT_GT(span, 0) << i;
        EXPECT_LE(double(bytes) / double(span), 600.0) << i;
    }
}

TEST(DspUpload, StartingAJobSendsWholeCommandsAndNoName)
{
    UploadBench b;
    const QByteArray job = Job(300);
    EXPECT_EQ(b.protocol.StartJob(job, false, false), Protocol::TransferDone);
    EXPECT_TRUE(b.prompts.isEmpty());
    EXPECT_EQ(b.peer.JobBytes(), job);
    // Two of the 1002 bytes are not job data. The first packet carries D8 12 and 90 moves, 2 + 2 +
    // 990 = 994 bytes; a 91st move would make 1005, so it waits for the next packet.
    for (const auto& packet : b.peer.DataPackets())
        EXPECT_LE(packet.second, 1002);
    // Whole commands: every packet carries a multiple of the 11-byte moves.
    EXPECT_EQ(b.peer.DataPackets().first().second, 2 + 2 + 90 * 11);

    // A command longer than a packet goes out in pieces and arrives whole.
    UploadBench c;
    // After E7 no byte has its high bit set until D7, so the first 2502 bytes are one command,
    // which needs at least three packets.
    QByteArray longJob = QByteArray::fromHex("e711") + QByteArray(2500, '\x01') + QByteArray(1, char(0xD7));
    EXPECT_EQ(c.protocol.StartJob(longJob, false, false), Protocol::TransferDone);
    EXPECT_EQ(c.peer.JobBytes(), longJob);
}

TEST(DspUpload, ScrambledJobIsSentPlain)
{
    UploadBench b;
    const QByteArray job = Job(50);
    QByteArray saved = job;
    // saved shares its data with job until this loop writes to it, so job stays plain for the
    // comparison. The second argument of StartJob says that the bytes are scrambled.
    for (char& c : saved)
        c = static_cast<char>(DspPeer::Scramble(kRuidaDefaultKey, static_cast<quint8>(c)));
    EXPECT_EQ(b.protocol.StartJob(saved, true, false), Protocol::TransferDone);
    EXPECT_EQ(b.peer.JobBytes(), job);
}

TEST(DspUpload, RunAfterUploadStartsTheStoredFile)
{
    UploadBench b;
    b.peer.SetStoredFiles({"A", "B"});
    EXPECT_EQ(b.protocol.UploadFile(Job(30), false, true), Protocol::TransferDone);
    EXPECT_EQ(b.peer.StoredFileNames(), (QList<QByteArray>{"A", "B", "JOB1"}));
    // JOB1 is added behind A and B, and numbers start at 1, so the run request names 3.
    EXPECT_EQ(b.peer.RunRequests(), QList<int>{3});
}

TEST(DspUpload, ThroughTheBridgeRelay)
{
    DspPeer peer(DspPeer::Family::Ruida, kRuidaDefaultKey);
    ASSERT_TRUE(peer.ListenRelay(0));
    peer.SetRegister(0x057E, 0x6500u << 16 | 0x0102);
    peer.SetRegister(0x0407, 10000000);
    Connection_TCP_Relay relay;
    relay.SetPorts(peer.RelayPort(), peer.RelayPort());
    relay.SetHostAddress(QStringLiteral("127.0.0.1"));
    Protocol_Ruida p;
    p.ConfigureConnection(&relay);
    const QByteArray job = Job(500);
    EXPECT_EQ(p.StartJob(job, false, false), Protocol::TransferDone);
    // The relay does not wait for the acknowledgement of a long packet: wait
    // for the bytes to arrive (the bound only catches a hang).
    for (int i = 0; i < 2000 && peer.JobBytes().size() < job.size(); ++i) {
        peer.WaitSettled(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(peer.JobBytes(), job);
}

TEST(DspUpload, OverRealUdp)
{
    DspPeer peer(DspPeer::Family::Ruida, kRuidaDefaultKey);
    ASSERT_TRUE(peer.ListenUdp(0));
    peer.SetRegister(0x057E, 0x6500u << 16 | 0x0102);
    peer.SetRegister(0x0407, 10000000);
    // Binding to port 0 finds a free local port. The number must be read before close() resets it,
    // and the socket closed before Connection_UDP can take the port.
    QUdpSocket free;
    ASSERT_TRUE(free.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 local = free.localPort();
    free.close();
    Connection_UDP udp;
    udp.SetPorts(local, peer.Port());
    udp.SetHostAddress(QStringLiteral("127.0.0.1"));
    MessageLog log;
    Protocol_Ruida p;
    p.SetMsgCallback(&log);
    p.ConfigureConnection(&udp);
    const QByteArray job = Job(2000);
    EXPECT_EQ(p.StartJob(job, false, false), Protocol::TransferDone);
    EXPECT_TRUE(peer.WaitSettled(20000));
    EXPECT_EQ(peer.JobBytes(), job);
    EXPECT_TRUE(log.Messages().last().startsWith(QStringLiteral("File send successful")));
}

} // namespace
