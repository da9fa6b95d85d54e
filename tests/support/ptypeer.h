#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A scripted machine on the master side of a pseudo-terminal. The code under
// test opens SlavePath() as its serial port. The peer records every byte it
// receives, hands each complete line (without its terminators) to the
// responder and sends back what the responder answers. A pty has no baud
// pacing, so the peer paces both directions itself, like a real line.
class PtyPeer
{
public:
    // Returns the lines to send back (each sent as given; add "\r\n" yourself).
    using Responder = std::function<QList<QByteArray>(const QByteArray& line)>;
    // Sees every received byte first; true keeps it out of the line (a
    // real-time byte a controller takes out of band).
    using ByteFilter = std::function<bool(char byte)>;

    PtyPeer();
    ~PtyPeer();

    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    // Opens the pty and starts the peer thread. False with a reason on failure.
    bool Open(QString* error = nullptr);
    QString SlavePath() const { return slavePath; }

    // Bytes per second in each direction; 0 = unpaced. Default 11520 (115200 baud).
    void SetBytesPerSecond(int rate) { bytesPerSecond.store(rate); }
    void SetResponder(Responder responder);
    void SetByteFilter(ByteFilter filter);

    // Sends bytes to the code under test (paced).
    void Send(const QByteArray& bytes);
    // Sends still waiting for room give up, now and later: the code under
    // test may have stopped reading, and a peer being shut down must not
    // wait for it (a reply of megabytes would never drain).
    void AbandonSends() { abandonSends.store(true); }

    QByteArray Received() const;
    QList<QByteArray> ReceivedLines() const;
    void ClearReceived();
    // Waits until the received bytes satisfy the predicate; false on timeout.
    bool WaitFor(const std::function<bool(const QByteArray&)>& done, int timeoutMs) const;
    bool WaitForBytes(int count, int timeoutMs) const;

    // Nothing is on its way in either direction: every byte the code under
    // test wrote has been read and handed on (and answered by the responder),
    // and every byte sent back has been read by the code under test.
    bool Quiet() const;

    // Simulates unplugging: closes the master, so the slave side sees EIO.
    void Unplug();
    bool IsUnplugged() const { return masterFd.load() < 0; }

    // Seconds the line towards the peer stood idle between bytes since the
    // last ResetReadIdle(): from the moment the peer found nothing left to
    // read until the next byte came. While a sender keeps the controller's
    // buffer full this stays near 0. A spell still running is not counted.
    double ReadIdleSeconds() const { return readIdleNs.load() / 1e9; }
    // How many such spells ended.
    int ReadIdleSpells() const { return readIdleSpells.load(); }
    void ResetReadIdle();

private:
    // A running budget per direction: while bytes keep coming, the bytes
    // allowed are rate × time since the budget started, so an oversleep is
    // made up by not sleeping afterwards, and the peer measures the sender
    // rather than its own scheduling. An idle line starts a new budget.
    struct Budget
    {
        std::chrono::steady_clock::time_point start;
        long long bytes = 0;
        bool active = false;
    };
    void Run();
    void Pace(Budget& budget, int bytes, bool continuing);
    void SendNow(const QByteArray& bytes);
    // Records bytes that have come down the line and answers finished lines.
    void Deliver(const char* bytes, int n);
    // A byte after which the bytes so far are handed on at once.
    static bool EndsPiece(char c);

    std::atomic<int> masterFd{-1};
    int slaveFd = -1; // kept open so the master never reads EIO between opens
    QString slavePath;
    std::atomic<int> bytesPerSecond{11520};
    std::atomic<bool> stop{false};
    std::atomic<bool> abandonSends{false};
    std::atomic<long long> readIdleNs{0};
    std::atomic<int> readIdleSpells{0};
    std::atomic<long long> idleSinceNs{-1}; // steady clock; -1 while bytes are waiting
    std::atomic<bool> handling{false};     // set before a read, cleared once its bytes are handed on
    std::thread thread;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    QByteArray received;
    QList<QByteArray> lines;
    QByteArray partial;
    Responder responder;
    ByteFilter byteFilter;
    mutable std::mutex writeMutex;
    Budget readBudget;  // peer thread only
    Budget writeBudget; // under writeMutex
};
