#pragma once

#include <QJsonObject>
#include <QString>

#include "planning/simulatorsettings.h"

// One controller that device discovery identified: everything the device
// list needs to create a profile for it. A plain value; copies copy every
// field. The probes fill it; the automatic device set-up reads it.
class DiscoveredDevice
{
public:
    // Name of the device type that drives the controller ("GRBL",
    // "GRBL-LPC", "Smoothieware", "Tarnix Pro", ...).
    QString protocolName;
    // Serial port path, or an FTDI serial number; empty for USB devices.
    QString port;
    float width = 0;  // mm; 0: not reported
    float height = 0; // mm; 0: not reported
    QString displayText;    // the text of the result list
    int maxPowerValue = 0;  // GRBL $30 (S of full power); 0: not reported
    int statusReportMask = 0; // GRBL $10
    int laserMode = -1;     // GRBL $32; -1: not reported
    int connectionType = 0; // connection-type key: 0 serial, 1 FTDI, 5 USB, 10 none
    bool lowMaxRate = false; // the X or Y maximum rate is at most 12000 mm/min
    int baudRate = 115200;   // 0: the speed does not matter or the port is not serial
    bool homingEnabled = true; // GRBL $22
    bool dtrEnabled = true;    // the port needed DTR raised
    bool isDsp = false;
    bool isGalvo = false;
    bool isSupported = true; // false: recognised, but cannot be driven
    // A partial device-profile object read over the new profile (profile
    // keys; a nested "Settings" object for per-device settings); empty: none.
    QJsonObject profileJson;
    // Speeds and accelerations for the job-time estimate.
    SimulatorSettings kinematics;
};
