#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QTcpSocket;
class QTimer;

// One host and TCP port the sweep tries.
struct NetSweepTarget
{
    QHostAddress address;
    quint16 port = 0;
};

// Sweeps the local network for hosts that accept a TCP connection on one
// port, without child processes and without blocking the caller: each
// target is a non-blocking connect, at most MaxParallel at once, each given
// up after ConnectTimeoutMs. A connect that succeeds marks the host alive;
// the socket is closed again at once, nothing is sent.
//
// Use: pick the candidate hosts (LocalNetworkHosts, or a list of one's own;
// tests hand in 127.0.0.1 with the ports of their own peers), Start() them,
// and listen to HostFound, Progress and Finished. Everything runs on the
// thread that owns the sweep, through its event loop. Cancel() (or deleting
// the sweep) stops it; attempts under way are aborted, none is started after.
//
// The address helpers are plain functions of their input so that callers
// and tests can use them without a network.
class NetSweep : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxParallel = 10;
    static constexpr int kConnectTimeoutMs = 5000;
    // One /24 network: the hosts 1 to 254.
    static constexpr int kMaxHosts = 254;

    // One IPv4 address of an interface that is up and not a loopback.
    struct InterfaceAddress
    {
        QString interfaceName;
        QHostAddress ip;
        QHostAddress netmask;
    };

    explicit NetSweep(QObject* parent = nullptr);
    ~NetSweep() override;

    // ---- candidates ----

    // The IPv4 addresses of the interfaces that are up, running and not
    // loopbacks (QNetworkInterface), in the system's order.
    static QList<InterfaceAddress> LocalIPv4Addresses();
    // The default gateway from the text of the kernel's route table
    // ("/proc/net/route": a header line, then one route a line with the
    // destination and gateway in little-endian hex). Null when none.
    static QHostAddress DefaultGatewayFromTable(const QByteArray& table);
    // The same, read from `path`.
    static QHostAddress DefaultGateway(const QString& path = QStringLiteral("/proc/net/route"));
    // The interface to sweep: the one whose network holds the gateway, else
    // the last one. False when the list is empty.
    static bool ChooseInterface(const QList<InterfaceAddress>& addresses, const QHostAddress& gateway,
                                InterfaceAddress& chosen);
    // The hosts of the interface's network, capped to the /24 around its
    // address: never the network or broadcast address, never more than
    // kMaxHosts, and not the interface's own address.
    static QList<QHostAddress> CandidateHosts(const InterfaceAddress& address);
    // Candidates for this machine's network with the given port: empty when
    // no IPv4 interface is up (`interfaceText` then stays empty; else it
    // names the interface and its address, for the log).
    static QList<NetSweepTarget> LocalNetworkTargets(quint16 port, QString* interfaceText = nullptr);

    // ---- the sweep ----

    void SetMaxParallel(int count);
    void SetConnectTimeoutMs(int ms);
    // Starts a sweep of the targets (a running one is cancelled first); a
    // target listed twice is tried once. An empty list finishes at once,
    // through the event loop.
    void Start(const QList<NetSweepTarget>& targets);
    // Stops the sweep; Finished(true) follows at once.
    void Cancel();
    bool IsRunning() const { return running; }
    int Total() const { return int(targets.size()); }
    int Done() const { return done; }

signals:
    // A host accepted the connection (emitted once per target).
    void HostFound(const NetSweepTarget& target);
    // `done` of `total` targets are settled (accepted, refused or timed out).
    void Progress(int done, int total);
    // Every target is settled, or the sweep was cancelled.
    void Finished(bool cancelled);

private:
    struct Attempt;
    void StartMore();
    void Settle(Attempt* attempt, bool alive);
    void AbortAll();

    QList<NetSweepTarget> targets;
    QList<Attempt*> attempts;
    int next = 0;
    int done = 0;
    int maxParallel = kMaxParallel;
    int connectTimeoutMs = kConnectTimeoutMs;
    bool running = false;
};

Q_DECLARE_METATYPE(NetSweepTarget)
