#pragma once

#include <QString>

#include <memory>
#include <vector>

#include "devices/discovereddevice.h"
#include "devices/probetiming.h"

class Connection;
class DeviceProfile;
class Protocol;

// The probes that recognise DSP controllers (Ruida, TopWisdom, Trocen) and
// galvo marking boards (JCZ, BSL) by starting the family's real protocol on
// the candidate connection: when it starts, the controller is of that
// family, and the protocol has read its model text and work area. Starting
// only reads from the controller; nothing is written to its settings.
//
// Each probe adds at most one DiscoveredDevice to the result list it was
// given and answers whether it did. A family whose protocol is not
// registered answers false with a log line. Waits go through the
// ProbeTiming seam (the real clock by default).
class DspProbes
{
public:
    // How long a marking board that started is given to report its
    // connection open, polled every kGalvoPollMs.
    static constexpr int kGalvoOpenMs = 3000;
    static constexpr int kGalvoPollMs = 20;
    // A work area beyond this (mm) is taken for a garbled reply.
    static constexpr float kMaxWorkAreaMm = 10000.0f;

    explicit DspProbes(std::vector<DiscoveredDevice>& results, std::unique_ptr<ProbeTiming> timing = nullptr);
    ~DspProbes();

    DspProbes(const DspProbes&) = delete;
    DspProbes& operator=(const DspProbes&) = delete;

    // A Ruida on a serial port, or (ftdi) on the FTDI device with that
    // serial number.
    bool ProbeRuida(const QString& portOrSerial, bool ftdi);
    // A TopWisdom on a serial port, or (usb) on the libusb device of that
    // name ("<index|address>"); the product text goes into the row.
    bool ProbeTopWisdom(const QString& portOrName, const QString& product, bool usb);
    bool ProbeTrocen(const QString& usbName);
    bool ProbeJczBoard(const QString& usbName);
    // The board reached through the vendor library: no connection.
    bool ProbeBslBoard();

    // The board kind text for the number a JCZ board reports.
    static QString JczBoardKind(int number);
    // A reported work-area side as kept: 0 unless finite, above 0 and at
    // most kMaxWorkAreaMm.
    static float SaneWorkArea(float mm);

private:
    // Steps shared by every probe: configure, give a temporary profile,
    // start. Null when the protocol is missing or did not start.
    std::unique_ptr<Protocol> StartProtocol(const QString& typeName, const QString& familyName,
                                            Connection* connection, int connectionType, DeviceProfile& profile);

    std::vector<DiscoveredDevice>& results;
    std::unique_ptr<ProbeTiming> timing;
};
