// The job files a Ruida controller keeps, against the scripted controller:
// listing with running times, deleting, running, and the replies a
// controller must not be trusted with.
#include "devicecore/connectiontypeinfo.h"
#include "dsp/dspkeys.h"
#include "dsp/dspstoredfiles.h"
#include "dsp/protocol_ruida.h"
#include "dsp/protocol_topwisdom.h"
#include "dsp/protocol_trocen.h"
#include "dsptestlink.h"
#include "foundation/widgets/gettargetfilenamedialog.h"

#include <gtest/gtest.h>

namespace {

// Drives the Ruida, Topwisdom and Trocen protocols against a DspPeer that plays the controller.
// Commands leave a protocol through a PeerLink; the peer records them and answers from the names,
// registers and faults a test has scripted, on a clock tied to the peer. ConfigureConnection has
// to come before the first file operation, and scripted state before the operation that reads it.
// Checks look at the returned result and at the exact command bytes, spelled in hex, while reply
// parsers and text helpers are called directly with handmade input.
QByteArray Hex(const char* text) { return QByteArray::fromHex(text); }

// Member order matters: wire and clock are built from peer, so peer is declared first and
// destroyed last. The protocol holds pointers to log and wire, so it comes last and goes first.
struct FilesBench
{
    FilesBench() : peer(DspPeer::Family::Ruida, kRuidaDefaultKey), wire(peer, kConnUDP), clock(peer)
    {
        peer.SetRegister(0x057E, 0x6500u << 16 | 0x0102);
        protocol.SetMsgCallback(&log);
        protocol.ConfigureConnection(&wire);
    }
    // Compares whole recorded commands, so a command that merely contains these bytes does not
    // count.
    bool Sent(const QByteArray& command) const { return peer.Commands().contains(command); }

    DspPeer peer;
    PeerLink wire;
    PeerPacedClock clock;
    MessageLog log;
    Protocol_Ruida protocol;
};

TEST(RuidaFiles, TimeTexts)
{
    // Times are in milliseconds: 83456 is 1 min 23.456 s. Hours appear only when there are some,
    // and the minutes are then padded to two digits, as the next line shows.
    EXPECT_EQ(StoredFileTimeText(83456), QStringLiteral("1:23.456"));
    EXPECT_EQ(StoredFileTimeText(3723004), QStringLiteral("1:02:03.004"));
    EXPECT_EQ(StoredFileTimeText(0), QStringLiteral("0:00.000"));
    EXPECT_EQ(StoredFileTimeText(-1500), QStringLiteral("--"));
}

TEST(RuidaFiles, ListsNamesAndTimes)
{
    FilesBench b;
    b.peer.SetStoredFiles({"ONE", "TWO"});
    // The time registers follow the list order: 0x0711 belongs to the first file and 0x0712 to the
    // second.
    b.peer.SetRegister(0x0711, 83456);
    b.peer.SetRegister(0x0712, 3723004);
    QVector<StoredFileEntry> files;
    ASSERT_TRUE(b.protocol.ListFiles(files, true));
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].name, QStringLiteral("ONE"));
    EXPECT_EQ(files[0].info, QStringLiteral("1:23.456"));
    EXPECT_EQ(files[1].name, QStringLiteral("TWO"));
    EXPECT_EQ(files[1].info, QStringLiteral("1:02:03.004"));

    // An empty store is a successful listing, not a failure. The vector is cleared first, so
    // entries from the listing above cannot hide what this call adds.
    b.peer.SetStoredFiles({});
    files.clear();
    EXPECT_TRUE(b.protocol.ListFiles(files, false));
    EXPECT_TRUE(files.isEmpty());
}

TEST(RuidaFiles, MadeUpFileCountIsCapped)
{
    FilesBench b;
    b.peer.SetStoredFiles({"ONE"});
    // The count claims a million files while one name exists. The listing still succeeds, stops at
    // the cap and keeps the real name in front.
    b.peer.SetRegister(0x0405, 1000000);
    QVector<StoredFileEntry> files;
    ASSERT_TRUE(b.protocol.ListFiles(files, false));
    EXPECT_EQ(files.size(), kMostStoredFiles);
    EXPECT_EQ(files[0].name, QStringLiteral("ONE"));
}

TEST(RuidaFiles, CommandsByPosition)
{
    FilesBench b;
    b.peer.SetStoredFiles({"ONE", "TWO"});
    // Callers count positions from 0, the command from 1, in two seven-bit bytes: 129 becomes 130
    // = 1 * 128 + 2, sent as 01 02. The position is not held against the two stored names.
    EXPECT_TRUE(b.protocol.RunStoredFileAt(129));
    EXPECT_TRUE(b.Sent(Hex("e8030102")));
    EXPECT_TRUE(b.protocol.CalcStoredFileTime(1));
    EXPECT_TRUE(b.Sent(Hex("e8040002")));
    // A deletion carries the position twice; the form with both set to zero, further down, clears
    // the whole store.
    EXPECT_TRUE(b.protocol.DeleteFile(0));
    EXPECT_TRUE(b.Sent(Hex("e80000010001")));
    EXPECT_EQ(b.peer.StoredFileNames(), QList<QByteArray>{"TWO"});
    // Deleting ONE moved TWO to the front, so running it by name must request number 1. A position
    // remembered from before the deletion would be wrong.
    EXPECT_TRUE(b.protocol.RunStoredFile(QStringLiteral("TWO")));
    EXPECT_EQ(b.peer.RunRequests().last(), 1);
    EXPECT_FALSE(b.protocol.DeleteFileNamed(QStringLiteral("NONE")));
    EXPECT_TRUE(b.protocol.DeleteAllFiles());
    EXPECT_TRUE(b.Sent(Hex("e80000000000")));
    EXPECT_TRUE(b.peer.StoredFileNames().isEmpty());
}

TEST(RuidaFiles, DeletionUnansweredForAMinuteFails)
{
    // The controller goes quiet after the deletion; on the link clock a
    // minute passes at once.
    for (int silentMs : {5000, 61000}) {
        // A fresh bench for each round, so the fault and the deletion of one round cannot affect
        // the next.
        FilesBench b;
        b.peer.SetStoredFiles({"ONE"});
        b.peer.SetFault(DspPeer::Fault::SilentAfterDelete, silentMs);
        // The expectation is taken from the protocol's own wait: a silence shorter than it still
        // ends in success, a longer one in failure.
        EXPECT_EQ(b.protocol.DeleteFile(0), silentMs < Protocol_Ruida::kDeletionWaitMs) << silentMs;
    }
}

TEST(RuidaFiles, RepliesThatCannotBeTrusted)
{
    // A Trocen batch: the second tag missing, the third cut short.
    QVector<StoredFileEntry> files;
    // Four leading bytes, then a tag and a name field of 12 bytes. The explicit length keeps the
    // zero padding, which a plain C string would lose.
    QByteArray reply = Hex("00000000") + Hex("e7010001") + QByteArray("FIRST\0\0\0\0\0\0\0", 12) + Hex("0102") +
                       Hex("e70100");
    // Damaged records still yield entries with empty names, so later files keep their positions,
    // which the commands depend on.
    EXPECT_EQ(ParseTrocenNameBatch(reply, 4, 0, 3, files), 3);
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0].name, QStringLiteral("FIRST"));
    EXPECT_TRUE(files[1].name.isEmpty());
    EXPECT_TRUE(files[2].name.isEmpty());
    // Names without their zero byte, and Topwisdom's OUT names.
    EXPECT_EQ(StoredNameText(QByteArray("ABC", 3)), QStringLiteral("ABC"));
    EXPECT_EQ(TopwisdomDisplayName(QByteArray("LOGOOUT\0", 8)), QByteArray("LOGO.OUT"));
    // With nothing before OUT there is no ending to split off, so the name stays whole.
    EXPECT_EQ(TopwisdomDisplayName(QByteArray("OUT", 3)), QByteArray("OUT"));
    EXPECT_EQ(CapStoredFileCount(-5), 0);
    // The literal is split because B is a hex digit and would otherwise join the \x80 escape. The
    // zero byte is dropped like the other unprintable bytes and does not end the name.
    EXPECT_EQ(PrintableAsciiName(QByteArray("A\x80" "B\0C\x7F", 6)), QByteArray("ABC"));
}


// Topwisdom and Trocen: their own file commands, and the by-name operations
// Trocen does not have.
TEST(RuidaFiles, TopwisdomAndTrocenCommands)
{
    {
        DspPeer peer(DspPeer::Family::Topwisdom, kTopwisdomKeys[0], DspPeer::Link::Packets);
        PeerLink wire(peer, kConnUDP);
        PeerPacedClock clock(peer);
        Protocol_Topwisdom p;
        p.ConfigureConnection(&wire);
        EXPECT_TRUE(p.DeleteFile(0));
        // Topwisdom sends the position counted from 0: 129 = 1 * 128 + 1, hence 01 01, where
        // Trocen below sends 01 02.
        EXPECT_TRUE(p.RunStoredFileAt(129));
        const QList<QByteArray> sent = peer.Commands();
        EXPECT_TRUE(sent.contains(Hex("e10000000000"))) << sent.size();
        EXPECT_TRUE(sent.contains(Hex("e1030101")));
    }
    DspPeer peer(DspPeer::Family::Trocen, kTrocenKeys[0], DspPeer::Link::Packets);
    PeerLink wire(peer, kConnUDP);
    PeerPacedClock clock(peer);
    Protocol_Trocen p;
    p.ConfigureConnection(&wire);
    EXPECT_TRUE(p.DeleteFile(0));
    EXPECT_TRUE(p.RunStoredFileAt(129));
    EXPECT_TRUE(peer.Commands().contains(Hex("e70000010001")));
    EXPECT_TRUE(peer.Commands().contains(Hex("e7030102")));
    // The by-name calls must fail before anything is sent, so the number of commands may not grow.
    const int before = peer.Commands().size();
    EXPECT_FALSE(p.DeleteFileNamed(QStringLiteral("ANY")));
    EXPECT_FALSE(p.RunStoredFile(QStringLiteral("ANY")));
    EXPECT_EQ(peer.Commands().size(), before);
}

// Over a serial line nothing is acknowledged: an upload counts as done only
// when the file list then holds the name.
TEST(RuidaFiles, TrocenSerialUploadCheckedAgainstTheList)
{
    DspPeer peer(DspPeer::Family::Trocen, kTrocenKeys[0], DspPeer::Link::Stream);
    PeerLink wire(peer, kConnSerial);
    PeerPacedClock clock(peer);
    MessageLog log;
    Protocol_Trocen p;
    p.SetMsgCallback(&log);
    p.ConfigureConnection(&wire);
    // Answers the file name question in place of the dialog. The previous responder is kept and
    // put back after the upload, since the replacement would otherwise stay in force for later
    // tests.
    const TargetFilenameResponder before =
        SetTargetFilenameResponder([](const TargetFilenameCall&, QByteArray& name, bool&) {
            name = "LOST";
            return true;
        });
    EXPECT_EQ(p.UploadFile(QByteArray(3000, '\x11'), false, false), Protocol::TransferFailed);
    SetTargetFilenameResponder(before);
    EXPECT_EQ(log.Messages().last(), QStringLiteral("File upload failed"));
}

} // namespace
