/*
 * Checks what happens between the command line and the first painted window, mostly with tables of
 * cases run through one loop. Arguments become a StartupArguments, which DecideStartup weighs
 * together with the reuse option and an InstanceLock to choose between handing the project over
 * and going on. The hand-over cases use real local sockets in a temporary folder, with a
 * RunningCopy thread playing the other program, so the marker must be held and the server
 * listening before the decision is asked for. The splash wait runs on a simulated clock, while the
 * work after the first paint needs real windows and a turning event loop.
 */
#include "app/startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QMutex>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "app/afterfirstpaint.h"
#include "app/instanceserver.h"
#include "app/splashhold.h"
#include "platform/instancelock.h"
#include "support/testtime.h"

namespace {

QStringList Args(std::initializer_list<const char*> list)
{
    // The program's name comes first, as in QCoreApplication::arguments(), so Args({}) is a list
    // of one entry and Parse must not take that entry for a project.
    QStringList out{QStringLiteral("kestrelux")};
    for (const char* a : list)
        out << QString::fromUtf8(a);
    return out;
}

TEST(StartupArguments, ProjectIsTheLastArgumentLeftAfterTheOptions)
{
    struct Case {
        QStringList args;
        QString project;
        bool debug, forceNew, refused;
    };
    // The place of an option matters for the last column: "-d a.kstx2" refuses the hand-over and
    // "a.kstx2 -d" does not, though both give the same project and turn the debug log on. An
    // option's value must not become the project either, so "--prefsdir /tmp/p" leaves it empty.
    // Of two projects the later one wins.
    const Case cases[] = {
        {Args({}), "", false, false, true},
        {Args({"a.kstx2"}), "a.kstx2", false, false, false},
        {Args({"-d", "a.kstx2"}), "a.kstx2", true, false, true},
        {Args({"a.kstx2", "-d"}), "a.kstx2", true, false, false},
        {Args({"--forcenew", "a.kstx2"}), "a.kstx2", false, true, false},
        {Args({"--prefsdir", "/tmp/p"}), "", false, false, false},
        {Args({"--prefsdir", "/tmp/p", "b.kstx2"}), "b.kstx2", false, false, false},
        {Args({"a.kstx2", "b.kstx2"}), "b.kstx2", false, false, false},
        {Args({"-l", "a.kstx2"}), "a.kstx2", false, false, true},
        {Args({"-p"}), "", false, false, true},
        // The restore file a copy is started for is no project.
        {Args({"--forcenew", "--restore", "/s/restore_1f.kx"}), "", false, true, false},
        {Args({"--restore", "/s/restore_1f.kx", "b.kstx2"}), "b.kstx2", false, false, false},
    };
    for (const Case& c : cases) {
        const StartupArguments a = StartupArguments::Parse(c.args);
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(a.project, c.project);
        EXPECT_EQ(a.debugLog, c.debug);
        EXPECT_EQ(a.forceNew, c.forceNew);
        EXPECT_EQ(a.handOverRefused, c.refused);
        // Both rows with --restore name the same file, so the expected record follows from the
        // arguments and needs no column of its own.
        EXPECT_EQ(a.restoreRecord, c.args.contains("--restore") ? "/s/restore_1f.kx" : "");
    }
}

TEST(StartupArguments, PayloadCarriesTheAbsolutePath)
{
    EXPECT_EQ(HandOverPayload("/tmp/x y.kstx2"), QByteArray("LOADFILE:/tmp/x y.kstx2"));
    // The expected path is built from the current folder, so the test holds wherever it is
    // started. The umlaut shows that the payload is encoded as UTF-8.
    EXPECT_EQ(HandOverPayload("rel/ä.kstx2"),
              "LOADFILE:" + QDir::current().absoluteFilePath("rel/ä.kstx2").toUtf8());
}

// A running copy on its own thread: the marker held by the test, a
// hand-over socket that answers as told, and the requests it saw.
class RunningCopy : public QThread
{
public:
    // Ok and Busy both read the request and differ only in what the callback returns. Nothing is a
    // bare QLocalServer that listens but never reads or replies, like a copy that hangs.
    enum class Answer { Ok, Busy, Nothing };

    RunningCopy(const QString& folder, Answer answer) : folder_(folder), answer_(answer) {}
    ~RunningCopy() override
    {
        // The thread has to end before the members go, since run() and the server's callback use
        // them, and destroying a QThread that still runs aborts the program.
        quit();
        wait();
    }

    void StartAndWait()
    {
        start();
        // Blocks until run() is past its listen call. Without this the test could try to connect
        // before the socket exists and take the copy for absent.
        ready_.acquire();
    }

    QStringList Requests() const
    {
        // The callback appends on this object's own thread while the test reads from another, so
        // the list is copied under the lock.
        QMutexLocker lock(&mutex_);
        return requests_;
    }

protected:
    void run() override
    {
        // Used for the server name alone and never acquired: the marker belongs to the test's own
        // lock on the same folder. The servers are created here and not in the constructor so that
        // they belong to this thread and its event loop serves them.
        InstanceLock name(folder_);
        std::unique_ptr<InstanceServer> server;
        std::unique_ptr<QLocalServer> silent;
        if (answer_ == Answer::Nothing) {
            silent = std::make_unique<QLocalServer>();
            QLocalServer::removeServer(name.ServerName());
            silent->listen(name.ServerName());
        } else {
            server = std::make_unique<InstanceServer>(name.ServerName(), [this](const QString& path) {
                // The path is noted before the answer is given, so a Busy copy has a request on
                // record too, and the decision test counts on that.
                QMutexLocker lock(&mutex_);
                requests_ << path;
                return answer_ == Answer::Ok;
            });
            server->Listen();
        }
        // Released before exec(), which does not return until quit(). A client that connects in
        // between waits until the loop turns.
        ready_.release();
        exec();
    }

private:
    QString folder_;
    Answer answer_;
    QSemaphore ready_;
    mutable QMutex mutex_;
    QStringList requests_;
};

TEST(StartupDecision, TableOfArgumentsRunningCopiesAndTheReuseOption)
{
    enum class Copy { None, Ok, Busy, Nothing };
    struct Case {
        QStringList args;
        Copy copy;
        bool reuse;
        QByteArray sent; // "" nothing sent; "*" the absolute project
        bool exitNow;
        bool first;
    };
    const QByteArray star("*");
    // The start ends at once only where a project was sent and the copy accepted it. A copy that
    // is busy or silent was sent the request too, but the start goes on, and not as the first
    // instance. With --forcenew nothing is sent and the start counts as first although the marker
    // is held; with reuse off nothing is sent either, but it does not count as first.
    const Case cases[] = {
        {Args({}), Copy::None, true, "", false, true},
        {Args({"/tmp/a.kstx2"}), Copy::None, true, "", false, true},
        {Args({}), Copy::Ok, true, "", false, false},
        {Args({"/tmp/a.kstx2"}), Copy::Ok, true, "LOADFILE:/tmp/a.kstx2", true, false},
        {Args({"rel/a.kstx2"}), Copy::Ok, true, star, true, false},
        {Args({"-d", "/tmp/a.kstx2"}), Copy::Ok, true, "", false, false},
        {Args({"/tmp/a.kstx2", "-d"}), Copy::Ok, true, "LOADFILE:/tmp/a.kstx2", true, false},
        {Args({"--forcenew", "/tmp/a.kstx2"}), Copy::Ok, true, "", false, true},
        {Args({"--prefsdir", "/tmp/p"}), Copy::Ok, true, "", false, false},
        {Args({"/tmp/a.kstx2"}), Copy::Busy, true, "LOADFILE:/tmp/a.kstx2", false, false},
        {Args({"/tmp/a.kstx2"}), Copy::Nothing, true, "LOADFILE:/tmp/a.kstx2", false, false},
        {Args({"/tmp/a.kstx2"}), Copy::Ok, false, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString() + " copy " + std::to_string(int(c.copy)) + " reuse " +
                     std::to_string(c.reuse));
        // Each case gets its own folder, so no marker or socket carries over. The order of
        // declaration matters: on the way out the copy's thread stops first, then the marker is
        // released, then the folder is removed.
        QTemporaryDir dir;
        InstanceLock theirs(dir.path());
        std::unique_ptr<RunningCopy> copy;
        if (c.copy != Copy::None) {
            ASSERT_TRUE(theirs.Acquire());
            const auto answer = c.copy == Copy::Ok     ? RunningCopy::Answer::Ok
                                : c.copy == Copy::Busy ? RunningCopy::Answer::Busy
                                                       : RunningCopy::Answer::Nothing;
            copy = std::make_unique<RunningCopy>(dir.path(), answer);
            copy->StartAndWait();
        }
        InstanceLock mine(dir.path());
        const StartupArguments args = StartupArguments::Parse(c.args);
        const StartupDecision d = DecideStartup(args, c.reuse, mine, 300);
        // The absolute form of "rel/a.kstx2" depends on the working folder, so it is worked out
        // here. The payload's own format is pinned by PayloadCarriesTheAbsolutePath.
        const QByteArray expectSent = c.sent == star ? HandOverPayload(args.project) : c.sent;
        EXPECT_EQ(d.sent, expectSent);
        EXPECT_EQ(d.exitNow, c.exitNow);
        EXPECT_EQ(d.exitCode, 0);
        EXPECT_EQ(d.firstInstance, c.first);
        // The silent copy keeps no record of requests, so only the copies with an InstanceServer
        // can be asked what arrived.
        if (copy && c.copy != Copy::Nothing && !expectSent.isEmpty()) {
            ASSERT_EQ(copy->Requests().size(), 1);
            // The callback receives the bare path, so the prefix is put back before comparing with
            // what was sent.
            EXPECT_EQ("LOADFILE:" + copy->Requests().first().toUtf8(), expectSent);
        }
    }
}

TEST(InstanceServer, RefusesWhatIsNotAFileRequest)
{
    QTemporaryDir dir;
    const QString name = dir.path() + "/srv";
    int calls = 0;
    InstanceServer server(name, [&](const QString&) {
        ++calls;
        return true;
    });
    ASSERT_TRUE(server.Listen());
    QLocalSocket client;
    client.connectToServer(name);
    ASSERT_TRUE(client.waitForConnected(TestBound(30000)));
    client.write("HELLO\n");
    client.flush();
    // The server hangs up once it has read the line.
    EXPECT_TRUE(WaitUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }, 30000));
    // Looked at only after the hang-up: earlier, zero calls could just mean that the line had not
    // been read yet.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(client.readAll().isEmpty());
}

TEST(InstanceServer, ListenRemovesALeftoverSocket)
{
    QTemporaryDir dir;
    const QString name = dir.path() + "/srv";
    {
        // A file where the socket should be, as a killed copy leaves it.
        QFile leftover(name);
        // Leaving the block closes the file but does not delete it, so the name is still taken
        // when Listen() runs.
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    }
    InstanceServer server(name, [](const QString&) { return true; });
    EXPECT_TRUE(server.Listen());
}

// The splash waits out its minimum on a clock; events that run past the
// minimum (a busy machine) end the wait instead of turning the negative time
// left into an endless sleep.
TEST(SplashHold, EndsWhenTheEventsOutlastTheMinimumAndNeverSleepsLongerThanATenth)
{
    struct Case {
        qint64 minimum;
        qint64 eventCost; // what one round of events takes on the clock
        int rounds;       // rounds of events expected
    };
    // In the second row the first round brings the clock to 1249, a sleep of 1 makes it 1250, and
    // one more round of events follows before the end. In the idle row the 13 sleeps lie between
    // 14 rounds.
    const Case cases[] = {
        {1250, 1300, 1}, // the first round outlasts the minimum
        {1250, 1249, 2}, // one ms left after the first round
        {1250, 0, 14},   // idle: twelve sleeps of 100 ms, one of 50, then over
        {0, 0, 1},       // no minimum: the events still run once
    };
    for (const Case& c : cases) {
        qint64 clock = 0;
        int rounds = 0;
        std::vector<qint64> sleeps;
        // Clock, events and sleep are all passed in, so time moves only by what the case says: the
        // test takes no real time and the counts are exact.
        HoldSplash(
            c.minimum, [&] { return clock; },
            [&] {
                ++rounds;
                clock += c.eventCost;
            },
            [&](qint64 ms) {
                sleeps.push_back(ms);
                clock += ms;
            });
        EXPECT_EQ(rounds, c.rounds) << c.minimum << " " << c.eventCost;
        for (qint64 ms : sleeps) {
            EXPECT_GT(ms, 0);
            EXPECT_LE(ms, 100);
        }
        EXPECT_GE(clock, c.minimum);
    }
}

// A window that counts its paints, for the work that waits for the first.
class FirstPaintProbeWindow : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// The start's work that the first picture does not need waits for it: not
// run while the window is built and the loop turns before the show, run
// from the loop once the window has painted, once.
TEST(AfterFirstPaint, WorkWaitsForTheWindowsFirstPaintAndRunsOnce)
{
    FirstPaintProbeWindow window;
    window.resize(200, 100);
    int runs = 0;
    // Starts at -1 so that work which never ran differs from work which ran with no paint yet,
    // which would leave 0.
    int paintsAtRun = -1;
    AfterFirstPaint::Run(&window, [&] {
        ++runs;
        paintsAtRun = window.paints;
    });
    // Several turns give a queued call or a zero timer the chance to fire too early; a single turn
    // might miss it.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0) << "ran before the window was shown";

    window.show();
    ASSERT_TRUE(WaitUntil([&] { return runs > 0; }, 5000)) << "never ran after the window was shown";
    EXPECT_GE(paintsAtRun, 1) << "ran before the first paint";
    // Showing the window again brings further paints, which must not start the work a second time.
    window.hide();
    window.show();
    ASSERT_TRUE(WaitUntil([&] { return window.paints > paintsAtRun; }, 5000));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

// A window closed before it was ever shown or painted still has the work
// done (the desktop's entries must not be skipped for good), as it goes.
TEST(AfterFirstPaint, AWindowThatGoesFirstStillHasTheWorkDone)
{
    int runs = 0;
    {
        // The callback writes to runs, which is declared outside the block because the work is
        // done while the window is being destroyed. The count is checked straight after the block,
        // with no turn of the loop in between.
        FirstPaintProbeWindow window;
        AfterFirstPaint::Run(&window, [&] { ++runs; });
        QCoreApplication::processEvents();
        EXPECT_EQ(runs, 0);
    }
    EXPECT_EQ(runs, 1);

    // Shown and gone before the loop turned: the same.
    runs = 0;
    {
        auto window = std::make_unique<FirstPaintProbeWindow>();
        AfterFirstPaint::Run(window.get(), [&] { ++runs; });
        window->show();
    }
    EXPECT_EQ(runs, 1);
}

TEST(StartupArguments, TheCommandPortCanBeMovedOrTurnedOffByTheEnvironment)
{
    struct Case {
        const char* value; // nullptr: unset
        quint16 port;
        bool warned;
    };
    // An empty value counts as unset and gives no warning, blanks around the number are ignored,
    // and 0 is a valid value. 65536 is the first number that does not fit a quint16: it must give
    // the default with a warning, not wrap round to 0.
    const Case cases[] = {
        {nullptr, 19840, false}, {"", 19840, false},     {"40123", 40123, false}, {" 0 ", 0, false},
        {"65535", 65535, false}, {"65536", 19840, true}, {"-1", 19840, true},     {"port", 19840, true},
    };
    const QByteArray saved = qgetenv("KX_COMMAND_PORT");
    // qgetenv gives an empty array both for an unset variable and for an empty one, so this flag
    // is needed to put the environment back exactly. The loop uses EXPECT and not ASSERT, so a
    // failed case still reaches the restoring code.
    const bool wasSet = qEnvironmentVariableIsSet("KX_COMMAND_PORT");
    for (const Case& c : cases) {
        if (c.value)
            qputenv("KX_COMMAND_PORT", c.value);
        else
            qunsetenv("KX_COMMAND_PORT");
        QString error;
        EXPECT_EQ(CommandPortFromEnvironment(19840, &error), c.port) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(!error.isEmpty(), c.warned) << (c.value ? c.value : "(unset)");
    }
    if (wasSet)
        qputenv("KX_COMMAND_PORT", saved);
    else
        qunsetenv("KX_COMMAND_PORT");
}

TEST(StartupArguments, TheRuidaPortsCanBeMovedByTheEnvironment)
{
    struct Case {
        const char* value; // nullptr: unset
        quint16 local;
        quint16 device;
        bool warned;
    };
    // The two ports are taken together or not at all: "41000:65536" leaves the local port at 40200
    // although its first half is valid. Unlike the command port, 0 is refused here, so 1 and 65535
    // are the limits.
    const Case cases[] = {
        {nullptr, 40200, 50200, false},  {"", 40200, 50200, false},        {"41000:51000", 41000, 51000, false},
        {" 1 : 65535 ", 1, 65535, false}, {"0:50200", 40200, 50200, true},   {"41000", 40200, 50200, true},
        {"41000:65536", 40200, 50200, true}, {"a:b", 40200, 50200, true}, {"1:2:3", 40200, 50200, true},
    };
    const QByteArray saved = qgetenv("KX_RUIDA_UDP_PORTS");
    const bool wasSet = qEnvironmentVariableIsSet("KX_RUIDA_UDP_PORTS");
    for (const Case& c : cases) {
        if (c.value)
            qputenv("KX_RUIDA_UDP_PORTS", c.value);
        else
            qunsetenv("KX_RUIDA_UDP_PORTS");
        // The ports are passed in holding the defaults and keep them when the value is refused, so
        // they are set afresh for each case.
        quint16 local = 40200;
        quint16 device = 50200;
        QString error;
        RuidaUdpPortsFromEnvironment(local, device, &error);
        const char* label = c.value ? c.value : "(unset)";
        EXPECT_EQ(local, c.local) << label;
        EXPECT_EQ(device, c.device) << label;
        EXPECT_EQ(!error.isEmpty(), c.warned) << label;
    }
    if (wasSet)
        qputenv("KX_RUIDA_UDP_PORTS", saved);
    else
        qunsetenv("KX_RUIDA_UDP_PORTS");
}

} // namespace
