#pragma once

#include <QHostAddress>
#include <QList>
#include <QUrl>
#include <QWizard>

#include <functional>
#include <memory>

#include "platform/neighbourtable.h"

namespace Ui {
class TarnixWirelessWizard;
}
class NeighbourSweep;

// Finds Tarnix 2 machines that joined the local network over Wi-Fi: the
// second page wakes every host of this computer's /24 (NeighbourSweep) and
// lists the hosts whose hardware address has a prefix of the machines' Wi-Fi
// module, each as a possible Tarnix with both addresses. "Update WiFi
// Firmware" opens the chosen host's "/firmware" page over plain HTTP in the
// browser; nothing proves the host is a Tarnix, so only a well-formed IPv4
// address from the list is ever opened.
class TarnixWirelessWizard : public QWizard
{
    Q_OBJECT

public:
    // The hosts to wake and this computer's address (tests hand in their own).
    using HostSource = std::function<QList<QHostAddress>(QHostAddress* own)>;

    explicit TarnixWirelessWizard(QWidget* parent = nullptr);
    ~TarnixWirelessWizard() override;

    void SetHostSource(HostSource source) { hostSource = std::move(source); }
    NeighbourSweep& Sweep() { return *sweep; }
    // The text of a list row for one found machine.
    static QString RowText(const NeighbourEntry& entry);
    // The firmware page of the row's host; invalid for anything but an IPv4
    // address.
    static QUrl FirmwarePage(const QString& address);

private slots:
    void on_TarnixWirelessWizard_currentIdChanged(int id);
    void on_pbRescan_clicked();
    void on_pbUpdate_clicked();

private:
    void StartScan();
    void ShowTable(const QList<NeighbourEntry>& entries, bool final);

    std::unique_ptr<Ui::TarnixWirelessWizard> ui;
    NeighbourSweep* sweep = nullptr;
    HostSource hostSource;
    QHostAddress ownAddress;
};
