#pragma once

#include <QList>
#include <QString>
#include <QWizard>

#include <functional>
#include <memory>

#include "devices/discoverednetworkdevice.h"
#include "platform/netsweep.h"

class QThread;

namespace Ui {
class BridgeDiscoveryWizard;
}

// "Kestrelux Bridge": helps the user put a network bridge on the local
// network, then finds it. The scan page sweeps this computer's /24 network
// for hosts that accept the relay port (NetSweep, no child processes, never
// blocking for long), and tries to start a Ruida controller through each one
// it finds. Starting only reads the controller's identity and work area.
// A host that accepts is a bridge; when the controller answers, a laser is
// connected behind it.
//
// Pages: 0 introduction, 1 bridge set-up, 2 scan, 3 bridge without laser.
// Rescan (selection) mode starts on the scan page and only picks an address.
class BridgeDiscoveryWizard : public QWizard
{
    Q_OBJECT

public:
    static constexpr quint16 kRelayPort = 5005;
    // The bridge's own set-up page, on the bridge's own Wi-Fi network.
    static QString SetupPageAddress() { return QStringLiteral("http://192.168.4.1"); }

    explicit BridgeDiscoveryWizard(QWidget* parent = nullptr);
    ~BridgeDiscoveryWizard() override;

    // Selection mode: starts on the scan page (2) and only picks an address
    // (any row); else the wizard starts on page 0.
    void SetRescanMode(bool rescan);
    bool RescanMode() const { return rescan_; }

    // The chosen host's address (empty until accepted with a row).
    QString FoundAddress() const { return result.address; }
    const DiscoveredNetworkDevice& Result() const { return result; }
    const QList<DiscoveredNetworkDevice>& Found() const { return found; }

    // What the scan dials: this computer's network on the relay port by
    // default; a test hands in loopback peers. An empty list means no
    // network connection.
    void SetTargetSource(std::function<QList<NetSweepTarget>()> source) { targetSource = std::move(source); }
    NetSweep& Sweep() { return *sweep; }
    // True once the sweep and every controller check have ended.
    bool ScanFinished() const { return scanFinished; }
    Ui::BridgeDiscoveryWizard* Form() const { return ui.get(); }

    void StartScan();
    void StopScan();

    // The first column of a found host's row.
    static QString RowText(const DiscoveredNetworkDevice& d);

    int nextId() const override;

protected:
    void done(int result) override;

private slots:
    void on_BridgeDiscoveryWizard_currentIdChanged(int id);
    void on_tvDevices_itemSelectionChanged();
    void on_BridgeDiscoveryWizard_accepted();
    void on_pbLaunchConfig_clicked();
    void on_pbSkipToScan_clicked();

private:
    void HostFound(const NetSweepTarget& target);
    void CheckNextHost();
    void CheckDone(int generation, const DiscoveredNetworkDevice& d);
    // Starts a Ruida through the relay at the host and reads what it found.
    // Runs on a thread of its own (it waits for the controller), so the
    // sweep and the window go on meanwhile.
    static DiscoveredNetworkDevice CheckHost(const NetSweepTarget& target);
    void SweepFinished(bool cancelled);
    void MaybeFinish();
    void RefreshTree();
    int SelectedRow() const;

    std::unique_ptr<Ui::BridgeDiscoveryWizard> ui;
    std::unique_ptr<NetSweep> sweep;
    std::function<QList<NetSweepTarget>()> targetSource;
    DiscoveredNetworkDevice result;
    QList<DiscoveredNetworkDevice> found;
    QList<NetSweepTarget> toCheck;
    QStringList tested; // "address:port" of hosts already found
    QThread* checker = nullptr; // the controller check under way
    int generation = 0;         // of the scan; a check of an older scan is dropped
    bool rescan_ = false;
    // The introduction's skip button: Next from page 0 goes to the scan.
    bool skipToScan = false;
    bool placeholder = false;
    bool sweepDone = true;
    bool checking = false;
    bool scanFinished = true;
};
