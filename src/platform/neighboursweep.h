#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>

#include <functional>

#include "platform/neighbourtable.h"

class QTimer;
class QUdpSocket;

// Fills the kernel's neighbour table for a list of hosts and reads it back,
// without child processes: one empty UDP datagram to a closed port of each
// host makes the kernel resolve the host's hardware address. Hosts are
// woken in ticks (kPerTick each, at most kMaxInFlight waiting), and a host
// counts as settled kSettleMs after its datagram, about as long as the
// kernel tries to resolve it. The table is read after every tick and once
// more at the end, so hosts show up while the sweep runs.
//
// Everything runs on the owner's thread, through its event loop. Tests hand
// in their own table text and host list (127.0.0.1 only).
class NeighbourSweep : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxInFlight = 50;
    static constexpr int kPerTick = 10;
    static constexpr int kTickMs = 500;
    static constexpr int kSettleMs = 2000;
    // The discard service: closed on nearly every host, and harmless where open.
    static constexpr quint16 kWakePort = 9;
    // The scale of Progress.
    static constexpr int kProgressMaximum = 256;

    using TableSource = std::function<QByteArray()>;

    explicit NeighbourSweep(QObject* parent = nullptr);
    ~NeighbourSweep() override;

    // The hosts 1 to 254 of this computer's /24 around the address of the
    // interface NetSweep picks (the gateway's, else the last one up), its
    // own address left out; empty when no IPv4 interface is up. `own` gets
    // the interface's address (null when none).
    static QList<QHostAddress> LocalHosts(QHostAddress* own);

    void SetTableSource(TableSource source) { tableSource = std::move(source); }
    void SetWakePort(quint16 port) { wakePort = port; }
    void SetTickMs(int ms);
    void SetSettleMs(int ms) { settleMs = ms; }

    // Starts waking the hosts from the first one. A sweep already running
    // goes on with the hosts still waiting and starts counting again.
    void Start(const QList<QHostAddress>& hosts);
    void Stop();
    bool IsRunning() const { return running; }
    int InFlight() const { return int(inFlight.size()); }
    int Launched() const { return next; }
    int Total() const { return int(hosts.size()); }
    // 0 .. kProgressMaximum; the maximum only once every host has settled.
    int ProgressValue() const;

    QList<NeighbourEntry> ReadTable() const;

signals:
    void Progress(int value);
    // The table's resolved entries; `final` after the last host settled.
    void TableRead(const QList<NeighbourEntry>& entries, bool final);

private:
    void Tick();

    struct Waiting
    {
        QHostAddress address;
        qint64 sentAt = 0;
    };
    QUdpSocket* socket = nullptr;
    QTimer* timer = nullptr;
    QElapsedTimer clock;
    QList<QHostAddress> hosts;
    QList<Waiting> inFlight;
    TableSource tableSource;
    int next = 0;
    int settleMs = kSettleMs;
    quint16 wakePort = kWakePort;
    bool running = false;
};
