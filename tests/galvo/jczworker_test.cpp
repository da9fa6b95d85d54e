/*
 * Runs the JCZ worker thread against an emulated board on the program's own USB connection, and
 * compares the rows and blocks the board recorded with what the worker reported through its hooks.
 * A Rig owns board, connection and worker; a test sets the signature, inputs and settings first,
 * then starts the thread, waits with a bound on atomics or collected messages, and in most cases
 * joins the thread with Finish before it reads the final transcript. Hook results are shared
 * between threads, so they sit behind one mutex. The text and period helpers, the trigger state
 * machine and the driver file parser are called directly, without a thread.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "connections/connection_libusb.h"
#include "foundation/clock.h"
#include "galvo/carddriverimage.h"
#include "galvo/jczpacket.h"
#include "galvo/protocol_jczfiber_thread.h"
#include "support/lmcboardemulator.h"
#include "support/lmcpackets.h"
#include "support/testtime.h"

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

namespace {

using Worker = Protocol_JCZFiber_Thread;

// Bounds of the waits below: they only catch a hang.
constexpr int kBound = 20000;

// A worker on the program's own USB connection, talking to an emulated
// board, with what it says collected.
struct Rig
{
    LmcBoardEmulator* board = nullptr; // owned by the connection
    std::unique_ptr<Connection_LibUSB> link;
    std::unique_ptr<Worker> worker;
    // Guards messages and events, which the hooks append to while the test thread reads them. It
    // is mutable so that the const readers below can lock it.
    mutable std::mutex mutex;
    QStringList messages;
    std::vector<unsigned> events;

    Rig()
    {
        auto port = std::make_unique<LmcBoardEmulator>();
        // The raw pointer has to be taken before the move on the next line, which leaves port
        // null. It stays usable as long as link lives, so also after Finish, which resets the
        // worker alone.
        board = port.get();
        link = std::make_unique<Connection_LibUSB>(std::move(port));
        link->outEndpoint = 0x02;
        link->inEndpoint = 0x88;
        // Decimal pairs. 39296 is 0x9980, the product id that the card driver tests give the
        // board, so the same filter finds the board with and without its program.
        link->SetDeviceFilter(QStringLiteral("39065:38280,39296:38280"));
        worker = std::make_unique<Worker>(link.get());
        // Both hooks are set before the thread starts and capture this, so the Rig must stay where
        // it was built until the worker has ended.
        worker->messageHook = [this](const QString& text) {
            std::lock_guard<std::mutex> lock(mutex);
            messages.append(text);
        };
        worker->eventHook = [this](unsigned id) {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(id);
        };
    }
    // The members declared after worker (mutex, messages, events) are destroyed before it. Joining
    // the thread here, ahead of any member's destruction, keeps a late hook call from locking or
    // appending to something already gone.
    ~Rig() { Finish(); }
    // Can be called twice: the first call leaves worker null, and the destructor's call then
    // returns at once. After it a test may still read board, messages and events, but must not
    // touch worker.
    void Finish()
    {
        if (!worker)
            return;
        // The request comes before the join; without it wait() would block for as long as the
        // thread keeps running.
        worker->RequestStop();
        worker->wait();
        worker.reset();
    }
    // Returns a copy, so callers can search it while the worker goes on appending.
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
    bool Said(const QString& text) const { return Messages().contains(text); }
    bool WaitSaid(const QString& text) const
    {
        return WaitUntil([&] { return Said(text); }, kBound);
    }
    // Gives false when the bound passes without the ready state. Whatever start-up is to use, such
    // as signature, settings or correction tables, has to be set before this call.
    bool StartReady()
    {
        worker->start();
        return WaitUntil([&] { return worker->linkState.load() == Worker::kReady; }, kBound);
    }
    // A marking job of `count` blocks, each starting a list command stream.
    void QueueJob(int count)
    {
        // With count 2 the first block holds the list begin and a jump to 0x8000, the second a
        // jump to 0x8001, and PushBlock gets true for the second. With count 1 the single block is
        // both the beginning and the last.
        for (int i = 0; i < count; ++i) {
            if (i == 0)
                worker->AppendListCommand(JczPacket::kListBegin);
            worker->AppendListCommand(JczPacket::kListJump, 0x8000 + i, 0x8000, 0, 10);
            worker->PushBlock(i == count - 1);
        }
        // The modes are stored before the command is posted, so a worker that picks the command up
        // at once already finds marking on and framing off.
        worker->markingMode.store(true);
        worker->framingMode.store(false);
        worker->PostCommand(Worker::kStartExecution);
    }
};

// The rows from the first of `opcode` on, or from the start.
std::vector<LmcRow> From(const std::vector<LmcRow>& rows, int opcode)
{
    // With no matching row find_if gives the end and the result is empty. The stop tests rely on
    // that: an empty result means the stop has not been sent yet.
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const LmcRow& r) { return r.opcode == opcode; });
    return std::vector<LmcRow>(it, rows.end());
}

// The start-up text up to and including the move to the rest position.
QString StartupText(const LmcBoardEmulator& board)
{
    // The row is added before the check, so the galvo move is the last line of the text. If the
    // move was not sent, the text runs to the end of the transcript and differs from the golden
    // file.
    QString text;
    for (const LmcRow& row : board.Transcript()) {
        text += row.Text() + QLatin1Char('\n');
        if (row.opcode == JczPacket::kMoveGalvos)
            break;
    }
    return text;
}

// A file that cannot be opened gives an empty string, so a missing golden file shows up as a
// failed comparison with the start-up text.
QString Golden(const QString& name)
{
    QFile file(QStringLiteral(KX_TEST_DATA_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// Each case gets a fresh Rig, because the signature and the laser type must be in place before the
// worker starts and asks the board.
TEST(JczWorkerTest, EachSignatureGivesItsBoardKindStartUpAndMessage)
{
    struct Case
    {
        // b2 and b3 are the third and fourth bytes of the reply, as the unrecognised case shows:
        // 0x55 and 0xAA appear in the message as "00 00 55 aa".
        int b2, b3, b4;
        int laserType;
        int kind;
        const char* message; // null: the unrecognised text
        const char* golden;  // start-up transcript file, or null
    };
    // b4 decides between two kinds with the same b2 and b3: 02 4C with 0 is kind 4, with 12 it is
    // kind 5. For kind 5 the laser type changes the message but not the kind. An unknown signature
    // still becomes ready, as kind 3.
    const Case cases[] = {
        {0x08, 0x84, 0, 1, 1, "Found LMC2-Lite", "lmc2lite_startup.txt"},
        {0x20, 0x8C, 0, 1, 2, "Found LMC2-Lite-Digital", "lmc2litedigital_startup.txt"},
        {0x21, 0x84, 0, 1, 3, "Found USB-Lite", "usblite_startup.txt"},
        {0x20, 0x94, 0, 1, 3, "Found USB-Lite", nullptr},
        {0x02, 0x84, 0, 1, 3, "Found USB-Lite", nullptr},
        {0x01, 0x23, 0, 1, 6, "Found LMC-Dynamic", "lmcdynamic_startup.txt"},
        {0x02, 0x4C, 0, 1, 4, "Found LMC4", nullptr},
        {0x02, 0x4C, 12, 0, 5, "Found LMC4 Digital", "lmc4digital_startup.txt"},
        {0x02, 0x4C, 12, 1, 5, "Found LMC4 Digital - Wrong laser type chosen", nullptr},
        {0x02, 0x23, 0, 1, 4, "Found LMC4", "lmc4_startup.txt"},
        {0x55, 0xAA, 0, 1, 3, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("signature %1 %2").arg(c.b2, 0, 16).arg(c.b3, 0, 16).toStdString());
        Rig rig;
        rig.board->SetSignature(c.b2, c.b3, c.b4);
        rig.worker->settings.laserType.store(c.laserType);
        ASSERT_TRUE(rig.StartReady());
        EXPECT_EQ(rig.worker->boardKind.load(), c.kind);
        if (c.message) {
            ASSERT_TRUE(rig.WaitSaid(QString::fromLatin1(c.message)));
        } else {
            ASSERT_TRUE(rig.WaitSaid(QStringLiteral("Unrecognized board signature: 00 00 55 aa 00 00 20 00")));
            EXPECT_TRUE(rig.Messages().filter(QStringLiteral("Found")).isEmpty());
        }
        // Joining first means no message or row can still arrive while the lists are checked.
        rig.Finish();
        EXPECT_EQ(rig.Messages().first(), QStringLiteral("Waiting for connection..."));
        EXPECT_TRUE(rig.board->Errors().empty());
        if (c.golden) {
            const QString text = StartupText(*rig.board);
            // The text received is written to the current directory under the golden file's name
            // before the comparison, so after a mismatch both versions are there to compare.
            QFile actual(QDir::current().filePath(QString::fromLatin1(c.golden)));
            if (actual.open(QIODevice::WriteOnly))
                actual.write(text.toLatin1());
            EXPECT_EQ(text, Golden(QString::fromLatin1(c.golden)));
        }
    }
}

TEST(JczWorkerTest, ShortSignatureRepliesLeaveTheBoardUnknownAndAreAskedAgain)
{
    // The full reply quoted in the previous test has eight bytes, so 7 is the longest short one
    // and 0 the empty one.
    for (int size : {0, 1, 7}) {
        SCOPED_TRACE(size);
        Rig rig;
        rig.board->SetReply(JczPacket::kStatus, QByteArray(size, char(0x20)));
        rig.worker->start();
        // StartReady would run into its bound here, since the link must not become ready. Four
        // start-up polls show that the worker goes on asking instead of giving up after one short
        // reply.
        ASSERT_TRUE(WaitUntil(
            [&] { return RowsWithOpcode(rig.board->Transcript(), JczPacket::kStartupPoll).size() >= 4; }, kBound));
        EXPECT_EQ(rig.worker->boardKind.load(), 0);
        EXPECT_NE(rig.worker->linkState.load(), int(Worker::kReady));
        rig.Finish();
        EXPECT_TRUE(rig.Messages().filter(QStringLiteral("Found")).isEmpty());
    }
}

TEST(JczWorkerTest, CorrectionTablesGoOutWholeWithoutReadingReplies)
{
    Rig rig;
    std::vector<uint16_t> x(4225), y(4225);
    for (int i = 0; i < 4225; ++i) {
        // x counts up and y counts down, so no two entries are alike: entry 2 is 2 and 0xFFFD. A
        // dropped, repeated or swapped entry is then reported at its own index.
        x[size_t(i)] = uint16_t(i);
        y[size_t(i)] = uint16_t(0xFFFF - i);
    }
    rig.worker->SetCorrectionTables(x, y);
    // A plain bool is enough because it is read after Finish has joined the worker thread.
    bool sent = false;
    rig.worker->tablesSentHook = [&] { sent = true; };
    ASSERT_TRUE(rig.StartReady());
    rig.Finish();
    const std::vector<LmcRow> rows = From(rig.board->Transcript(), JczPacket::kBeginCorrectionTable);
    // One opening row, 4225 entries and one closing row make 4227, which puts the closing row at
    // index 4226. The last value of an entry row is 0 for the first entry and 1 for the others.
    ASSERT_GE(rows.size(), 4227u);
    EXPECT_EQ(rows[0], Row(0x0015, 1));
    for (int i = 0; i < 4225; ++i)
        ASSERT_EQ(rows[size_t(i) + 1], Row(0x0010, i, 0xFFFF - i, i == 0 ? 0 : 1)) << i;
    EXPECT_EQ(rows[4226], Row(0x0004));
    EXPECT_TRUE(sent);
    EXPECT_TRUE(rig.board->Errors().empty());
}

TEST(JczWorkerTest, OutOfRangeLaserSettingsAreKeptToTheBoardWords)
{
    struct Case
    {
        double kHz;
        int period;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The results agree with 10000 / kHz kept within 1 to 0x7FFF: 80 gives 125, 0.2 would give
    // 50000 and is cut to 0x7FFF, 1e9 comes out below 1 and is raised to 1. Zero and NaN take the
    // longest period, a negative value the shortest.
    const Case cases[] = {{0.2, 0x7FFF}, {0.0, 0x7FFF}, {-5.0, 1}, {nan, 0x7FFF}, {80.0, 125}, {1e9, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(Worker::PeriodFromKHz(c.kHz), c.period) << c.kHz;
    // One more than the argument, held at the top of the 16-bit range: 0x7FFF gives 0x8000, while
    // 0xFFFF stays as it is instead of wrapping to 0.
    EXPECT_EQ(Worker::OneOn(0xFFFF), 0xFFFFu);
    EXPECT_EQ(Worker::OneOn(0x7FFF), 0x8000u);

    // A profile with a 0.2 kHz standby and a field of 0 sends the longest
    // period and the largest field word instead of undefined values.
    Rig rig;
    rig.worker->settings.tickleFrequency.store(0.2f);
    rig.worker->settings.fieldSize.store(0.0f);
    ASSERT_TRUE(rig.StartReady());
    rig.Finish();
    const std::vector<LmcRow> rows = rig.board->Transcript();
    ASSERT_FALSE(RowsWithOpcode(rows, JczPacket::kStandbyPulses).empty());
    EXPECT_EQ(RowsWithOpcode(rows, JczPacket::kStandbyPulses)[0].p[0], 0x7FFF);
    EXPECT_EQ(RowsWithOpcode(rows, JczPacket::kFieldParams)[0].p[1], 0x7FFF);
}

// Minutes are padded to two digits once there is an hour in front of them: 65 is 1 minute 5
// seconds, "1:05", and 3725 is 3600 + 2 x 60 + 5, "1:02:05".
TEST(JczWorkerTest, JobCompletedTextTakesMinutesOrHours)
{
    EXPECT_EQ(Worker::JobCompletedText(59), QStringLiteral("Job completed in 0:59"));
    EXPECT_EQ(Worker::JobCompletedText(65), QStringLiteral("Job completed in 1:05"));
    EXPECT_EQ(Worker::JobCompletedText(3725), QStringLiteral("Job completed in 1:02:05"));
}

// The rows from the job start to the end of the list, blocks as "block".
QStringList JobRows(const LmcBoardEmulator& board)
{
    QStringList out;
    bool in = false;
    for (const LmcRow& row : board.Transcript()) {
        if (row.opcode == JczPacket::kBeforeList)
            in = true;
        if (!in)
            continue;
        // A block becomes a fixed word, so the comparison is about order and not content. Status
        // and input polls are left out because their number depends on timing.
        if (row.opcode == LmcBoardEmulator::kBlockRow)
            out << QStringLiteral("block");
        else if (row.opcode != JczPacket::kStatus && row.opcode != JczPacket::kReadInputs)
            out << row.Text();
        // Checked after the row was added, so this row closes the result. A list end row with
        // another first value does not stop the walk.
        if (row.opcode == JczPacket::kListEnd && row.p[0] == 1)
            break;
    }
    return out;
}

TEST(JczWorkerTest, JobsAreStreamedAndStartedAfterTheSecondBlock)
{
    for (int count : {1, 2, 40}) {
        SCOPED_TRACE(count);
        Rig rig;
        ASSERT_TRUE(rig.StartReady());
        rig.QueueJob(count);
        ASSERT_TRUE(WaitUntil([&] { return !rig.Events().empty(); }, kBound));
        // Checked without a wait after the event has arrived, so the worker must say the job is
        // complete before it raises the event.
        EXPECT_TRUE(rig.Said(QStringLiteral("Job completed in 0:00")));
        EXPECT_EQ(rig.Events(), std::vector<unsigned>{1026});
        // Counted before Finish, so that nothing sent during shut-down can add to the number.
        const size_t blocks = rig.board->Blocks().size();
        rig.Finish();

        const QStringList rows = JobRows(*rig.board);
        QStringList expected;
        for (int i = 0; i < count; ++i) {
            // Each block is followed by its 0x0019 row. The start row 0x0005 comes after the
            // second pair, or after the first when there is no second; for count 2 that is block,
            // 0x0019, block, 0x0019, 0x0005, and then the list end.
            expected << QStringLiteral("block") << QStringLiteral("0x0019 0 0 0 0 0");
            if (i == 1 || (count == 1 && i == 0))
                expected << QStringLiteral("0x0005 0 0 0 0 0");
        }
        expected << QStringLiteral("0x0016 1 0 0 0 0");
        // The job start: list preparation, the position read and the move
        // one step on, the oscillator; then the blocks.
        const int first = int(rows.indexOf(QStringLiteral("block")));
        // indexOf gives -1 when no block was sent, and mid(-1) would compare the wrong rows, so
        // this has to stop the test first.
        ASSERT_GE(first, 0);
        EXPECT_EQ(rows.mid(first), expected);
        EXPECT_EQ(int(blocks), count);
        // The shut-down read its replies: it ends with the analog output.
        EXPECT_EQ(rig.board->Transcript().back(), Row(0x0022, 409));
        EXPECT_TRUE(rig.board->Errors().empty());
    }
}

TEST(JczWorkerTest, ToolRunsEndWithoutTheDoneEventOrPulse)
{
    Rig rig;
    rig.worker->settings.doneMarkPortBit.store(3);
    // A flag shared by the whole program, not part of the Rig, so it is set back below before
    // other tests run.
    MultiJobRunActive.store(true);
    ASSERT_TRUE(rig.StartReady());
    // Cleared after start-up, so the output rows checked at the end come from the job and the
    // shut-down.
    rig.board->ClearTranscript();
    rig.QueueJob(1);
    ASSERT_TRUE(rig.WaitSaid(QStringLiteral("Job completed in 0:00")));
    // The run flag may be dropped only when the worker is ready again; dropped earlier, the job's
    // end could still see it as false and do the step that is to be skipped.
    ASSERT_TRUE(WaitUntil([&] { return rig.worker->linkState.load() == Worker::kReady; }, kBound));
    MultiJobRunActive.store(false);
    // The skipped step is owed to the end of the run.
    EXPECT_TRUE(rig.worker->endStepSkipped.load());
    rig.Finish();
    EXPECT_TRUE(rig.Events().empty());
    // The done output is bit 3 in the settings above, and 1 << 3 is 0x0008.
    for (const LmcRow& row : RowsWithOpcode(rig.board->Transcript(), JczPacket::kWriteOutputs))
        EXPECT_EQ(row.p[0] & 0x0008, 0) << "the done output was pulsed";
}

TEST(JczWorkerTest, ALinkLostMidJobIsNotReportedAsDone)
{
    Rig rig;
    rig.worker->settings.doneMarkPortBit.store(3);
    // Slow blocks keep the job of 20 running when the board is unplugged after the fourth.
    rig.board->SetBlockMs(40);
    ASSERT_TRUE(rig.StartReady());
    rig.QueueJob(20);
    ASSERT_TRUE(WaitUntil([&] { return rig.board->Blocks().size() >= 4; }, kBound));
    rig.board->Unplug();
    ASSERT_TRUE(rig.WaitSaid(QStringLiteral("Error encountered - Disconnected")));
    ASSERT_TRUE(WaitUntil([&] { return rig.worker->linkState.load() == Worker::kConnecting; }, kBound));
    EXPECT_TRUE(rig.Messages().filter(QStringLiteral("Job completed")).isEmpty());
    EXPECT_TRUE(rig.Events().empty());

    // Plugged in again: a clean start, the old job gone.
    const int opens = rig.board->Opens();
    rig.board->Replug();
    ASSERT_TRUE(WaitUntil([&] { return rig.worker->linkState.load() == Worker::kReady; }, kBound));
    EXPECT_GT(rig.board->Opens(), opens);
    EXPECT_EQ(rig.worker->QueuedBlockCount(), 0);
    rig.Finish();
    EXPECT_TRUE(rig.Events().empty());
}

TEST(JczWorkerTest, AStoppedJobSaysSoAndParksTheGalvos)
{
    Rig rig;
    rig.board->SetBlockMs(40);
    ASSERT_TRUE(rig.StartReady());
    rig.QueueJob(20);
    ASSERT_TRUE(WaitUntil([&] { return rig.board->Blocks().size() >= 3; }, kBound));
    ASSERT_TRUE(rig.worker->PostCommand(Worker::kStopJob));
    ASSERT_TRUE(rig.WaitSaid(QStringLiteral("Job stopped")));
    ASSERT_TRUE(WaitUntil([&] { return rig.worker->done.load(); }, kBound));
    EXPECT_EQ(rig.worker->linkState.load(), int(Worker::kReady));
    EXPECT_TRUE(rig.Messages().filter(QStringLiteral("Job completed")).isEmpty());
    EXPECT_TRUE(rig.Events().empty());
    EXPECT_EQ(rig.worker->QueuedBlockCount(), 0);
    // Rows and blocks are copied before Finish, so the last block is the one that parks the galvos
    // and not something from the shut-down.
    const std::vector<LmcRow> rows = From(rig.board->Transcript(), JczPacket::kStopList);
    const std::vector<QByteArray> blocks = rig.board->Blocks();
    rig.Finish();

    // The hand-made block goes back to the centre and is run as list 1.
    ASSERT_FALSE(rows.empty());
    const std::vector<LmcRow> last = LmcRows(blocks.back());
    ASSERT_EQ(last.size(), 256u);
    EXPECT_EQ(last[0].opcode, 0x8051);
    EXPECT_EQ(last[1].opcode, 0x8006);
    EXPECT_EQ(last[2], Row(0x800D, 32));
    EXPECT_EQ(last[3].opcode, 0x8001);
    // 0x8000 on both axes is the middle of the 16-bit range, the centre of the field.
    EXPECT_EQ(last[3].p[0], 0x8000);
    EXPECT_EQ(last[3].p[1], 0x8000);
    EXPECT_EQ(last[255].opcode, 0x8002);
    ASSERT_FALSE(RowsWithOpcode(rows, JczPacket::kBlockWritten).empty());
    // The value 1 sets this block apart from the blocks of a streamed job, whose 0x0019 rows carry
    // 0.
    EXPECT_EQ(RowsWithOpcode(rows, JczPacket::kBlockWritten)[0], Row(0x0019, 1));
}

TEST(JczWorkerTest, APausedJobWaitsAndEndsAfterResume)
{
    Rig rig;
    rig.board->SetBlockMs(30);
    ASSERT_TRUE(rig.StartReady());
    rig.QueueJob(2);
    ASSERT_TRUE(WaitUntil([&] { return rig.board->Executing(); }, kBound));
    ASSERT_TRUE(rig.worker->PostCommand(Worker::kPause));
    ASSERT_TRUE(WaitUntil([&] { return rig.worker->paused.load(); }, kBound));
    EXPECT_TRUE(rig.Events().empty());
    // PostCommand can refuse a command, so it is repeated until accepted. The single resume row
    // checked below shows that a refused attempt does not reach the board.
    ASSERT_TRUE(WaitUntil([&] { return rig.worker->PostCommand(Worker::kResume); }, kBound));
    ASSERT_TRUE(WaitUntil([&] { return !rig.Events().empty(); }, kBound));
    rig.Finish();
    const std::vector<LmcRow> rows = rig.board->Transcript();
    EXPECT_EQ(RowsWithOpcode(rows, JczPacket::kPause).size(), 1u);
    EXPECT_EQ(RowsWithOpcode(rows, JczPacket::kResume).size(), 1u);
}

TEST(JczWorkerTest, StopEndsOnABoardThatNeverLeavesBusy)
{
    Rig rig;
    rig.board->SetBlockMs(40);
    rig.board->SetStuckBusy(true);
    ASSERT_TRUE(rig.StartReady());
    rig.QueueJob(3);
    ASSERT_TRUE(WaitUntil([&] { return rig.board->Blocks().size() >= 2; }, kBound));
    ASSERT_TRUE(rig.worker->PostCommand(Worker::kStopJob));
    // The clock may be moved once the stop row is out; moved earlier, the advance would be spent
    // before the worker's wait begins.
    ASSERT_TRUE(WaitUntil([&] { return !From(rig.board->Transcript(), JczPacket::kStopList).empty(); }, kBound));
    // The bound of the wait is the worker's own: move its clock past it.
    for (int i = 0; i < 400 && !rig.Said(QStringLiteral("Job stopped")); ++i) {
        // Four passes add up to one full kBusyWaitMs. The short real wait after each step gives
        // the worker time to look at the clock, and 400 passes of 50 come to the same limit as
        // kBound.
        Clock::Advance(Worker::kBusyWaitMs / 4);
        WaitUntil([&] { return rig.Said(QStringLiteral("Job stopped")); }, 50);
    }
    EXPECT_TRUE(rig.Said(QStringLiteral("Job stopped")));
    rig.board->SetStuckBusy(false);
    ASSERT_TRUE(WaitUntil([&] { return !rig.worker->busy.load(); }, kBound));
}

TEST(JczWorkerTest, ATriggerStageMachineDebouncesHeldAndPulsedInputs)
{
    // Each case is a list of (ms from start, signal) polls and the polls
    // (indexes) after which the trigger is found set by a take.
    struct Case
    {
        const char* name;
        bool pulse;
        bool clearOnRead;
        std::vector<std::pair<int, bool>> polls;
        std::vector<int> triggeredAt;
    };
    // In the level case the input is held from 0 and found set at 50, index 3. The press at 70
    // restarts the release, which then lasts from 80 to 130 and arms the trigger again, so the
    // hold from 140 to 190 gives index 11. A pulse is found after its release, at 120, index 3.
    const Case cases[] = {
        {"held 30 ms", false, true, {{0, true}, {10, true}, {20, true}, {30, true}, {40, false}, {50, false}}, {}},
        {"held 50 ms, level", false, true,
         {{0, true}, {20, true}, {40, true}, {50, true}, {60, false}, {70, true}, {80, false}, {100, false},
          {130, false}, {140, true}, {160, true}, {190, true}},
         {3, 11}},
        {"pulse 100 ms", true, true, {{0, true}, {50, true}, {100, false}, {120, false}, {150, false}}, {3}},
        {"pulse 20 ms", true, true, {{0, true}, {20, false}, {40, false}, {80, false}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JczTrigger trigger(QStringLiteral("Test"), c.pulse, c.clearOnRead);
        std::vector<int> seen;
        for (size_t i = 0; i < c.polls.size(); ++i) {
            trigger.Step(c.polls[i].second, c.polls[i].first);
            // Taking after each poll clears a set trigger, so a signal that is still held is not
            // counted twice.
            if (trigger.Take())
                seen.push_back(int(i));
        }
        EXPECT_EQ(seen, c.triggeredAt);
    }

    // "Stop" is not cleared by a take; it stays until released > 40 ms.
    JczTrigger stop(QStringLiteral("Stop"), false, false);
    stop.Step(true, 0);
    stop.Step(true, 50);
    EXPECT_TRUE(stop.Take());
    EXPECT_TRUE(stop.Take());
    // Released at 60: the poll at 90 is 30 ms later and leaves it set, the poll at 110 is 50 ms
    // later and clears it.
    stop.Step(false, 60);
    stop.Step(false, 90);
    EXPECT_TRUE(stop.Take());
    stop.Step(false, 110);
    EXPECT_FALSE(stop.Take());
}

TEST(JczWorkerTest, AnActiveLowDoorInputPausesAMarkingJob)
{
    Rig rig;
    rig.worker->settings.doorProtectPortBit.store(2);
    rig.worker->settings.doorProtectBitHigh.store(false);
    rig.board->SetInputs(0xFFFF); // bit 2 high: the door is shut
    rig.board->SetBlockMs(40);
    ASSERT_TRUE(rig.StartReady());
    rig.QueueJob(20);
    ASSERT_TRUE(WaitUntil([&] { return rig.board->Executing(); }, kBound));
    EXPECT_FALSE(rig.worker->paused.load());
    // 0xFFFB is 0xFFFF without bit 2, value 4, so the door input alone changes.
    rig.board->SetInputs(0xFFFB); // bit 2 low: open
    ASSERT_TRUE(WaitUntil([&] { return rig.worker->paused.load(); }, kBound));
    EXPECT_TRUE(rig.Events().empty());
    ASSERT_TRUE(WaitUntil([&] { return rig.worker->PostCommand(Worker::kStopJob); }, kBound));
    ASSERT_TRUE(rig.WaitSaid(QStringLiteral("Job stopped")));
}

// A hand-written image: two records and the end.
const char* const kDriverHex = ":0300000002000CEF\n"
                               ":02010000AA55FE\n"
                               ":00000001FF\n";

TEST(JczWorkerTest, CardDriverFilesAreReadOnlyWhenEveryRecordIsSound)
{
    CardDriverImage image;
    ASSERT_TRUE(image.Parse(kDriverHex, QStringLiteral("driver.hex"))) << image.Error().toStdString();
    ASSERT_EQ(image.Records().size(), 2u);
    EXPECT_EQ(image.Records()[0].address, 0x0000);
    // The bytes of a record, checksum included, add up to a multiple of 256: 03 + 02 + 0C is 0x11,
    // and 0x11 + 0xEF is 0x100.
    EXPECT_EQ(image.Records()[0].bytes, QByteArray::fromHex("02000C"));
    EXPECT_EQ(image.Records()[1].address, 0x0100);

    struct Case
    {
        const char* text;
        const char* error;
    };
    // The first record is the good one with its checksum one too low. The address case sets an
    // upper address of 1, so what follows would lie from 0x10000 on. In the 64 KiB case two bytes
    // start at 0xFFFF, and the second falls outside.
    const Case cases[] = {
        {":0300000002000CEE\n:00000001FF\n", "driver.hex, line 1: bad record checksum"},
        {":0300000002000CEF\n:020000040001F9\n:00000001FF\n", "driver.hex, line 2: an address above 0xFFFF"},
        {":02FFFF00AA5501\n:00000001FF\n", "driver.hex, line 1: the record runs past 64 KiB"},
        {":0300000002000CEF\n:0300000002000XEF\n", "driver.hex, line 2: not a hexadecimal digit"},
        {":0300000002000CEF\n", "the end record is missing"},
        {"garbage\n", "line 1: not an Intel HEX record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The image still holds the two good records when the first bad text is parsed, so the
        // empty list below shows that a failed parse drops earlier records too.
        EXPECT_FALSE(image.Parse(c.text, QStringLiteral("driver.hex")));
        EXPECT_TRUE(image.Error().contains(QString::fromLatin1(c.error))) << image.Error().toStdString();
        EXPECT_TRUE(image.Records().empty());
    }
}

TEST(JczWorkerTest, ABoardWithoutItsProgramGetsTheCardDriverAndComesBack)
{
    const QString path = QDir::temp().filePath(QStringLiteral("kx_jcz_driver_test.hex"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kDriverHex);
    file.close();

    Rig rig;
    rig.board->SetProductId(0x9980);
    rig.worker->SetCardDriverFile(path);
    ASSERT_TRUE(rig.StartReady());
    EXPECT_TRUE(rig.Said(QStringLiteral("Flashing card driver...")));
    EXPECT_TRUE(rig.Said(QStringLiteral("Found LMC4")));
    const auto writes = rig.board->ControlWrites();
    // Hold, two records, release: 1 is written at 0xE600, then the data of each record at its own
    // address in file order, then 0 at 0xE600.
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0].value, 0xE600);
    EXPECT_EQ(writes[0].bytes, QByteArray(1, 1));
    EXPECT_EQ(writes[1].value, 0x0000);
    EXPECT_EQ(writes[1].bytes, QByteArray::fromHex("02000C"));
    EXPECT_EQ(writes[2].value, 0x0100);
    EXPECT_EQ(writes[2].bytes, QByteArray::fromHex("AA55"));
    EXPECT_EQ(writes[3].value, 0xE600);
    EXPECT_EQ(writes[3].bytes, QByteArray(1, 0));
    rig.Finish();
    QFile::remove(path);
}

TEST(JczWorkerTest, AFailedDriverTransferKeepsTheControllerInReset)
{
    const QString path = QDir::temp().filePath(QStringLiteral("kx_jcz_driver_fail.hex"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kDriverHex);
    file.close();

    Rig rig;
    rig.board->SetProductId(0x9980);
    // The index counts from 0: transfer 0 is the hold, transfer 1 the first record, and that one
    // fails.
    rig.board->FailControl(1);
    rig.worker->SetCardDriverFile(path);
    rig.worker->start();
    ASSERT_TRUE(rig.WaitSaid(QStringLiteral("Card driver download failed")));
    // The next attempt starts over and, with no further failure, succeeds.
    ASSERT_TRUE(WaitUntil([&] { return rig.worker->linkState.load() == Worker::kReady; }, kBound));
    const auto writes = rig.board->ControlWrites();
    // The first attempt: hold, then nothing more (the failed record is not
    // recorded and no release follows); the second attempt whole.
    ASSERT_EQ(writes.size(), 5u);
    EXPECT_EQ(writes[0].bytes, QByteArray(1, 1));
    EXPECT_EQ(writes[1].bytes, QByteArray(1, 1));
    EXPECT_EQ(writes[4].bytes, QByteArray(1, 0));
    rig.Finish();
    QFile::remove(path);

    // Without a file the board is named once, not in a loop.
    Rig bare;
    bare.board->SetProductId(0x9980);
    bare.worker->start();
    const QString need = QStringLiteral("This board needs its card driver: choose its file with \"Card driver file\" in Edit > Device Settings");
    ASSERT_TRUE(bare.WaitSaid(need));
    // Three opens mean the worker came back to the board repeatedly, which gives the count of one
    // message below its meaning.
    ASSERT_TRUE(WaitUntil([&] { return bare.board->Opens() >= 3; }, kBound));
    bare.Finish();
    EXPECT_EQ(bare.Messages().count(need), 1);
    EXPECT_TRUE(bare.board->ControlWrites().empty());
}

} // namespace
