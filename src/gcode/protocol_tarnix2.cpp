/*
 * Supplies the Tarnix 2 command texts, its card paths and its firmware update. Streaming runs on
 * the Smoothieware thread, and power is a fraction with three decimals. Pause and resume depend on
 * a flag in the device profile, read anew at each call. UpdateFirmware works in two stages,
 * uploading everything under interim names before it renames anything.
 */
#include "gcode/protocol_tarnix2.h"

#include "devicecore/deviceprofile.h"
#include "gcode/protocol_gcode_thread_smoothie.h"

Protocol_Tarnix2::Protocol_Tarnix2()
{
    S_Scale = 1.0f;
    powerDecimals = 3;
    UserFinishX = 0.0f;
    UserFinishY = 300.0f;
}

Protocol_Tarnix2::~Protocol_Tarnix2()
{
    StopStreamThread();
}

QString Protocol_Tarnix2::GetName() { return QStringLiteral("Tarnix 2 / Core"); }
bool Protocol_Tarnix2::HidesFastPausing() { return false; }
bool Protocol_Tarnix2::SupportsControllerFiles() { return false; }

QByteArray Protocol_Tarnix2::GetHomeCommand()
{
    // The order matters: the head is raised with the laser at S0, that height is then declared to
    // be Z 50, and only afterwards does the head travel to home X and Y.
    return QByteArrayLiteral("G21 G90 ; mm, absolute\n"
                             "G1 Z60 F1250 S0 ; Z to top\n"
                             "G28.3Z50 ; set Z pos\n"
                             "G28.2XY ; Home XY\n")
        + HomeBeep();
}

QByteArray Protocol_Tarnix2::GetAbortCommand() { return QByteArray(1, '\x18'); }

// The blower takes 0..255.
QByteArray Protocol_Tarnix2::GetAirAssistCommand(bool on, const CutSetting* layer)
{
    // The factor maps percent to the blower's range: 100 * 2.55 = 255.
    return BlowerAirAssist(on, layer, 2.55f);
}

namespace {

bool SaysTarnix3(const DeviceProfile* profile)
{
    // Stays false without a profile, so pause and resume are then empty.
    bool on = false;
    if (profile)
        profile->GetBool(QStringLiteral("IsTarnix3"), on);
    return on;
}

} // namespace

QByteArray Protocol_Tarnix2::GetPauseCommand() { return SaysTarnix3(deviceProfile) ? QByteArray("!") : QByteArray(); }
QByteArray Protocol_Tarnix2::GetResumeCommand() { return SaysTarnix3(deviceProfile) ? QByteArray("~") : QByteArray(); }

QByteArray Protocol_Tarnix2::GetReturnCommand(int originMode)
{
    // M911 starts the beeper and M912 stops it, with G4 holding each state: 0.5 s on, 0.1 s off,
    // 0.1 s on, 0.05 s off, 0.1 s on. The closing M912 is needed to leave it silent.
    return ReturnBlock(originMode)
        + QByteArrayLiteral("; beeeep-beep-beep\nM911 G4P0.5\nM912 G4P0.1\nM911 G4P0.1\nM912 G4P0.05\nM911 G4P0.1\nM912\n");
}

std::unique_ptr<Protocol_GCode_Thread> Protocol_Tarnix2::CreateStreamThread()
{
    return std::make_unique<Protocol_GCode_Thread_Smoothie>(this);
}

QByteArray Protocol_Tarnix2::CardPrefix() const { return QByteArrayLiteral("/sd/"); }
QString Protocol_Tarnix2::FocusDataPath() const { return QStringLiteral("focusdata.txt"); }
QString Protocol_Tarnix2::LensDataPath() const { return QStringLiteral("lensdata.txt"); }

bool Protocol_Tarnix2::UpdateFirmware(const QByteArray& image, const QByteArray& bootFile, const QByteArray& config)
{
    Post(QStringLiteral("\n\n\n\n-------------------------\nStarting firmware update\nDo not power off your T2 or disconnect\n"));
    // Uploads go to interim names, so a transfer that breaks off returns before any file in use
    // has been removed or replaced.
    if (!UploadBinary("upbin /sd/firmware.drk", image))
        return false;
    // An empty array means the file is not part of this update; the flag also skips its renaming
    // below.
    const bool bootSent = !bootFile.isEmpty();
    if (bootSent && !UploadBinary("upbin /sd/on_boot.temp", bootFile))
        return false;
    const bool configSent = !config.isEmpty();
    if (configSent && !UploadBinary("upbin /sd/config.temp", config))
        return false;

    if (configSent) {
        // A failed delete is only posted, as there may be no old file to remove. The move after it
        // decides whether the update goes on.
        if (!SendRawCommand("rm /sd/config", false))
            Post(QStringLiteral("delete of existing config file failed"));
        if (!SendRawCommand("mv /sd/config.temp /sd/config", false)) {
            Post(QStringLiteral("Rename/move of config file failed"));
            return false;
        }
    }
    if (bootSent) {
        if (!SendRawCommand("rm /sd/on_boot.gcode", false))
            Post(QStringLiteral("delete of existing calibrate file failed"));
        if (!SendRawCommand("mv /sd/on_boot.temp /sd/on_boot.gcode", false)) {
            Post(QStringLiteral("Rename/move of calibrate file failed"));
            return false;
        }
    }
    // The firmware gets its final name last, after the optional files are in place, so a failure
    // in those steps returns with the new image still under its interim name.
    if (!SendRawCommand("mv /sd/firmware.drk /sd/firmware.bin", false)) {
        Post(QStringLiteral("Rename/move of firmware failed"));
        return false;
    }
    if (!SendRawCommand("reset", false)) {
        Post(QStringLiteral("Reset command failed"));
        return false;
    }
    Post(QStringLiteral("Firmware update successful"));
    return true;
}
