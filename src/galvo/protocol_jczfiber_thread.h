#pragma once

#include "galvo/jcztrigger.h"
#include "galvo/jczworkersettings.h"

#include <QByteArray>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class Connection;

// Set while a galvo tool repeats marking or the advanced frame dialog is
// open: the LMC worker then neither pulses the done output nor reports the
// end of each job to the main window. Read by the worker thread.
extern std::atomic<bool> MultiJobRunActive;

// The one thread that talks to an LMC board. Everything it sends is a
// 12-byte command: immediate commands alone, each answered by an 8-byte
// reply, or list commands collected into 3072-byte blocks that the board
// runs by itself. The job builder and the frame operations, on other
// threads, only append list commands to the block queue here; the block
// mutex guards the partial block and the queue, and every other field
// shared with the protocol object is a single atomic word.
class Protocol_JCZFiber_Thread : public QThread
{
    Q_OBJECT
public:
    // Worker commands posted by the protocol object.
    enum Command {
        kNoCommand = 0,
        kSendParameters = 1,
        kStartExecution = 2,
        kPause = 3,
        kResume = 4,
        kStopJob = 5,
        kEndJob = 6,
        kMoveAxis = 7,
        kReadAxis = 8,
        kSignalDone = 9,
    };
    // Link states.
    enum LinkState { kConnecting = 0, kDetecting = 1, kReady = 3, kJobRunning = 4 };

    // Every list parameter the builder caches, so that it is appended only
    // when its value changes; kUnknown makes the next use send it.
    struct ListCache
    {
        static constexpr int kUnknown = INT_MIN;
        int jumpSpeed = kUnknown;
        int markSpeed = kUnknown;
        int laserOnDelay = kUnknown;
        int laserOffDelay = kUnknown;
        int polygonDelay = kUnknown;
        int jumpDelay = kUnknown;
        int fiberPower = kUnknown;
        int pulseWidthPower = kUnknown;
        int period = kUnknown;
        int periodNs = kUnknown;
        // The last board position sent, the start and direction (degrees)
        // of the previous mark; unknown until the first jump of a list.
        bool positionKnown = false;
        uint16_t lastX = 0x8000;
        uint16_t lastY = 0x8000;
        float lastXf = 0.0f;
        float lastYf = 0.0f;
        float markStartX = 0.0f;
        float markStartY = 0.0f;
        float lastDirection = 0.0f;
    };

    // The connection is not owned; it outlives the worker.
    explicit Protocol_JCZFiber_Thread(Connection* connection);
    ~Protocol_JCZFiber_Thread() override;

    // ---- link operations (the worker thread only) --------------------------
    // Sends one immediate command. Nothing while the link-error flag is set.
    // A packet of which nothing went out is sent once more; one partly
    // written, or not taken twice, sets the link-error flag (sending the
    // whole packet again would shift every later packet by the bytes that
    // did go out).
    void SendCommand(uint16_t opcode, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0, uint32_t p4 = 0,
                     uint32_t p5 = 0);
    // Reads the reply to an immediate command into LastReply() until 8
    // bytes arrived, the connection closed, a read failed (which sets the
    // link-error flag) or the stop flag was set; then takes the status bits.
    void ReadReply();
    void SendAndRead(uint16_t opcode, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0, uint32_t p4 = 0,
                     uint32_t p5 = 0);
    // Writes one whole block in one write, then sends 0x0019 with `written`
    // (0 after a queued block, 1 after a block written by hand). A block
    // that does not go out whole sets the link-error flag: the board would
    // otherwise run a cut-off list and report it done. False then.
    bool WriteBlock(const QByteArray& block, uint16_t written = 0);
    const QByteArray& LastReply() const { return reply; }

    // ---- the block queue (any thread) ---------------------------------------
    // Appends a list command to the partial block; a full block goes onto
    // the queue as not the last one.
    void AppendListCommand(uint16_t opcode, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0, uint32_t p4 = 0,
                           uint32_t p5 = 0);
    // Pads the partial block with no-operations and queues it, marked as
    // the last of the job when `last`. While a stop is pending the partial
    // block is dropped instead.
    void PushBlock(bool last);
    // Forgets the queue, the partial block, the last position and every
    // cached list parameter.
    void ClearQueue();
    // Takes the first queued block; false when the queue is empty.
    bool TakeBlock(QByteArray& block, bool& last);
    int QueuedBlockCount() const;
    // The builder's caches; use them under BlockMutex().
    ListCache& Cache() { return cache; }
    QMutex& BlockMutex() { return blockMutex; }

    // ---- what the worker tells the rest of the program -------------------------
    // Messages for the user (code 0); set before the thread starts, null
    // when the protocol has no message callback.
    std::function<void(const QString&)> messageHook;
    // Laser events for the main window; PostLaserEvent unless a test
    // listens itself.
    std::function<void(unsigned)> eventHook;
    // Called on the worker thread once the correction tables went out.
    std::function<void()> tablesSentHook;
    // The two 65 x 65 correction tables for the next upload, both empty for
    // the null table. Any thread.
    void SetCorrectionTables(const std::vector<uint16_t>& x, const std::vector<uint16_t>& y);
    // The card driver file for a board that comes up without its program.
    void SetCardDriverFile(const QString& path);

    // "Job completed in 0:59", "Job completed in 1:02:05".
    static QString JobCompletedText(long long seconds);
    // 10000 / kHz as the board's period in 0.1 µs steps, 1..0x7FFF; a
    // zero, negative or NaN frequency from an imported profile stays in
    // range (NaN and 0 give the longest period).
    static int PeriodFromKHz(double kHz);
    // A galvo coordinate one step on, kept at 0xFFFF.
    static uint32_t OneOn(uint16_t coordinate);
    // How long stop and shut-down wait for the board to leave busy.
    static constexpr int kBusyWaitMs = 10000;
    // The job builder waits while more blocks than this are queued, so
    // that a large job is not held in memory before the board runs it.
    static constexpr int kMaxQueuedBlocks = 64;
    // The axis position before the board told it.
    static constexpr int32_t kNoAxisValue = INT32_MIN;

    // ---- inputs (stepped by the worker, taken from any thread) ------------------
    JczTrigger frameTrigger{QStringLiteral("Frame"), false, true};
    JczTrigger markTrigger{QStringLiteral("Mark"), true, true};
    JczTrigger stopTrigger{QStringLiteral("Stop"), false, false};
    JczTrigger doorTrigger{QStringLiteral("Door"), false, false};

    // ---- state shared with the protocol object --------------------------------
    // Posts a command when none is pending: clears the done flag and writes
    // the command. False when another command is pending.
    bool PostCommand(Command command);
    int PendingCommand() const { return pendingCommand.load(); }
    // Writes the command whatever is pending (the frame stop overrides).
    void SetCommand(Command command)
    {
        done.store(false);
        pendingCommand.store(command);
    }
    void ClearCommand(Command command);
    // Ends the thread soon: every wait of the worker looks at this flag.
    void RequestStop() { stopFlag.store(true); }
    bool StopRequested() const { return stopFlag.load(); }

    JczWorkerSettings settings;

    std::atomic<int> linkState{kConnecting};
    std::atomic<bool> linkError{false};
    std::atomic<bool> done{true};
    // The last job ended while MultiJobRunActive was set, so its end step
    // (the done signal and the job-completed event) is still owed.
    std::atomic<bool> endStepSkipped{false};
    std::atomic<bool> ready{false};
    std::atomic<bool> busy{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> axisMoving{false};
    std::atomic<uint16_t> inputWord{0};
    std::atomic<uint16_t> outputWord{0};
    std::atomic<int> boardKind{0};
    std::atomic<int> blocksWritten{0};
    std::atomic<int> blocksQueued{0};
    std::atomic<bool> markingMode{false};
    std::atomic<bool> framingMode{false};
    std::atomic<bool> started{false};
    // When the running job started executing on the board (steady ms), -1
    // while none does.
    std::atomic<long long> jobStartMs{-1};
    std::atomic<bool> oscillatorOn{false};
    std::atomic<bool> detecting{false};
    // Where the galvos stand as the worker last knew it (read from the
    // board, moved there, or where the last job's list ended): X in the
    // high word, Y in the low word. The job builder starts from it, so
    // that it never talks to the board itself.
    std::atomic<uint32_t> galvoPosition{0x80008000u};
    // Counts the stop sequences begun; a builder that sees it change stops
    // appending.
    std::atomic<int> stopsBegun{0};
    // Counts the times the board was opened; a list begun under one
    // opening is never run under the next.
    std::atomic<int> connects{0};
    // The axis command's values (set before command 7 or 8 is posted) and
    // the position command 8 read, kNoAxisValue without one.
    std::atomic<int> axisMinSpeed{0};
    std::atomic<int> axisMaxSpeed{0};
    std::atomic<int> axisAccelTime{0};
    std::atomic<int> axisDistance{0};
    std::atomic<bool> axisRelative{true};
    std::atomic<int32_t> axisResult{kNoAxisValue};

protected:
    void run() override;

private:
    struct QueuedBlock
    {
        QByteArray bytes;
        bool last = false;
    };

    // Queues the partial block; the caller holds the block mutex.
    void QueuePartialLocked(bool last);
    void TakeStatus();

    // ---- the conversation (protocol_jczfiber_run.cpp) ---------------------------
    void Post(const char* context, const char* text);
    void Connect();
    void DownloadCardDriver();
    void Detect();
    void StartupLmc2Lite(int kind);
    void StartupPair(int kind);
    void SendParameters(int kind);
    void SendSharedParameters(int kind);
    void UploadCorrection();
    void SendStandby(bool enable);
    void StatusPoll();
    void InputPoll();
    // Drives one output to its active or inactive level and writes the
    // word; nothing for an output that is not wired.
    void SetOutput(const std::atomic<int>& bit, const std::atomic<bool>& high, bool active);
    void WriteOutputs();
    void RedLightIdle();
    void IdleOutputs();
    void PulseDone();
    void MoveToRest();
    void KeepGalvoPosition(uint32_t x, uint32_t y);
    // Takes the position from a 0x000C reply when it is whole and on the
    // board; false leaves the kept position as it was.
    bool TakeGalvoPosition(uint16_t& x, uint16_t& y);
    void AxisMove();
    void AxisRead();
    bool LaserIsFiber() const;
    bool FiberType1to3() const;
    void ReadyPass();
    void StartExecution();
    void StreamStep();
    void EndJob();
    void PauseBoard();
    void ResumeBoard();
    void StopSequence();
    void SignalDone();
    void Shutdown();
    // Polls until the board leaves busy; ends on a lost or closed link,
    // the stop flag or after kBusyWaitMs, and logs which.
    void WaitNotBusy(const char* where, bool pollInputs, bool endOnStopFlag);
    bool LinkDown() const;
    // A block of one jump to the field centre after `length`.
    QByteArray CentreBlock(int delay, int jumpSpeed, int jumpDelay, uint16_t length) const;
    bool Marking() const { return markingMode.load(); }

    std::vector<uint16_t> tableX, tableY;
    QString cardDriverFile;
    QMutex tableMutex;
    int passCount = 0;
    int redLightApplied = -1;
    bool driverRefused = false;
    // Set while the shut-down sequence runs (worker thread only).
    bool shuttingDown = false;

    Connection* connection; // not owned
    std::atomic<bool> stopFlag{false};
    std::atomic<int> pendingCommand{kNoCommand};
    QByteArray reply;

    mutable QMutex blockMutex;
    QByteArray partial;
    std::deque<QueuedBlock> queue;
    ListCache cache;
};
