/*
 * Shows the answers to two machine queries, one for identity and one for temperatures, in a
 * dialog. The timer set in the constructor and the button both end in Refresh, which does nothing
 * until SetProtocol has supplied a protocol.
 */
#include "machine/ilaserdeviceinfo.h"

#include <QTimer>

#include <cmath>

#include "gcode/protocol_grbl_ilaser.h"
#include "ui_ilaserdeviceinfo.h"

namespace {

void ILaserInfoSetText(QLabel* label, const QByteArray& value)
{
    if (!value.isEmpty())
        label->setText(QString::fromLatin1(value));
}

void ILaserInfoSetTemperature(QLabel* label, float value)
{
    if (std::isfinite(value))
        label->setText(QStringLiteral("%1").arg(QString::number(double(value), 'g', 6)));
}

} // namespace

ILaserDeviceInfo::ILaserDeviceInfo(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::ILaserDeviceInfo>())
{
    ui->setupUi(this);
    // Machine text is shown as it came, never read as markup.
    for (QLabel* label : {ui->lblName, ui->lblSoftwareVersion, ui->lblHardwareVersion})
        label->setTextFormat(Qt::PlainText);
    // The delay lets the creator call SetProtocol before the first query. With this as its
    // context, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(10, this, &ILaserDeviceInfo::first_shown);
}

ILaserDeviceInfo::~ILaserDeviceInfo() = default;

void ILaserDeviceInfo::first_shown() { Refresh(); }

void ILaserDeviceInfo::on_pbRefresh_clicked() { Refresh(); }

void ILaserDeviceInfo::Refresh()
{
    if (!protocol)
        return;
    if (protocol->QueryDeviceInfo()) {
        ILaserInfoSetText(ui->lblName, protocol->modelName);
        ILaserInfoSetText(ui->lblHardwareVersion, protocol->hardwareVersion);
        ILaserInfoSetText(ui->lblSoftwareVersion, protocol->softwareVersion);
    }
    // Asked even when the identity query failed. Fewer than four sensor readings leave all three
    // labels alone.
    if (protocol->QueryTemperatures() && protocol->sensorReadings.size() >= 4) {
        ILaserInfoSetTemperature(ui->lblRoomTemp, protocol->temperatures[0]);
        ILaserInfoSetTemperature(ui->lblOutletTemp, protocol->temperatures[1]);
        ILaserInfoSetTemperature(ui->lblTankTemp, protocol->temperatures[2]);
    }
}
