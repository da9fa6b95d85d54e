#pragma once

#include "gcode/protocol_gcode.h"

#include <QMap>
#include <QVariant>

// Marlin and the firmwares that answer like it. A Marlin machine is never
// homed on start-up by the program.
class Protocol_Marlin : public Protocol_GCode
{
public:
    Protocol_Marlin();
    ~Protocol_Marlin() override;

    void LoadSettings() override;
    QString GetName() override;
    void ConfigureConnection(Connection* connection) override;
    int GetBaudRate() override;
    void SetBaudRate(int baud) override;
    float GetPowerScale() override;
    void SetPowerScale(float scale) override;
    bool HasMachineSettings() override;
    void GetFirmwareSettingInfo(QVector<FirmwareSettingInfo>& table) override;
    // "M503 S0"; the reply is also kept as "Marlin_M503_name.gcode" in the
    // settings folder.
    bool ReadFirmwareSettings(QMap<int, QVariant>& values) override;
    // The changed values by M-code, then "M500" to store them; false, and no
    // "M500", at the first line the controller does not acknowledge.
    bool WriteFirmwareSettings(const QMap<int, QVariant>& values) override;
    bool SupportsBaudRate() override;
    bool UsesPowerScale() override;
    bool SupportsG0Overscan() override { return false; }
    bool SupportsToolIndex() override { return true; }
    bool SupportsLaserCommandChoice() override { return true; }
    bool SupportsInlinePower() override { return true; }
    bool SupportsAirAssistChoice() override { return true; }
    bool SupportsTestFire() override;
    bool EndsWithProgramEnd() override;

    // ---- job writer: the Marlin lines --------------------------------------
    void WritePreamble(CutBuilder& plan, int originMode, QByteArray& out) override;
    float EmitMove(int mode, const Point2& target, QByteArray& out, bool hasZ, float z, bool force) override;
    void EmitZMove(float z, QByteArray& out) override;
    void EmitRasterSegment(int mode, const Point2& target, QByteArray& out, bool rapidAllowed) override;
    void SetLaserState(bool on, QByteArray& out, bool force) override;
    QByteArray GetAirAssistCommand(bool on, const CutSetting* layer) override;
    QByteArray GetReturnCommand(int originMode) override;

    // "M203 X500.00 Y500.00" gives M -> "203", X -> "500.00", Y -> "500.00":
    // each word that starts with a letter, a later word of the same letter
    // replacing the earlier one. The map is emptied first.
    static void ParseSettingWords(const QString& line, QMap<char, QVariant>& words);

    bool MarlinUseM3 = false;
    bool MarlinUseInlinePower = false;
    int MarlinToolIndex = 0;

    QByteArray GetHomeCommand() override;
    QByteArray GetPositionQueryCommand() override;
    QByteArray TestFireOn(float power) override;
    QByteArray TestFireOff() override;
    QByteArray GetAbortCommand() override;
    QByteArray GetLaserCommand(bool on, bool dynamic) override;
    // The laser's power lines as they are ("M106", or "M3"/"M4" where the
    // laser is switched by them); with inline power, a move's " I S" value
    // as "G1 I S" and the value.
    QByteArray PowerRestoreText(const QByteArray& line) override;

protected:
    std::unique_ptr<Protocol_GCode_Thread> CreateStreamThread() override;
private:
    // A SnapMaker rotary attachment: the X motion turns the rotary axis.
    bool SnapMakerRotary() const;
    // The coordinate words of a move; x and y become the lengths written.
    void AppendMarlinWords(bool writeX, double& x, bool writeY, double& y, QByteArray& out) const;
    float MarlinFeed(double xStep, double yStep) const;
    // The feed of a step at a speed (mm/s): the rotary's own where the step
    // turns the rotary axis, else the speed.
    float MarlinFeedAt(float speed, double xStep, double yStep) const;
    // " F" and the travel speed, when there is one, for a move of these
    // lengths (in the rotary's unit where the move turns it).
    void AppendRapidFeed(QByteArray& out, double xStep = 0.0, double yStep = 0.0);
    // Whether a step of these lengths turns the rotary axis.
    bool TurnsRotary(double xStep, double yStep) const;
};
