#pragma once

#include <QWizard>

#include <functional>
#include <memory>
#include <vector>

#include "devices/devicediscover.h"
#include "devices/discovereddevice.h"

namespace Ui {
class DeviceDiscoveryWizard;
}

// "Find My Laser": the user connects a machine by USB and presses Next; the
// wizard scans the ports (DeviceDiscover) under a progress dialog that can
// be cancelled, lists what it recognised, and hands the chosen entry to its
// caller.
class DeviceDiscoveryWizard : public QWizard
{
    Q_OBJECT

public:
    explicit DeviceDiscoveryWizard(QWidget* parent = nullptr);
    ~DeviceDiscoveryWizard() override;

    // What the scan looks at and how it probes: the system's by default; a
    // test hands in its own. Called before the scan page is entered.
    using SeamFactory = std::function<void(std::vector<DiscoveredDevice>& results,
                                           std::unique_ptr<::DeviceDiscover::Sources>& sources,
                                           std::unique_ptr<::DeviceDiscover::Probes>& probes)>;
    void SetSeams(SeamFactory factory) { seams = std::move(factory); }

    // Runs the scan and fills the list (entering page 1 does this).
    void DeviceDiscover();

    const DiscoveredDevice& Chosen() const { return chosen; }
    const std::vector<DiscoveredDevice>& Results() const { return results; }
    Ui::DeviceDiscoveryWizard* Form() const { return ui.get(); }

    // The texts of one row.
    static QString RowText(const DiscoveredDevice& d);
    static QString TypeText(const DiscoveredDevice& d);

private slots:
    void on_DeviceDiscoveryWizard_currentIdChanged(int id);
    void on_tvDevices_itemSelectionChanged();
    void on_DeviceDiscoveryWizard_accepted();

private:
    void FillTree();

    std::unique_ptr<Ui::DeviceDiscoveryWizard> ui;
    std::vector<DiscoveredDevice> results;
    DiscoveredDevice chosen;
    ::DeviceDiscover::Outcome outcome;
    SeamFactory seams;
    bool scanning = false;
};
