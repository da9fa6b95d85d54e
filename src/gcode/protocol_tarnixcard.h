#pragma once

#include "controller/lensdataholder.h"
#include "gcode/protocol_gcode.h"

// What the Tarnix 2 / Core and the Tarnix Pro share: the USB link and its
// console, fixed kinematics, a file system on the machine's card reached
// through shell commands on the G-code link ("cat", "upbin", "mv", "rm",
// "reset"), and the focus and lens calibration kept there as JSON files.
// The two models differ in the card's prefix and their own texts.
class Protocol_TarnixCard : public Protocol_GCode, public LensDataHolder
{
public:
    Protocol_TarnixCard();
    ~Protocol_TarnixCard() override;

    void ConfigureConnection(Connection* connection) override;
    // Stores the profile and forces the Z set-up the machines have.
    void SetDeviceProfile(DeviceProfile* profile) override;
    bool GetTCPPort(quint16& port) override;
    bool CanFillSimulatorSettings() override;
    bool FillSimulatorSettings(SimulatorSettings& settings) override;
    // Console lines are ended once more, even when already ended. The
    // machine's own commands are therefore handed over without their line
    // feed: an empty line after them would bring a second "ok" that could
    // pass for the answer to the next command or end the next capture.
    bool SendRawCommand(const QByteArray& command, bool wait) override;
    bool SupportsRotaryAxis(int axis) override;
    bool FindsPortAutomatically() override;
    bool SupportsClustering() override;
    bool SupportsConstantPowerOption() override;
    bool SupportsCutThrough() override;
    bool SupportsJogCommand() override;
    bool SupportsFocusZ() override;
    bool SupportsSupportHeight() override;
    bool SupportsBlowerSpeed() override;
    bool SupportsTestFire() override;
    bool SupportsRotarySetup() override;
    QByteArray GetLaserCommand(bool on, bool dynamic) override;
    QByteArray TestFireOn(float power) override;
    QByteArray TestFireOff() override;
    QByteArray GetPositionQueryCommand() override;

    // ---- files on the machine's card (paths relative to the card prefix) ----
    // True and the file's content (every reply line up to the "ok", each
    // ended by a line feed) when the machine printed it. A missing file, a
    // reply without "ok" in time or one too long leave `content` untouched.
    bool ReadDeviceFile(const QString& path, QByteArray& content);
    // Sends the bytes as lower-case hexadecimal text ended by 0x1A; false
    // (and "KX: Upload failed" or "Upload failed" posted) when the transfer
    // failed.
    bool WriteDeviceFile(const QString& path, const QByteArray& content);

    // ---- focus and lens calibration ---------------------------------------
    bool ReadFocusCalibration(float& offset);
    // False when the file could not be written on the machine; the device
    // setting is taken in any case.
    bool WriteFocusCalibration(float offset);
    bool RestoreLensData() override;
    bool WriteLensData() override;

    // The first focus read after creation goes to the machine.
    bool focusDataRefresh = true;

    // One of the machine's files sent as "upbin" text: the command line, the
    // data ended by 0x1A, the wait for the transfer, two seconds and a line
    // feed. False with the message posted when it failed.
    bool UploadBinary(const QByteArray& command, const QByteArray& data);
    // Milliseconds the machine gets after a transfer; a test shortens it.
    int settleMs = 2000;

protected:
    // "/sd/" or "/".
    virtual QByteArray CardPrefix() const = 0;
    virtual QString FocusDataPath() const = 0;
    virtual QString LensDataPath() const = 0;

    // The homing text before the beep, and the beep itself.
    QByteArray HomeBeep() const;
    // The end of a job without its beep; `inches` adds "G20".
    QByteArray ReturnBlock(int originMode) const;
    // Whether the display units are inch based.
    static bool InchUnits();
    // "M08" with the blower speed in the machine's range, or "M09".
    QByteArray BlowerAirAssist(bool on, const CutSetting* layer, float scale) const;
    // Waits, with the application's events processed, until the streaming
    // thread has written every byte or the command is finished; false when
    // it finished and failed, or the link was lost.
    bool WaitForTransfer();
    // Posts a message with code 2.
    void Post(const QString& text) const;
    // Waits `ms` with the application's events processed.
    static void WaitProcessingEvents(int ms);
    bool MachineIdle();
};
