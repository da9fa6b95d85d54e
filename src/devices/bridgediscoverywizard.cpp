/*
 * Guides the user through setting up a bridge and then finds it on the network. Entering the scan
 * page calls StartScan; the sweep reports hosts to HostFound, which queues them in toCheck, and
 * they are checked one at a time on a worker thread. CheckDone takes the result on the window's
 * thread, fills found and the tree, and starts the next check. MaybeFinish closes the scan once
 * the sweep is done and the queue is empty. StopScan cancels the sweep, and the generation number
 * keeps results of an older scan out of a newer one.
 */
#include "devices/bridgediscoverywizard.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtDebug>

#include "connections/connection_tcp_relay.h"
#include "connections/connectionfactories.h"
#include "controller/protocol.h"
#include "devicecore/connectiontypeinfo.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "devices/dspprobes.h"
#include "dsp/protocol_ruida.h"
#include "foundation/widgets/messagebox.h"
#include "platform/desktopservices.h"
#include "ui_bridgediscoverywizard.h"

namespace {
constexpr int kScanPage = 2;
constexpr int kNoLaserPage = 3;
} // namespace

BridgeDiscoveryWizard::BridgeDiscoveryWizard(QWidget* parent)
    : QWizard(parent), ui(std::make_unique<Ui::BridgeDiscoveryWizard>()), sweep(std::make_unique<NetSweep>())
{
    // setupUi also connects the on_<object>_<signal> slots by name, so renaming a slot or its
    // widget alone drops the connection without a compile error.
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setPixmap(QWizard::BackgroundPixmap, QPixmap(QStringLiteral(":/res/icons/logo-blur.png")));
    setButtonText(QWizard::NextButton, tr("Next", "go to the next page"));
    // Return goes to the next page, not to the browser.
    ui->pbLaunchConfig->setAutoDefault(false);
    ui->label_7->setText(tr("If using a mobile device to configure the bridge,\nbrowse to ") + SetupPageAddress());
    // The default source, asked again at the start of each scan, so a changed network is picked up
    // by scanning again.
    targetSource = [] {
        // Checks of the real program name loopback peers instead of the
        // network ("127.0.0.1:port,..."); other addresses are ignored.
        const QString hook = qEnvironmentVariable("KX_BRIDGE_SWEEP_TARGETS");
        // Once the variable is set the real network is not swept, even if none of its items is
        // accepted.
        if (!hook.isEmpty()) {
            QList<NetSweepTarget> targets;
            for (const QString& item : hook.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QHostAddress host(item.section(QLatin1Char(':'), 0, 0));
                const quint16 port = item.section(QLatin1Char(':'), 1, 1).toUShort();
                if (host.isLoopback() && port != 0)
                    targets.append({host, port});
            }
            return targets;
        }
        QString where;
        const QList<NetSweepTarget> targets = NetSweep::LocalNetworkTargets(kRelayPort, &where);
        if (!where.isEmpty())
            qDebug().noquote() << "Bridge scan on" << where;
        return targets;
    };
    connect(sweep.get(), &NetSweep::HostFound, this, &BridgeDiscoveryWizard::HostFound);
    connect(sweep.get(), &NetSweep::Progress, this, [this](int done, int total) {
        // A progress bar whose minimum and maximum are both 0 shows a busy animation, hence at
        // least 1.
        ui->pbProgress->setMaximum(qMax(1, total));
        ui->pbProgress->setValue(done);
    });
    connect(sweep.get(), &NetSweep::Finished, this, &BridgeDiscoveryWizard::SweepFinished);
    SetRescanMode(false);
}

BridgeDiscoveryWizard::~BridgeDiscoveryWizard()
{
    StopScan();
    // The worker's lambda uses this object and deleting a running QThread is fatal, so the wait
    // has to come before the delete. The pointer is also still set when the thread has ended but
    // its CheckDone was not delivered.
    if (checker) {
        // A check ends within the controller's own time limit.
        checker->wait();
        delete checker;
    }
}

void BridgeDiscoveryWizard::SetRescanMode(bool rescan)
{
    rescan_ = rescan;
    // QWizard reads the start id when it starts, so the mode has to be chosen before the wizard is
    // shown.
    setStartId(rescan ? kScanPage : 0);
}

QString BridgeDiscoveryWizard::RowText(const DiscoveredNetworkDevice& d)
{
    QString text = d.displayText;
    // A width above 0 marks a host with a laser behind it. The sizes are cut to whole millimetres:
    // 600.7 shows as 600.
    if (d.width > 0)
        text += QStringLiteral(" (%1mm x %2mm)").arg(int(d.width)).arg(int(d.height));
    return text;
}

int BridgeDiscoveryWizard::nextId() const
{
    if (skipToScan && currentId() == 0)
        return kScanPage;
    return QWizard::nextId();
}

void BridgeDiscoveryWizard::on_pbSkipToScan_clicked()
{
    // next() asks nextId() before it returns, so the flag is needed only around this call. Left
    // set, it would make the ordinary Next button on page 0 skip the set-up page as well.
    skipToScan = true;
    next();
    skipToScan = false;
}

void BridgeDiscoveryWizard::done(int r)
{
    // Closing the wizard stops the sweep.
    StopScan();
    QWizard::done(r);
}

void BridgeDiscoveryWizard::on_BridgeDiscoveryWizard_currentIdChanged(int id)
{
    if (id == 1) {
        button(QWizard::NextButton)->setEnabled(true);
        StopScan();
    } else if (id == kScanPage) {
        // Coming back to the scan page begins a new scan, so a sweep still running is cancelled
        // first.
        StopScan();
        ui->tvDevices->setColumnCount(3);
        ui->tvDevices->setHeaderLabels({tr("Device info"), tr("Type", "device type"), tr("Address", "IP address")});
        ui->tvDevices->setColumnWidth(0, 200);
        ui->tvDevices->setColumnWidth(1, 120);
        ui->tvDevices->setColumnWidth(2, 120);
        StartScan();
    } else if (id == kNoLaserPage) {
        currentPage()->setFinalPage(true);
        StopScan();
        const int row = SelectedRow();
        if (row >= 0 && found[row].width > 0) {
            result = found[row];
            emit finished(1);
        }
    }
}

void BridgeDiscoveryWizard::StartScan()
{
    // Nothing is found yet: the row says so until a host answers and is
    // checked.
    ui->tvDevices->clear();
    ui->tvDevices->addTopLevelItem(new QTreeWidgetItem(QStringList{tr("No devices found yet")}));
    // While this is set, row 0 is a message and not a device, and SelectedRow reports no
    // selection.
    placeholder = true;
    button(QWizard::NextButton)->setEnabled(false);
    button(QWizard::FinishButton)->setVisible(false);
    found.clear();
    tested.clear();
    toCheck.clear();
    // A check from the previous scan may still be running. Its thread is left alone and checking
    // stays set, but CheckDone sees the old number, drops the result and goes on with the new
    // queue.
    ++generation;
    ui->lblScanStatus->setText(tr("Scanning your network for Kestrelux Bridge devices..."));
    const QList<NetSweepTarget> targets = targetSource ? targetSource() : QList<NetSweepTarget>();
    if (targets.isEmpty()) {
        // No IPv4 interface: nothing to sweep.
        ui->lblScanStatus->setText(tr("No network connection found."));
        ui->pbProgress->setMaximum(1);
        ui->pbProgress->setValue(1);
        ui->tvDevices->clear();
        ui->tvDevices->addTopLevelItem(new QTreeWidgetItem(QStringList{tr("No Kestrelux Bridge devices found.")}));
        placeholder = false;
        // The sweep is not started here, so no Finished signal will come and the end state is set
        // by hand.
        scanFinished = true;
        sweepDone = true;
        return;
    }
    // Cleared before the sweep starts: with scanFinished still set, CheckDone would drop results
    // and MaybeFinish would return early.
    scanFinished = false;
    sweepDone = false;
    ui->pbProgress->setMaximum(targets.size());
    ui->pbProgress->setValue(0);
    sweep->Start(targets);
}

void BridgeDiscoveryWizard::StopScan()
{
    // Only waiting hosts are dropped. A check already under way cannot be interrupted and ends
    // through CheckDone.
    toCheck.clear();
    if (sweep->IsRunning()) {
        qDebug() << "Clearing tests";
        sweep->Cancel();
    }
}

void BridgeDiscoveryWizard::HostFound(const NetSweepTarget& target)
{
    const QString key = target.address.toString() + QLatin1Char(':') + QString::number(target.port);
    if (tested.contains(key))
        return;
    tested << key;
    qDebug().noquote() << "Found new device -" << target.address.toString();
    if (placeholder && ui->tvDevices->topLevelItemCount() > 0)
        ui->tvDevices->topLevelItem(0)->setText(0, tr("Checking found devices..."));
    toCheck.append(target);
    // Deferred to the event loop, so the sweep's signal handler returns at once. Several hosts
    // reported together may post several calls; the first starts a check and the others find
    // checking set and do nothing.
    if (!checking)
        QTimer::singleShot(0, this, &BridgeDiscoveryWizard::CheckNextHost);
}

void BridgeDiscoveryWizard::CheckNextHost()
{
    if (checking || toCheck.isEmpty()) {
        MaybeFinish();
        return;
    }
    checking = true;
    const NetSweepTarget target = toCheck.takeFirst();
    // The scan number is copied now, because generation may have moved on by the time the check
    // ends.
    const int scan = generation;
    checker = QThread::create([this, target, scan] {
        const DiscoveredNetworkDevice d = CheckHost(target);
        // The result is posted to the window's thread, since widgets and the lists may be touched
        // only there.
        QMetaObject::invokeMethod(this, [this, scan, d] { CheckDone(scan, d); }, Qt::QueuedConnection);
    });
    checker->start();
}

void BridgeDiscoveryWizard::CheckDone(int scan, const DiscoveredNetworkDevice& d)
{
    if (checker) {
        // The posted call can arrive before the thread has quite ended, so it is waited for before
        // the delete.
        checker->wait();
        delete checker;
        checker = nullptr;
    }
    checking = false;
    // The wizard may have left the scan page, or started another scan,
    // meanwhile: only the scan that asked keeps what it found.
    if (scan == generation && !scanFinished) {
        // Bridges without a laser are kept too; RowText and the buttons tell them apart by their
        // width.
        found.append(d);
        RefreshTree();
    }
    if (!toCheck.isEmpty())
        CheckNextHost();
    else
        MaybeFinish();
}

DiscoveredNetworkDevice BridgeDiscoveryWizard::CheckHost(const NetSweepTarget& target)
{
    DiscoveredNetworkDevice d;
    d.address = target.address.toString();
    d.port = target.port;
    // The answer unless the controller start below succeeds, so the early return also reports a
    // plain bridge.
    d.displayText = tr("No Laser Connected");
    std::unique_ptr<Connection> connection = CreateConnection(kConnRelay, false);
    std::unique_ptr<Protocol> protocol = CreateProtocol(QStringLiteral("Ruida"));
    if (!connection || !protocol) {
        qDebug() << "Bridge scan: the relay or the Ruida protocol is not available";
        qDebug().noquote() << "Found bridge:" << d.address;
        return d;
    }
    connection->SetPorts(target.port, target.port);
    connection->SetHostAddress(target.address.toString());
    protocol->ConfigureConnection(connection.get());
    DeviceProfile profile;
    profile.Name = QStringLiteral("Ruida");
    profile.ConnectionType = connection->GetTypeKey();
    profile.Info = d.address;
    protocol->SetDeviceProfile(&profile);
    connection->Close();
    // Start only reads: the identity and the work area.
    const bool started = protocol->Start();
    // The profile is a local variable, so the protocol must not be left holding its address.
    protocol->SetDeviceProfile(nullptr);
    const float w = DspProbes::SaneWorkArea(protocol->GetReportedWidth());
    const float h = DspProbes::SaneWorkArea(protocol->GetReportedHeight());
    // A start alone is not enough: both sides of the work area must also pass, or the host is
    // listed as a bridge without laser.
    if (started && w > 0 && h > 0) {
        auto* ruida = dynamic_cast<Protocol_Ruida*>(protocol.get());
        qDebug().noquote() << "Found laser:" << d.address;
        d.protocolName = QStringLiteral("Ruida");
        d.width = w;
        d.height = h;
        d.displayText = QStringLiteral("Ruida ") + (ruida ? ruida->GetModelShortName() : QString());
    } else {
        if (started)
            qDebug() << "Bridge scan: work area rejected" << protocol->GetReportedWidth()
                     << protocol->GetReportedHeight();
        qDebug().noquote() << "Found bridge:" << d.address;
    }
    connection->Close();
    // The protocol was given a plain pointer to the connection, so it is destroyed first.
    protocol.reset();
    connection.reset();
    return d;
}

void BridgeDiscoveryWizard::SweepFinished(bool cancelled)
{
    sweepDone = true;
    // A cancelled scan ends without the "complete" message, and rows already found stay in the
    // list.
    if (cancelled) {
        toCheck.clear();
        scanFinished = true;
        return;
    }
    MaybeFinish();
}

void BridgeDiscoveryWizard::MaybeFinish()
{
    // Called after the sweep and after checks, because either may end last. The scanFinished test
    // keeps the closing steps from running twice for one scan.
    if (!sweepDone || checking || !toCheck.isEmpty() || scanFinished)
        return;
    scanFinished = true;
    qDebug() << "All found";
    ui->lblScanStatus->setText(tr("Network scan complete."));
    if (found.isEmpty()) {
        ui->tvDevices->clear();
        ui->tvDevices->addTopLevelItem(new QTreeWidgetItem(QStringList{tr("No Kestrelux Bridge devices found.")}));
        placeholder = false;
        on_tvDevices_itemSelectionChanged();
    }
}

void BridgeDiscoveryWizard::RefreshTree()
{
    if (!found.isEmpty() && placeholder) {
        ui->tvDevices->clear();
        placeholder = false;
    }
    const ConnectionTypeInfo* relay = FindConnectionType(kConnRelay);
    for (const DiscoveredNetworkDevice& d : found) {
        const QString where = d.port == kRelayPort ? d.address : d.address + QLatin1Char(':') + QString::number(d.port);
        bool listed = false;
        // Only missing rows are added, at the end, which keeps the user's selection and leaves the
        // rows in the same order as found.
        for (int i = 0; i < ui->tvDevices->topLevelItemCount() && !listed; ++i)
            listed = ui->tvDevices->topLevelItem(i)->text(2) == where;
        if (listed)
            continue;
        ui->tvDevices->addTopLevelItem(
            new QTreeWidgetItem(QStringList{RowText(d), relay ? relay->displayName : QString(), where}));
    }
    if (!placeholder && ui->tvDevices->topLevelItemCount() > 0 && ui->tvDevices->selectedItems().isEmpty())
        ui->tvDevices->setCurrentItem(ui->tvDevices->topLevelItem(0));
    // Called directly as well, because the selection signal does not come when the selection stays
    // the same.
    on_tvDevices_itemSelectionChanged();
}

int BridgeDiscoveryWizard::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = ui->tvDevices->selectedItems();
    if (selected.isEmpty() || placeholder)
        return -1;
    const int row = ui->tvDevices->indexOfTopLevelItem(selected.first());
    // A tree row doubles as an index into found. The "No devices" message sits at row 0 while
    // found is empty, so it fails the bound and gives -1.
    return row >= 0 && row < found.size() ? row : -1;
}

void BridgeDiscoveryWizard::on_tvDevices_itemSelectionChanged()
{
    QAbstractButton* finish = button(QWizard::FinishButton);
    QAbstractButton* next = button(QWizard::NextButton);
    const int row = SelectedRow();
    if (row < 0) {
        finish->setVisible(false);
        next->setVisible(true);
        setButtonText(QWizard::NextButton, tr("Add Device"));
        next->setEnabled(false);
        return;
    }
    // Rescan mode accepts any host, as only an address is wanted. Otherwise a laser is required to
    // finish here, and a plain bridge gets Continue, which leads to the page for bridges without
    // laser.
    if (rescan_ || found[row].width > 0) {
        setButtonText(QWizard::FinishButton, rescan_ ? tr("Select Device") : tr("Add Device"));
        // A wizard shows Finish only on its last page; this one offers it
        // on the scan page.
        currentPage()->setFinalPage(true);
        finish->setVisible(true);
        finish->setEnabled(true);
        next->setVisible(false);
    } else {
        // Takes back the final-page mark that an earlier selection of a laser row may have set.
        currentPage()->setFinalPage(false);
        finish->setVisible(false);
        next->setVisible(true);
        setButtonText(QWizard::NextButton, tr("Continue"));
        next->setEnabled(true);
    }
}

void BridgeDiscoveryWizard::on_BridgeDiscoveryWizard_accepted()
{
    const int row = SelectedRow();
    // With no row selected the result keeps its former value.
    if (row >= 0)
        result = found[row];
}

void BridgeDiscoveryWizard::on_pbLaunchConfig_clicked()
{
    const QUrl page(SetupPageAddress());
    if (!OpenUrl(page))
        MessageBoxWarning(tr("Kestrelux Bridge"), tr("Unable to open the web browser for %1").arg(page.toString()),
                          false, false, this);
}
