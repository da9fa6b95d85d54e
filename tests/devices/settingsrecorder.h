#pragma once

// A controller with settings of its own, for the controller-settings editor:
// a table with top-level groups, the vendor group (-2) and a sub-group in
// it, a register (0xA) whose bits 0 and 1 are settings of their own, a
// choice whose values are 5, 9 and 12, and a read-only text. It answers
// reads from `stored`, records every write and keeps what a successful
// write set; it can be told to fail either.

#include "controller/protocol.h"

#include <QList>
#include <QMap>
#include <QVariant>

class SettingsRecorder : public Protocol
{
public:
    enum Id {
        Speed = 1,      // decimal 0..500, 2 decimals
        Count = 2,      // whole 0..100
        Enabled = 3,    // switch
        Mode = 4,       // choice 5 "Slow", 9 "Medium", 12 "Fast"
        Serial = 5,     // read-only text
        Register = 0xA, // the register whose bits follow
        Bit0 = 0xA0000,
        Bit1 = 0xA0001,
        VendorPower = 20,   // decimal in the vendor group
        VendorSteps = 21,   // decimal in the vendor sub-group
        Missing = 30,       // described, never returned
    };

    QString name = QStringLiteral("Recorder");
    bool readAnswer = true;
    bool writeAnswer = true;
    bool calibration = true;
    bool stepLength = false;
    QMap<int, QVariant> stored{
        {Speed, 120.5}, {Count, 7},          {Enabled, true}, {Mode, 9},
        {Serial, QStringLiteral("SN-1")},    {Register, 1},   {Bit0, true},
        {Bit1, false},  {VendorPower, 80.0}, {VendorSteps, 160.0},
    };
    QList<QMap<int, QVariant>> writes;
    int reads = 0;

    static FirmwareSettingInfo Row(const QString& name, int id, int type, double lo = 0, double hi = 0,
                                   int decimals = 0)
    {
        FirmwareSettingInfo r;
        r.Id = id;
        r.Name = name;
        r.Type = type;
        r.Minimum = lo;
        r.Maximum = hi;
        r.Decimals = decimals;
        return r;
    }

    bool HasMachineSettings() override { return true; }
    void GetFirmwareSettingInfo(QVector<FirmwareSettingInfo>& table) override
    {
        table.clear();
        table << Row(QStringLiteral("Motion"), 0, FirmwareSettingGroup)
              << Row(QStringLiteral("Speed"), Speed, FirmwareSettingDouble, 0, 500, 2)
              << Row(QStringLiteral("Count"), Count, FirmwareSettingInt, 0, 100)
              << Row(QStringLiteral("Enabled"), Enabled, FirmwareSettingBool);
        FirmwareSettingInfo mode = Row(QStringLiteral("Mode"), Mode, FirmwareSettingEnum);
        mode.EnumItems = {{5, QStringLiteral("Slow")}, {9, QStringLiteral("Medium")}, {12, QStringLiteral("Fast")}};
        table << mode << Row(QStringLiteral("Serial"), Serial, FirmwareSettingText)
              << Row(QStringLiteral("Bit 0 of A"), Bit0, FirmwareSettingBool)
              << Row(QStringLiteral("Bit 1 of A"), Bit1, FirmwareSettingBool)
              << Row(QStringLiteral("Missing"), Missing, FirmwareSettingInt, 0, 10)
              << Row(QStringLiteral("Vendor Settings"), -2, FirmwareSettingGroup)
              << Row(QStringLiteral("Vendor power"), VendorPower, FirmwareSettingDouble, 0, 100, 1)
              << Row(QStringLiteral("X Axis Settings"), -1, FirmwareSettingGroup)
              << Row(QStringLiteral("X steps"), VendorSteps, FirmwareSettingDouble, 0, 1000, 3);
    }
    bool ReadFirmwareSettings(QMap<int, QVariant>& values) override
    {
        ++reads;
        values.clear();
        if (!readAnswer)
            return false;
        values = stored;
        return true;
    }
    bool WriteFirmwareSettings(const QMap<int, QVariant>& values) override
    {
        writes.append(values);
        if (!writeAnswer)
            return false;
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            stored.insert(it.key(), it.value());
        return true;
    }
    bool SupportsAxisCalibration() override { return calibration; }
    bool CalibratesStepLength() override { return stepLength; }
    QMap<QString, int> GetAxisStepsMap(const QMap<int, QVariant>& values) override
    {
        QMap<QString, int> axes;
        if (values.contains(VendorSteps))
            axes.insert(QStringLiteral("X"), VendorSteps);
        if (values.contains(VendorPower))
            axes.insert(QStringLiteral("Y"), VendorPower);
        return axes;
    }

    void ConfigureConnection(Connection* c) override { connection = c; }
    bool Start() override { return true; }
    QString GetName() override { return name; }
    bool QueryPosition(float&, float&, float&, float&) override { return false; }
    bool JogX(float, float, float, bool) override { return false; }
    bool JogY(float, float, float, bool) override { return false; }
    bool JogZ(float, float, float, bool) override { return false; }
    QString GetFileTypeName() override { return QStringLiteral("None"); }
    QStringList GetFileExtension() override { return {}; }
    bool Home() override { return false; }
    int StartJob(const QByteArray&, bool, bool) override { return TransferFailed; }
    bool GenerateCuts(CutBuilder&, JobOutputOptions&, QByteArray&, int) override { return false; }
};
