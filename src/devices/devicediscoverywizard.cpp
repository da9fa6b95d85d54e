/*
 * Runs the device scan when page 1 is entered and lets the user pick one result. The scan fills
 * `results` under a modal progress dialog, FillTree turns them into rows, and the selection slot
 * enables the Finish button only for a supported device. Accepting the wizard copies the selected
 * entry to `chosen`. Row numbers serve as indexes into `results` throughout, so the tree must keep
 * the order of that list.
 */
#include "devices/devicediscoverywizard.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPixmap>
#include <QProgressDialog>
#include <QThread>

#include "devicecore/connectiontypeinfo.h"
#include "ui_devicediscoverywizard.h"

DeviceDiscoveryWizard::DeviceDiscoveryWizard(QWidget* parent)
    : QWizard(parent), ui(std::make_unique<Ui::DeviceDiscoveryWizard>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setPixmap(QWizard::BackgroundPixmap, QPixmap(QStringLiteral(":/res/icons/logo-blur.png")));
    setButtonText(QWizard::NextButton, tr("Next", "go to the next page"));
}

DeviceDiscoveryWizard::~DeviceDiscoveryWizard() = default;

// Builds a line such as "Name (400mm x 300mm) at /dev/ttyUSB0 115200 baud". Fractions of a
// millimetre are cut off, and an empty port or a baud rate of 0 is left out.
QString DeviceDiscoveryWizard::RowText(const DiscoveredDevice& d)
{
    QString text = d.displayText;
    text += QStringLiteral(" (%1mm x %2mm)").arg(int(d.width)).arg(int(d.height));
    if (!d.port.isEmpty())
        text += QStringLiteral(" at ") + d.port;
    if (d.baudRate != 0)
        text += QStringLiteral(" %1 baud").arg(d.baudRate);
    return text;
}

QString DeviceDiscoveryWizard::TypeText(const DiscoveredDevice& d)
{
    // Tested first, because an unsupported entry can also be marked as DSP, as the M2 Nano one is.
    if (!d.isSupported)
        return tr("(Not Supported)", "unsupported controller type");
    if (d.isDsp)
        return tr("(DSP)", "dsp controller type");
    if (d.isGalvo)
        return tr("(Galvo)", "galvo controller type");
    return tr("(GCode)", "gcode controller type");
}

void DeviceDiscoveryWizard::on_DeviceDiscoveryWizard_currentIdChanged(int id)
{
    // Going back and entering the page again starts a new scan.
    if (id != 1)
        return;
    ui->tvDevices->setHeaderLabels({tr("Device info"), tr("Type", "device type"), tr("Connection", "connection type")});
    ui->tvDevices->setColumnWidth(0, 300);
    ui->tvDevices->setColumnWidth(1, 60);
    ui->tvDevices->setColumnWidth(2, 90);
    DeviceDiscover();
}

void DeviceDiscoveryWizard::DeviceDiscover()
{
    // The scan processes events while it runs, so this method could be entered again and would
    // empty `results` under the running scan.
    if (scanning)
        return;
    scanning = true;
    ui->tvDevices->clear();
    ui->lblStatus->clear();
    std::unique_ptr<::DeviceDiscover::Sources> sources;
    std::unique_ptr<::DeviceDiscover::Probes> probes;
    // The factory may fill either pointer or both; whatever it leaves null gets the system's
    // version below.
    if (seams)
        seams(results, sources, probes);
    if (!sources)
        sources = ::DeviceDiscover::MakeSystemSources();
    if (!probes)
        probes = ::DeviceDiscover::MakeProbes(results);

    // The 4 is the maximum for a scan without serial ports; the first progress call sets the real
    // one.
    QProgressDialog progress(tr("Scanning for connected devices..."), tr("Cancel"), 0, 4, this);
    progress.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    progress.setWindowTitle(tr("Scanning"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumWidth(300);
    // Shows the dialog at once instead of after Qt's default delay.
    progress.setMinimumDuration(0);
    progress.setValue(0);
    QCoreApplication::processEvents();

    ::DeviceDiscover scan(*sources, *probes, results);
    outcome = scan.Run(
        [&progress](int value, int maximum) {
            // The maximum is set before the value, so that the value is judged against the right
            // range.
            progress.setMaximum(maximum);
            progress.setValue(value);
            // The scan runs on this thread, so a click on Cancel is only noticed when events are
            // processed here.
            QCoreApplication::processEvents();
            // Cancel stops after the probe that is running.
            return !progress.wasCanceled();
        },
        &progress);
    progress.close();
    probes.reset();
    sources.reset();
    scanning = false;
    FillTree();
}

void DeviceDiscoveryWizard::FillTree()
{
    setButtonText(QWizard::FinishButton, tr("Add Device"));
    ui->tvDevices->clear();
    for (const DiscoveredDevice& d : results) {
        // A connection type without an entry in the table is shown as its number.
        const ConnectionTypeInfo* info = FindConnectionType(d.connectionType);
        auto* item = new QTreeWidgetItem(
            QStringList{RowText(d), TypeText(d), info ? info->displayName : QString::number(d.connectionType)});
        ui->tvDevices->addTopLevelItem(item);
    }
    QString status;
    if (results.empty()) {
        status = outcome.cancelled ? tr("The scan was cancelled. %n port(s) tried.", "", outcome.portsTried)
                                   : tr("No recognised controller was found. %n port(s) tried.", "",
                                        outcome.portsTried);
    }
    // Devices that couldn't be opened are reported even when others were found, one line each,
    // such as "no access to 1:7".
    if (!outcome.noAccess.isEmpty()) {
        QStringList lines;
        for (const QString& where : outcome.noAccess)
            lines << tr("no access to %1").arg(where);
        status = (status.isEmpty() ? QString() : status + QLatin1Char('\n')) + lines.join(QLatin1Char('\n'));
    }
    if (results.empty()) {
        button(QWizard::FinishButton)->setEnabled(false);
        ui->lblStatus->setText(status);
        return;
    }
    ui->tvDevices->setCurrentItem(ui->tvDevices->topLevelItem(0));
    // The slot clears the label and may write the "not supported" note. The scan status therefore
    // follows it and is shown only if the label is still empty.
    on_tvDevices_itemSelectionChanged();
    if (!status.isEmpty() && ui->lblStatus->text().isEmpty())
        ui->lblStatus->setText(status);
}

void DeviceDiscoveryWizard::on_tvDevices_itemSelectionChanged()
{
    ui->lblStatus->clear();
    const QList<QTreeWidgetItem*> selected = ui->tvDevices->selectedItems();
    QAbstractButton* finish = button(QWizard::FinishButton);
    if (selected.isEmpty()) {
        finish->setEnabled(false);
        return;
    }
    const int row = ui->tvDevices->indexOfTopLevelItem(selected.first());
    // indexOfTopLevelItem gives -1 for an item that isn't at the top level.
    if (row < 0 || row >= int(results.size())) {
        finish->setEnabled(false);
        return;
    }
    if (!results[size_t(row)].isSupported) {
        ui->lblStatus->setText(tr("The selected device is not currently supported by %1.")
                                   .arg(QStringLiteral("Kestrelux")));
        finish->setEnabled(false);
    } else {
        finish->setEnabled(true);
    }
}

// Without a valid selection `chosen` keeps its former value. Support isn't tested here; the
// disabled Finish button takes care of that.
void DeviceDiscoveryWizard::on_DeviceDiscoveryWizard_accepted()
{
    const QList<QTreeWidgetItem*> selected = ui->tvDevices->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = ui->tvDevices->indexOfTopLevelItem(selected.first());
    if (row >= 0 && row < int(results.size()))
        chosen = results[size_t(row)];
}
