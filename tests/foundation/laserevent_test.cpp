/*
 * Checks the two ways an event number reaches a receiver. Sends deliver before they return and
 * pass back the receiver's answer; posts wait in Qt's queue, which the tests drain with
 * sendPostedEvents because no event loop is running. The short forms name no receiver and depend
 * on the current AppState and its MainWidget, so the fixture points that at a RecordingMainWidget
 * and the tests read its log.
 */
#include "foundation/laserevent.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <thread>

#include "foundation/appstate.h"
#include "support/recordingmainwidget.h"

namespace {

// Collects debug lines while alive and restores the previous handler.
class DebugCapture
{
public:
    DebugCapture()
    {
        // The list is static and outlives each capture, so old lines have to go first.
        lines().clear();
        previous_ = qInstallMessageHandler(&DebugCapture::Handler);
    }
    ~DebugCapture() { qInstallMessageHandler(previous_); }

    // Static because Qt takes a plain function pointer as handler, which cannot carry an object.
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }

    QStringList EventLines() const { return lines().filter(QRegularExpression("^EV:")); }

private:
    // Nothing is passed on to the previous handler, so messages stay silent during a capture.
    static void Handler(QtMsgType, const QMessageLogContext&, const QString& msg) { lines().append(msg); }
    QtMessageHandler previous_ = nullptr;
};

class LaserEvents : public ::testing::Test
{
protected:
    AppState state;
    // The listed ids are the ones this recorder answers with true; others are recorded too but
    // answered with false.
    RecordingMainWidget main{{int(LaserEventId::SelectionChanged), int(LaserEventId::CutSettingChanged),
                              int(LaserEventId::JobCompleted), int(LaserEventId::Redraw)}};

    void SetUp() override { state.MainWidget = &main; }
    // DebugLogging is static and would leak into later tests. The pointer is cleared before main
    // is destroyed, so state is not left pointing at a dead widget.
    void TearDown() override
    {
        AppState::DebugLogging = false;
        state.MainWidget = nullptr;
    }
};

} // namespace

TEST_F(LaserEvents, SendReturnsTheMainWindowsResult)
{
    struct Case
    {
        unsigned id;
        bool expected;
    };
    const Case cases[] = {
        {LaserEventId::SelectionChanged, true},
        {LaserEventId::Redraw, true},
        {LaserEventId::DocumentModified, false},
        {LaserEventId::WorkAreaSizeApplied, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(SendLaserEvent(c.id), c.expected);
        // Delivery is checked for the false cases too, which separates a receiver's "no" from an
        // event that went nowhere.
        ASSERT_FALSE(main.received.empty());
        EXPECT_EQ(main.received.back().id, int(c.id));
        EXPECT_EQ(main.received.back().arg, nullptr);
    }
}

TEST_F(LaserEvents, SendWithArgumentDeliversThePointerUnchanged)
{
    int payload = 42;
    EXPECT_TRUE(SendLaserEventArg(LaserEventId::CutSettingChanged, &payload));
    ASSERT_EQ(main.received.size(), 1u);
    // The address itself must match. A local variable will do, as the send is finished before it
    // goes out of scope.
    EXPECT_EQ(main.received[0].arg, &payload);
    EXPECT_EQ(payload, 42);
}

TEST_F(LaserEvents, WithoutMainWindowNothingIsDeliveredAndSendAnswersFalse)
{
    state.MainWidget = nullptr;
    EXPECT_FALSE(SendLaserEvent(LaserEventId::Redraw));
    int payload = 1;
    EXPECT_FALSE(SendLaserEventArg(LaserEventId::CutSettingChanged, &payload));
    PostLaserEvent(LaserEventId::JobCompleted);
    // Drains the queue so that a wrongly queued event would show up in main.received, which still
    // exists.
    QCoreApplication::sendPostedEvents();

    // The work area announces its new size; before a main window exists
    // that must simply go unheard.
    state.workArea.SetSize(Point2(400, 300));
    EXPECT_EQ(state.workArea.width, 400.0f);
    EXPECT_TRUE(main.received.empty());
}

// Uses no fixture, because its AppState member would be the very record that has to be absent.
TEST(LaserEventsWithoutState, SendAnswersFalseWhenNoApplicationRecordExists)
{
    ASSERT_EQ(AppState::Current(), nullptr);
    EXPECT_FALSE(SendLaserEvent(LaserEventId::Redraw));
    PostLaserEvent(LaserEventId::Redraw);
    QCoreApplication::sendPostedEvents();
}

TEST_F(LaserEvents, TimingLineOnlyForSendsWhileFileLoggingIsOn)
{
    DebugCapture capture;

    AppState::DebugLogging = false;
    SendLaserEvent(LaserEventId::SelectionChanged);
    EXPECT_TRUE(capture.EventLines().isEmpty());

    AppState::DebugLogging = true;
    SendLaserEvent(LaserEventId::SelectionChanged);
    const QStringList lines = capture.EventLines();
    ASSERT_EQ(lines.size(), 1);
    // 1013 is the number of SelectionChanged; the duration varies, so only its form is matched.
    EXPECT_TRUE(QRegularExpression("^EV: 1013 took \\d+ uS$").match(lines[0]).hasMatch()) << lines[0].toStdString();

    // Posted events do not pass through the timed dispatch.
    PostLaserEvent(LaserEventId::Redraw);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(capture.EventLines().size(), 1);
    // Shows that the posted event did arrive, so the missing timing line is not due to a lost
    // event.
    EXPECT_EQ(main.Ids().back(), int(LaserEventId::Redraw));
}

TEST_F(LaserEvents, PostsFromAWorkerThreadArriveOnTheGuiThreadInOrder)
{
    std::thread worker([] {
        PostLaserEvent(LaserEventId::JobCompleted);
        PostLaserEvent(LaserEventId::Redraw);
        PostLaserEvent(LaserEventId::JobCompleted);
    });
    worker.join();
    EXPECT_TRUE(main.received.empty()) << "posted events must wait for the event loop";

    QCoreApplication::sendPostedEvents();
    // JobCompleted is 1026 and Redraw 1001. The repeated 1026 must arrive twice, not be merged
    // into one.
    EXPECT_EQ(main.Ids(), (std::vector<int>{1026, 1001, 1026}));
    for (const auto& r : main.received)
        EXPECT_EQ(r.thread, QCoreApplication::instance()->thread());
}

TEST_F(LaserEvents, CameraFramesGoToTheirOwnReceiver)
{
    RecordingMainWidget camera;
    int frame = 7;
    // The worker captures by reference; camera and frame both outlive the join and the later
    // delivery.
    std::thread driver([&] { PostLaserEvent(&camera, LaserEventId::CameraFrame, &frame); });
    driver.join();
    QCoreApplication::sendPostedEvents();

    ASSERT_EQ(camera.received.size(), 1u);
    EXPECT_EQ(camera.received[0].id, 1023);
    EXPECT_EQ(camera.received[0].arg, &frame);
    EXPECT_TRUE(main.received.empty());
}
