#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QThread>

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

    // Queues a byte that the next pass of a buffered stream writes ahead of
    // the job (live overrides). Any thread.
    void QueueRealtimeByte(char byte);
    // The captured reply lines, each followed by "\n"; emptied by the call.
    QByteArray TakeCapture();
    // The "$n=v" values the controller reported.
    QMap<int, float> GrblSettings() const;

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
    bool WriteAll(const char* data, int length);
    bool WriteAll(const QByteArray& bytes) { return WriteAll(bytes.constData(), bytes.size()); }

    void StateWaitingForPort();
    void StateConnecting();
    void StateIdle();
    void AfterConnectStep();
    void RunStream(const QByteArray& job);
    void AbortSequence();
    void SendPendingCommand(const QByteArray& command);
    void ReadReplies();
    void InterpretIdleReply(const QByteArray& line);
    void CheckGrblVersion(const QByteArray& line);

    void StreamBuffered(const QByteArray& job);
    void ReadStreamReplies();
    void StreamSynchronous(const QByteArray& job);
    void WaitForOk(int lineIndex);
    // A line the controller's buffer can never take: its 1-based line number,
    // or 0 when every line fits.
    static int FindOversizeLine(const QByteArray& job, int limit, int& cost);
    void FinishStream(bool ok);

    Connection* connection = nullptr;   // the protocol's; not owned
    bool echo = false;
    bool portFailureReported = false;
    int connectStep = 0;
    bool statusQueryPending = false;
    QElapsedTimer statusQueryTimer;
    QByteArray greeting;
    QByteArray command;                 // the thread's own request; only this thread touches it
    float estimate = 0;

    // Buffered-stream counters, shared with its reply reader.
    struct StreamCounters
    {
        int bytesInFlight = 0;
        int linesSent = 0;
        int countedSent = 0;
        int acknowledged = 0;
        int replies = 0;
        std::deque<int> inFlight;
    } counters;

    QMutex realtimeMutex;
    QByteArray realtimeQueue;           // guarded by realtimeMutex
    mutable QMutex replyMutex;
    QByteArray captureBuffer;           // guarded by replyMutex
    QMap<int, float> grblSettings;      // guarded by replyMutex
};
