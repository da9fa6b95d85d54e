#pragma once

#include <QString>

// One network bridge that the bridge discovery found. A plain value.
struct DiscoveredNetworkDevice
{
    // "Ruida" when a controller answered through the bridge; empty for a
    // bare bridge.
    QString protocolName;
    QString address; // IPv4, dotted
    quint16 port = 5005;
    float width = 0;  // mm; 0 for a bare bridge
    float height = 0; // mm
    // "Ruida " + the controller's model text, or "No Laser Connected".
    QString displayText;
    int connectionType = 4; // always the relay
};
