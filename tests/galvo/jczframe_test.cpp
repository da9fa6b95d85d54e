/*
 * Drives frames and axis moves through the protocol and its worker into an emulated board, then
 * checks the command rows that arrived there. Marker bundles the protocol, the worker and the
 * board; calls on the protocol queue blocks or post commands, the worker thread sends them, and
 * the board records them. Since that happens on another thread, the tests wait for a condition
 * with kHang as the limit before they read the record. The tests of list contents note the block
 * count first, so that rows sent during start-up are left out. One axis test uses a closed
 * connection instead, to hold the worker's state still.
 */
#include "jczmarker.h"

#include "foundation/clock.h"
#include "support/fakeusbconnection.h"

#include <chrono>
#include <future>

namespace jczframetest {

using namespace jcztest;

// The list rows of the blocks from `first` on.
std::vector<LmcRow> ListRows(const LmcBoardEmulator& board, size_t first)
{
    std::vector<LmcRow> rows;
    // The board may still be receiving, so the loop walks one local copy whose size cannot change
    // midway. If first lies past the end, the result is empty.
    const std::vector<QByteArray> blocks = board.Blocks();
    for (size_t i = first; i < blocks.size(); ++i) {
        const std::vector<LmcRow> part = LmcRows(blocks[i]);
        rows.insert(rows.end(), part.begin(), part.end());
    }
    return rows;
}

// Negated coordinates mark the start of a polyline: {-40, -40} is the point (40, 40) reached as a
// new start. The last point closes the square there.
const QVector<Point2> kFrameSquare{{-40, -40}, {60, 40}, {60, 60}, {40, 60}, {40, 40}};

TEST(JczFrameTest, AnEmptyPathDoesNothing)
{
    Marker m;
    ASSERT_TRUE(m.Start());
    m.p->ResetFramePath();
    m.p->RunFrame();
    EXPECT_FALSE(m.p->IsFrameRunning());
    EXPECT_EQ(m.W().PendingCommand(), Worker::kNoCommand);
    EXPECT_EQ(m.W().QueuedBlockCount(), 0);
}

TEST(JczFrameTest, AFrameKeepsFourBlocksQueuedOfJumpsAtTheFrameSpeed)
{
    Marker m;
    ASSERT_TRUE(m.Start());
    // Each block takes a while to run, so the 30 calls below come faster than the board empties
    // the queue and would push it past four if RunFrame did not hold back.
    m.board->SetBlockMs(5);
    const size_t first = m.board->Blocks().size();
    m.p->ResetFramePath();
    m.p->SetFramePath(kFrameSquare, 0, 0);
    int most = 0;
    for (int tick = 0; tick < 30; ++tick) {
        m.p->RunFrame();
        most = std::max(most, m.W().QueuedBlockCount());
    }
    EXPECT_LE(most, 4);
    EXPECT_GE(most, 1);
    ASSERT_TRUE(WaitUntil([&] { return m.board->Blocks().size() >= first + 3; }, kHang));
    const std::vector<LmcRow> rows = ListRows(*m.board, first);
    // Seven rows open the list, so eight are needed to have at least one jump after them.
    ASSERT_GE(rows.size(), 8u);
    // 4000 mm/s over a 100 mm field for jumps and marks; no delays.
    const std::vector<LmcRow> start(rows.begin(), rows.begin() + 7);
    // The speed factor for a field of 100 is about 0.8375, and 4000 * 0.8375 gives the 3350 in
    // both speed rows.
    EXPECT_EQ(Texts(start), Texts({Row(0x8051), Row(0x8006, 3350), Row(0x800C, 3350), Row(0x8007, 0, 0),
                                   Row(0x8008, 0, 0), Row(0x800F, 0), Row(0x800D, 0)}));
    for (size_t i = 7; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].opcode, 0x8001) << i;
    EXPECT_TRUE(m.W().framingMode.load());

    m.p->StopFrame();
    EXPECT_FALSE(m.p->IsFrameRunning());
    EXPECT_TRUE(WaitUntil([&] { return m.Idle(); }, kHang));
    EXPECT_FALSE(RowsWithOpcode(m.board->Transcript(), 0x001F).empty());
    EXPECT_EQ(m.board->Errors(), std::vector<QString>());
}

TEST(JczFrameTest, RedLightBlankingFramesEveryPolylineStart)
{
    Marker m(QJsonObject{{"RedLightBlanking", true},
                         {"RedLightPortBit", 3},
                         {"RedLightBitHigh", true},
                         {"RedLightJumpDelay", 100}});
    ASSERT_TRUE(m.Start());
    const size_t first = m.board->Blocks().size();
    m.p->ResetFramePath();
    // The two points with negated coordinates start a polyline each, which makes two separate
    // lines: (45, 45) to (55, 45) and (45, 55) to (55, 55).
    m.p->SetFramePath(QVector<Point2>{{-45, -45}, {55, 45}, {-45, -55}, {55, 55}}, 0, 0);
    m.p->RunFrame();
    ASSERT_TRUE(WaitUntil([&] { return m.board->Blocks().size() >= first + 1; }, kHang));
    const std::vector<LmcRow> rows = ListRows(*m.board, first);
    // Seven opening rows, then three rows for each of the four points in one pass.
    ASSERT_GE(rows.size(), 7u + 12u);
    // Field 100 mm, origin -50: (45, 45) is -5 mm, 3277 units from the centre.
    const std::vector<LmcRow> pass(rows.begin() + 7, rows.begin() + 19);
    // The light is on port bit 3, so 8 lights it for a line and 0 darkens it on the way to a
    // polyline start. Positions are 32768 - 3277 = 29491 and 32768 + 3277 = 36045. The last number
    // is the length of the jump: 4634 from the centre to the first corner, 6554 along a side, and
    // 9269 for the diagonal back to the second line.
    EXPECT_EQ(Texts(pass), Texts({Row(0x8004, 10), Row(0x8011, 0), Row(0x8001, 29491, 29491, 0, 4634),
                                  Row(0x8004, 10), Row(0x8011, 8), Row(0x8001, 36045, 29491, 0, 6554),
                                  Row(0x8004, 10), Row(0x8011, 0), Row(0x8001, 29491, 36045, 0, 9269),
                                  Row(0x8004, 10), Row(0x8011, 8), Row(0x8001, 36045, 36045, 0, 6554)}));
    m.p->StopFrame();
    EXPECT_TRUE(WaitUntil([&] { return m.Idle(); }, kHang));
}

TEST(JczFrameTest, APathOfOnePlaceEndsEachCall)
{
    Marker m;
    ASSERT_TRUE(m.Start());
    m.p->ResetFramePath();
    m.p->SetFramePath(QVector<Point2>{{50, 50}, {50, 50}, {50, 50}}, 0, 0);
    // A path without any distance could keep a loop that fills blocks from ever ending, so the
    // calls run on their own thread and get a time limit.
    auto call = std::async(std::launch::async, [&] {
        m.p->RunFrame();
        m.p->RunFrame();
    });
    EXPECT_EQ(call.wait_for(std::chrono::milliseconds(TestBound(kHang))), std::future_status::ready);
    // Waits for that thread to finish, so that StopFrame below does not run beside a RunFrame.
    call.get();
    m.p->StopFrame();
    EXPECT_TRUE(WaitUntil([&] { return m.Idle(); }, kHang));
}

TEST(JczFrameTest, ANewPathStopsTheRunningFrameFirst)
{
    Marker m;
    ASSERT_TRUE(m.Start());
    m.p->ResetFramePath();
    m.p->SetFramePath(kFrameSquare, 0, 0);
    m.p->RunFrame();
    // The frame has to be under way on the board first, or setting a new path would have nothing
    // to stop.
    ASSERT_TRUE(WaitUntil([&] { return m.W().busy.load(); }, kHang));
    m.p->SetFramePath(QVector<Point2>{{-10, -10}, {90, 90}}, 0, 0);
    EXPECT_FALSE(m.p->IsFrameRunning());
    EXPECT_FALSE(RowsWithOpcode(m.board->Transcript(), 0x001F).empty());
    // Checked without waiting: SetFramePath must return only after the old frame has fully ended.
    EXPECT_TRUE(m.Idle());
    const size_t first = m.board->Blocks().size();
    m.p->RunFrame();
    ASSERT_TRUE(WaitUntil([&] { return m.board->Blocks().size() > first; }, kHang));
    // The new frame opens a list of its own, so its first row is the list start and not a jump
    // that continues the old one.
    EXPECT_EQ(LmcRows(m.board->Blocks()[first]).front(), Row(0x8051));
    m.p->StopFrame();
    EXPECT_TRUE(WaitUntil([&] { return m.Idle(); }, kHang));
}

TEST(JczFrameTest, TheOutlineFrameRunsForTwoSecondsAndThenStops)
{
    Marker m;
    ASSERT_TRUE(m.Start());
    m.board->SetBlockMs(20);
    const size_t first = m.board->Blocks().size();
    const long long start = Clock::SteadyMs();
    EXPECT_TRUE(m.p->ShowFrame(Rect2(45, 45, 10, 10), JobOutputOptions(), 0, 0, false, false));
    // ShowFrame blocks its caller for the whole display time, so the elapsed time can be measured
    // around the call.
    EXPECT_GE(Clock::SteadyMs() - start, Protocol_JCZFiber::kTightFrameMs);
    EXPECT_TRUE(WaitUntil([&] { return m.Idle(); }, kHang));
    const std::vector<LmcRow> rows = ListRows(*m.board, first);
    // Seven opening rows and one round of four corners make 11, so more than that shows the
    // outline being repeated.
    ASSERT_GT(rows.size(), 11u);
    // Only jumps around the corners after the frame's start.
    std::set<std::pair<int, int>> corners;
    // (the stop then writes its own list, from 0x8051 on)
    for (size_t i = 7; i < rows.size() && rows[i].opcode != 0x8051; ++i) {
        if (rows[i].opcode == 0x8001) {
            corners.insert({rows[i].p[0], rows[i].p[1]});
        } else {
            EXPECT_EQ(rows[i].opcode, 0x8002) << rows[i].Text().toStdString();
        }
    }
    // The rectangle spans 45 to 55 both ways. The set drops repeats and order, so however many
    // rounds were run, exactly these four corners remain.
    EXPECT_EQ(corners, (std::set<std::pair<int, int>>{{29491, 29491}, {36045, 29491}, {36045, 36045},
                                                       {29491, 36045}}));
}

TEST(JczAxisTest, AMoveSendsItsDistanceAndTheBoardTellsWhereItIs)
{
    struct Case
    {
        int distance;
        bool sent;
        // The distance travels as two 16-bit words, low word first, with the sign in the top bit
        // of the second and not as two's complement. 70000 is 0x11170, so -70000 gives 0x1170 and
        // 0x0001 | 0x8000 = 0x8001.
        int p1, p2;
    };
    for (const Case& c : {Case{-70000, true, 0x1170, 0x8001}, Case{1000, true, 1000, 0}, Case{0, false, 0, 0}}) {
        SCOPED_TRACE(c.distance);
        Marker m;
        ASSERT_TRUE(m.Start());
        // The move has to last long enough for the wait on IsAxisMoving to catch it.
        m.board->SetAxisMoveMs(50);
        // Drops the rows of the start-up, so that the front rows checked below belong to this
        // move.
        m.board->ClearTranscript();
        ASSERT_TRUE(m.p->MoveAxis(0, 100, 2000, 300, c.distance, true));
        if (c.sent) {
            EXPECT_TRUE(WaitUntil([&] { return m.p->IsAxisMoving(); }, kHang));
        }
        EXPECT_TRUE(WaitUntil([&] { return m.W().done.load() && !m.p->IsAxisMoving() && m.Idle(); }, kHang));
        const std::vector<LmcRow> rows = m.board->Transcript();
        const std::vector<LmcRow> moves = RowsWithOpcode(rows, 0x0029);
        ASSERT_EQ(moves.size(), c.sent ? 1u : 0u);
        // This row goes out even for distance 0, where no move follows.
        EXPECT_EQ(RowsWithOpcode(rows, 0x0003).front(), Row(0x0003, 0));
        if (c.sent) {
            EXPECT_EQ(moves[0], Row(0x0029, c.p1, c.p2));
            EXPECT_EQ(RowsWithOpcode(rows, 0x0026).front(), Row(0x0026, 100, 2000));
            EXPECT_EQ(RowsWithOpcode(rows, 0x0027).front(), Row(0x0027, 300));
        }
        // Starts at a number that is none of the distances, so a match must come from the board.
        // Each case has a new Marker, and its axis counts from 0, which makes the position equal
        // to the distance.
        int position = 12345;
        ASSERT_TRUE(m.p->ReadAxisPosition(0, TestBound(kHang), position));
        EXPECT_EQ(position, c.distance);
    }
}

TEST(JczAxisTest, NothingIsPostedWhileTheBoardIsBusyMovingOrHasACommand)
{
    FakeUsbConnection link;
    link.open = false; // no board: the worker leaves the state alone
    DeviceProfile profile = GalvoDevice(QJsonObject{});
    Protocol_JCZFiber p;
    // Before Start there is no worker, and all three calls must answer false.
    EXPECT_FALSE(p.MoveAxis(0, 1, 2, 3, 4, true));
    int position = 0;
    EXPECT_FALSE(p.ReadAxisPosition(0, 10, position));
    EXPECT_FALSE(p.IsAxisMoving());
    p.SetDeviceProfile(&profile);
    p.ConfigureConnection(&link);
    ASSERT_TRUE(p.Start());
    Worker* w = p.Worker();
    w->ClearCommand(Worker::kSendParameters);

    struct Case
    {
        const char* name;
        std::function<void()> set, unset;
    };
    const std::vector<Case> cases{
        {"busy", [&] { w->busy.store(true); }, [&] { w->busy.store(false); }},
        {"moving", [&] { w->axisMoving.store(true); }, [&] { w->axisMoving.store(false); }},
        {"pending", [&] { w->PostCommand(Worker::kSignalDone); }, [&] { w->ClearCommand(Worker::kSignalDone); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        // Read after the state is set, so the pending case expects kSignalDone to survive: a
        // refused call must not replace a command that is still waiting.
        const int pending = w->PendingCommand();
        EXPECT_FALSE(p.MoveAxis(0, 1, 2, 3, 4, true));
        EXPECT_FALSE(p.ReadAxisPosition(0, 10, position));
        EXPECT_EQ(w->PendingCommand(), pending);
        c.unset();
    }
    // With all three conditions lifted the same call succeeds, which shows that they alone caused
    // the refusals.
    EXPECT_TRUE(p.MoveAxis(0, 1, 2, 3, 4, true));
    EXPECT_EQ(w->PendingCommand(), Worker::kMoveAxis);
    EXPECT_EQ(w->axisDistance.load(), 4);
    w->ClearCommand(Worker::kMoveAxis);
}

TEST(JczAxisTest, ASilentOrShortPositionReplyGivesNoPosition)
{
    for (bool silent : {true, false}) {
        SCOPED_TRACE(silent);
        Marker m;
        ASSERT_TRUE(m.Start());
        if (silent)
            m.board->SetSilent(0x002A);
        else
            m.board->SetReply(0x002A, QByteArray(5, '\x01'));
        // A failed read must leave the caller's variable alone, so 777 has to survive. For the
        // silent board it is the limit of 300 that ends the call.
        int position = 777;
        EXPECT_FALSE(m.p->ReadAxisPosition(0, 300, position));
        EXPECT_EQ(position, 777);
    }
}

} // namespace jczframetest
