#include "connections/connection_none.h"
#include "gcode/protocol_gcode_thread.h"
#include "gcode/protocol_grbl.h"
#include "testprotocols.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>

namespace {

// Polls the stop flag like every loop of a real streaming thread.
class PollingThread : public Protocol_GCode_Thread
{
public:
    using Protocol_GCode_Thread::Protocol_GCode_Thread;
    // Shared by all threads of the class and not reset between tests, so a test compares it with
    // the value it read at its start.
    static std::atomic<int> finished;

protected:
    void run() override
    {
        connected = true;
        while (!stop.load())
            msleep(2);
        connected = false;
        // Reached only when the loop ends through the flag: a thread that was terminated leaves
        // the count as it was.
        ++finished;
    }
};
std::atomic<int> PollingThread::finished{0};

// A thread stuck in a wait that never looks at the flag.
class StuckThread : public Protocol_GCode_Thread
{
public:
    using Protocol_GCode_Thread::Protocol_GCode_Thread;

protected:
    void run() override
    {
        for (;;)
            msleep(5);
    }
};

template <class T>
class ThreadedGrbl : public Protocol_GRBL
{
public:
    // Stops the thread while this object is still whole, since the thread was built with a pointer
    // to it.
    ~ThreadedGrbl() override { StopStreamThread(); }
    int made = 0;

protected:
    std::unique_ptr<Protocol_GCode_Thread> CreateStreamThread() override
    {
        ++made;
        return std::make_unique<T>(this);
    }
};

QStringList* capturedWarnings = nullptr;

void CaptureWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (capturedWarnings && type == QtWarningMsg)
        capturedWarnings->append(text);
}

struct WarningCapture
{
    WarningCapture()
    {
        // Set before the handler goes in, so that the first message already finds its list.
        capturedWarnings = &warnings;
        previous = qInstallMessageHandler(CaptureWarning);
    }
    ~WarningCapture()
    {
        qInstallMessageHandler(previous);
        capturedWarnings = nullptr;
    }
    QStringList warnings;
    QtMessageHandler previous;
};

} // namespace

TEST(ProtocolGCodeThread, StartNeedsAConnectionAndAStreamingThread)
{
    WarningCapture capture;
    ThreadedGrbl<PollingThread> threaded;
    EXPECT_FALSE(threaded.Start()) << "no connection";
    EXPECT_EQ(threaded.made, 0);
    EXPECT_EQ(threaded.GetStreamThread(), nullptr);

    // A flavour that has no streaming thread says so instead of pretending.
    Connection_None none;
    PlainGCode plain;
    plain.ConfigureConnection(&none);
    EXPECT_FALSE(plain.Start());
    EXPECT_FALSE(plain.IsConnected());
    ASSERT_EQ(capture.warnings.size(), 1);
    EXPECT_TRUE(capture.warnings[0].contains("plain G-code")) << capture.warnings[0].toStdString();
}

TEST(ProtocolGCodeThread, DestructionStopsTheThreadThroughItsFlag)
{
    WarningCapture capture;
    Connection_None none;
    const int finishedBefore = PollingThread::finished;
    {
        ThreadedGrbl<PollingThread> threaded;
        threaded.ConfigureConnection(&none);
        ASSERT_TRUE(threaded.Start());
        Protocol_GCode_Thread* first = threaded.GetStreamThread();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isRunning() || first->isFinished());

        // Starting again replaces the thread: the old one is stopped first.
        ASSERT_TRUE(threaded.Start());
        EXPECT_EQ(threaded.made, 2);
        // The first thread has left its loop by the time the second Start() returns.
        EXPECT_EQ(PollingThread::finished, finishedBefore + 1);
        // The flag is set inside run(), which may not have begun when Start() returns, so it is
        // polled for 2000 rounds of 1 ms at most.
        for (int polls = 0; polls < 2000 && !threaded.IsConnected(); ++polls)
            QThread::msleep(1);
        EXPECT_TRUE(threaded.IsConnected()) << "the thread's connected flag";
    }
    EXPECT_EQ(PollingThread::finished, finishedBefore + 2);
    EXPECT_TRUE(capture.warnings.isEmpty()) << capture.warnings.join('\n').toStdString();
}

TEST(ProtocolGCodeThread, AStuckThreadIsTerminatedAndLogged)
{
    WarningCapture capture;
    Connection_None none;
    {
        ThreadedGrbl<StuckThread> threaded;
        threaded.ConfigureConnection(&none);
        ASSERT_TRUE(threaded.Start());
    }
    ASSERT_EQ(capture.warnings.size(), 1);
    EXPECT_TRUE(capture.warnings[0].contains("terminating")) << capture.warnings[0].toStdString();
}
