#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A scripted DSP laser controller (Ruida, Topwisdom or Trocen) for tests,
// written from the controllers' byte tables and sharing no code with the
// program: its own scramble, checksum and number decoding. It runs on a
// thread of its own, because the protocols block their caller while they
// poll for replies.
//
// Packets reach it through Deliver() (an in-process link the test provides)
// or through a UDP socket on 127.0.0.1 (ListenUdp). Replies leave through the
// sink, or back to the UDP sender. Delayed replies are due on the peer's
// clock: real milliseconds, or a test's own clock (SetClock), which the test
// moves on only once the peer has Settled().
class DspPeer
{
public:
    enum class Family { Ruida, Topwisdom, Trocen };
    // What the link carries: whole packets (UDP, the relay) or a byte stream
    // (serial, USB: no checksum bytes, no acknowledgements).
    enum class Link { Packets, Stream };
    enum class Fault {
        None,
        SilentOnWrongKey, // a packet under another key gets no answer at all
        StrayFirst,       // a stray datagram goes out before each answer
        DelayAck,         // the answer is sent `faultValue` ms late
        DuplicateAck,     // the acknowledgement is sent twice
        ReplyLength,      // data replies are cut or padded to `faultValue` bytes
        NoReply,          // acknowledgement only, no data reply
        OtherAddress,     // answers come from 127.0.0.2 (UDP only)
        Silent,           // nothing is answered
        DataAckMissing,   // job-data packet number `faultValue` (from 1) gets no acknowledgement
        SilentAfterDelete, // after a file deletion nothing is answered for `faultValue` ms
        DataNakOnce,      // job-data packet number `faultValue` (from 1) is rejected once with a NAK and not kept
    };

    DspPeer(Family family, quint8 key, Link link = Link::Packets);
    ~DspPeer();

    DspPeer(const DspPeer&) = delete;
    DspPeer& operator=(const DspPeer&) = delete;

    // Register map (value as the controller holds it). Register writes of
    // every family land in it.
    void SetRegister(int reg, quint32 value);
    quint32 Register(int reg) const;
    QMap<int, quint32> Registers() const;
    // A written word keeps only the bits of `mask` (a controller that stores
    // part of a register).
    void SetWriteMask(int reg, quint32 mask);
    // The text of the firmware-version reply (register 0x057F), its zero
    // byte included when it should have one.
    void SetFirmwareText(const QByteArray& text);
    // After every move command (Ruida D9 X/Y/XY, Topwisdom 85, Trocen D8 72)
    // the register reads `value` for the next `reads` reads (-1: for ever),
    // then what it holds: a controller busy until the head arrives.
    void SetBusyAfterMove(int reg, quint32 value, int reads);
    // Changes the key the peer answers under.
    void SetKey(quint8 key);
    // `onlyRegister` >= 0 limits the fault to reads of that register.
    void SetFault(Fault fault, int value = 0, int onlyRegister = -1);

    // Replies leave through this (the in-process link).
    void SetSink(std::function<void(const QByteArray&)> sink);
    // A packet (or stream chunk) from the code under test.
    void Deliver(const QByteArray& bytes);
    // Binds 127.0.0.1:port and answers the sender of each datagram; false on
    // failure. Port 0 picks a free one (Port()).
    bool ListenUdp(quint16 port);
    quint16 Port() const { return udpPort; }
    // Listens on 127.0.0.1:port as a network bridge: one client, packets
    // framed as a type byte ('L'), a 16-bit big-endian length and the
    // payload. Port 0 picks a free one (RelayPort()).
    bool ListenRelay(quint16 port);
    quint16 RelayPort() const { return relayPort; }
    // Listens on 127.0.0.1:port as a controller's own TCP port: one client,
    // a plain byte stream (make the peer with Link::Stream). Topwisdom
    // commands are cut at their record boundaries, however the stream
    // splits them. Port 0 picks a free one (TcpPort()).
    bool ListenTcp(quint16 port);
    quint16 TcpPort() const { return tcpPort; }
    // How many bytes the peer has taken off its TCP link so far.
    qint64 TcpBytesTaken() const { return tcpBytesTaken.load(); }

    // The peer's clock; default the steady clock. Call before any traffic.
    void SetClock(std::function<qint64()> now);
    // Nothing received is unhandled and no answer is due by the peer's clock
    // (answers due later may wait). Wakes the peer first.
    bool Settled();
    // Waits until Settled(); false after `boundMs` real milliseconds.
    bool WaitSettled(int boundMs);
    // When the next delayed answer is due; -1 when none waits.
    qint64 NextDueMs();

    // Every command as the peer decoded it (plain bytes, after the checksum
    // or header), and the packets it could not decode under its key.
    QList<QByteArray> Commands() const;
    int UndecodedCount() const;
    void ClearLog();

    // ---- Ruida job files ----
    // The files the controller holds, by name (their bytes empty).
    void SetStoredFiles(const QList<QByteArray>& names);
    QList<QByteArray> StoredFileNames() const;
    // The plain job bytes a stored file received.
    QByteArray StoredFile(const QByteArray& name) const;
    // Job bytes received outside a named file (a job started at once).
    QByteArray JobBytes() const;
    // Each job-data packet: when it arrived on the peer's clock and its
    // length (checksum included).
    QList<QPair<qint64, int>> DataPackets() const;
    // The list positions (from 1) of the run commands received.
    QList<int> RunRequests() const;
    // The job-data packets answered with a NAK.
    int RejectedPackets() const;

    // The peer's own transform (for tests that forge bytes).
    static quint8 Scramble(quint8 key, quint8 plain);
    static quint8 Unscramble(quint8 key, quint8 scrambled);
    static QByteArray Number35(quint32 value);

private:
    struct Outgoing
    {
        qint64 dueMs;
        QByteArray bytes;
        bool fromOther;
    };

    void Run();
    static bool IsMachineSetting(const QByteArray& plain);
    // Ruida file commands and job data; false when the packet is neither.
    bool HandleRuidaFiles(const QByteArray& plain, QByteArray& reply, bool& ack);
    qint64 SilentUntil();
    void Handle(const QByteArray& bytes);
    void HandleRuida(const QByteArray& bytes);
    void HandleKeyed(const QByteArray& bytes);
    void Queue(const QByteArray& bytes, qint64 delay);
    QByteArray RecordFor(quint8 readCode, int reg);
    QByteArray Shape(const QByteArray& reply, int reg);
    bool FaultApplies(Fault fault, int reg) const;
    void SendOut(const Outgoing& out);
    qint64 Now();

    const Family family;
    const Link link;
    std::atomic<quint8> key;
    std::atomic<qint64> tcpBytesTaken{0};

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::vector<QByteArray> inbox;
    std::vector<Outgoing> outbox;
    bool handling = false;
    bool stop = false;
    QMap<int, quint32> registers;
    Fault fault = Fault::None;
    int faultValue = 0;
    int faultRegister = -1;
    QList<QByteArray> commands;
    struct StoredJob
    {
        QByteArray name;
        QByteArray bytes;
    };
    QList<StoredJob> files;
    int receivingFile = -1; // index into files while a named file arrives
    QByteArray jobBytes;
    QList<QPair<qint64, int>> dataPackets;
    QList<int> runRequests;
    bool nakSent = false;    // DataNakOnce: the one rejection went out
    bool nakNext = false;    // the packet being handled is answered with a NAK
    int rejectedPackets = 0;
    qint64 silentUntil = -1;
    int undecoded = 0;
    std::function<void(const QByteArray&)> sink;
    std::function<qint64()> clock;

    void PollRelay(std::vector<QByteArray>& work);
    void PollTcp(std::vector<QByteArray>& work);
    // The length of the complete Topwisdom commands at the start of `bytes`
    // (as they travel, under `key`).
    static int WholeTopwisdomCommands(const QByteArray& bytes, quint8 key);
    void StoreWritten(int reg, quint32 value);

    QMap<int, quint32> writeMasks;
    QByteArray firmwareText = QByteArray("FW-TEST\0", 8);
    int busyRegister = -1;
    quint32 busyValue = 0;
    int busyReads = 0;
    int busyLeft = 0;
    quint32 ReadValue(int reg);
    int tcpListenFd = -1;
    int tcpFd = -1;
    quint16 tcpPort = 0;
    QByteArray tcpBuffer;

    int relayListenFd = -1;
    int relayFd = -1;
    quint16 relayPort = 0;
    QByteArray relayBuffer;
    int udpFd = -1;
    int otherFd = -1;
    quint16 udpPort = 0;
    // The last UDP sender (network byte order).
    quint32 senderAddress = 0;
    quint16 senderPort = 0;

    std::thread thread;
};
