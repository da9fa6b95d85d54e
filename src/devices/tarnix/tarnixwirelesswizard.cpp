/*
 * Scans the local network when its second page opens and lists the hosts that may be machines.
 * StartScan hands the hosts to the sweep, whose signals then move the progress bar and pass each
 * table read to ShowTable, which rebuilds the list. A machine's row carries its address as item
 * data, and that data decides whether the update button is enabled and which page it opens.
 */
#include "devices/tarnix/tarnixwirelesswizard.h"

#include <QDebug>
#include <QListWidget>
#include <QPixmap>
#include <QUrl>

#include "connections/wifimacprefixes.h"
#include "platform/desktopservices.h"
#include "platform/neighboursweep.h"
#include "ui_tarnixwirelesswizard.h"

TarnixWirelessWizard::TarnixWirelessWizard(QWidget* parent)
    : QWizard(parent), ui(std::make_unique<Ui::TarnixWirelessWizard>())
{
    ui->setupUi(this);
    setPixmap(QWizard::BackgroundPixmap, QPixmap(QStringLiteral(":/res/tarnix/wizard_background.png")));
    // The default source can be replaced through SetHostSource until a scan starts, as it is
    // called anew for each scan.
    hostSource = [](QHostAddress* own) { return NeighbourSweep::LocalHosts(own); };
    sweep = new NeighbourSweep(this);
    connect(sweep, &NeighbourSweep::Progress, ui->pbProgress, &QProgressBar::setValue);
    connect(sweep, &NeighbourSweep::TableRead, this, &TarnixWirelessWizard::ShowTable);
    // Only a found machine has a firmware page to open.
    ui->pbUpdate->setEnabled(false);
    connect(ui->lwList, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> selected = ui->lwList->selectedItems();
        // The "(none found)" row carries no address, so selecting it leaves the button disabled.
        ui->pbUpdate->setEnabled(!selected.isEmpty() && !selected.first()->data(Qt::UserRole).toString().isEmpty());
    });
}

TarnixWirelessWizard::~TarnixWirelessWizard() = default;

QString TarnixWirelessWizard::RowText(const NeighbourEntry& entry)
{
    return tr("%1  (%2)  possible Tarnix")
        .arg(entry.address.toString(), QString::fromLatin1(entry.hardwareAddress));
}

QUrl TarnixWirelessWizard::FirmwarePage(const QString& address)
{
    // The page is built from the parsed address and not from the text given, so nothing but an
    // IPv4 host gets into the URL. Text that does not parse gives an empty QUrl, which the caller
    // sees as invalid.
    const QHostAddress host = NeighbourTable::ParseIPv4(address.toLatin1());
    if (host.isNull() || host.protocol() != QAbstractSocket::IPv4Protocol)
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host.toString());
    url.setPath(QStringLiteral("/firmware"));
    return url;
}

void TarnixWirelessWizard::on_TarnixWirelessWizard_currentIdChanged(int id)
{
    // Page ids count from 0, so 1 is the second page. Each return to it scans again.
    if (id == 1)
        StartScan();
}

void TarnixWirelessWizard::on_pbRescan_clicked() { StartScan(); }

void TarnixWirelessWizard::StartScan()
{
    // The source also fills in ownAddress, which the label below shows. An empty source counts as
    // having no hosts.
    const QList<QHostAddress> hosts = hostSource ? hostSource(&ownAddress) : QList<QHostAddress>();
    if (hosts.isEmpty()) {
        // Nothing to wake: say so rather than scan nothing.
        sweep->Stop();
        // A full bar shows that no scan is running or about to run.
        ui->pbProgress->setValue(ui->pbProgress->maximum());
        ui->lblScanning->setText(tr("No network connection was found."));
        ui->lwList->clear();
        ui->lwList->addItem(tr("(none found)", "No devices found when scanning"));
        return;
    }
    ui->lblScanning->setText(tr("Scanning subnet of %1").arg(ownAddress.toString()));
    sweep->Start(hosts);
    // Shows the sweep's present value at once, in place of what an earlier scan left, without
    // waiting for the next Progress signal.
    ui->pbProgress->setValue(sweep->ProgressValue());
}

void TarnixWirelessWizard::ShowTable(const QList<NeighbourEntry>& entries, bool final)
{
    // Each table replaces the list as a whole, so a host reported in several reads gets one row
    // for its entry and not one for each read.
    ui->lwList->clear();
    for (const NeighbourEntry& entry : entries) {
        qDebug().noquote() << entry.address.toString() << QString::fromLatin1(entry.hardwareAddress);
        if (!WifiMacPrefixes::IsModuleAddress(entry.hardwareAddress))
            continue;
        qDebug().noquote() << " ^-- Found ESP32 --^ ";
        auto* item = new QListWidgetItem(RowText(entry), ui->lwList);
        // Keeps the bare address with the row, so that opening the page never depends on parsing
        // the translated row text.
        item->setData(Qt::UserRole, entry.address.toString());
    }
    // While the scan goes on an empty list means nothing yet; only the final table may say that
    // none were found.
    if (!final)
        return;
    if (ui->lwList->count() == 0)
        ui->lwList->addItem(tr("(none found)", "No devices found when scanning"));
    ui->lblScanning->setText(tr("Possible Tarnix devices found:"));
}

void TarnixWirelessWizard::on_pbUpdate_clicked()
{
    const QList<QListWidgetItem*> selected = ui->lwList->selectedItems();
    if (selected.isEmpty())
        return;
    const QUrl page = FirmwarePage(selected.first()->data(Qt::UserRole).toString());
    if (page.isValid())
        OpenUrl(page);
}
