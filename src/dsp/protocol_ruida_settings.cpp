/*
 * Moves the controller's settings between its registers and maps of keyed values. A read collects
 * the raw registers, lets DspSettingsCodec decode them and keeps the result in lastReadSettings. A
 * write encodes against that stored map, sends the registers, finishes with two closing writes and
 * then updates the map, so a read should come before the first write. The codec is set up for
 * controllerModel on each use, and the simulator's limits are derived from a fresh read.
 */
#include "dsp/protocol_ruida.h"

#include "connections/connectionhold.h"
#include "dsp/dspbusyguard.h"
#include "dsp/dspsettingscodec.h"
#include "dsp/dsptransport.h"
#include "dsp/ruidasettingstable.h"
#include "planning/simulatorsettings.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include "dsp/dsptrace.h"

#include <QDebug>

namespace {

// The registers a settings read asks for, in order; the extended models
// have twelve more.
const int kRuidaSettingRegisters[] = {
    5,  522, 515, 513, 521, 514, 538, 540, 539, 16, 4,  548, 564, 549, 565, 14, 11, 567, 526, 512,
    43, 59,  12,  32,  48,  64,  80,  550, 543, 545, 561, 562, 33, 35, 36, 37, 38, 39, 40,  41,
    42, 49,  51,  52,  53,  54,  55,  56,  57,  58,  65,  67,  68, 69, 70, 71, 72, 73, 74,  81,
    83, 84,  85,  86,  87,  88,  89,  90,  18,  19,  17,  26,  27, 24, 25, 23, 28, 29};
const int kRuidaExtendedRegisters[] = {533, 534, 557, 563, 568, 849, 850, 783, 576, 577, 578, 579};

// Written with 0 after every settings, rotary or offset write.
constexpr int kRuidaFinishRegisterA = 519;
constexpr int kRuidaFinishRegisterB = 523;

QString RuidaSettingsText(const char* text) { return QCoreApplication::translate("RuidaProtocol", text); }

// Progress may run without a dialog, in which case this does nothing.
void SetRuidaProgress(const UploadProgress& progress, int value)
{
    if (progress.dialog)
        progress.dialog->setValue(value);
}

DspModelScope RuidaScope(int model) { return DspModelScope{Protocol_Ruida::IsExtendedModel(model), model == 18}; }

} // namespace

// Replaces whatever the table held. The rows depend on controllerModel, so a change of model needs
// a new call.
void Protocol_Ruida::GetFirmwareSettingInfo(QVector<FirmwareSettingInfo>& table)
{
    table.clear();
    DspSettingsCodec(RuidaSettingsTable(), RuidaScope(controllerModel)).AppendRows(table);
}

// On failure list holds the registers read up to that point, so it is usable just after a true
// return.
bool Protocol_Ruida::ReadRegisters(RegisterValueList& list)
{
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!RuidaProbeHeld() || !RuidaProbe())
        return false;
    QVector<int> registers;
    for (int reg : kRuidaSettingRegisters)
        registers.append(reg);
    // The full list is put together before the reading starts, because its size sets the range of
    // the progress display.
    if (IsExtendedModel(controllerModel)) {
        for (int reg : kRuidaExtendedRegisters)
            registers.append(reg);
    }
    list.clear();
    CreateUploadProgress(registers.size(),
                         RuidaSettingsText(QT_TRANSLATE_NOOP("RuidaProtocol", "Reading controller settings...")), false);
    for (int i = 0; i < registers.size(); ++i) {
        qint32 value = 0;
        // A short or missing reply ends the read.
        if (!RuidaReadSetting(link, registers[i], value)) {
            DSP_TRACE << "Settings read failed at register" << registers[i];
            CloseUploadProgress();
            return false;
        }
        list.append(RegisterValue{registers[i], value});
        SetRuidaProgress(uploadProgress, i);
    }
    CloseUploadProgress();
    return true;
}

bool Protocol_Ruida::ReadFirmwareSettings(QMap<int, QVariant>& values)
{
    RegisterValueList list;
    if (!ReadRegisters(list))
        return false;
    DspSettingsCodec(RuidaSettingsTable(), RuidaScope(controllerModel)).Decode(list, values);
    // Replaced after a complete read; a failed one leaves the earlier values for the next write to
    // merge with.
    lastReadSettings = values;
    return true;
}

bool Protocol_Ruida::FinishSettingsWrite()
{
    // The order is fixed, and the second register is not written if the first one fails.
    return RuidaSetSetting(link, kRuidaFinishRegisterA, 0) && RuidaSetSetting(link, kRuidaFinishRegisterB, 0);
}

bool Protocol_Ruida::WriteRegisters(const RegisterValueList& list)
{
    DspBusyGuard guard(busyDepth);
    ConnectionHold hold(link.connection, link.networkTimeout, kDspSettleMs);
    if (!RuidaProbeHeld() || !RuidaProbe())
        return false;
    CreateUploadProgress(list.size(),
                         RuidaSettingsText(QT_TRANSLATE_NOOP("RuidaProtocol", "Writing controller settings...")), false);
    for (int i = 0; i < list.size(); ++i) {
        // The cast keeps the bit pattern, so a negative value travels as two's complement. A
        // failure leaves the earlier registers written and skips the closing writes.
        if (!RuidaSetSetting(link, list[i].Register, static_cast<quint32>(list[i].Value))) {
            DSP_TRACE << "Settings write failed at register" << list[i].Register;
            CloseUploadProgress();
            return false;
        }
        SetRuidaProgress(uploadProgress, i);
    }
    CloseUploadProgress();
    return FinishSettingsWrite();
}

// Encodes first and sends afterwards, so a value the codec refuses is reported before the
// controller is touched.
bool Protocol_Ruida::WriteFirmwareSettings(const QMap<int, QVariant>& values)
{
    const DspSettingsCodec codec(RuidaSettingsTable(), RuidaScope(controllerModel));
    RegisterValueList list;
    QString error;
    QList<int> skipped;
    if (!codec.Encode(values, lastReadSettings, list, error, &skipped)) {
        ReportMessage(error, 0);
        return false;
    }
    // Skipped keys do not stop the write: the user is told their numbers and the remaining
    // settings are still sent.
    if (!skipped.isEmpty()) {
        QStringList keys;
        for (int key : skipped)
            keys.append(QString::number(key));
        ReportMessage(RuidaSettingsText(QT_TRANSLATE_NOOP("RuidaProtocol",
                                                          "Settings not written (this controller did not report "
                                                          "them): %1"))
                          .arg(keys.join(QStringLiteral(", "))),
                      0);
    }
    if (!WriteRegisters(list))
        return false;
    // What the controller now holds is what a field merges into next time.
    QMap<int, QVariant> written;
    codec.Decode(list, written);
    // Inserted key by key because written covers just this list; assigning it whole would lose the
    // other settings from the last read.
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        lastReadSettings.insert(it.key(), it.value());
    return true;
}

// Needs a full read of the controller. settings is reset after that read, and a key missing later
// returns false with it partly filled.
bool Protocol_Ruida::FillSimulatorSettings(SimulatorSettings& settings)
{
    QMap<int, QVariant> values;
    if (!ReadFirmwareSettings(values))
        return false;
    settings = SimulatorSettings();
    const auto value = [&values](int key) { return values.value(key).toFloat(); };
    // A missing key would read as 0 through value(), which would pass for a real speed limit of 0,
    // so presence is checked first.
    if (!values.contains(35) || !values.contains(51) || !values.contains(5))
        return false;
    settings.MaxSpeedX = value(35);
    settings.MaxSpeedY = value(51);
    settings.RapidSpeed = value(5);
    if (!values.contains(514) || !values.contains(37) || !values.contains(53))
        return false;
    // The lower limit wins: 3000 for the axis and 2000 in 514 give 2000.
    settings.MaxAccelX = qMin(value(37), value(514));
    settings.MaxAccelY = qMin(value(53), value(514));
    // Optional, and taken as a percentage: 80 multiplies the limits by 0.8. MaxAccelZ is not read
    // from the controller, so its initial value is what gets scaled.
    if (values.contains(538)) {
        const float factor = value(538) / 100.0f;
        settings.MaxAccelX *= factor;
        settings.MaxAccelY *= factor;
        settings.MaxAccelZ *= factor;
    }
    if (!values.contains(549) || !values.contains(565))
        return false;
    // Capped by the axis value as read, without the factor from 538: 4000 and 3000 give 3000, and
    // 0.925 of that is 2775.
    settings.ScanAccelX = qMin(value(549), value(37)) * 0.925f;
    settings.ScanAccelY = qMin(value(565), value(53)) * 0.925f;
    settings.GlobalFactor = 1.0f;
    return true;
}
