#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QThread>

#include "connections/wakeevent.h"

#include <atomic>
#include <deque>

class Connection;
class Protocol_GCode_Base;

// The thread that alone talks to a started G-code protocol's connection: it
// waits for the port, greets and identifies the controller, sends single
// commands, streams jobs with character counting and interprets every reply.
// The UI thread hands work over through the protocol's hand-over record and
// polls the flags and numbers below; each of them is an atomic.
//
// Its owner ends it by setting the stop flag and waiting; every wait inside
// the thread is a short poll that looks at the flag, so a stopped thread ends
// within a poll interval. Flavours override only the reply hooks.
class Protocol_GCode_Thread : public QThread
{
    Q_OBJECT
public:
    explicit Protocol_GCode_Thread(Protocol_GCode_Base* owner);
    ~Protocol_GCode_Thread() override;

    enum State { WaitingForPort = 0, Connecting = 1, Idle = 4, WaitingForReply = 5, Streaming = 6 };

    std::atomic<bool> stop{false};          // set by the owner, polled by run
    std::atomic<bool> connected{false};     // greeting an open connection; cleared when it closes
    std::atomic<bool> busy{false};          // a command or a stream is in progress
    std::atomic<bool> abortRequested{false};
    // Set by the owner when it stopped waiting for the answer to a single
    // command: the thread gives the command up instead of waiting for ever,
    // so that a controller that never answers leaves no machine busy.
    std::atomic<bool> giveUpCommand{false};
    std::atomic<bool> halted{false};        // an error or alarm reply stopped the stream
    std::atomic<bool> resetNeeded{false};   // a non-GRBL controller asked for a reset
    std::atomic<bool> paused{false};
    std::atomic<bool> deviceWorking{false};
    std::atomic<bool> xTool{false};
    std::atomic<bool> captureFlag{false};   // informational replies go to the capture buffer
    std::atomic<float> progress{1.0f};
    std::atomic<float> elapsed{-1.0f};
    std::atomic<float> remaining{-1.0f};
    std::atomic<int> state{WaitingForPort};
    std::atomic<int> targetBufferSize{128};
    std::atomic<int> clusterSize{8};
    std::atomic<bool> identified{false};
    std::atomic<bool> answered{false};
    // The steps after the greeting's answer (identification, homing on
    // start-up) have been taken: from now on requests are taken.
    std::atomic<bool> connectStepsDone{false};

    // Queues a byte that the next pass of a buffered stream writes ahead of
    // the job (live overrides). Any thread; never waits on the link.
    void QueueRealtimeByte(char byte);
    // Ends the thread's current wait at once (a flag it polls has changed).
    void Wake() { wake.Set(); }

    // How long bytes left in the controller by a halted job may go without
    // any answer before the controller is reset, and how long a reset may
    // take before the controller prints its start-up line.
    std::atomic<int> lateReplyWaitMs{5000};
    std::atomic<int> startupWaitMs{3000};

    // The text that goes on the wire for one job line: for the GRBL family
    // without the bytes the controller ignores (blanks and control bytes,
    // "(...)" and ";" comments), and nothing at all for a "%" line, which
    // only marks a program's start or end; otherwise the line as it is.
    static void WireLine(const char* line, int length, bool grbl, QByteArray& out);
    // The captured reply lines, each followed by "\n"; emptied by the call.
    QByteArray TakeCapture();
    // Starts a capture: empties the buffer, forgets an earlier overflow and
    // sets the capture flag.
    void BeginCapture();
    // A capture larger than this is cut there and marked as overflowed, so a
    // controller printing without end cannot fill the memory.
    static constexpr int kCaptureLimit = 1 << 20;
    std::atomic<bool> captureOverflowed{false};
    // The "$n=v" values the controller reported.
    QMap<int, float> GrblSettings() const;

    // How a reply line ends the answer to a command: "ok", "error" and
    // "ALARM" alone or followed by ':' or a blank ("ok T:20", "error:9",
    // "ALARM:2", "ok:IDLE") end it; a line that only begins like one (a
    // stored job named "okay", "error1" or "ALPHA") is part of the answer.
    enum class ReplyEnd { None, Ok, Failed };
    static ReplyEnd EndOfReply(const QByteArray& line);

    // The shared interpretation of one reply line; true when it completes a
    // command (an acknowledgement, an error or an alarm). Streaming thread.
    bool ProcessReply(QByteArray line, bool echoOk);

    // Flavour hooks.
    virtual void HandleStatusReport(const QByteArray& line);
    virtual void ExplainError(const QByteArray& line);
    virtual bool FireCommandsUnacknowledged();

    // Whether "Grbl <version>" is new enough for variable-power mode.
    static bool GrblVersionSupportsM4(const QByteArray& version);
    // "Stream completed in m:ss", or "h:mm:ss" from an hour on.
    static QString CompletionText(double seconds);
    // The end of a job that did not complete: "Job stopped after m:ss" when
    // the user stopped it, "Job failed after m:ss" when the controller or
    // the link ended it. A job that did not complete never reads "completed".
    static QString UnfinishedText(double seconds, bool stoppedByUser);

    // The end of the stream just run: the texts above for a job, "Frame
    // completed in", "Frame stopped after" or "Frame failed after" for a frame.
    QString StreamEndText(double seconds, bool completed, bool stoppedByUser) const;

    // The text the thread reports when the controller stops answering in
    // the middle of a job, translated as the thread translates it.
    static QString ConnectionLostText();

protected:
    void run() override;

    // Sends a message through the protocol's callback, when it has one.
    void Report(const QString& text, int code) const;
    static QString Tr(const char* text);

    Protocol_GCode_Base* owner;   // not owned

private:
    void LogState(const char* text) const;
    void Echo(const QByteArray& bytes) const;
    // Writes all of the bytes, retrying what the connection did not take;
    // false when the link closed or the thread was told to stop first.
    // Ends early on Stop, halt or the thread's stop; with giveUpMs >= 0 also
    // when the link takes nothing for that long.
    bool WriteAll(const char* data, int length, int giveUpMs = -1);
    bool WriteAll(const QByteArray& bytes, int giveUpMs = -1) { return WriteAll(bytes.constData(), bytes.size(), giveUpMs); }

    void StateWaitingForPort();
    void StateConnecting();
    void StateIdle();
    void AfterConnectStep();
    void RunStream(const QByteArray& job, bool synchronous);
    void AbortSequence();
    void GiveUpCommand();
    // `user`: the command is the user's request, whose reply decides the
    // protocol's result; the thread's own commands never touch it.
    void SendPendingCommand(const QByteArray& command, bool user = false);
    // Waits until every line of an earlier, halted stream has been answered.
    // When the controller goes quiet for lateReplyWaitMs instead, it is reset.
    // False when stopped, aborted or disconnected meanwhile.
    bool SettleLateReplies();
    // Sends the soft reset and waits for the start-up line, answering an
    // alarm lock with "$X"; true once the controller is ready for G-code.
    bool ResetAndWaitForStartup();
    // Takes the next reply line, trailing blanks removed, and hands it to the
    // reply handler. None: nothing came within waitMs (or a blank line);
    // Ended: Stop or a lost link ends the wait.
    enum class ReplyWait { Line, None, Ended };
    ReplyWait NextReply(QByteArray& line, int waitMs);
    // A reply line that answers a line of an earlier stream: frees its room.
    bool TakeLateReply(const QByteArray& line);
    // A reply that answers a greeting repeated while the first answer was on
    // its way: taken without effect once the connect is complete (an alarm's
    // "error:9" among them, which would otherwise read as a refused command,
    // and an "ok" that would read as the answer to the next command).
    bool TakeGreetingAnswer(const QByteArray& line);
    static bool IsStartupLine(const QByteArray& line);
    // The status query as the real-time byte alone, answered by the status
    // report and by nothing else.
    static bool IsRealtimeQuery(const QByteArray& request) { return request.size() == 1 && request[0] == '?'; }
    void ReadReplies();
    void InterpretIdleReply(const QByteArray& line);
    void CheckGrblVersion(const QByteArray& line);

    void StreamBuffered(const QByteArray& job);
    void ReadStreamReplies();
    void StreamSynchronous(const QByteArray& job);
    void WaitForOk(const QByteArray& job, int fileLine, int start, int length);
    // A link lost since the stream began, even when it is made again: the
    // bytes on their way went with it, and answers to them never come.
    bool LinkLostDuringStream() const;
    // Refuses a job that can never run to its end: a line longer than the
    // controller's buffer (limit > 0), or a reset byte that would wipe the
    // controller's buffer halfway. Reports why; false when refused.
    bool CheckJob(const QByteArray& job, int limit);
    void FinishStream(bool ok);
    // "On or near line N:" with the job's own line number and its text.
    void ReportFailingLine(const QByteArray& job, int fileLine, int start, int length);
    // Waits for a reply or a wake-up, at most timeoutMs.
    void WaitForEvent(int timeoutMs) { wake.Wait(timeoutMs); }

    Connection* connection = nullptr;   // the protocol's; not owned
    bool echo = false;
    bool portFailureReported = false;
    int connectStep = 0;
    bool statusQueryPending = false;
    qint64 statusQuerySentMs = 0;       // on the owner's steadyMs
    QByteArray greeting;
    QByteArray command;                 // the thread's own request; only this thread touches it
    bool userCommandOut = false;        // `command` is the user's and awaits its reply
    int commandGiveUpMs = -1;           // bound on SendPendingCommand's write (-1: none)
    float estimate = 0;
    bool grblWire = false;              // the stream leaves out what GRBL ignores
    int greetingsUnanswered = 0;        // greetings written whose answer has not come

    // One counted line in the controller's buffer: its cost, and where it
    // stands in the job (for naming it when it fails).
    struct LineInFlight
    {
        int cost;
        int fileLine;
        int start;
        int length;
    };
    // Buffered-stream counters, shared with its reply reader. `inFlight` and
    // `bytesInFlight` outlive a halted stream: its lines are still in the
    // controller, and their late answers must not credit anything later.
    struct StreamCounters
    {
        int bytesInFlight = 0;
        int linesSent = 0;
        int countedSent = 0;
        int acknowledged = 0;
        int replies = 0;
        std::deque<LineInFlight> inFlight;
    } counters;
    const QByteArray* streamJob = nullptr; // the job being streamed, for naming lines
    quint64 streamLinkLosses = 0;          // the connection's losses when the stream began
    WakeEvent wake;

    QMutex realtimeMutex;
    QByteArray realtimeQueue;           // guarded by realtimeMutex
    std::atomic<bool> realtimeQueued{false}; // set after a byte is queued: spares the stream the lock per line
    mutable QMutex replyMutex;
    QByteArray captureBuffer;           // guarded by replyMutex
    QMap<int, float> grblSettings;      // guarded by replyMutex
};
