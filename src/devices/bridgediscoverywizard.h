#pragma once

#include <QString>
#include <QWizard>

class QLabel;

// Finds the network bridge that relays a machine's serial line over the
// network. Page 0 introduces the search, page 1 searches, page 2 shows the
// result; a rescan starts on page 2 with the address kept from before.
class BridgeDiscoveryWizard : public QWizard
{
    Q_OBJECT

public:
    explicit BridgeDiscoveryWizard(QWidget* parent = nullptr);

    // Stores the flag and chooses the start page: 2 when rescanning, else 0.
    void SetRescanMode(bool rescan);
    bool RescanMode() const { return rescan_; }

    // The bridge's address as found (empty when none was found).
    QString FoundAddress() const { return address_; }
    void SetFoundAddress(const QString& address);

private:
    bool rescan_ = false;
    QString address_;
    QLabel* result_ = nullptr;
};
